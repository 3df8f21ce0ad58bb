// The open-file prompt through which the user points to the device file
// when it is not in the working folder, and the folder where it opens.
#pragma once

#include <string>

#include "windows_api.h"

// The working folder's path, without a trailing backslash.
std::wstring CurrentFolder();

// The PICkit 2 software's folder: where its uninstall entry says it is
// installed, else its usual folder under Program Files; empty when none
// of them is there.
std::wstring SoftwareFolder();

// The path of the picked file followed by a backslash, or empty when the
// user cancels. The prompt opens in startFolder with the device file's name
// filled in.
std::string LocateDeviceFileWithPrompt(HWND owner, const std::wstring& startFolder);
