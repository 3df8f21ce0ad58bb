// The paths of the run: the device folder prefix followed directly by a name.
#pragma once

#include <string>
#include <string_view>

#include "file_system.h"
#include "names.h"

namespace pk2 {

inline std::string PathIn(const std::string& folder, std::string_view name) {
    return folder + std::string(name);
}

// A folder as the runs take it: with the separator appended unless it ends
// in one already.
inline std::string AsDeviceFolder(std::string folder, char separator) {
    if (folder.empty() || folder.back() != separator) folder += separator;
    return folder;
}

// The device folder as messages name it: the working folder (empty) by its
// path.
inline std::string ShownFolder(const std::string& deviceFolder, const std::string& workingFolder) {
    return deviceFolder.empty() ? workingFolder : deviceFolder;
}

// The device folder (empty or ending in a separator) for what the user
// named, which may be the folder or the device file's own path.
std::string DeviceFolderFor(const std::string& named, FileSystem& files);

// Whether anything stands at the device file's name in the working folder:
// the run then looks no further, and the gates say what stands there when it
// is not an ordinary file.
bool WorkingFolderHoldsDeviceFile(FileSystem& files);

inline std::string BackupFolderPath(const std::string& deviceFolder) {
    return PathIn(deviceFolder, BackupFolderName);
}

// The folder prefix of Saved: deviceFolder + "Saved" + separator.
inline std::string SavedFolderPrefix(const std::string& deviceFolder, char separator) {
    return BackupFolderPath(deviceFolder) + separator;
}

// deviceFolder + "Saved" + separator + name.
inline std::string BackupPath(const std::string& deviceFolder, char separator,
                              std::string_view name) {
    return PathIn(SavedFolderPrefix(deviceFolder, separator), name);
}

}  // namespace pk2
