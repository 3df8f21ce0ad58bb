// The checks of the device folder as it is, made before anything is written:
// where the folder lies, whether it may be written and locked, what stands at
// each path the run reads or writes, and whether "Saved" holds the originals
// of these very files. Each check answers with the whole message that
// refuses the run, or empty.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "file_system.h"
#include "run_state.h"
#include "run_words.h"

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
std::string FolderPlaceRefusalOf(const std::string& deviceFolder, FileSystem& files);

// Whether anything stands at the device file's name in the working folder:
// the run then looks no further, and the gates say what stands there when it
// is not an ordinary file.
bool WorkingFolderHoldsDeviceFile(FileSystem& files);

// The "No devicefile found" message with where it looked and what it found
// there, or empty when the device file is an ordinary file.
std::string DeviceFileAbsenceOf(const std::string& deviceFolder, FileSystem& files);

// The device folder as messages name it: the working folder by its path.
std::string ShownFolder(const std::string& deviceFolder, FileSystem& files);

// The refusal for something at path, where the folder's lock file goes, that
// the lock did not make; the lock leaves it alone.
std::string LockInTheWayRefusalOf(const std::string& path, FileSystem& files);

// Why the copies in "Saved" may not be read to be put back: "Saved", or a
// copy in it, is a link. Refused in the patch's words, as nothing is read
// through a link; empty otherwise.
std::string SavedLinkRefusalOf(const std::string& deviceFolder, FileSystem& files);

// Why what stands at the readme, "Saved", the backups and the temporary
// files forbids the patch: anything the run would write through or replace
// without a copy, a "Saved" that holds other files than the originals of
// the ones in the folder, or a readme that the rewrite cannot edit.
std::string FolderContentRefusalOf(const RunState& state, FileSystem& files);

// The checks that need no device file content: where the folder lies,
// whether the device file is there, whether the folder (and Saved, when it
// is there) may be written, and the lock, held in *lock from here on; none is
// taken when lock is null.
std::string FolderOpeningRefusalOf(const std::string& deviceFolder, FileSystem& files,
                                   std::unique_ptr<FolderLock>* lock);

// Takes the folder's lock for the rest of the run, or says why not; retry
// says what to do once the other run holding it has finished.
std::string LockRefusalOf(const std::string& deviceFolder, FileSystem& files,
                          std::unique_ptr<FolderLock>& lock,
                          std::string_view retry = "run the patch again if it did not complete");

// The refusal for the first of paths that is a file which may not be
// written, or empty; retry says what to do once the attribute is cleared.
std::string ReadOnlyRefusalOf(const std::vector<std::string>& paths, FileSystem& files,
                              std::string_view retry);

}  // namespace pk2
