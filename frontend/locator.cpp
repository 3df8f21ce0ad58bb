// The open-file prompt through which the user points to the device file
// when it is not in the working folder.
#include "locator.h"

#include <commdlg.h>

#include <vector>

#include "windows_text.h"

namespace {

// One filter; the literal's own terminator makes the closing double NUL.
constexpr wchar_t Filter[] = L"PK2 Device file\0PK2Devicefile.dat\0";
constexpr DWORD FileNameCapacity = 8192;

std::wstring CurrentFolder() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(needed, L'\0');
    const DWORD length = needed == 0 ? 0 : GetCurrentDirectoryW(needed, folder.data());
    folder.resize(length < needed ? length : 0);
    return folder;
}

// The picked file as the run names what the user points to, with a
// separator after it: the run takes the folder of the device file, and
// refuses a file of another name. A name with no UTF-8 form is refused here,
// with a message, rather than turned into another name.
std::string RunPathOf(HWND owner, const std::wstring& path) {
    std::string text;
    if (pk2::ToUtf8(path + L'\\', text)) return text;
    const std::wstring message =
        L"The picked file cannot be used: its path holds a character that has no UTF-8 form.\r" +
        path;
    MessageBoxW(owner, message.c_str(), L"Error:", MB_OK | MB_ICONERROR);
    return {};
}

}  // namespace

std::string LocateDeviceFileWithPrompt(HWND owner) {
    const std::wstring initialFolder = CurrentFolder();
    std::vector<wchar_t> fileName(FileNameCapacity, L'\0');
    OPENFILENAMEW prompt{};
    // The size of the structure without its Windows 2000 tail is the one
    // every version of the prompt accepts, in 32-bit and 64-bit builds alike.
    prompt.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    prompt.hwndOwner = owner;
    prompt.lpstrFilter = Filter;
    prompt.nFilterIndex = 1;
    prompt.lpstrFile = fileName.data();
    prompt.nMaxFile = FileNameCapacity;
    prompt.lpstrInitialDir = initialFolder.c_str();
    prompt.lpstrTitle = L"Locate PK2 device file:";
    prompt.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
    if (!GetOpenFileNameW(&prompt)) return {};
    return RunPathOf(owner, fileName.data());
}
