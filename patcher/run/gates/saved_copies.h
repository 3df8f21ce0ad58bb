// The copies in "Saved" beside the device file: what --check reports of
// them and what --restore puts back.
#pragma once

#include <optional>
#include <string>

#include "device_database.h"
#include "device_file.h"
#include "file_system.h"
#include "folder_look.h"
#include "patch_places.h"
#include "refusal.h"

namespace pk2 {

struct SavedCopies {
    // What stands where Saved belongs.
    PathInfo folderEntry;
    bool readmePresent = false;
    // What stands at the saved device file's path, which a Saved this user
    // may not read does not tell.
    PathInfo deviceEntry;
    // The saved device file as read and walked; present is false when absent.
    DeviceFileRead deviceRead;
    DeviceFileImage deviceImage;
    DeviceDatabase deviceDatabase;
    PatchPlaces devicePlaces;
};

// What Saved holds as the look found it; the saved device file's bytes go
// from the look to the copies.
SavedCopies SavedCopiesOf(FolderLook& look);

// Why Saved, or what it holds, could not be looked at: the system's own
// error, or nothing when it could.
std::optional<FileError> SavedUnreadableError(const SavedCopies& saved);

// Why the saved device file must not be put back, or nothing: it must be there,
// readable, and a device file whose header and records can be read (records
// of another layout level than the patch's own count as readable).
std::optional<DeviceFileRefusal> SavedDeviceFileRefusalOf(const SavedCopies& saved,
                                                          const FolderLook& look);

}  // namespace pk2
