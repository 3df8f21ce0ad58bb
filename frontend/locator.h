// The open-file prompt through which the user points to the device file
// when it is not in the working folder.
#pragma once

#include <string>

#include "windows_api.h"

// The folder of the picked file, ending in a backslash, or empty when the
// user cancels or the path has no backslash.
std::string LocateDeviceFileWithPrompt(HWND owner);
