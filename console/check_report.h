// The report of --check: what the patch run would make of a device folder,
// as lines for a terminal.
#pragma once

#include <string>

#include "folder_check.h"

namespace pk2 {

std::string FolderCheckReport(const FolderCheck& check);

}  // namespace pk2
