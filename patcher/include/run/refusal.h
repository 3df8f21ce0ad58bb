// What stops a run before it writes anything, as a value: what the gates
// find at the device folder, in the device file, or, for the restore, in the
// saved copies. Each record holds the facts of its kind and nothing else;
// run_words puts it into words.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "device_database.h"
#include "device_version.h"
#include "file_system.h"
#include "readme_form.h"

namespace pk2 {

// Which run a refusal stops: it says how to go on once the cause is gone.
enum class RunKind { Patch, Restore };

// What stands at a path of the device folder, or is missing there. Paths are
// as the messages show them; where a link leads is a path the user can use.

// The device folder is a link to target.
struct FolderIsLink {
    std::string folder{};
    std::string target{};
};

// The folder is the Saved of deviceFolder, the device folder above it.
struct FolderIsSaved {
    std::string folder{};
    std::string deviceFolder{};
    RunKind run = RunKind::Patch;
};

// A file named in place of the folder, of another name than the device file.
struct NotTheDeviceFile {
    std::string path{};
};

// Nothing stands at path, where the device file was looked for.
struct DeviceFileNotThere {
    std::string path{};
};

// The folder of path, where the device file was looked for, is missing or is
// no folder: entry is what stands there.
struct NoDeviceFolder {
    std::string path{};
    std::string folder{};
    PathInfo entry{};
};

// The device file or the readme is a link to target; targetIsFile when an
// ordinary file is there, whose folder the run can be pointed to.
struct FileIsLink {
    enum class File { DeviceFile, Readme };
    File file = File::DeviceFile;
    std::string path{};
    std::string target{};
    bool targetIsFile = false;
};

// What stands at path where the run wants an ordinary file, or room for one:
// the device file, the readme, the lock, a temporary file.
struct NotAnOrdinaryFile {
    enum class At { DeviceFile, Readme, Lock, Temporary };
    At at = At::DeviceFile;
    std::string path{};
    PathInfo entry{};
};

// The run may not write in folder.
struct NotWritable {
    std::string folder{};
    FileError error{};
    RunKind run = RunKind::Patch;
};

// Another run holds the lock of folder.
struct LockBusy {
    std::string folder{};
    RunKind run = RunKind::Patch;
};

// The lock of folder could not be taken.
struct LockFailed {
    std::string folder{};
    FileError error{};
};

// A file the run would replace is read-only: by an attribute (Windows), or
// by its permission bits.
struct ReadOnly {
    std::string path{};
    bool byAttribute = false;
    RunKind run = RunKind::Patch;
};

// What stands where the Saved of deviceFolder belongs, which is no folder.
struct SavedInTheWay {
    std::string deviceFolder{};
    PathInfo entry{};
    RunKind run = RunKind::Patch;
};

// What stands at backup in the Saved of deviceFolder, which is no copy of
// original.
struct BackupInTheWay {
    std::string deviceFolder{};
    std::string backup{};
    std::string original{};
    PathInfo entry{};
    RunKind run = RunKind::Patch;
};

// The Saved of deviceFolder holds copy, of copyVersion, which is no copy of
// deviceFile, of deviceFileVersion.
struct SavedHoldsOtherDeviceFile {
    std::string deviceFolder{};
    std::string copy{};
    std::string copyVersion{};
    std::string deviceFile{};
    std::string deviceFileVersion{};
};

// The Saved of deviceFolder holds copy, whose version line is versionLine,
// which is no copy of readme.
struct SavedHoldsOtherReadme {
    std::string deviceFolder{};
    std::string copy{};
    std::string versionLine{};
    std::string readme{};
};

// For the restore: the copy in the Saved of deviceFolder is not the original
// of deviceFile, another device file.
struct SavedNotTheOriginal {
    std::string deviceFolder{};
    std::string deviceFile{};
    std::string copy{};
};

// The backup could not be compared with its original.
struct BackupUncompared {
    std::string backup{};
    std::string original{};
    FileError error{};
};

// For the restore: the file at path could not be compared with its saved
// copy.
struct NotComparedWithSaved {
    std::string path{};
    FileError error{};
};

// The readme at path could not be read to tell how it is encoded.
struct ReadmeFormUnread {
    std::string path{};
    FileError error{};
};

// The line rules cannot edit the readme.
struct ReadmeUneditable {
    std::string readme{};
    Uneditable uneditable{};
};

// The line rules cannot edit copy, the saved readme the patch rebuilds the
// readme from; readme is empty when the folder holds none.
struct SavedReadmeUneditable {
    std::string copy{};
    std::string readme{};
    Uneditable uneditable{};
};

// The disk of folder has free bytes, fewer than the needed ones.
struct NoRoom {
    std::string folder{};
    std::uint64_t needed = 0;
    std::uint64_t free = 0;
};

using FolderRefusal =
    std::variant<FolderIsLink, FolderIsSaved, NotTheDeviceFile, DeviceFileNotThere, NoDeviceFolder,
                 FileIsLink, NotAnOrdinaryFile, NotWritable, LockBusy, LockFailed, ReadOnly,
                 SavedInTheWay, BackupInTheWay, SavedHoldsOtherDeviceFile, SavedHoldsOtherReadme,
                 SavedNotTheOriginal, BackupUncompared, NotComparedWithSaved, ReadmeFormUnread,
                 ReadmeUneditable, SavedReadmeUneditable, NoRoom>;

// What the device file, or its saved copy, holds. The device file's path is
// as the messages show it.

// The device file at path, or its saved copy, could not be read.
struct DeviceFileUnreadable {
    bool saved = false;  // the copy in Saved
    std::string path{};
    FileError error{};
};

// The device file is of version, older or newer than the versions this
// program knows.
struct UnsupportedVersion {
    bool newer = false;
    std::string version{};
};

// A revision above 0 without the new parts.
struct LaterRevision {
    std::string path{};
    DeviceFileVersion version{};
};

// Part records of another layout level than the new records'.
struct OtherLayout {
    std::string path{};
    std::int32_t layoutLevel = 0;
};

// The walk found damage at offset; savedCopy is the copy in Saved that can
// replace the file, or empty when Saved holds none.
struct DamagedDeviceFile {
    std::string path{};
    Damage damage{};
    std::uint64_t offset = 0;
    std::string savedCopy{};
};

// No record of the anchor part, before which the new parts belong.
struct NoAnchor {
    std::string path{};
};

// At revision 0, the file lists the new parts named listed already.
struct ListsNewParts {
    std::vector<std::string> listed{};
};

// A later revision that lists the new parts with this program's records:
// its own patch is in place.
struct AlreadyPatched {};

// A later revision, of version, that lists the new parts named listed with
// records of its own.
struct PatchedByOthers {
    std::string path{};
    std::string version{};
    std::vector<std::string> listed{};
};

// The new part partName names another family or script number at
// bodyOffset (inRecord) than the anchor's record (inAnchor).
struct NumberMisfit {
    std::string path{};
    std::string partName{};
    bool familyNumber = false;  // else a script number
    std::uint64_t bodyOffset = 0;
    std::uint16_t inAnchor = 0;
    std::uint16_t inRecord = 0;
};

// The new part partName names script at bodyOffset, beyond the scriptsCount
// scripts of the file.
struct MissingScript {
    std::string path{};
    std::string partName{};
    std::uint16_t script = 0;
    std::uint64_t bodyOffset = 0;
    std::int32_t scriptsCount = 0;
};

// For the restore: the device folder holds no Saved at all.
struct NothingSaved {
    std::string deviceFolder{};
};

// For the restore: Saved holds no copy of the device file to put back.
struct SavedMissing {
    std::string copy{};
};

// For the restore: the saved copy is damaged at offset.
struct SavedDamaged {
    std::string copy{};
    Damage damage{};
    std::uint64_t offset = 0;
};

using DeviceFileRefusal =
    std::variant<DeviceFileUnreadable, UnsupportedVersion, LaterRevision, OtherLayout,
                 DamagedDeviceFile, NoAnchor, ListsNewParts, AlreadyPatched, PatchedByOthers,
                 NumberMisfit, MissingScript, NothingSaved, SavedMissing, SavedDamaged>;

// The two families apart: only the folder's words depend on the platform, and
// each gate of the folder can give only a record of the folder.
using Refusal = std::variant<FolderRefusal, DeviceFileRefusal>;

// The restore has nothing to put back: nothing to do, and no fault.
inline bool MeansNothingToRestore(const Refusal& refusal) {
    const auto* device = std::get_if<DeviceFileRefusal>(&refusal);
    return device != nullptr && std::holds_alternative<NothingSaved>(*device);
}

// The patch in place is this program's own, which the restore can undo: the
// new parts listed at revision 0, or a later revision with our records.
inline bool MeansOwnPatchInPlace(const Refusal& refusal) {
    const auto* device = std::get_if<DeviceFileRefusal>(&refusal);
    return device != nullptr && (std::holds_alternative<ListsNewParts>(*device) ||
                                 std::holds_alternative<AlreadyPatched>(*device));
}

// The patch is in place already: nothing to do, and no fault.
inline bool MeansAlreadyPatched(const Refusal& refusal) {
    const auto* device = std::get_if<DeviceFileRefusal>(&refusal);
    return MeansOwnPatchInPlace(refusal) ||
           (device != nullptr && std::holds_alternative<PatchedByOthers>(*device));
}

}  // namespace pk2
