// The console program's system on POSIX: arguments and names are bytes, and
// the standard streams are used as they are.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "terminal.h"

namespace pk2 {

struct Terminal::Streams {};

void PrepareProcess() {}

bool ReadArguments(int argc, char** argv, std::vector<std::string>& arguments, std::string&) {
    arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    return true;
}

namespace {

// The folders of a list separated by colons, each ending in a slash. An
// empty entry is the working folder, which is looked in first anyway.
std::vector<std::string> FoldersOf(std::string_view list) {
    std::vector<std::string> folders;
    while (!list.empty()) {
        const std::size_t colon = std::min(list.find(':'), list.size());
        if (colon > 0) {
            std::string folder(list.substr(0, colon));
            if (folder.back() != '/') folder += '/';
            folders.push_back(folder);
        }
        list.remove_prefix(std::min(colon + 1, list.size()));
    }
    return folders;
}

}  // namespace

std::vector<std::string> ProgrammerFolders() {
    if (const char* chosen = std::getenv(ProgrammerFoldersVariable)) return FoldersOf(chosen);
    const char* path = std::getenv("PATH");
    std::vector<std::string> folders = FoldersOf(path ? path : "");
    folders.push_back("/usr/share/pk2/");
    return folders;
}

bool IsUsableName(std::string_view) { return true; }

Terminal::Terminal() = default;
Terminal::~Terminal() = default;
std::istream& Terminal::in() { return std::cin; }
std::ostream& Terminal::out() { return std::cout; }
std::ostream& Terminal::err() { return std::cerr; }
bool Terminal::InputIsTerminal() const { return ::isatty(STDIN_FILENO) == 1; }
bool Terminal::OutputIsTerminal() const { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace pk2
