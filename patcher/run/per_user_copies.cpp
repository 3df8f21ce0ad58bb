// Looking for the VirtualStore copies of the two files, and the closing line
// that names one.
#include "per_user_copies.h"

#include "names.h"
#include "paths.h"

namespace pk2 {

std::vector<std::string> PerUserCopiesOf(const std::string& deviceFolder, FileSystem& files) {
    std::vector<std::string> copies;
    const std::string store = files.PerUserFolderOf(deviceFolder);
    if (store.empty()) return copies;
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        const std::string copy = PathIn(store, name);
        if (files.Inspect(copy).kind != PathKind::Absent) copies.push_back(copy);
    }
    return copies;
}

std::string PerUserCopyLine(const std::string& copy, std::string_view advice) {
    return "Note: " + copy +
           " is a per-user copy, which programs that run without administrator rights and "
           "without a manifest read instead; " +
           std::string(advice);
}

}  // namespace pk2
