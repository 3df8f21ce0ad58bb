// The device folder of a run and the paths built from it: the folder's
// prefix followed directly by a name.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "file_system.h"
#include "names.h"

namespace pk2 {

// Saved in a folder whose text ends in a separator: the words name the Saved
// of the folder that a refusal or a failure shows this way.
inline std::string BackupFolderPath(const std::string& folder) {
    return folder + std::string(BackupFolderName);
}

// Letter case of ASCII only, as the device file's name is ASCII.
inline bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

// Where a run works, made once where the run learns it. The working folder's
// prefix is empty, so that its paths stay relative: the PICkit 2 software's
// users run it in its folder, and what a run says there names the files as
// they see them. Messages show the working folder by its full path.
class DeviceFolder {
public:
    DeviceFolder() = default;

    // shownPath is the working folder's full path.
    static DeviceFolder Working(std::string shownPath, char separator) {
        return DeviceFolder({}, AsFolder(std::move(shownPath), separator), separator);
    }
    // A named folder, with the separator appended unless it ends in one
    // already, as a root such as "/" or "C:\" does.
    static DeviceFolder Named(std::string path, char separator) {
        std::string folder = AsFolder(std::move(path), separator);
        return DeviceFolder(folder, folder, separator);
    }

    // Empty for the working folder, else a folder path ending in a separator.
    const std::string& Prefix() const { return prefix_; }
    // The folder as messages name it, ending in a separator.
    const std::string& ShownPath() const { return shown_; }
    char Separator() const { return separator_; }
    bool IsWorking() const { return prefix_.empty(); }
    // The same folder with the paths messages name: the working folder's by
    // its full path.
    DeviceFolder AsShown() const { return Named(shown_, separator_); }

    std::string PathOf(std::string_view name) const { return prefix_ + std::string(name); }
    std::string DeviceFile() const { return PathOf(DeviceFileName); }
    std::string Readme() const { return PathOf(ReadmeFileName); }
    std::string Saved() const { return BackupFolderPath(prefix_); }
    // Saved as the folder of its copies: with its separator.
    std::string SavedFolder() const { return Saved() + separator_; }
    std::string SavedCopy(std::string_view name) const { return SavedFolder() + std::string(name); }
    // The folder itself as the file layer takes it.
    std::string Entry() const { return prefix_.empty() ? "." : prefix_; }
    // What stands at name in the folder above.
    std::string ParentEntry(std::string_view name) const {
        return prefix_ + ".." + separator_ + std::string(name);
    }

    // The last name in the folder's path; empty for the working folder.
    std::string LastName() const {
        if (prefix_.empty()) return {};
        const std::string path = prefix_.substr(0, prefix_.size() - 1);
        return path.substr(path.rfind(separator_) + 1);
    }

    // Whether name is the device file's name in the way the system matches
    // names: without regard to letter case on Windows, exactly elsewhere.
    bool IsDeviceFileName(std::string_view name) const {
        return separator_ == '\\' ? SameNameIgnoringCase(name, DeviceFileName)
                                  : name == DeviceFileName;
    }

    // Where the link at path leads, as a path the user can use: a relative
    // target is relative to the folder that holds the link.
    std::string LinkDestination(std::string link, const std::string& target) const {
        const bool absolute = target.starts_with(separator_) ||
                              (separator_ == '\\' && target.size() > 1 && target[1] == ':');
        if (absolute) return target;
        if (link.ends_with(separator_)) link.pop_back();
        const std::size_t end = link.rfind(separator_);
        return end == std::string::npos ? target : link.substr(0, end + 1) + target;
    }

private:
    DeviceFolder(std::string prefix, std::string shown, char separator)
        : prefix_(std::move(prefix)), shown_(std::move(shown)), separator_(separator) {}

    static std::string AsFolder(std::string path, char separator) {
        if (path.empty() || path.back() != separator) path += separator;
        return path;
    }

    std::string prefix_;
    std::string shown_;
    char separator_ = '/';
};

// The device folder of a run's prefix: the working folder when it is empty.
DeviceFolder DeviceFolderAt(const std::string& prefix, FileSystem& files);

// The device folder for what the user named (empty for the working folder),
// which may be the folder or the device file's own path.
DeviceFolder DeviceFolderFor(const std::string& named, FileSystem& files);

// Whether anything stands at the device file's name in the working folder,
// where a run without a folder then works.
bool WorkingFolderHoldsDeviceFile(FileSystem& files);

}  // namespace pk2
