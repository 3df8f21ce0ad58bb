// The dialog program's switches: none for the patch, /restore [FOLDER] for
// the way back, /? for the list of them.
#include "switches.h"

#include "command_line.h"
#include "exit_status.h"
#include "message_layout.h"
#include "run_words.h"
#include "status_words.h"
#include "windows_api.h"

namespace {

// The parts are named from the one list of them, as the console's usage names them.
std::string SwitchesText() {
    // The exit statuses are spelled out as digits here, so a changed constant needs this text
    // changed with it. The LF line ends become CR in BoxText.
    return "Switches of this program:\n"
           "\n"
           "(none)  adds " +
           pk2::PartNamesInProse() +
           " to PK2DeviceFile.dat and its readme, in the start folder or the folder you point "
           "to, keeping the originals in the folder Saved beside them.\n"
           "\n"
           "/restore [FOLDER], or --restore [FOLDER]  puts the copies in Saved back over "
           "PK2DeviceFile.dat and its readme, in FOLDER, or else in the start folder or the folder "
           "you point to, after showing what will change and asking.\n"
           "\n"
           "/?  shows this list.\n"
           "\n"
           "Exit status: 0 complete, 1 failed, 2 a usage error, 3 refused before anything was "
           "changed, 4 declined, 5 nothing to do.";
}

// Windows' switches are read without regard to letter case.
std::string LowerAscii(std::string word) {
    for (char& c : word) {
        // Only A to Z change, so the bytes of non-ASCII characters pass through untouched,
        // whatever the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return word;
}

// Sorts one word into switches. The order of the tests matters: the known switches come first,
// since the prefix test after them would refuse them too. Repeating a switch does no harm, but a
// second folder is a problem.
void TakeWord(Switches& switches, const std::string& word) {
    const std::string lower = LowerAscii(word);
    if (lower == "/?") {
        switches.help = true;
    } else if (lower == "/restore" || lower == "--restore") {
        switches.task.restore = true;
    } else if (word.starts_with('/') || word.starts_with('-')) {
        // A folder whose name starts with a slash or hyphen lands here as well; written as .\-old
        // it is taken as a folder.
        switches.problem = "Unknown switch: " + pk2::Shown(word);
    } else if (word.empty()) {
        switches.problem = "The folder given is empty.";
    } else if (switches.task.folder) {
        switches.problem = "Only one folder can be given: " + pk2::Shown(word);
    } else {
        // The word as typed, not its lower-case copy.
        switches.task.folder = word;
    }
}

}  // namespace

Switches ParseSwitches(const std::vector<std::string>& words) {
    Switches switches;
    for (const std::string& word : words) {
        TakeWord(switches, word);
        if (!switches.problem.empty()) return switches;
    }
    // Tested only after the last word, because the folder may stand before /restore: both "C:\X
    // /restore" and "/restore C:\X" pass. With /? a stray folder is ignored.
    if (switches.task.folder && !switches.task.restore && !switches.help) {
        switches.problem =
            "A folder is taken only after /restore: " + pk2::Shown(*switches.task.folder);
    }
    return switches;
}

Switches ReadSwitches() {
    std::vector<std::string> words;
    std::size_t unreadable = 0;
    if (pk2::ReadCommandLine(words, unreadable)) return ParseSwitches(words);
    Switches switches;
    switches.problem =
        "The command line cannot be read: " + pk2::UnreadableArgumentText(unreadable) + ".";
    return switches;
}

int ShowSwitches(const Switches& switches) {
    const bool usageError = !switches.problem.empty();
    const std::string text =
        usageError ? switches.problem + "\n\n" + SwitchesText() : SwitchesText();
    // BoxText has to run first: FittedToScreen splits words at blanks and CR only, so a remaining
    // LF would join two lines into one word.
    MessageBoxW(nullptr, FittedToScreen(BoxText(text)).c_str(), L"Switches:",
                MB_OK | MB_SETFOREGROUND | (usageError ? MB_ICONWARNING : MB_ICONINFORMATION));
    return usageError ? pk2::ExitUsage : pk2::ExitComplete;
}
