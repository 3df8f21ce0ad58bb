// The open-file prompt through which the user points to the device file
// when it is not in the working folder, and the folder where it opens.
#include "locator.h"

#include <commdlg.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "windows_text.h"

namespace {

// One filter; the literal's own terminator makes the closing double NUL.
constexpr wchar_t Filter[] = L"PK2 Device file\0PK2Devicefile.dat\0";
constexpr wchar_t DeviceFileName[] = L"PK2DeviceFile.dat";
constexpr DWORD FileNameCapacity = 8192;
constexpr wchar_t UninstallKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t SoftwareName[] = L"PICkit 2";
constexpr wchar_t UsualFolder[] = L"\\Microchip\\PICkit 2 v2";

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A string value of key, or empty; a value not ended by a NUL gets one.
std::wstring StringValue(HKEY key, const wchar_t* name) {
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0) {
        return {};
    }
    std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()),
                         &bytes) != ERROR_SUCCESS) {
        return {};
    }
    value.resize(std::min<std::size_t>(value.find(L'\0'), bytes / sizeof(wchar_t)));
    return value;
}

// The folder an uninstall entry of the PICkit 2 software names, without a
// trailing backslash, when it is there.
std::wstring InstalledFolderOf(HKEY uninstall, const wchar_t* entryName, REGSAM view) {
    HKEY entry = nullptr;
    if (RegOpenKeyExW(uninstall, entryName, 0, KEY_QUERY_VALUE | view, &entry) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring folder;
    if (StringValue(entry, L"DisplayName").starts_with(SoftwareName)) {
        folder = StringValue(entry, L"InstallLocation");
        while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    }
    RegCloseKey(entry);
    return IsFolder(folder) ? folder : std::wstring();
}

// The 32-bit installer of the software writes its entry into the 32-bit
// view of the registry, which a 64-bit program sees only when it asks.
std::wstring InstalledFolderIn(REGSAM view) {
    HKEY uninstall = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, UninstallKey, 0, KEY_ENUMERATE_SUB_KEYS | view,
                      &uninstall) != ERROR_SUCCESS) {
        return {};
    }
    std::wstring folder;
    wchar_t name[256];  // the longest name a key may have, and its terminator
    for (DWORD index = 0; folder.empty(); ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(uninstall, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        folder = InstalledFolderOf(uninstall, name, view);
    }
    RegCloseKey(uninstall);
    return folder;
}

std::wstring UsualFolderUnder(const wchar_t* variable) {
    wchar_t programFiles[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(variable, programFiles, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    const std::wstring folder = std::wstring(programFiles, length) + UsualFolder;
    return IsFolder(folder) ? folder : std::wstring();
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

std::wstring CurrentFolder() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(needed, L'\0');
    const DWORD length = needed == 0 ? 0 : GetCurrentDirectoryW(needed, folder.data());
    folder.resize(length < needed ? length : 0);
    return folder;
}

std::wstring SoftwareFolder() {
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        if (std::wstring folder = InstalledFolderIn(view); !folder.empty()) return folder;
    }
    for (const wchar_t* variable : {L"ProgramFiles(x86)", L"ProgramFiles"}) {
        if (std::wstring folder = UsualFolderUnder(variable); !folder.empty()) return folder;
    }
    return {};
}

std::string LocateDeviceFileWithPrompt(HWND owner, const std::wstring& startFolder) {
    std::vector<wchar_t> fileName(FileNameCapacity, L'\0');
    std::copy(std::begin(DeviceFileName), std::end(DeviceFileName), fileName.begin());
    OPENFILENAMEW prompt{};
    // The size of the structure without its Windows 2000 tail is the one
    // every version of the prompt accepts, in 32-bit and 64-bit builds alike.
    prompt.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    prompt.hwndOwner = owner;
    prompt.lpstrFilter = Filter;
    prompt.nFilterIndex = 1;
    prompt.lpstrFile = fileName.data();
    prompt.nMaxFile = FileNameCapacity;
    prompt.lpstrInitialDir = startFolder.c_str();
    prompt.lpstrTitle = L"Locate PK2 device file:";
    prompt.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_LONGNAMES;
    if (!GetOpenFileNameW(&prompt)) return {};
    return RunPathOf(owner, fileName.data());
}
