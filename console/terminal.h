// What the console program takes from its system and gives back: its
// arguments and its standard streams, all as UTF-8 text. One implementation
// per platform, chosen by the build.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pk2 {

// What the program does before anything else (on Windows: DLLs are loaded
// from System32 only).
void PrepareProcess();

// The arguments after the program's name. False, with the reason in error,
// when one of them cannot be made UTF-8 text.
bool ReadArguments(int argc, char** argv, std::vector<std::string>& arguments, std::string& error);

// The name the program calls itself in its usage and its messages. On
// Windows its file's name without ".exe", as typed to start it: the zip ships
// the 32-bit build as pk2devpatch-32bit.exe, and a user may rename a copy.
// Elsewhere pk2devpatch, the name the package installs and the manual names.
std::string ProgramName();

// The folders, each ending in a separator, where the command-line programmer
// software looks for its device file, in its order: on Linux and macOS each
// folder of PATH, then /usr/share/pk2/, unless the variable below names the
// folders to look in instead; none on Windows.
std::vector<std::string> ProgrammerFolders();
inline constexpr char ProgrammerFoldersVariable[] = "PK2DEVPATCH_FOLDERS";

// The user's home folder, which ~ stands for in a folder typed at the
// terminal; empty where the platform has no such custom (Windows).
std::string HomeFolder();

// Whether a line read from standard input can name a file on this platform;
// on Windows a name must be UTF-8 text.
bool IsUsableName(std::string_view line);

// Standard input, output and error, for the program's whole run.
class Terminal {
public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    std::istream& in();
    std::ostream& out();
    std::ostream& err();

    // Whether standard input, or output, is a terminal rather than a pipe, a
    // file or nothing at all.
    bool InputIsTerminal() const;
    bool OutputIsTerminal() const;

    // Flushes standard output; false when anything written to it was lost,
    // with the system's reason, if it gave one, in reason.
    bool FinishOutput(std::string& reason);

private:
    struct Streams;
    std::unique_ptr<Streams> streams_;
};

}  // namespace pk2
