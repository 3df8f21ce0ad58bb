// The console program's system on POSIX: arguments and names are bytes, and
// the standard streams are used as they are.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string_view>

#include "file_system.h"
#include "output_buffer.h"
#include "terminal.h"

namespace pk2 {

namespace {

// Standard output, written with write(2), so that the reason for the first
// write that fails is known at the end, as a GNU program reports it.
class StandardOutput final : public OutputBuffer {
public:
    ~StandardOutput() override { sync(); }

protected:
    bool WriteOut(std::string_view bytes, int& error) override {
        while (!bytes.empty()) {
            const ssize_t count = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
            if (count < 0 && errno != EINTR) {
                error = errno;
                return false;
            }
            if (count > 0) bytes.remove_prefix(static_cast<std::size_t>(count));
        }
        return true;
    }
};

}  // namespace

struct Terminal::Streams {
    StandardOutput outBuffer;
    std::ostream out{&outBuffer};
};

void PrepareProcess() {}

std::string ProgramName() { return "pk2devpatch"; }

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

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    const passwd* user = ::getpwuid(::geteuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

bool IsUsableName(std::string_view) { return true; }

Terminal::Terminal() : streams_(std::make_unique<Streams>()) {}
Terminal::~Terminal() = default;
std::istream& Terminal::in() { return std::cin; }
std::ostream& Terminal::out() { return streams_->out; }
std::ostream& Terminal::err() { return std::cerr; }
bool Terminal::InputIsTerminal() const { return ::isatty(STDIN_FILENO) == 1; }
bool Terminal::OutputIsTerminal() const { return ::isatty(STDOUT_FILENO) == 1; }

bool Terminal::FinishOutput(std::string& reason) {
    streams_->out.flush();
    if (!streams_->outBuffer.failed()) return true;
    reason = SystemReason(streams_->outBuffer.error());
    return false;
}

}  // namespace pk2
