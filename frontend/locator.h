// The open-file prompt through which the user points to the device file
// when it is not in the working folder.
#pragma once

#include <string>

#include "windows_api.h"

// The path of the picked file followed by a backslash, or empty when the
// user cancels.
std::string LocateDeviceFileWithPrompt(HWND owner);
