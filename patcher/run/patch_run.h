// The patch run: agreement, locating and reading the device file, the gates
// that refuse a file it must not touch, then backup and the two rewrites.
#pragma once

#include <optional>
#include <string>

#include "file_system.h"
#include "folder_look.h"
#include "patch_host.h"

namespace pk2 {

// Runs the whole patch once. With a deviceFolder (empty or ending in a
// separator) the run works there and never asks where the file is; without
// one it looks in the working folder and then asks the host.
void PatchRun(PatchHost& host, FileSystem& files,
              std::optional<std::string> deviceFolder = std::nullopt);

// The look at the folder to work on when none is named: the working folder
// when the device file is there, else the one the user points the host to;
// nothing when the user cancels the search. A file of another name than the
// device file's is asked for again where the host can ask; elsewhere the
// run's gates refuse it. The patch and the restore search with it alike.
std::optional<FolderLook> LookWhereTheUserPoints(PatchHost& host, FileSystem& files);

}  // namespace pk2
