// The patch run: agreement, locating and reading the device file, the gates
// that refuse a file it must not touch, then backup and the two rewrites.
#pragma once

#include <optional>

#include "file_system.h"
#include "patch_host.h"
#include "paths.h"

namespace pk2 {

// Runs the whole patch once. With a deviceFolder (made by DeviceFolderFor
// of what the user named) the run works there and never asks where the file
// is; without one it looks in the working folder and then asks the host.
void PatchRun(PatchHost& host, FileSystem& files,
              std::optional<DeviceFolder> deviceFolder = std::nullopt);

}  // namespace pk2
