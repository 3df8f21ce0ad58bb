// The checks of the device folder as it is, made before anything is written:
// where the folder lies, whether it may be written and locked, what stands at
// each path the run reads or writes, and whether "Saved" holds the originals
// of these very files. Each check answers with what refuses the run, or
// nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_system.h"
#include "refusal.h"
#include "run_state.h"

namespace pk2 {

// The version of the device file at path, as the run would show it.
std::string VersionOf(FileSystem& files, const std::string& path);

// Line 3 of the readme at path, where a readme names its version, cut to a
// length fit to quote; empty when it cannot be read.
std::string VersionLineOf(FileSystem& files, const std::string& path);

// Whether the file at path holds exactly the bytes that produce writes into
// the sink it is handed: compared as they come, so neither side is held
// whole in memory.
FileResult IsWhatFileHolds(FileSystem& files, const std::string& path, bool& same,
                           const std::function<FileResult(ByteSink&)>& produce);

// Whether the readme at path readme is the saved copy at saved, or that copy
// as the patch rebuilds it: a readme that is ours, from before or after.
FileResult IsSavedReadmeOrItsRebuild(FileSystem& files, const std::string& readme,
                                     const std::string& saved, bool& ours);

// The device folder (empty or ending in a separator) for what the user
// named, which may be the folder or the device file's own path.
std::string DeviceFolderFor(const std::string& named, FileSystem& files);

// Why the folder itself is no place to patch: a link, or the "Saved" of a
// device folder.
std::optional<FolderRefusal> FolderPlaceRefusalOf(const std::string& deviceFolder,
                                                  FileSystem& files);

// Whether anything stands at the device file's name in the working folder:
// the run then looks no further, and the gates say what stands there when it
// is not an ordinary file.
bool WorkingFolderHoldsDeviceFile(FileSystem& files);

// Where the run looked for the device file and what it found there, or
// nothing when the device file is an ordinary file.
std::optional<FolderRefusal> DeviceFileAbsenceOf(const std::string& deviceFolder,
                                                 FileSystem& files);

// The device folder as messages name it: the working folder by its path.
std::string ShownFolder(const std::string& deviceFolder, FileSystem& files);

// Why the copies in "Saved" may not be read to be put back: "Saved", or a
// copy in it, is a link, and nothing is read through a link.
std::optional<FolderRefusal> SavedLinkRefusalOf(const std::string& deviceFolder, FileSystem& files);

// Why what stands at the two files, "Saved", the backups and the temporary
// files forbids the patch: a file to be replaced that is read-only,
// anything the run would write through or replace without a copy, a
// "Saved" that holds other files than the originals of the ones in the
// folder, or a readme that the rewrite cannot edit.
std::optional<FolderRefusal> FolderContentRefusalOf(const RunState& state, FileSystem& files);

// The checks that need no device file content: where the folder lies,
// whether the device file is there, whether the folder (and Saved, when it
// is there) may be written, and the lock, held in *lock from here on; none is
// taken when lock is null.
std::optional<FolderRefusal> FolderOpeningRefusalOf(const std::string& deviceFolder,
                                                    FileSystem& files,
                                                    std::unique_ptr<FolderLock>* lock);

// Why run could not write what it must in the folder, judged without
// writing; nothing when it can.
std::optional<FolderRefusal> WritabilityRefusalOf(const std::string& deviceFolder,
                                                  FileSystem& files, RunKind run);

// Takes the folder's lock for the rest of run, or says why not.
std::optional<FolderRefusal> LockRefusalOf(const std::string& deviceFolder, FileSystem& files,
                                           std::unique_ptr<FolderLock>& lock, RunKind run);

// The refusal of run for the first of paths that is a file which may not be
// written, or nothing.
std::optional<FolderRefusal> ReadOnlyRefusalOf(const std::vector<std::string>& paths,
                                               FileSystem& files, RunKind run);

}  // namespace pk2
