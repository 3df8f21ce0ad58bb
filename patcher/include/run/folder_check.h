// What a patch run would make of a device folder: read the way the run reads
// it and judged by the run's own gates, writing, creating and asking nothing.
// The console program's --check reports it. The findings are plain values,
// so that a front end needs nothing of the run's inner state to word them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device_database.h"
#include "file_system.h"
#include "part_fit.h"
#include "patch_places.h"
#include "paths.h"
#include "readme_edit.h"
#include "readme_form.h"
#include "refusal.h"

namespace pk2 {

struct DeviceFileFindings {
    bool read = false;  // read and walked; the rest holds only then
    std::uint64_t byteCount = 0;
    DeviceDatabase database;
    PatchPlaces places;
    NewPartsFit fit;  // when places name the anchor's record
};

struct ReadmeOutlook {
    bool present = false;        // beside the device file, as an ordinary file
    PathInfo entry;              // what stands at its name
    bool fromSavedCopy = false;  // the run would rebuild it from its copy in Saved
    FileResult read;             // reading the copy it would be rebuilt from
    ReadmeForm form;             // of that copy
    std::vector<ReadmeEdit> edits;
};

struct SavedFindings {
    // Why Saved, or its device file, could not be looked at.
    std::optional<FileError> unreadable;
    bool deviceFilePresent = false;
    bool deviceFileRead = false;
    std::string deviceFileVersion;  // when read
    bool readmePresent = false;
};

struct FolderCheck {
    DeviceFolder deviceFolder;
    DeviceFileFindings deviceFile;
    ReadmeOutlook readme;
    SavedFindings saved;
    std::vector<std::string> perUserCopies;  // see per_user_copies.h
    // Why the patch would be refused, in the gates' own value; nothing when
    // it would go through, and the About box would then show patchedVersion.
    std::optional<Refusal> refusal;
    std::string patchedVersion;
};

// Takes no lock and leaves no trace.
FolderCheck CheckDeviceFolder(FileSystem& files, const DeviceFolder& deviceFolder);

}  // namespace pk2
