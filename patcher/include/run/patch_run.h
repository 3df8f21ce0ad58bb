// The patch run: agreement, locating and reading the device file, the gates
// that refuse a file it must not touch, then backup and the two rewrites.
#pragma once

#include <optional>
#include <string>

#include "file_system.h"
#include "patch_host.h"

namespace pk2 {

// Runs the whole patch once. With a deviceFolder (empty for the working
// folder, else a folder or the device file's own path) the run works there and
// never asks where the file is; without one it looks in the working folder
// and then asks the host.
void PatchRun(PatchHost& host, FileSystem& files,
              std::optional<std::string> deviceFolder = std::nullopt);

}  // namespace pk2
