// The backup of the device file and the readme into "Saved", made before
// anything is rewritten. A backup once there is never replaced.
#pragma once

#include "file_system.h"
#include "folder_look.h"
#include "patch_host.h"
#include "run_state.h"

namespace pk2 {

// What stands in Saved, and whether the readme holds anything to keep, is
// as the look found it and the gates judged it.
StageResult BackUpOriginals(const RunState& state, const FolderLook& look, PatchHost& host,
                            FileSystem& files);

}  // namespace pk2
