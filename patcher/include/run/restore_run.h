// The way back: puts the copies in Saved back over the device file and the
// readme, each replaced the way the patch replaces it, and leaves Saved as it
// is so the patch can be applied again.
#pragma once

#include <optional>
#include <string>

#include "file_system.h"
#include "patch_host.h"
#include "paths.h"

namespace pk2 {

// Checks that Saved holds a readable device file, shows what will be put
// back, asks the host to agree, then replaces both files. Ends with
// RunCompleted when restored, RunStopped when there is nothing to put back,
// when declined or when stopped. Without a deviceFolder it searches as the
// patch does.
void RestoreRun(PatchHost& host, FileSystem& files, std::optional<DeviceFolder> deviceFolder);

}  // namespace pk2
