// Looking for the VirtualStore copies of the two files.
#include "per_user_copies.h"

#include "names.h"
#include "paths.h"

namespace pk2 {

std::vector<std::string> PerUserCopiesOf(const std::string& deviceFolder, FileSystem& files) {
    std::vector<std::string> copies;
    const std::string store = files.PerUserFolderOf(deviceFolder);
    // With an empty store, PathIn would give bare names, and files in the working folder would
    // pass for per-user copies.
    if (store.empty()) return copies;
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        const std::string copy = PathIn(store, name);
        // Any kind but Absent counts, not just File.
        if (files.Inspect(copy).kind != PathKind::Absent) copies.push_back(copy);
    }
    return copies;
}

}  // namespace pk2
