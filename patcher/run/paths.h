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

inline std::string BackupFolderPath(const std::string& deviceFolder) {
    return PathIn(deviceFolder, BackupFolderName);
}

// deviceFolder + "Saved" + separator + name.
inline std::string BackupPath(const std::string& deviceFolder, char separator,
                              std::string_view name) {
    return BackupFolderPath(deviceFolder) + separator + std::string(name);
}

// "<operation> of <path> failed: <reason>", for the run's error messages.
inline std::string DescribeFailure(const FileError& error) {
    return error.operation + " of " + error.path + " failed: " + error.reason;
}

// The state of a folder whose rewrite stopped before anything was replaced.
inline std::string OriginalsKept(const std::string& deviceFolder) {
    return "The device file and the readme were not changed; their originals are also in " +
           BackupFolderPath(deviceFolder) + ".";
}

}  // namespace pk2
