// Reads the copies in Saved with the same reader and walk as the device file.
#include "saved_copies.h"

#include "names.h"
#include "patch_gates.h"
#include "paths.h"
#include "run_words.h"

namespace pk2 {

std::string SavedFolderPrefix(const std::string& deviceFolder, FileSystem& files) {
    return BackupFolderPath(deviceFolder) + files.PathSeparator();
}

SavedCopies ReadSavedCopies(FileSystem& files, const std::string& deviceFolder) {
    SavedCopies saved;
    const std::string prefix = SavedFolderPrefix(deviceFolder, files);
    saved.readmePresent = files.FileExists(PathIn(prefix, ReadmeFileName));
    saved.deviceRead = ReadDeviceFile(files, prefix, saved.deviceImage);
    saved.deviceDatabase =
        WalkDeviceDatabase(saved.deviceImage.content.Bytes(), NotePatchPlaces(saved.devicePlaces));
    return saved;
}

std::string SavedDeviceFileRefusalOf(const SavedCopies& saved, const std::string& deviceFolder,
                                     FileSystem& files) {
    const std::string path = PathIn(SavedFolderPrefix(deviceFolder, files), DeviceFileName);
    if (!saved.deviceRead.present) {
        return "There is no saved device file " + path + " to put back." + NothingChanged;
    }
    if (!saved.deviceRead.read.ok) {
        return "Could not read the saved device file " + path + ": " +
               DescribeFailure(saved.deviceRead.read.error) + NothingChanged;
    }
    const DeviceDatabase& database = saved.deviceDatabase;
    if (database.outcome == WalkOutcome::Damaged) {
        return "The saved device file " + path +
               " is not a readable device file (damaged at offset " +
               std::to_string(database.damageOffset) + ": " + DamageText(database.damage) +
               "), so it is not put back." + NothingChanged;
    }
    return {};
}

}  // namespace pk2
