// What the dialog runs: the restore, or the patch with the way back offered
// where the patch finds its own patch in place.
#pragma once

#include "file_system.h"
#include "patch_host.h"
#include "switches.h"
#include "windows_api.h"

// Runs task through host, the dialog's. The patch that finds its own patch
// in place asks, in a box owned by dialog, whether to put the saved copies
// back, once the patch has found, by the restore's rules, that the restore
// would put anything back.
void RunDialogTask(HWND dialog, const DialogTask& task, pk2::PatchHost& host,
                   pk2::FileSystem& files);
