// One look at a device folder: everything the verdicts of the patch, --check
// and --restore depend on, taken once, so that the three decide from the same
// facts and no fact is looked at twice while a run decides.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "device_file.h"
#include "file_system.h"
#include "paths.h"

namespace pk2 {

// A file the runs read: how reading it went and its bytes. Only what the look
// found as a file is read; read is left a success for anything else.
struct LookedFile {
    bool taken = false;  // the look read it
    FileResult read;
    FileContent content;
};

// The folder's lock as PeekLock tells it, with what stands in its way.
struct LockLook {
    LockOutcome outcome = LockOutcome::Held;
    FileError error;
    PathInfo entry;  // at error.path, when InTheWay
};

struct FolderLook {
    DeviceFolder deviceFolder;
    std::string workingFolder;  // for messages that name the working folder
    // What stands at each path the runs read or write, and where the links
    // among them lead.
    std::map<std::string, PathInfo> entries;
    DeviceFileImage deviceFile;  // as read, when it is an ordinary file
    DeviceFileRead deviceFileRead;
    LookedFile readme;
    DeviceFileImage savedDeviceFile;
    DeviceFileRead savedDeviceFileRead;
    LookedFile savedReadme;
    // Ordinary files that may not be written, which the runs would replace.
    bool deviceFileReadOnly = false;
    bool readmeReadOnly = false;
    LockLook lock;
    FileResult folderWritable;
    FileResult savedWritable;  // judged only when Saved is a folder
    bool freeKnown = false;
    std::uint64_t freeBytes = 0;
    std::optional<DeviceFolder> perUserStore;  // see per_user_copies.h
    std::vector<std::string> perUserCopies;    // in perUserStore

    // What the look found at path; a path it did not take is uninspectable,
    // so that a gate asking about another one is refused, not waved through.
    PathInfo At(const std::string& path) const;
    bool IsFileAt(const std::string& path) const { return At(path).kind == PathKind::File; }
};

// Looks at every path the runs of deviceFolder read or write, reads the
// device file, the readme and their saved copies, and asks about the lock,
// the folders' rights, the free room and the per-user store. Writes and
// takes nothing.
FolderLook LookAtFolder(FileSystem& files, const DeviceFolder& deviceFolder);

// The look at the working folder when anything stands at the device file's
// name there, else nothing: the run then looks elsewhere. What stands there
// is inspected once, for the choice and the look alike.
std::optional<FolderLook> LookAtWorkingFolder(FileSystem& files);

}  // namespace pk2
