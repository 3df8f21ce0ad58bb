// pk2devpatch: the patch run, its check and its undoing from a terminal.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "check_report.h"
#include "console_host.h"
#include "file_system.h"
#include "folder_check.h"
#include "folder_gates.h"
#include "names.h"
#include "patch_run.h"
#include "restore_run.h"
#include "terminal.h"

namespace {

constexpr char Usage[] =
    "Usage: pk2devpatch [--yes] [--no-wait] [FOLDER]\n"
    "  or:  pk2devpatch --check [FOLDER]\n"
    "  or:  pk2devpatch --restore [--yes] [FOLDER]\n"
    "Adds PIC16F1826, PIC16LF1826, PIC16F1827 and PIC16LF1827 to PK2DeviceFile.dat\n"
    "and its readme, keeping the originals in the folder Saved beside them.\n"
    "\n"
    "  FOLDER      the folder of PK2DeviceFile.dat, or the file itself; without it\n"
    "              the working folder, or else (for the patch) the folder you are\n"
    "              asked for\n"
    "  --check     report what the patch would do to FOLDER, and why it would\n"
    "              refuse if it would; writes nothing\n"
    "  --restore   put the copies in Saved back over PK2DeviceFile.dat and the\n"
    "              readme, after showing what will change and asking; Saved stays\n"
    "  --yes       agree to the disclaimer, or to the restore, without being asked\n"
    "  --no-wait   show the status lines of the patch without their pauses\n"
    "  --help      show this text\n"
    "\n"
    "Examples:\n"
    "  pk2devpatch --check \"C:\\Program Files (x86)\\Microchip\\PICkit 2 v2\"\n"
    "  pk2devpatch ~/pickit2\n"
    "  pk2devpatch --restore --yes ~/pickit2\n"
    "\n"
    "Exit status: 0 when the patch (or the restore) is complete, or when --check\n"
    "finds that the patch would go through; 1 when it was declined or refused, or\n"
    "would be; 2 for a usage error.\n";

enum class Command { Patch, Check, Restore };

struct Arguments {
    Command command = Command::Patch;
    pk2::ConsoleOptions options;
    std::optional<std::string> folder;
    bool help = false;
    bool valid = true;
};

// Sets the command once; a second command is a usage error.
void SetCommand(Arguments& arguments, Command command, bool& commandGiven) {
    if (commandGiven) arguments.valid = false;
    arguments.command = command;
    commandGiven = true;
}

Arguments Parse(const std::vector<std::string>& words) {
    Arguments arguments;
    bool commandGiven = false;
    for (const std::string& argument : words) {
        if (argument == "--yes") {
            arguments.options.assumeAgreement = true;
        } else if (argument == "--no-wait") {
            arguments.options.skipPauses = true;
        } else if (argument == "--help") {
            arguments.help = true;
        } else if (argument == "--check") {
            SetCommand(arguments, Command::Check, commandGiven);
        } else if (argument == "--restore") {
            SetCommand(arguments, Command::Restore, commandGiven);
        } else if (argument.starts_with("-") || arguments.folder || argument.empty()) {
            arguments.valid = false;
        } else {
            arguments.folder = argument;
        }
    }
    const pk2::ConsoleOptions& options = arguments.options;
    if (arguments.command == Command::Check && (options.assumeAgreement || options.skipPauses)) {
        arguments.valid = false;
    }
    if (arguments.command == Command::Restore && options.skipPauses) arguments.valid = false;
    return arguments;
}

int Check(const std::optional<std::string>& folder, pk2::FileSystem& files,
          pk2::Terminal& terminal) {
    if (!folder && !pk2::WorkingFolderHoldsDeviceFile(files)) {
        terminal.err() << "No PK2DeviceFile.dat in " << files.WorkingFolder()
                       << "; name its folder: pk2devpatch --check FOLDER\n"
                       << std::flush;
        return 1;
    }
    const pk2::FolderCheck check =
        pk2::CheckDeviceFolder(files, folder ? pk2::DeviceFolderFor(*folder, files) : "");
    terminal.out() << pk2::FolderCheckReport(check) << std::flush;
    return check.verdict.refusal.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    pk2::PrepareProcess();
    pk2::Terminal terminal;
    std::vector<std::string> words;
    std::string unreadable;
    if (!pk2::ReadArguments(argc, argv, words, unreadable)) {
        terminal.err() << "pk2devpatch: " << unreadable << '\n' << Usage << std::flush;
        return 2;
    }
    const Arguments arguments = Parse(words);
    if (!arguments.valid) {
        terminal.err() << Usage << std::flush;
        return 2;
    }
    if (arguments.help) {
        terminal.out() << Usage << std::flush;
        return 0;
    }
    const std::unique_ptr<pk2::FileSystem> files = pk2::NewPlatformFileSystem();
    const char separator = files->PathSeparator();
    std::optional<std::string> folder;
    if (arguments.folder) folder = pk2::AsDeviceFolder(*arguments.folder, separator);
    if (arguments.command == Command::Check) return Check(folder, *files, terminal);
    pk2::ConsoleHost host(arguments.options, separator, terminal.in(), terminal.out(),
                          terminal.err());
    if (arguments.command == Command::Restore) {
        pk2::RestoreRun(host, *files, folder ? pk2::DeviceFolderFor(*folder, *files) : "");
    } else {
        pk2::PatchRun(host, *files, folder);
    }
    return host.completed() ? 0 : 1;
}
