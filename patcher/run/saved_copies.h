// The copies in "Saved" beside the device file: what --check reports of
// them and what --restore puts back.
#pragma once

#include <optional>
#include <string>

#include "device_database.h"
#include "device_file.h"
#include "file_system.h"
#include "patch_places.h"
#include "refusal.h"

namespace pk2 {

struct SavedCopies {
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

// Reads what Saved holds; writes nothing.
SavedCopies ReadSavedCopies(FileSystem& files, const std::string& deviceFolder);

// Why the saved device file must not be put back, or nothing: it must be there,
// readable, and a device file whose header and records can be read (records
// of another layout level than the patch's own count as readable).
std::optional<DeviceFileRefusal> SavedDeviceFileRefusalOf(const SavedCopies& saved,
                                                          const std::string& deviceFolder,
                                                          FileSystem& files);

}  // namespace pk2
