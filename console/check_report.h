// The report of --check: what the patch run would make of a device folder,
// as lines for a terminal.
#pragma once

#include <string>

#include "folder_check.h"

namespace pk2 {

std::string FolderCheckReport(const FolderCheck& check);

// The same for a folder that no one named, found where the command-line
// programmer software finds its device file: the patch run as the check was,
// with no folder named, works on that folder only when it is named, so its
// verdict is that command, with the program's name.
std::string UnnamedFolderReport(const FolderCheck& check, const std::string& workingFolder,
                                const std::string& programName);

}  // namespace pk2
