// The console program's system on POSIX: arguments and names are bytes, and
// the standard streams are used as they are.
#include <unistd.h>

#include <iostream>

#include "terminal.h"

namespace pk2 {

struct Terminal::Streams {};

void PrepareProcess() {}

bool ReadArguments(int argc, char** argv, std::vector<std::string>& arguments, std::string&) {
    arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    return true;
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
