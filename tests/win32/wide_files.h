// Files and folders named by UTF-8 paths of any length, made and read by the
// tests through the system's wide calls in the long form: the tests' own
// library reaches neither paths past 260 characters nor every name there.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pk2::test {

// The long form of an absolute UTF-8 path.
std::wstring LongWide(const std::string& path);

void WriteWide(const std::string& path, std::string_view bytes);
// The whole file, or "<unreadable>".
std::string ReadWide(const std::string& path);

// Creates every missing level of folder, a path ending in a backslash.
void MakeFolders(const std::string& folder);

// Copies the files (not the folders) at the top of from into to, both
// folder paths ending in a backslash; to is created as needed.
void CopyFiles(const std::string& from, const std::string& to);

// Every entry below folder (ending in a backslash), by its path relative to
// it, with its content or "<folder>", sorted.
std::vector<std::pair<std::string, std::string>> FilesBelow(const std::string& folder);

// Removes folder (ending in a backslash) and everything below it.
void RemoveTree(const std::string& folder);

// A folder path that starts with base and has exactly length characters
// before the backslash it ends in.
std::string LongFolder(const std::string& base, std::size_t length);

}  // namespace pk2::test
