// The device file rewrite: the patched image, checked and written beside the
// device file. The rewrite is prepared here and put in place by the run.
#pragma once

#include <memory>
#include <string>

#include "file_system.h"
#include "patch_host.h"
#include "run_state.h"

namespace pk2 {

// The patched device file, written, on the disk and waiting to be put in place.
struct DeviceFileRewrite {
    std::unique_ptr<ReplacementFile> file;
    std::string path;
    bool replacesOldFile = false;
};

// Writes the patched image into a replacement beside the device file and
// completes it, once its walk has shown it to be right, with the status
// lines as it goes: those of the steps under way before them, the others
// after them.
StageResult RewriteDeviceFile(const RunState& state, FileSystem& files, PatchHost& host,
                              DeviceFileRewrite& rewrite);

}  // namespace pk2
