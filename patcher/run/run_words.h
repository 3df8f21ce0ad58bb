// The phrases that many messages of the runs share, each said one way and in
// this one place: the message of a run that found no device file, what state
// a stopped run leaves the files in, and how a failed file operation reads.
#pragma once

#include <string>

#include "file_system.h"
#include "paths.h"

namespace pk2 {

inline constexpr char NoDeviceFileText[] = "No devicefile found, exiting now...";

// A refusal: the run stopped before it wrote anything.
inline constexpr char NothingChanged[] = "\nNothing was changed.";

// The patch stopped while it made its backups, before it replaced a file.
inline constexpr char FilesNotChanged[] = "The device file and the readme were not changed.";

// The patch stopped after its backups, before it replaced a file.
inline std::string OriginalsKept(const std::string& deviceFolder) {
    return "The device file and the readme were not changed; their originals are also in " +
           BackupFolderPath(deviceFolder) + ".";
}

// The restore stopped before it replaced a file.
inline std::string NeitherRestored(const std::string& deviceFolder) {
    return "\nNeither file was changed. The saved copies are still in " +
           BackupFolderPath(deviceFolder) + ".";
}

// "<operation> of <path> failed: <reason>", for the run's error messages.
inline std::string DescribeFailure(const FileError& error) {
    return error.operation + " of " + error.path + " failed: " + error.reason;
}

}  // namespace pk2
