// The dialog program's switches: none for the patch, /restore [FOLDER] for
// the way back, /? for the list of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

// What the dialog runs: the patch, or the restore in folder, or without one
// in the start folder or the folder the user points to.
struct DialogTask {
    bool restore = false;
    std::optional<std::string> folder;
};

struct Switches {
    DialogTask task;
    bool help = false;    // /?
    std::string problem;  // the usage error, empty when there is none
};

// The switches of words, the arguments after the program's name, read in
// order up to the first problem.
Switches ParseSwitches(const std::vector<std::string>& words);

// The switches of the program's own command line.
Switches ReadSwitches();

// Shows the list of switches, after the problem when there is one, and
// returns the exit status: a usage error, or complete for /?.
int ShowSwitches(const Switches& switches);
