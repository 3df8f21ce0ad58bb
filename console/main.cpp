// pk2devpatch: the patch run from a terminal.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console_host.h"
#include "file_system.h"
#include "patch_run.h"
#include "terminal.h"

namespace {

constexpr char Usage[] =
    "Usage: pk2devpatch [--yes] [--no-wait] [FOLDER]\n"
    "Adds PIC16F1826, PIC16LF1826, PIC16F1827 and PIC16LF1827 to PK2DeviceFile.dat\n"
    "and its readme, keeping the originals in the folder Saved beside them.\n"
    "\n"
    "  FOLDER      the folder of PK2DeviceFile.dat; without it the working folder,\n"
    "              or else the folder you are asked for\n"
    "  --yes       agree to the disclaimer without being asked\n"
    "  --no-wait   show the status lines without their pauses\n"
    "  --help      show this text\n"
    "\n"
    "Exit status: 0 when the patch is complete, 1 when it was declined or stopped,\n"
    "2 for a usage error.\n";

struct Arguments {
    pk2::ConsoleOptions options;
    std::optional<std::string> folder;
    bool help = false;
    bool valid = true;
};

Arguments Parse(const std::vector<std::string>& words) {
    Arguments arguments;
    for (const std::string& argument : words) {
        if (argument == "--yes") {
            arguments.options.assumeAgreement = true;
        } else if (argument == "--no-wait") {
            arguments.options.skipPauses = true;
        } else if (argument == "--help") {
            arguments.help = true;
        } else if (argument.starts_with("-") || arguments.folder || argument.empty()) {
            arguments.valid = false;
        } else {
            arguments.folder = argument;
        }
    }
    return arguments;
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
    pk2::ConsoleHost host(arguments.options, separator, terminal.in(), terminal.out(),
                          terminal.err());
    std::optional<std::string> folder;
    if (arguments.folder) folder = pk2::AsDeviceFolder(*arguments.folder, separator);
    pk2::PatchRun(host, *files, folder);
    return host.completed() ? 0 : 1;
}
