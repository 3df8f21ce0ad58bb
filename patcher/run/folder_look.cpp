// Takes the one look at a device folder. Each path is inspected once and
// each file read once; the gates then decide from what was found.
#include "folder_look.h"

#include "names.h"
#include "paths.h"
#include "per_user_copies.h"
#include "readme_edit.h"

namespace pk2 {
namespace {

// Reads the readme or its saved copy whole, when a file stands there.
LookedFile ReadReadme(FileSystem& files, const std::string& path, const PathInfo& entry) {
    LookedFile looked;
    if (entry.kind != PathKind::File && entry.kind != PathKind::HiddenFile) return looked;
    looked.taken = true;
    looked.read = files.ReadWholeFile(path, MaxReadmeBytes, looked.content);
    return looked;
}

// The paths whose entries the runs ask about: the two files, Saved, the
// copies, the temporary files beside each of them, and what lies around the
// folder itself.
std::vector<std::string> PathsToInspect(const std::string& deviceFolder, char separator) {
    std::vector<std::string> paths = {
        FolderEntryPath(deviceFolder), ParentEntryPath(deviceFolder, separator, BackupFolderName),
        ParentEntryPath(deviceFolder, separator, DeviceFileName), BackupFolderPath(deviceFolder)};
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        for (const std::string& path :
             {PathIn(deviceFolder, name), BackupPath(deviceFolder, separator, name)}) {
            paths.push_back(path);
            paths.push_back(TemporaryPathFor(path));
        }
    }
    return paths;
}

void InspectOnce(FileSystem& files, FolderLook& look, const std::string& path) {
    if (!look.entries.contains(path)) look.entries.emplace(path, files.Inspect(path));
}

// Each link among the entries, and where it leads, which the refusals name.
void InspectLinkDestinations(FileSystem& files, FolderLook& look) {
    std::vector<std::string> destinations;
    for (const auto& [path, info] : look.entries) {
        if (info.kind == PathKind::Link) {
            destinations.push_back(LinkDestination(path, info.linkTarget, look.separator));
        }
    }
    for (const std::string& destination : destinations) InspectOnce(files, look, destination);
}

void LookAtLock(FileSystem& files, FolderLook& look) {
    look.lock.outcome = files.PeekLock(look.deviceFolder, look.lock.error);
    if (look.lock.outcome != LockOutcome::InTheWay) return;
    InspectOnce(files, look, look.lock.error.path);
    look.lock.entry = look.At(look.lock.error.path);
}

void ReadFiles(FileSystem& files, FolderLook& look) {
    const std::string& folder = look.deviceFolder;
    const std::string device = PathIn(folder, DeviceFileName);
    const std::string readme = PathIn(folder, ReadmeFileName);
    const std::string savedDevice = BackupPath(folder, look.separator, DeviceFileName);
    const std::string savedReadme = BackupPath(folder, look.separator, ReadmeFileName);
    // A hidden device file is refused unread; a hidden copy in Saved is
    // compared all the same.
    if (look.IsFileAt(device)) {
        look.deviceFileRead = ReadDeviceFile(files, device, look.At(device), look.deviceFile);
    }
    look.savedDeviceFileRead =
        ReadDeviceFile(files, savedDevice, look.At(savedDevice), look.savedDeviceFile);
    look.readme = ReadReadme(files, readme, look.At(readme));
    look.savedReadme = ReadReadme(files, savedReadme, look.At(savedReadme));
    // A read-only file is refused only as one the run replaces.
    look.readmeReadOnly = look.IsFileAt(readme) && files.IsReadOnly(readme);
    look.deviceFileReadOnly = look.IsFileAt(device) && files.IsReadOnly(device);
}

}  // namespace

std::string FolderEntryPath(const std::string& deviceFolder) {
    return deviceFolder.empty() ? "." : deviceFolder;
}

std::string ParentEntryPath(const std::string& deviceFolder, char separator,
                            std::string_view name) {
    return PathIn(deviceFolder + ".." + separator, name);
}

std::string LinkDestination(std::string link, const std::string& target, char separator) {
    const bool absolute = target.starts_with(separator) ||
                          (separator == '\\' && target.size() > 1 && target[1] == ':');
    if (absolute) return target;
    if (link.ends_with(separator)) link.pop_back();
    const std::size_t end = link.rfind(separator);
    return end == std::string::npos ? target : link.substr(0, end + 1) + target;
}

PathInfo FolderLook::At(const std::string& path) const {
    const auto found = entries.find(path);
    if (found != entries.end()) return found->second;
    return PathInfo::Unknown({FileOperation::Inspect, path, 0, {}, OwnFinding::NotLookedAt});
}

FolderLook LookAtFolder(FileSystem& files, const std::string& deviceFolder) {
    FolderLook look;
    look.deviceFolder = deviceFolder;
    look.separator = files.PathSeparator();
    look.workingFolder = files.WorkingFolder();
    for (const std::string& path : PathsToInspect(deviceFolder, look.separator)) {
        InspectOnce(files, look, path);
    }
    InspectLinkDestinations(files, look);
    LookAtLock(files, look);
    ReadFiles(files, look);
    look.folderWritable = files.CheckWritable(deviceFolder);
    const std::string saved = SavedFolderPrefix(deviceFolder, look.separator);
    if (look.At(BackupFolderPath(deviceFolder)).kind == PathKind::Folder) {
        look.savedWritable = files.CheckWritable(saved);
    }
    look.freeKnown = files.FreeBytes(deviceFolder, look.freeBytes);
    look.perUserCopies = PerUserCopiesOf(deviceFolder, files);
    return look;
}

}  // namespace pk2
