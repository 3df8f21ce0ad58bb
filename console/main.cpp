// pk2devpatch: the patch run, its check and its undoing from a terminal.
#include <cctype>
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
#include "names.h"
#include "patch_run.h"
#include "paths.h"
#include "restore_run.h"
#include "run_words.h"
#include "terminal.h"

namespace {

// The help, in parts where the platforms differ: Windows has no programmer
// folders to look in, takes the options' / forms, and has cmd's examples.
std::string UsageLines(const std::string& name) {
    return "Usage: " + name + " [--yes] [--wait|--no-wait] [FOLDER]\n" + "  or:  " + name +
           " --check [FOLDER]\n" + "  or:  " + name + " --restore [--yes] [FOLDER]\n" + "Adds " +
           pk2::PartNamesInProse() +
           " to PK2DeviceFile.dat\n"
           "and its readme, keeping the originals in the folder Saved beside them.\n"
           "\n"
           "  FOLDER      the folder of PK2DeviceFile.dat, or the file itself; without it\n"
           "              the working folder, or else (for the patch) the folder you are\n"
           "              asked for";
}

constexpr char PosixFolderEnd[] =
    "; on Linux and macOS, when the working folder holds no\n"
    "              device file, --check and --restore take the first folder of PATH\n"
    "              or /usr/share/pk2 that does, and the patch offers it\n";

constexpr char OptionLines[] =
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
    "  --version   show the program's version\n";

constexpr char PosixOptionsEnd[] =
    "  --          take what follows as FOLDER, even when it begins with -\n";

constexpr char WindowsOptionsEnd[] =
    "  --          take what follows as FOLDER, even when it begins with - or /\n"
    "\n"
    "Each option may begin with / instead of -- or -, in capitals or not: /check,\n"
    "/restore, /yes, /wait, /no-wait, /help, /?, /h, /version. Any other word that\n"
    "begins with one / is refused as an unknown option; name a folder as C:\\...,\n"
    "\\\\server\\share\\... or relative to the working folder.\n";

constexpr char StatusLines[] =
    "\n"
    "Status lines and the --check report go to standard output; questions and\n"
    "errors to standard error.\n"
    "\n"
    "Exit status:\n"
    "  0  complete; for --check, the patch would go through\n"
    "  1  failed; the message says what state the files are in\n"
    "  2  a usage error\n";

constexpr char PosixRefusedLine[] =
    "  3  refused before anything was changed; for --check, it would be refused\n";
constexpr char WindowsRefusedLine[] =
    "  3  refused before anything changed; for --check, the patch would be refused\n";

constexpr char LastStatusLines[] =
    "  4  declined, or not asked: standard input is not a terminal and no --yes\n"
    "  5  nothing to do: already patched (for --check too), or nothing to restore\n"
    "\n";

std::string PosixExamples(const std::string& name) {
    return "Environment:\n"
           "  PK2DEVPATCH_FOLDERS  the folders to look in for PK2DeviceFile.dat instead of\n"
           "                       those of PATH and /usr/share/pk2, separated by ':'\n"
           "\n"
           "Examples:\n"
           "  $ " +
           name + " --check ~/pickit2\n" + "  $ " + name + " ~/pickit2\n" + "  $ " + name +
           " --restore --yes ~/pickit2\n\n";
}

std::string WindowsExamples(const std::string& name) {
    constexpr char Folder[] = " \"C:\\Program Files (x86)\\Microchip\\PICkit 2 v2\"\n";
    return "Examples, in a Command Prompt (run it as administrator to change a folder\n"
           "under Program Files):\n"
           "  " +
           name + " --check" + Folder + "  " + name + Folder + "  " + name + " --restore" + Folder +
           "On 32-bit Windows the folder is C:\\Program Files\\Microchip\\PICkit 2 v2.\n\n";
}

std::string HelpText(const std::string& name, bool windows) {
    return UsageLines(name) + (windows ? "\n" : PosixFolderEnd) + OptionLines +
           (windows ? WindowsOptionsEnd : PosixOptionsEnd) + StatusLines +
           (windows ? WindowsRefusedLine : PosixRefusedLine) + LastStatusLines +
           (windows ? WindowsExamples(name) : PosixExamples(name));
}

// GNU's form, which help2man makes the manual page's COPYRIGHT of.
constexpr char VersionLines[] = " " PROGRAM_VERSION "\n" PROGRAM_COPYRIGHT
                                "\n"
                                "License MIT: MIT License <https://spdx.org/licenses/MIT.html>.\n"
                                "This is free software: you are free to change and redistribute "
                                "it.\n"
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

// The option a word of Windows' own form stands for: /? and, in any case,
// /NAME for --NAME or -NAME. Null when the word is none of them. word is
// one / and more.
const Option* SlashOption(const std::string& word) {
    static constexpr Option Help = {"/?", [](Arguments& a) { a.help = true; }};
    if (word == "/?") return &Help;
    if (word[1] == '-') return nullptr;  // /-h is no form of -h
    std::string name;
    for (const char c : std::string_view(word).substr(1)) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const Option* option = OptionNamed("--" + name);
    return option ? option : OptionNamed("-" + name);
}

// A word of one / and more is an option on Windows, where a folder's path
// begins with a drive, \\ or a name; //server names a folder as \\server does.
bool IsSlashOption(const std::string& word, bool windows) {
    return windows && word.size() >= 2 && word[0] == '/' && word[1] != '/';
}

// Reads the arguments in order, stopping at the first problem. windows adds
// that system's options of the form /check and /?.
Arguments Parse(const std::vector<std::string>& words, bool windows) {
    Arguments arguments;
    bool optionsEnded = false;
    for (const std::string& word : words) {
        if (!optionsEnded && IsSlashOption(word, windows)) {
            if (const Option* option = SlashOption(word)) {
                option->take(arguments);
            } else {
                arguments.problem = "unrecognized option '" + pk2::Shown(word) + "'";
            }
        } else if (optionsEnded || word.size() < 2 || word[0] != '-') {
            TakeFolder(arguments, word);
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
        if (files.FileExists(pk2::DeviceFolderAt(folder, files).DeviceFile())) {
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
        files.Inspect(pk2::DeviceFolderAt("", files).Saved()).kind != pk2::PathKind::Absent) {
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
int Check(const std::optional<std::string>& folder, bool unnamed, const std::string& name,
          pk2::FileSystem& files, pk2::Terminal& terminal) {
    const pk2::FolderCheck check =
        pk2::CheckDeviceFolder(files, pk2::DeviceFolderFor(folder.value_or(""), files));
    if (unnamed) {
        terminal.out() << pk2::UnnamedFolderReport(check, files.WorkingFolder(), name)
                       << std::flush;
        return pk2::ExitRefused;
    }
    terminal.out() << pk2::FolderCheckReport(check) << std::flush;
    if (!check.refusal) return pk2::ExitComplete;
    return pk2::MeansAlreadyPatched(*check.refusal) ? pk2::ExitAlreadyDone : pk2::ExitRefused;
}

// A usage error said as GNU's programs say one; its exit status.
int UsageError(const std::string& name, const std::string& problem, pk2::Terminal& terminal) {
    terminal.err() << name << ": " << problem << "\nTry '" << name << " --help'.\n" << std::flush;
    return pk2::ExitUsage;
}

// The command run on the folder named, or else on the one looked for; the
// exit status.
int Work(const Arguments& arguments, const std::string& name, pk2::FileSystem& files,
         pk2::Terminal& terminal) {
    const char separator = files.PathSeparator();
    std::optional<std::string> folder;
    UnnamedFolder unnamed;
    bool programmers = false;  // working on the programmer's folder, which no one named
    if (arguments.folder) {
        folder = arguments.folder;
    } else {
        unnamed = LookForUnnamedFolder(files);
        if (TakesProgrammersFolder(arguments.command, unnamed, files, terminal)) {
            folder = unnamed.programmers;
            programmers = true;
        }
    }
    if (arguments.command == Command::Check) {
        if (!folder && !unnamed.workingFolder) {
            terminal.err() << "No PK2DeviceFile.dat in " << pk2::Shown(files.WorkingFolder())
                           << "; name its folder: " << name << " --check FOLDER\n"
                           << std::flush;
            return pk2::ExitRefused;
        }
        return Check(folder, programmers, name, files, terminal);
    }
    // With nothing to ask on, a patch of no named folder outside the working
    // folder is refused, as --check says it would be.
    if (arguments.command == Command::Patch && arguments.yes && !folder && !unnamed.workingFolder &&
        !terminal.InputIsTerminal()) {
        terminal.err() << "Error: PK2DeviceFile.dat is not in the working folder, and standard "
                          "input is not a terminal to ask for its folder; name it: "
                       << name << ' '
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
        pk2::RestoreRun(host, files, pk2::DeviceFolderFor(folder.value_or(""), files));
    } else if (folder) {
        pk2::PatchRun(host, files, pk2::DeviceFolderFor(*folder, files));
    } else {
        pk2::PatchRun(host, files);
    }
    return host.exitStatus();
}

// What the command line asks for, done; the exit status.
int Perform(int argc, char** argv, const std::string& name, pk2::Terminal& terminal) {
    std::vector<std::string> words;
    std::string unreadable;
    if (!pk2::ReadArguments(argc, argv, words, unreadable)) {
        return UsageError(name, unreadable, terminal);
    }
    const std::unique_ptr<pk2::FileSystem> files = pk2::NewPlatformFileSystem();
    const bool windows = files->PathSeparator() == '\\';
    const Arguments arguments = Parse(words, windows);
    if (!arguments.problem.empty()) return UsageError(name, arguments.problem, terminal);
    if (arguments.help) {
        terminal.out() << HelpText(name, windows) << BugReportLines() << std::flush;
        return pk2::ExitComplete;
    }
    if (arguments.version) {
        terminal.out() << name << VersionLines << std::flush;
        return pk2::ExitComplete;
    }
    return Work(arguments, name, *files, terminal);
}

}  // namespace

int main(int argc, char** argv) {
    pk2::PrepareProcess();
    pk2::Terminal terminal;
    const std::string name = pk2::ProgramName();
    const int status = Perform(argc, argv, name, terminal);
    // As GNU programs do: output that was lost fails the run, whatever it did,
    // so that a script saving a report to a full disk is not told it worked.
    std::string reason;
    if (terminal.FinishOutput(reason)) return status;
    terminal.err() << name << ": write error" << (reason.empty() ? "" : ": " + reason) << '\n'
                   << std::flush;
    return pk2::ExitFailed;
}
