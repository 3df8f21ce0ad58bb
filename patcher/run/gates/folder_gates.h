// The checks of the device folder as it is, made before anything is written:
// where the folder lies, whether it may be written and locked, what stands at
// each path the run reads or writes, and whether "Saved" holds the originals
// of these very files. Each check is a function of the one look at the folder
// and answers with what refuses the run, or nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"
#include "folder_look.h"
#include "refusal.h"
#include "run_state.h"

namespace pk2 {

// Line 3 of a readme the look read, where a readme names its version, cut to
// a length fit to quote; empty when it could not be read.
std::string VersionLineOf(const LookedFile& readme);

// Whether bytes are exactly what produce writes into the sink it is handed.
FileResult IsWhatProduces(std::string_view bytes, bool& same,
                          const std::function<FileResult(ByteSink&)>& produce);

// Whether the readme the look read is its saved copy, or that copy as the
// patch rebuilds it: a readme that is ours, from before or after.
FileResult IsSavedReadmeOrItsRebuild(const FolderLook& look, bool& ours);

// Why the folder itself is no place for run to work in: a link, or the
// "Saved" of a device folder.
std::optional<FolderRefusal> FolderPlaceRefusalOf(const FolderLook& look, RunKind run);

// Where the run looked for the device file and what it found there, or
// nothing when the device file is an ordinary file.
std::optional<FolderRefusal> DeviceFileAbsenceOf(const FolderLook& look);

// Why the copies in "Saved" may not be read to be put back: "Saved", or a
// copy in it, is a link, and nothing is read through a link.
std::optional<FolderRefusal> SavedLinkRefusalOf(const FolderLook& look);

// Why what stands at the two files, "Saved", the backups and the temporary
// files forbids the patch: a file to be replaced that is read-only,
// anything the run would write through or replace without a copy, a
// "Saved" that holds other files than the originals of the ones in the
// folder, a readme that the rewrite cannot edit, or too little room.
std::optional<FolderRefusal> FolderContentRefusalOf(const RunState& state, const FolderLook& look);

// The checks that need no device file content: where the folder lies,
// whether the device file is there, whether the folder (and Saved, when it
// is there) may be written, and whether the lock is free.
std::optional<FolderRefusal> FolderOpeningRefusalOf(const FolderLook& look);

// Why run could not write what it must in the folder, judged without
// writing; nothing when it can.
std::optional<FolderRefusal> WritabilityRefusalOf(const FolderLook& look, RunKind run);

// Why the lock could not be taken as the look found it, or nothing when it
// is free.
std::optional<FolderRefusal> LockRefusalOf(const FolderLook& look, RunKind run);

// Takes the folder's lock for the rest of run, or says why not: another run
// may have taken it since the look.
std::optional<FolderRefusal> TakeLock(FileSystem& files, const FolderLook& look,
                                      std::unique_ptr<FolderLock>& lock, RunKind run);

// The refusal of run for the first of paths, the device file or the readme,
// that is a file which may not be written, or nothing.
std::optional<FolderRefusal> ReadOnlyRefusalOf(const std::vector<std::string>& paths,
                                               const FolderLook& look, RunKind run);

}  // namespace pk2
