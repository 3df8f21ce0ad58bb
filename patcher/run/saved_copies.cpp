// Reads the copies in Saved with the same reader and walk as the device file.
#include "saved_copies.h"

#include "folder_gates.h"
#include "names.h"
#include "patch_gates.h"
#include "paths.h"

namespace pk2 {

// Gathers facts and judges nothing: each step runs even when an earlier one found no file, and
// SavedDeviceFileRefusalOf draws the conclusion later. The read must come before the walk, which
// works on the bytes it puts into deviceImage.
SavedCopies ReadSavedCopies(FileSystem& files, const std::string& deviceFolder) {
    SavedCopies saved;
    const std::string prefix = SavedFolderPrefix(deviceFolder, files.PathSeparator());
    saved.readmePresent = files.FileExists(PathIn(prefix, ReadmeFileName));
    saved.deviceEntry = files.Inspect(PathIn(prefix, DeviceFileName));
    saved.deviceRead = ReadDeviceFile(files, prefix, saved.deviceImage);
    saved.deviceDatabase =
        WalkDeviceDatabase(saved.deviceImage.content.Bytes(), NotePatchPlaces(saved.devicePlaces));
    return saved;
}

// The order of the tests matters, as each relies on those before it. An entry that cannot be
// inspected is tested before presence, so that it is reported as unreadable and not as missing.
std::optional<DeviceFileRefusal> SavedDeviceFileRefusalOf(const SavedCopies& saved,
                                                          const std::string& deviceFolder,
                                                          FileSystem& files) {
    using Kind = DeviceFileRefusal::Kind;
    DeviceFileRefusal refusal;
    const std::string shown = ShownFolder(deviceFolder, files);
    refusal.path = BackupPath(shown, files.PathSeparator(), DeviceFileName);
    if (files.Inspect(BackupFolderPath(deviceFolder)).kind == PathKind::Absent) {
        refusal.kind = Kind::NothingSaved;
        // Replaces the file's path with the folder's, from which the message derives the backup
        // folder's name.
        refusal.path = shown;
    } else if (saved.deviceEntry.kind == PathKind::Uninspectable) {
        refusal.kind = Kind::SavedUnreadable;
        refusal.error = saved.deviceEntry.error;
    } else if (!saved.deviceRead.present) {
        refusal.kind = Kind::SavedMissing;
    } else if (!saved.deviceRead.read.ok) {
        refusal.kind = Kind::SavedUnreadable;
        refusal.error = saved.deviceRead.read.error;
    } else if (saved.deviceDatabase.outcome == WalkOutcome::Damaged) {
        // Only this outcome of the walk refuses the copy; any other falls through to nullopt,
        // which means that it may be put back.
        refusal.kind = Kind::SavedDamaged;
        refusal.damage = saved.deviceDatabase.damage;
        refusal.damageOffset = saved.deviceDatabase.damageOffset;
    } else {
        return std::nullopt;
    }
    return refusal;
}

}  // namespace pk2
