// What the patch and the restore share, inside the run: the look at the
// folder they work on, found the one way, and the restore's verdict judged
// on a look, which the patch asks when it finds its own patch in place.
#pragma once

#include <optional>

#include "file_system.h"
#include "folder_look.h"
#include "patch_host.h"

namespace pk2 {

// The look at the folder run works on: the one named; else the working
// folder when the device file is there, else the one the user points the
// host to. Nothing when the user cancels the search. A file of another name
// than the device file's is asked for again where the host can ask;
// elsewhere the run's gates refuse it.
std::optional<FolderLook> LookAtRunFolder(PatchHost& host, FileSystem& files,
                                          const std::optional<DeviceFolder>& named, RunKind run);

// Whether the restore, started on this look at its folder, would pass its
// checks and find something to put back; it takes the saved copies out of
// the look. Judged before the restore is offered, so that only the
// restore's own rules decide.
bool RestoreWouldPutBack(FolderLook& look);

}  // namespace pk2
