// The tests' files through the system's wide calls.
#include "wide_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "windows_api.h"
#include "windows_text.h"

namespace pk2::test {
namespace {

// Works depth first: below is the path relative to folder, either empty or ending in a backslash,
// so folder + below + name is always a full path. Entries are added in the order the system finds
// them; FilesBelow sorts them afterwards.
void ListBelow(const std::string& folder, const std::string& below,
               std::vector<std::pair<std::string, std::string>>& entries) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(LongWide(folder + below + "*").c_str(), &found);
    // A folder that can't be searched adds nothing, so FilesBelow gives an empty list for a
    // missing one.
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name;
        ASSERT_TRUE(ToUtf8(found.cFileName, name));
        // Following these two entries would make the recursion go round in circles.
        if (name == "." || name == "..") continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            entries.emplace_back(below + name, "<folder>");
            ListBelow(folder, below + name + "\\", entries);
        } else {
            entries.emplace_back(below + name, ReadWide(folder + below + name));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

// The prefix turns off the system's own path clean-up, so path must already be absolute, with
// backslashes and no "." or ".." parts.
std::wstring LongWide(const std::string& path) {
    std::wstring wide;
    EXPECT_TRUE(ToUtf16(path, wide)) << path;
    return L"\\\\?\\" + wide;
}

// Replaces an existing file. A failed open ends only this function, so the caller carries on.
void WriteWide(const std::string& path, std::string_view bytes) {
    const HANDLE file = CreateFileW(LongWide(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(file);
}

std::string ReadWide(const std::string& path) {
    const HANDLE file = CreateFileW(LongWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The marker takes the place of the content, so one locked file doesn't cut a listing short.
    if (file == INVALID_HANDLE_VALUE) return "<unreadable>";
    std::string bytes(1 << 16, '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

void MakeFolders(const std::string& folder) {
    // The search starts at 3 to pass over a root such as "C:\". For "C:\a\b\" it creates "C:\a",
    // then "C:\a\b"; without the last backslash, b would be left out. Levels that already exist
    // just make the call fail, which is ignored.
    for (std::size_t end = folder.find('\\', 3); end != std::string::npos;
         end = folder.find('\\', end + 1)) {
        CreateDirectoryW(LongWide(folder.substr(0, end)).c_str(), nullptr);
    }
}

void CopyFiles(const std::string& from, const std::string& to) {
    MakeFolders(to);
    for (const auto& [name, content] : FilesBelow(from)) {
        // A backslash in the relative name marks a file from a deeper folder.
        if (content != "<folder>" && name.find('\\') == std::string::npos) {
            WriteWide(to + name, content);
        }
    }
}

std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> entries;
    ListBelow(folder, "", entries);
    // Sorting makes two listings comparable with ==.
    std::sort(entries.begin(), entries.end());
    return entries;
}

void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(LongWide(folder + "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name;
            ToUtf8(found.cFileName, name);
            if (name == "." || name == "..") continue;
            const std::wstring path = LongWide(folder + name);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(folder + name + "\\");
            } else {
                // DeleteFileW refuses read-only files.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        // An open search would keep the folder from being removed below.
        FindClose(search);
    }
    RemoveDirectoryW(LongWide(folder.substr(0, folder.size() - 1)).c_str());
}

std::string LongFolder(const std::string& base, std::size_t length) {
    std::string path = base;
    EXPECT_LT(path.size() + 2, length);
    while (path.size() < length) {
        // Components of up to 100 characters, none left empty.
        const std::size_t room = length - path.size() - 1;
        // Taking room - 2 leaves space for another backslash and character. From 10 characters to
        // a length of 112, room is 101: 99 are added, then room is 1 and the path ends at exactly
        // 112.
        path += "\\" + std::string(room > 100 ? std::min<std::size_t>(room - 2, 100) : room, 'd');
    }
    return path + "\\";
}

}  // namespace pk2::test
