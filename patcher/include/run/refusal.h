// What stops a run before it writes anything, as a value: what the gates
// find at the device folder, in the device file, or, for the restore, in the
// saved copies. run_words puts it into words.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "device_database.h"
#include "device_version.h"
#include "file_system.h"
#include "part_fit.h"
#include "readme_form.h"

namespace pk2 {

// Which run a refusal stops: it says how to go on once the cause is gone.
enum class RunKind { Patch, Restore };

// What stands at a path of the device folder, or is missing there. Paths are
// as the messages show them; where a link leads is a path the user can use.
struct FolderRefusal {
    enum class Kind {
        FolderIsLink,               // path, the device folder; target
        FolderIsSaved,              // path, the folder; other, the device folder above it
        NotTheDeviceFile,           // path, a file named in place of the folder
        DeviceFileNotThere,         // path, where the device file was looked for
        DeviceFileIsLink,           // path; target
        DeviceFileHidden,           // path
        DeviceFileNotOrdinary,      // path; entry
        FolderMissing,              // path, where the device file was looked for; other, the folder
        FolderNotAFolder,           // path; other, the folder; entry, what it is
        NotWritable,                // path, the folder; error
        LockBusy,                   // path, the folder; run
        LockInTheWay,               // path; entry
        LockFailed,                 // path, the folder; error
        ReadOnly,                   // path; run
        ReadmeIsLink,               // path; target
        ReadmeNotOrdinary,          // path; entry
        SavedInTheWay,              // path, Saved; entry; run
        BackupInTheWay,             // path, the backup; other, its original; entry; run
        SavedHoldsOtherDeviceFile,  // path, the copy, of version; other, of otherVersion
        SavedHoldsOtherReadme,      // path, the copy, whose version line is version; other
        BackupUncompared,           // path, the backup; other, its original; error
        ReadmeFormUnread,           // path; error
        ReadmeUneditable,           // path, the readme; uneditable
        SavedReadmeUneditable,      // path, the copy; other, the readme or empty; uneditable
        TemporaryInTheWay,          // path; entry
        NotComparedWithSaved,       // path; error
        SavedNotTheOriginal,        // path, the device file; other, its saved copy
        NoRoom,                     // path, the folder; needed and free bytes
    };

    Kind kind = Kind::DeviceFileNotThere;
    RunKind run = RunKind::Patch;
    std::string deviceFolder{};  // for what is said of Saved
    std::string path{};
    std::string other{};
    std::string target{};       // where a link leads
    bool targetIsFile = false;  // and whether an ordinary file is there
    bool byAttribute = false;   // read-only by an attribute (Windows), not permission bits
    PathInfo entry{};
    FileError error{};
    std::uint64_t needed = 0, free = 0;
    std::string version{};  // a device file's version, or a readme's version line
    std::string otherVersion{};
    Uneditable uneditable{};
};

struct DeviceFileRefusal {
    enum class Kind {
        Unreadable,       // error
        OlderVersion,     // version, below the versions this program knows
        NewerVersion,     // version, above them
        LaterRevision,    // version, a revision above 0 without the new parts
        OtherLayout,      // layoutLevel
        Damaged,          // damage at damageOffset; savedCopy
        NoAnchor,         // no record of the anchor part
        ListsNewParts,    // listed, the new parts the file lists already
        AlreadyPatched,   // a later revision that lists new parts; byOthers, not with our records
        Misfit,           // fit, for partName; scriptsCount the file holds
        NothingSaved,     // no Saved at all; path, the device folder as shown
        SavedMissing,     // no saved copy to put back
        SavedUnreadable,  // error, reading the saved copy
        SavedDamaged,     // damage at damageOffset in the saved copy
    };

    Kind kind = Kind::Unreadable;
    std::string path;  // the device file's, or its saved copy's
    FileError error{};
    DeviceFileVersion version{};
    std::int32_t layoutLevel = 0;
    Damage damage{};
    std::uint64_t damageOffset = 0;
    // Saved's copy of the device file, which can replace a damaged one; empty
    // when Saved holds none.
    std::string savedCopy{};
    std::vector<std::string> listed{};
    bool byOthers = false;
    PartFit fit{};
    std::string partName{};
    std::int32_t scriptsCount = 0;
};

using Refusal = std::variant<FolderRefusal, DeviceFileRefusal>;

// The restore has nothing to put back: nothing to do, and no fault.
inline bool MeansNothingToRestore(const Refusal& refusal) {
    const auto* device = std::get_if<DeviceFileRefusal>(&refusal);
    return device != nullptr && device->kind == DeviceFileRefusal::Kind::NothingSaved;
}

// The patch is in place already: nothing to do, and no fault.
inline bool MeansAlreadyPatched(const Refusal& refusal) {
    const auto* device = std::get_if<DeviceFileRefusal>(&refusal);
    return device != nullptr && (device->kind == DeviceFileRefusal::Kind::ListsNewParts ||
                                 device->kind == DeviceFileRefusal::Kind::AlreadyPatched);
}

// The patch in place is this program's own, which the restore can undo: the
// new parts listed at revision 0, or a later revision with our records.
inline bool MeansOwnPatchInPlace(const Refusal& refusal) {
    const auto* device = std::get_if<DeviceFileRefusal>(&refusal);
    return device != nullptr &&
           (device->kind == DeviceFileRefusal::Kind::ListsNewParts ||
            (device->kind == DeviceFileRefusal::Kind::AlreadyPatched && !device->byOthers));
}

}  // namespace pk2
