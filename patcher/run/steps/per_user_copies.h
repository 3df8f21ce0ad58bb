// Per-user copies of the device file and the readme: Windows gives a
// program that runs without administrator rights and without a manifest its
// own copy of a file it writes under Program Files, and from then on that
// program, and every other one like it, reads the copy. The patch never
// writes there; it says that the copy is there, so that the user knows why
// such a program does not see the patched file, and offers to move the
// copies aside into a "Saved" of the store, from where they can be moved back.
#pragma once

#include <string>
#include <vector>

#include "file_system.h"
#include "paths.h"

namespace pk2 {

// The per-user copies of the two files there are in store, the per-user
// folder of a device folder, which holds them and its own "Saved" as a device
// folder does.
std::vector<std::string> PerUserCopiesIn(const DeviceFolder& store, FileSystem& files);

// What became of one per-user copy that was to be moved aside.
struct PerUserMove {
    std::string copy;          // the per-user copy
    std::string saved;         // where it was to go, in the store's "Saved"
    bool savedBefore = false;  // a file stood there already, so the copy was left
    FileResult result = FileResult::Success();
};

// Moves each per-user copy in store into the store's "Saved", made when it
// is missing. A file already in that "Saved" is never replaced: its copy is
// left where it is.
std::vector<PerUserMove> MovePerUserCopiesAside(const DeviceFolder& store, FileSystem& files);

}  // namespace pk2
