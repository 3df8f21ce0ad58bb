// The gates of the patch: the checks that decide, before anything is
// written, whether a device folder may be patched. They read and never
// write, create, show or ask anything, so the patch run and --check apply
// the very same ones, and --restore shares those that concern it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "device_version.h"
#include "file_system.h"
#include "folder_gates.h"
#include "folder_look.h"
#include "part_fit.h"
#include "refusal.h"
#include "run_state.h"

namespace pk2 {

struct GateVerdict {
    // The device file was read, so its version is known; the run shows it
    // before any refusal that follows.
    bool versionRead = false;
    // Why the patch must not go ahead; nothing when every gate passes.
    std::optional<Refusal> refusal;
};

// The run's state at its start: the folder the look is of, and the device
// file as the look read it, which the state holds from then on.
RunState StateOf(FolderLook& look);

// Every gate of the patch run, in its order, on the look at the folder and
// state, made by StateOf: where the folder lies, the device file's presence,
// whether the folder may be written, whether its lock is free, then the
// device file, walked into state, and what stands at each path the run would
// write. It takes no lock: the run takes it once the gates have passed.
GateVerdict PassGates(RunState& state, const FolderLook& look);

// The first of the new parts that would not fit the device file in state,
// and how; Fits when the file has no anchor record to compare with.
NewPartsFit FitOfNewParts(const RunState& state);

// The version that the programmer's About box shows once the patch is in place.
std::string PatchedVersionText(const DeviceFileVersion& version);

}  // namespace pk2
