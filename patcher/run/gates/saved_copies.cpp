// The copies in Saved as the look found them, walked by the same walk as the
// device file.
#include "saved_copies.h"

#include "folder_gates.h"
#include "names.h"
#include "patch_gates.h"
#include "paths.h"

namespace pk2 {

SavedCopies SavedCopiesOf(FolderLook& look) {
    SavedCopies saved;
    const DeviceFolder& folder = look.deviceFolder;
    saved.folderEntry = look.At(folder.Saved());
    saved.readmePresent = look.IsFileAt(folder.SavedCopy(ReadmeFileName));
    saved.deviceEntry = look.At(folder.SavedCopy(DeviceFileName));
    // A hidden copy is no saved device file to put back.
    saved.deviceRead = look.savedDeviceFileRead;
    // ReadDeviceFile sets present for a HiddenFile too, so it is narrowed here: a hidden copy ends
    // up with present false and its bytes stay in look.
    saved.deviceRead.present = saved.deviceEntry.kind == PathKind::File;
    if (saved.deviceRead.present) saved.deviceImage = std::move(look.savedDeviceFile);
    // The walk must follow the move above, since it reads deviceImage. With no copy or a failed
    // read it runs over an empty image, so its outcome means something only once present and
    // read.ok have been checked.
    saved.deviceDatabase =
        WalkDeviceDatabase(saved.deviceImage.content.Bytes(), NotePatchPlaces(saved.devicePlaces));
    return saved;
}

std::optional<FileError> SavedUnreadableError(const SavedCopies& saved) {
    // Saved itself comes first, so its error wins when neither entry could be inspected.
    for (const PathInfo* entry : {&saved.folderEntry, &saved.deviceEntry}) {
        if (entry->kind == PathKind::Uninspectable) return entry->error;
    }
    return std::nullopt;
}

std::optional<DeviceFileRefusal> SavedDeviceFileRefusalOf(const SavedCopies& saved,
                                                          const FolderLook& look) {
    const std::string shown = look.deviceFolder.ShownPath();
    const std::string copy = look.deviceFolder.AsShown().SavedCopy(DeviceFileName);
    // This must precede the tests below: an Uninspectable entry also leaves present false and
    // would be reported as SavedMissing.
    if (const std::optional<FileError> unreadable = SavedUnreadableError(saved)) {
        return DeviceFileUnreadable{.saved = true, .path = copy, .error = *unreadable};
    }
    // An absent Saved leaves present false as well, so it is told apart before the missing copy.
    if (saved.folderEntry.kind == PathKind::Absent) return NothingSaved{.deviceFolder = shown};
    if (!saved.deviceRead.present) return SavedMissing{.copy = copy};
    if (!saved.deviceRead.read.ok) {
        return DeviceFileUnreadable{
            .saved = true, .path = copy, .error = saved.deviceRead.read.error};
    }
    // OtherLayout passes, and the version is not compared here.
    if (saved.deviceDatabase.outcome == WalkOutcome::Damaged) {
        return SavedDamaged{.copy = copy,
                            .damage = saved.deviceDatabase.damage,
                            .offset = saved.deviceDatabase.damageOffset};
    }
    return std::nullopt;
}

}  // namespace pk2
