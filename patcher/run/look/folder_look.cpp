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
std::vector<std::string> PathsToInspect(const DeviceFolder& folder) {
    std::vector<std::string> paths = {folder.Entry(), folder.ParentEntry(BackupFolderName),
                                      folder.ParentEntry(DeviceFileName), folder.Saved()};
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        for (const std::string& path : {folder.PathOf(name), folder.SavedCopy(name)}) {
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
            destinations.push_back(look.deviceFolder.LinkDestination(path, info.linkTarget));
        }
    }
    for (const std::string& destination : destinations) InspectOnce(files, look, destination);
}

void LookAtLock(FileSystem& files, FolderLook& look) {
    look.lock.outcome = files.PeekLock(look.deviceFolder.Prefix(), look.lock.error);
    if (look.lock.outcome != LockOutcome::InTheWay) return;
    InspectOnce(files, look, look.lock.error.path);
    look.lock.entry = look.At(look.lock.error.path);
}

void ReadFiles(FileSystem& files, FolderLook& look) {
    const DeviceFolder& folder = look.deviceFolder;
    const std::string device = folder.DeviceFile();
    const std::string readme = folder.Readme();
    const std::string savedDevice = folder.SavedCopy(DeviceFileName);
    const std::string savedReadme = folder.SavedCopy(ReadmeFileName);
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

// The look, with the entries inspected already taken as they are.
FolderLook LookWith(FileSystem& files, const DeviceFolder& deviceFolder,
                    std::map<std::string, PathInfo> inspected) {
    FolderLook look;
    look.deviceFolder = deviceFolder;
    look.workingFolder = files.WorkingFolder();
    look.entries = std::move(inspected);
    for (const std::string& path : PathsToInspect(deviceFolder)) InspectOnce(files, look, path);
    InspectLinkDestinations(files, look);
    LookAtLock(files, look);
    ReadFiles(files, look);
    const std::string& prefix = deviceFolder.Prefix();
    look.folderWritable = files.CheckWritable(prefix);
    if (look.At(deviceFolder.Saved()).kind == PathKind::Folder) {
        look.savedWritable = files.CheckWritable(deviceFolder.SavedFolder());
    }
    look.freeKnown = files.FreeBytes(prefix, look.freeBytes);
    if (const std::string store = files.PerUserFolderOf(prefix); !store.empty()) {
        look.perUserStore = DeviceFolder::Named(store, deviceFolder.Separator());
        look.perUserCopies = PerUserCopiesIn(*look.perUserStore, files);
    }
    return look;
}

}  // namespace

// The device folder as paths.h makes it of what was named: the file system
// tells the working folder's path and whether a name is a folder.
DeviceFolder DeviceFolderAt(const std::string& prefix, FileSystem& files) {
    const char separator = files.PathSeparator();
    if (prefix.empty()) return DeviceFolder::Working(files.WorkingFolder(), separator);
    return DeviceFolder::Named(prefix, separator);
}

DeviceFolder DeviceFolderFor(const std::string& named, FileSystem& files) {
    const DeviceFolder folder = DeviceFolderAt(named, files);
    const std::string last = folder.LastName();
    if (folder.IsWorking() || !folder.IsDeviceFileName(last)) return folder;
    const std::string path = folder.Prefix().substr(0, folder.Prefix().size() - 1);
    if (files.Inspect(path).kind == PathKind::Folder) return folder;
    return DeviceFolderAt(path.substr(0, path.size() - last.size()), files);
}

bool WorkingFolderHoldsDeviceFile(FileSystem& files) {
    return files.Inspect(DeviceFolderAt("", files).DeviceFile()).kind != PathKind::Absent;
}

PathInfo FolderLook::At(const std::string& path) const {
    const auto found = entries.find(path);
    if (found != entries.end()) return found->second;
    return PathInfo::Unknown({FileOperation::Inspect, path, 0, {}, OwnFinding::NotLookedAt});
}

FolderLook LookAtFolder(FileSystem& files, const DeviceFolder& deviceFolder) {
    return LookWith(files, deviceFolder, {});
}

std::optional<FolderLook> LookAtWorkingFolder(FileSystem& files) {
    const DeviceFolder working = DeviceFolderAt("", files);
    PathInfo device = files.Inspect(working.DeviceFile());
    if (device.kind == PathKind::Absent) return std::nullopt;
    return LookWith(files, working, {{working.DeviceFile(), std::move(device)}});
}

}  // namespace pk2
