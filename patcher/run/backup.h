// The backup of the device file and the readme into "Saved", made before
// anything is rewritten. A backup once there is never replaced.
#pragma once

#include "file_system.h"
#include "patch_host.h"
#include "run_state.h"

namespace pk2 {

StageResult BackUpOriginals(const RunState& state, PatchHost& host, FileSystem& files);

}  // namespace pk2
