// Per-user copies of the device file and the readme: Windows gives a
// program that runs without administrator rights and without a manifest its
// own copy of a file it writes under Program Files, and from then on that
// program, and every other one like it, reads the copy. The patch never
// writes there; it says that the copy is there, so that the user knows why
// such a program does not see the patched file.
#pragma once

#include <string>
#include <vector>

#include "file_system.h"

namespace pk2 {

// The per-user copies there are of the two files of deviceFolder.
std::vector<std::string> PerUserCopiesOf(const std::string& deviceFolder, FileSystem& files);

}  // namespace pk2
