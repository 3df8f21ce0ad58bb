// pk2devpatch: the patch run, its check and its undoing from a terminal.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "check_report.h"
#include "console_host.h"
#include "file_system.h"
#include "folder_check.h"
#include "folder_gates.h"
#include "names.h"
#include "patch_run.h"
#include "paths.h"
#include "restore_run.h"
#include "run_words.h"
#include "terminal.h"

namespace {

constexpr char Usage[] =
    "Usage: pk2devpatch [--yes] [--wait|--no-wait] [FOLDER]\n"
    "  or:  pk2devpatch --check [FOLDER]\n"
    "  or:  pk2devpatch --restore [--yes] [FOLDER]\n"
    "Adds PIC16F1826, PIC16LF1826, PIC16F1827 and PIC16LF1827 to PK2DeviceFile.dat\n"
    "and its readme, keeping the originals in the folder Saved beside them.\n"
    "\n"
    "  FOLDER      the folder of PK2DeviceFile.dat, or the file itself; without it\n"
    "              the working folder, or else (for the patch) the folder you are\n"
    "              asked for; on Linux and macOS, when the working folder holds no\n"
    "              device file, --check and --restore take the first folder of PATH\n"
    "              or /usr/share/pk2 that does, and the patch offers it\n"
    "  --check     report what the patch would do to FOLDER, and why it would\n"
    "              refuse if it would; writes nothing\n"
    "  --restore   put the copies in Saved back over PK2DeviceFile.dat and the\n"
    "              readme, after showing what will change and asking; Saved stays\n"
    "  --yes       agree to the disclaimer, or to the restore, without being asked;\n"
    "              needed when standard input is not a terminal: nothing can be\n"
    "              asked there, so without --yes the run stops (exit status 4)\n"
    "  --wait      pause after each status line of the patch (the default when\n"
    "              standard output is a terminal)\n"
    "  --no-wait   show the status lines without their pauses (the default when\n"
    "              standard output is a pipe or a file)\n"
    "  -h, --help  show this text\n"
    "  --version   show the program's version\n"
    "  --          take what follows as FOLDER, even when it begins with -\n"
    "\n"
    "Status lines and the --check report go to standard output; questions and\n"
    "errors to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  complete; for --check, the patch would go through\n"
    "  1  failed; the message says what state the files are in\n"
    "  2  a usage error\n"
    "  3  refused before anything was changed; for --check, it would be refused\n"
    "  4  declined, or not asked: standard input is not a terminal and no --yes\n"
    "  5  nothing to do: already patched (for --check too), or nothing to restore\n"
    "\n"
    "Environment:\n"
    "  PK2DEVPATCH_FOLDERS  the folders to look in for PK2DeviceFile.dat instead of\n"
    "                       those of PATH and /usr/share/pk2, separated by ':'\n"
    "\n"
    "Examples:\n"
    "  $ pk2devpatch --check ~/pickit2\n"
    "  $ pk2devpatch ~/pickit2\n"
    "  $ pk2devpatch --restore --yes ~/pickit2\n"
    "\n";

// GNU's form, which help2man makes the manual page's COPYRIGHT of.
constexpr char Version[] = "pk2devpatch " PROGRAM_VERSION "\n" PROGRAM_COPYRIGHT
                           "\n"
                           "License MIT: MIT License <https://spdx.org/licenses/MIT.html>.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n";

// Where to report bugs, from the release's parameters (cmake/release.cmake):
// the maintainer of a published release; a local build has none.
std::string BugReportLines() {
    constexpr std::string_view address = PROGRAM_BUG_ADDRESS;
    constexpr std::string_view homePage = PROGRAM_HOME_PAGE;
    std::string lines;
    if (!address.empty()) {
        lines = "Report bugs to: " + std::string(address) + "\n";
    } else if (!homePage.empty()) {
        lines = "Report bugs through the home page; this program is a local build.\n";
    } else {
        lines = "Report bugs to whoever built this program: it is a local build.\n";
    }
    if (!homePage.empty()) lines += "Home page: <" + std::string(homePage) + ">\n";
    return lines;
}

constexpr char TryHelp[] = "Try 'pk2devpatch --help'.\n";

enum class Command { Patch, Check, Restore };

struct Arguments {
    Command command = Command::Patch;
    const char* commandName = nullptr;
    bool yes = false;
    std::optional<bool> wait;
    const char* waitName = nullptr;
    bool help = false;
    bool version = false;
    std::optional<std::string> folder;
    std::string problem;  // the usage error, empty when there is none
};

void TakeCommand(Arguments& arguments, Command command, const char* name) {
    if (arguments.commandName && arguments.command != command) {
        arguments.problem =
            std::string(arguments.commandName) + " and " + name + " cannot be given together";
    }
    arguments.command = command;
    arguments.commandName = name;
}

void TakeWait(Arguments& arguments, bool wait, const char* name) {
    arguments.wait = wait;
    arguments.waitName = name;
}

struct Option {
    std::string_view name;
    void (*take)(Arguments&);
};

constexpr Option Options[] = {
    {"--yes", [](Arguments& a) { a.yes = true; }},
    {"--wait", [](Arguments& a) { TakeWait(a, true, "--wait"); }},
    {"--no-wait", [](Arguments& a) { TakeWait(a, false, "--no-wait"); }},
    {"--check", [](Arguments& a) { TakeCommand(a, Command::Check, "--check"); }},
    {"--restore", [](Arguments& a) { TakeCommand(a, Command::Restore, "--restore"); }},
    {"--help", [](Arguments& a) { a.help = true; }},
    {"-h", [](Arguments& a) { a.help = true; }},
    {"--version", [](Arguments& a) { a.version = true; }},
};

const Option* OptionNamed(std::string_view name) {
    for (const Option& option : Options) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

// What is wrong with an argument that looks like an option and is none.
std::string UnknownOption(const std::string& word) {
    const std::size_t equals = word.find('=');
    if (word.starts_with("--") && equals != std::string::npos &&
        OptionNamed(std::string_view(word).substr(0, equals))) {
        return "option '" + pk2::Shown(word.substr(0, equals)) + "' doesn't allow an argument";
    }
    if (!word.starts_with("--") && word.size() == 2)
        return "invalid option -- '" + pk2::Shown(word.substr(1)) + "'";
    return "unrecognized option '" + pk2::Shown(word) + "'";
}

void TakeFolder(Arguments& arguments, const std::string& word) {
    if (word.empty()) {
        arguments.problem = "the folder argument is empty";
    } else if (arguments.folder) {
        arguments.problem = "extra operand '" + pk2::Shown(word) + "'";
    } else {
        arguments.folder = word;
    }
}

// What the options given say of each other.
void CheckCombination(Arguments& arguments) {
    if (arguments.command == Command::Check && arguments.yes) {
        arguments.problem = "--check takes no --yes";
    } else if (arguments.command != Command::Patch && arguments.waitName) {
        arguments.problem = std::string(arguments.commandName) + " takes no " + arguments.waitName;
    }
}

// Reads the arguments in order, stopping at the first problem. windows adds
// that system's /? for help.
Arguments Parse(const std::vector<std::string>& words, bool windows) {
    Arguments arguments;
    bool optionsEnded = false;
    for (const std::string& word : words) {
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            if (windows && !optionsEnded && word == "/?") {
                arguments.help = true;
            } else {
                TakeFolder(arguments, word);
            }
        } else if (word == "--") {
            optionsEnded = true;
        } else if (const Option* option = OptionNamed(word)) {
            option->take(arguments);
        } else {
            arguments.problem = UnknownOption(word);
        }
        if (!arguments.problem.empty()) return arguments;
    }
    if (!arguments.help && !arguments.version) CheckCombination(arguments);
    return arguments;
}

// Where a run works when no folder is named, looked at once: the working
// folder when it holds the device file; else, where there is one, the first
// folder in which the command-line programmer software finds a device file.
struct UnnamedFolder {
    bool workingFolder = false;
    std::string programmers;
};

UnnamedFolder LookForUnnamedFolder(pk2::FileSystem& files) {
    UnnamedFolder unnamed;
    unnamed.workingFolder = pk2::WorkingFolderHoldsDeviceFile(files);
    if (unnamed.workingFolder) return unnamed;
    for (const std::string& folder : pk2::ProgrammerFolders()) {
        if (files.FileExists(pk2::PathIn(folder, pk2::DeviceFileName))) {
            unnamed.programmers = folder;
            break;
        }
    }
    return unnamed;
}

// Whether the command works on the programmer's folder, said on standard
// error: --check does, and --restore unless the working folder has its Saved;
// the patch only offers it, at its folder question.
bool TakesProgrammersFolder(Command command, const UnnamedFolder& unnamed, pk2::FileSystem& files,
                            pk2::Terminal& terminal) {
    if (unnamed.programmers.empty() || command == Command::Patch) return false;
    if (command == Command::Restore &&
        files.Inspect(pk2::BackupFolderPath("")).kind != pk2::PathKind::Absent) {
        return false;
    }
    terminal.err() << "No PK2DeviceFile.dat in " << pk2::Shown(files.WorkingFolder())
                   << "; working on " << pk2::Shown(unnamed.programmers)
                   << ", where the command-line programmer software finds it.\n"
                   << std::flush;
    return true;
}

// The check of folder; unnamed when no one named it, which the patch would
// then refuse.
int Check(const std::optional<std::string>& folder, bool unnamed, pk2::FileSystem& files,
          pk2::Terminal& terminal) {
    const pk2::FolderCheck check =
        pk2::CheckDeviceFolder(files, folder ? pk2::DeviceFolderFor(*folder, files) : "");
    if (unnamed) {
        terminal.out() << pk2::UnnamedFolderReport(check, files.WorkingFolder()) << std::flush;
        return pk2::ExitRefused;
    }
    terminal.out() << pk2::FolderCheckReport(check) << std::flush;
    if (!check.verdict.refusal) return pk2::ExitComplete;
    return pk2::MeansAlreadyPatched(*check.verdict.refusal) ? pk2::ExitAlreadyDone
                                                            : pk2::ExitRefused;
}

// What the command line asks for, done; the exit status.
int Perform(int argc, char** argv, pk2::Terminal& terminal) {
    std::vector<std::string> words;
    std::string unreadable;
    if (!pk2::ReadArguments(argc, argv, words, unreadable)) {
        terminal.err() << "pk2devpatch: " << unreadable << '\n' << TryHelp << std::flush;
        return pk2::ExitUsage;
    }
    const std::unique_ptr<pk2::FileSystem> files = pk2::NewPlatformFileSystem();
    const char separator = files->PathSeparator();
    const Arguments arguments = Parse(words, separator == '\\');
    if (!arguments.problem.empty()) {
        terminal.err() << "pk2devpatch: " << arguments.problem << '\n' << TryHelp << std::flush;
        return pk2::ExitUsage;
    }
    if (arguments.help) {
        terminal.out() << Usage << BugReportLines() << std::flush;
        return pk2::ExitComplete;
    }
    if (arguments.version) {
        terminal.out() << Version << std::flush;
        return pk2::ExitComplete;
    }
    std::optional<std::string> folder;
    UnnamedFolder unnamed;
    bool programmers = false;  // working on the programmer's folder, which no one named
    if (arguments.folder) {
        folder = pk2::AsDeviceFolder(*arguments.folder, separator);
    } else {
        unnamed = LookForUnnamedFolder(*files);
        if (TakesProgrammersFolder(arguments.command, unnamed, *files, terminal)) {
            folder = unnamed.programmers;
            programmers = true;
        }
    }
    if (arguments.command == Command::Check) {
        if (!folder && !unnamed.workingFolder) {
            terminal.err() << "No PK2DeviceFile.dat in " << pk2::Shown(files->WorkingFolder())
                           << "; name its folder: pk2devpatch --check FOLDER\n"
                           << std::flush;
            return pk2::ExitRefused;
        }
        return Check(folder, programmers && arguments.command == Command::Check, *files, terminal);
    }
    // With nothing to ask on, a patch of no named folder outside the working
    // folder is refused, as --check says it would be.
    if (arguments.command == Command::Patch && arguments.yes && !folder && !unnamed.workingFolder &&
        !terminal.InputIsTerminal()) {
        terminal.err() << "Error: PK2DeviceFile.dat is not in the working folder, and standard "
                          "input is not a terminal to ask for its folder; name it: pk2devpatch "
                       << (unnamed.programmers.empty() ? "FOLDER" : pk2::Shown(unnamed.programmers))
                       << "\nNothing was changed.\n"
                       << std::flush;
        return pk2::ExitRefused;
    }
    // The patch offers the programmer's folder as the answer to its question.
    const pk2::ConsoleOptions options{
        arguments.yes, arguments.wait.value_or(terminal.OutputIsTerminal()),
        terminal.InputIsTerminal(), folder ? std::string() : unnamed.programmers,
        pk2::HomeFolder()};
    pk2::ConsoleHost host(options, separator, terminal.in(), terminal.out(), terminal.err());
    if (arguments.command == Command::Restore) {
        pk2::RestoreRun(host, *files, folder ? pk2::DeviceFolderFor(*folder, *files) : "");
    } else {
        pk2::PatchRun(host, *files, folder);
    }
    return host.exitStatus();
}

}  // namespace

int main(int argc, char** argv) {
    pk2::PrepareProcess();
    pk2::Terminal terminal;
    const int status = Perform(argc, argv, terminal);
    // As GNU programs do: output that was lost fails the run, whatever it did,
    // so that a script saving a report to a full disk is not told it worked.
    std::string reason;
    if (terminal.FinishOutput(reason)) return status;
    terminal.err() << "pk2devpatch: write error" << (reason.empty() ? "" : ": " + reason) << '\n'
                   << std::flush;
    return pk2::ExitFailed;
}
