// The open-file prompt through which the user points to the device file
// when it is not in the working folder.
#include "locator.h"

#include <commdlg.h>

#include <vector>

namespace {

// One filter; the literal's own terminator makes the closing double NUL.
constexpr char Filter[] = "PK2 Device file\0PK2Devicefile.dat\0";
constexpr DWORD FileNameCapacity = 8192;

std::string CurrentFolder() {
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    std::string folder(needed, '\0');
    const DWORD length = needed == 0 ? 0 : GetCurrentDirectoryA(needed, folder.data());
    folder.resize(length < needed ? length : 0);
    return folder;
}

}  // namespace

std::string LocateDeviceFileWithPrompt(HWND owner) {
    const std::string initialFolder = CurrentFolder();
    std::vector<char> fileName(FileNameCapacity, '\0');
    OPENFILENAMEA prompt{};
    // The size of the structure without its Windows 2000 tail is the one
    // every version of the prompt accepts, in 32-bit and 64-bit builds alike.
    prompt.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    prompt.hwndOwner = owner;
    prompt.lpstrFilter = Filter;
    prompt.nFilterIndex = 1;
    prompt.lpstrFile = fileName.data();
    prompt.nMaxFile = FileNameCapacity;
    prompt.lpstrInitialDir = initialFolder.c_str();
    prompt.lpstrTitle = "Locate PK2 device file:";
    prompt.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
    if (!GetOpenFileNameA(&prompt)) return {};
    const std::string path(fileName.data());
    const std::size_t backslash = path.rfind('\\');
    return backslash == std::string::npos ? std::string() : path.substr(0, backslash + 1);
}
