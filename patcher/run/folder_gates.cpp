// The folder checks of the run. They look at entries without following
// links and read the files they compare; they write and create nothing.
#include "folder_gates.h"

#include <algorithm>
#include <vector>

#include "device_version.h"
#include "names.h"
#include "paths.h"
#include "readme_form.h"
#include "readme_rewrite.h"

namespace pk2 {
namespace {

constexpr char NoLinks[] = ", and the patch does not work through a link.";
constexpr std::size_t QuotedLineLimit = 80;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
}

std::string KindText(const PathInfo& info) {
    switch (info.kind) {
        case PathKind::Absent: return "not there";
        case PathKind::File: return "an ordinary file";
        case PathKind::HiddenFile: return "a hidden or system file";
        case PathKind::Folder: return "a folder";
        case PathKind::Link: return "a link to " + info.linkTarget;
        case PathKind::Other: return "a device, a pipe or a socket";
        case PathKind::Uninspectable: return "something the system will not describe";
    }
    return {};
}

// "it is a folder", or the system's reason when the entry cannot be seen.
std::string ItIs(const PathInfo& info) {
    if (info.kind == PathKind::Uninspectable) return "it cannot be opened: " + info.error.reason;
    return "it is " + KindText(info);
}

// Where a link leads, as a path the user can use: a relative target is
// relative to the folder that holds the link.
std::string Destination(std::string link, const std::string& target, char separator) {
    const bool absolute = target.starts_with(separator) ||
                          (separator == '\\' && target.size() > 1 && target[1] == ':');
    if (absolute) return target;
    if (link.ends_with(separator)) link.pop_back();
    const std::size_t end = link.rfind(separator);
    return end == std::string::npos ? target : link.substr(0, end + 1) + target;
}

// "a link to <where it leads>, and the patch does not work through a link."
std::string LinkText(const std::string& link, const PathInfo& info, char separator) {
    return "a link to " + Destination(link, info.linkTarget, separator) + NoLinks;
}

// The folder above deviceFolder as the user would write it.
std::string ParentText(const std::string& deviceFolder, FileSystem& files) {
    const char separator = files.PathSeparator();
    if (deviceFolder.empty()) return ".." + std::string(1, separator);
    const std::size_t end = deviceFolder.rfind(separator, deviceFolder.size() - 2);
    return end == std::string::npos ? files.WorkingFolder() : deviceFolder.substr(0, end + 1);
}

// Compares the bytes written to it with what a file holds, in order.
class MatchingSink final : public ByteSink {
public:
    explicit MatchingSink(InputFile& file) : file_(file) {}

    FileResult Write(std::string_view bytes) override {
        while (matches_ && !bytes.empty()) {
            std::size_t delivered = 0;
            FileResult read =
                file_.Read(buffer_.data(), std::min(bytes.size(), buffer_.size()), delivered);
            if (!read.ok) return read;
            matches_ = delivered != 0 && bytes.starts_with({buffer_.data(), delivered});
            bytes.remove_prefix(delivered);
        }
        return FileResult::Success();
    }

    // Whether everything written matched and the file holds nothing more.
    FileResult Finish(bool& same) {
        std::size_t delivered = 0;
        FileResult read = matches_ ? file_.Read(buffer_.data(), 1, delivered) : FileResult{};
        same = matches_ && delivered == 0;
        return read;
    }

private:
    InputFile& file_;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    bool matches_ = true;
};

std::string MoveSavedAside(const std::string& deviceFolder) {
    return "\nMove " + BackupFolderPath(deviceFolder) +
           " aside (rename it), then run the patch again." + NothingChanged;
}

std::string UncomparedBackup(const std::string& backup, const std::string& original,
                             const FileError& error) {
    return "Could not compare the backup " + backup + " with " + original + ": " +
           DescribeFailure(error) + NothingChanged;
}

// A saved device file is ours only when it is the device file itself: a run
// that stopped before its last rename left the device file unpatched.
std::string SavedDeviceFileRefusal(const RunState& state, FileSystem& files,
                                   const std::string& saved) {
    bool same = false;
    const FileResult compared = IsWhatFileHolds(files, saved, same, [&](ByteSink& sink) {
        return sink.Write(state.deviceFileImage.content.Bytes());
    });
    const std::string device = PathIn(state.deviceFolder, DeviceFileName);
    if (!compared.ok) return UncomparedBackup(saved, device, compared.error);
    if (same) return {};
    return BackupFolderPath(state.deviceFolder) + " holds another device file: " + saved +
           " (version " + VersionOf(files, saved) + ") is not a copy of " + device + " (version " +
           state.deviceDatabase.version.text + "), whose original would be kept nowhere." +
           MoveSavedAside(state.deviceFolder);
}

// With no readme in the folder nothing is lost, and the readme is rebuilt
// from the copy.
std::string SavedReadmeRefusal(const RunState& state, FileSystem& files, const std::string& saved) {
    const std::string readme = PathIn(state.deviceFolder, ReadmeFileName);
    if (files.Inspect(readme).kind == PathKind::Absent) return {};
    bool same = false;
    const FileResult compared = IsSavedReadmeOrItsRebuild(files, readme, saved, same);
    if (!compared.ok) return UncomparedBackup(saved, readme, compared.error);
    if (same) return {};
    return BackupFolderPath(state.deviceFolder) + " holds another readme: " + saved +
           " (its third line reads \"" + VersionLineOf(files, saved) + "\") is not a copy of " +
           readme + ", which would be lost." + MoveSavedAside(state.deviceFolder);
}

// "The backup ... is in the way: ...", for what stands where a copy belongs.
std::string BackupInTheWay(const std::string& backup, const PathInfo& info,
                           const std::string& original) {
    return "The backup " + backup + " is in the way: " + ItIs(info) + ", not a copy of " +
           original + ".";
}

// A backup already there is never replaced: whatever stands at its path
// must be a copy of this folder's file, or the run stops.
std::string BackupRefusal(const RunState& state, FileSystem& files, std::string_view name) {
    const std::string saved = BackupPath(state.deviceFolder, files.PathSeparator(), name);
    const PathInfo info = files.Inspect(saved);
    switch (info.kind) {
        case PathKind::Absent: return {};
        case PathKind::File:
        case PathKind::HiddenFile:
            return name == DeviceFileName ? SavedDeviceFileRefusal(state, files, saved)
                                          : SavedReadmeRefusal(state, files, saved);
        default:
            return BackupInTheWay(saved, info, PathIn(state.deviceFolder, name)) +
                   MoveSavedAside(state.deviceFolder);
    }
}

std::string ReadmeRefusal(const std::string& deviceFolder, FileSystem& files) {
    const std::string readme = PathIn(deviceFolder, ReadmeFileName);
    const PathInfo info = files.Inspect(readme);
    switch (info.kind) {
        case PathKind::Absent:
        case PathKind::File: return {};
        case PathKind::Link:
            return "The readme " + readme + " is " + LinkText(readme, info, files.PathSeparator()) +
                   " Run it on the folder that holds " +
                   Destination(readme, info.linkTarget, files.PathSeparator()) + "." +
                   NothingChanged;
        default:
            return "The readme " + readme + " is not an ordinary file: " + ItIs(info) +
                   ". It is neither saved nor replaced; " +
                   (info.kind == PathKind::HiddenFile ? "clear its hidden and system attributes"
                                                      : "move it aside") +
                   ", then run the patch again." + NothingChanged;
    }
}

// The first bytes of the file at path, as many as tell a readme's encoding
// (fewer in a shorter file), and its size.
FileResult ReadHeadAndSize(FileSystem& files, const std::string& path, std::string& head,
                           std::uint64_t& size) {
    std::unique_ptr<InputFile> file;
    FileResult result = files.OpenForReading(path, file);
    if (result.ok) result = file->Size(size);
    head.assign(EncodingMarkBytes, '\0');
    std::size_t filled = 0;
    for (std::size_t delivered = 1; result.ok && delivered != 0 && filled < head.size();) {
        result = file->Read(head.data() + filled, head.size() - filled, delivered);
        filled += delivered;
    }
    head.resize(filled);
    return result;
}

// The line rules edit 8-bit and UTF-16 text whole, so the file the rewrite
// will read is looked at before anything is written: the saved copy when
// there is one, else the readme, which the run saves first. Its first bytes
// and its size tell.
std::string ReadmeFormRefusal(const RunState& state, FileSystem& files) {
    const std::string readme = PathIn(state.deviceFolder, ReadmeFileName);
    const std::string saved = BackupPath(state.deviceFolder, files.PathSeparator(), ReadmeFileName);
    const bool fromSaved = HasSavedReadme(files, saved);
    const bool hasReadme = files.FileExists(readme);
    if (!fromSaved && !hasReadme) return {};
    std::string head;
    std::uint64_t size = 0;
    const std::string& source = fromSaved ? saved : readme;
    if (FileResult read = ReadHeadAndSize(files, source, head, size); !read.ok) {
        return "Could not read " + source +
               " to tell how it is encoded: " + DescribeFailure(read.error) + NothingChanged;
    }
    const std::string why = WhyUneditable(EncodingOf(head), size);
    if (why.empty()) return {};
    const std::string resave = " again as UTF-16 or as 8-bit text, then run the patch again.";
    if (!fromSaved) {
        return "The readme " + readme + " cannot be edited: " + why +
               ". Open it in a text editor and save it" + resave + NothingChanged;
    }
    return "The saved copy " + saved +
           " of the readme, from which the patch rebuilds it, cannot be edited: " + why +
           ". Open it " + (hasReadme ? "and " + readme + " " : "") + "in a text editor and save " +
           (hasReadme ? "both" : "it") + resave + NothingChanged;
}

// "The backup folder ... is in the way: ...", or empty for a folder or nothing.
std::string SavedFolderInTheWay(const std::string& deviceFolder, const PathInfo& info) {
    if (info.kind == PathKind::Absent || info.kind == PathKind::Folder) return {};
    const std::string why =
        info.kind == PathKind::Link ? "; the backups are never written through a link" : "";
    return "The backup folder " + BackupFolderPath(deviceFolder) + " is in the way: " + ItIs(info) +
           why + ".";
}

std::string SavedFolderRefusal(const std::string& deviceFolder, const PathInfo& info) {
    const std::string inTheWay = SavedFolderInTheWay(deviceFolder, info);
    return inTheWay.empty() ? inTheWay : inTheWay + MoveSavedAside(deviceFolder);
}

// A stale temporary file is replaced; anything else there is not the run's.
std::string TemporaryRefusal(const std::string& path, FileSystem& files) {
    const std::string temporary = TemporaryPathFor(path);
    const PathInfo info = files.Inspect(temporary);
    if (info.kind == PathKind::Absent || info.kind == PathKind::File ||
        info.kind == PathKind::HiddenFile) {
        return {};
    }
    const std::string why =
        info.kind == PathKind::Link ? "; temporary files are never written through a link" : "";
    return temporary + " is in the way of the patch's temporary file: " + ItIs(info) + why +
           ". Move it aside, then run the patch again." + NothingChanged;
}

// Why what is at the device file's path is no device file to patch.
std::string WhyNotADeviceFile(const std::string& path, const PathInfo& info,
                              const std::string& deviceFolder, FileSystem& files) {
    switch (info.kind) {
        case PathKind::Absent: break;
        case PathKind::Link:
            return "it is " + LinkText(path, info, files.PathSeparator()) +
                   " Run it on the folder that holds " +
                   Destination(path, info.linkTarget, files.PathSeparator()) + ".";
        case PathKind::HiddenFile:
            return "it is a hidden or system file, which does not count. Clear its hidden and "
                   "system attributes to patch it.";
        default: return ItIs(info) + ", not an ordinary file.";
    }
    const PathInfo folder = files.Inspect(deviceFolder);
    if (deviceFolder.empty() || folder.kind == PathKind::Folder) return "it is not there.";
    if (folder.kind == PathKind::Absent) return "the folder " + deviceFolder + " does not exist.";
    return deviceFolder + " is not a folder: " + ItIs(folder) + ".";
}

// Why the run could not write what it must: in the folder, and in Saved
// when it is there already (else it is made in the folder).
std::string WritabilityRefusalOf(const std::string& deviceFolder, FileSystem& files) {
    const std::string saved = SavedFolderPrefix(deviceFolder, files.PathSeparator());
    for (const std::string& folder : {deviceFolder, saved}) {
        if (folder == saved && files.Inspect(saved).kind != PathKind::Folder) continue;
        if (const FileResult writable = files.CheckWritable(folder); !writable.ok) {
            return "The patch could not write in the folder " + ShownFolder(folder, files) + ": " +
                   writable.error.reason +
                   ". Run it as a user who may change the folder, or on a copy of the folder." +
                   NothingChanged;
        }
    }
    return {};
}

}  // namespace

FileResult IsWhatFileHolds(FileSystem& files, const std::string& path, bool& same,
                           const std::function<FileResult(ByteSink&)>& produce) {
    std::unique_ptr<InputFile> file;
    FileResult result = files.OpenForReading(path, file);
    if (!result.ok) return result;
    MatchingSink sink(*file);
    result = produce(sink);
    return result.ok ? sink.Finish(same) : result;
}

std::string VersionOf(FileSystem& files, const std::string& path) {
    std::unique_ptr<InputFile> file;
    std::string head(VersionBytes, '\0');
    std::size_t delivered = 0;
    if (files.OpenForReading(path, file).ok) file->Read(head.data(), head.size(), delivered);
    return ReadVersion(std::string_view(head).substr(0, delivered)).text;
}

std::string VersionLineOf(FileSystem& files, const std::string& path) {
    FileContent readme;
    if (!files.ReadWholeFile(path, MaxReadmeBytes, readme).ok) return {};
    return ReadVersionLine(readme.Bytes()).substr(0, QuotedLineLimit);
}

FileResult IsSavedReadmeOrItsRebuild(FileSystem& files, const std::string& readme,
                                     const std::string& saved, bool& ours) {
    FileResult compared = IsWhatFileHolds(files, readme, ours, [&](ByteSink& sink) {
        std::unique_ptr<InputFile> copy;
        FileResult opened = files.OpenForReading(saved, copy);
        return opened.ok ? CopyRest(*copy, sink) : opened;
    });
    if (!compared.ok || ours) return compared;
    FileContent copy;
    compared = files.ReadWholeFile(saved, MaxReadmeBytes, copy);
    // A copy that the line rules cannot edit has no rebuild.
    if (!compared.ok || !IsEditable(copy.Bytes())) return compared;
    return IsWhatFileHolds(files, readme, ours, [&](ByteSink& sink) {
        std::vector<ReadmeEdit> edits;
        return WriteEditedLines(copy, sink, edits);
    });
}

std::string ShownFolder(const std::string& deviceFolder, FileSystem& files) {
    return deviceFolder.empty() ? files.WorkingFolder() : deviceFolder;
}

std::string DeviceFolderFor(const std::string& named, FileSystem& files) {
    const char separator = files.PathSeparator();
    if (named.size() < 2 || named.back() != separator) return named;
    const std::string path = named.substr(0, named.size() - 1);
    const std::size_t start = path.rfind(separator) + 1;
    if (!SameNameIgnoringCase(std::string_view(path).substr(start), DeviceFileName)) return named;
    if (files.Inspect(path).kind == PathKind::Folder) return named;
    return path.substr(0, start);
}

std::string FolderPlaceRefusalOf(const std::string& deviceFolder, FileSystem& files) {
    const char separator = files.PathSeparator();
    const PathInfo folder = files.Inspect(deviceFolder.empty() ? "." : deviceFolder);
    if (folder.kind == PathKind::Link) {
        return "The device folder " + deviceFolder + " is " +
               LinkText(deviceFolder, folder, separator) + " Run it on " +
               Destination(deviceFolder, folder.linkTarget, separator) + " itself." +
               NothingChanged;
    }
    const std::string parent = deviceFolder + ".." + separator;
    const PathInfo parentSaved = files.Inspect(PathIn(parent, BackupFolderName));
    // An identity the system would not give proves nothing either way.
    if (folder.kind != PathKind::Folder || parentSaved.kind != PathKind::Folder ||
        folder.identity == FileIdentity{} || parentSaved.identity != folder.identity ||
        files.Inspect(PathIn(parent, DeviceFileName)).kind == PathKind::Absent) {
        return {};
    }
    const std::string above = ParentText(deviceFolder, files);
    return "The folder " + ShownFolder(deviceFolder, files) + " is the backup folder " +
           std::string(BackupFolderName) + " of the device folder " + above +
           ": it holds the originals kept there. Run the patch on " + above + " instead." +
           NothingChanged;
}

bool WorkingFolderHoldsDeviceFile(FileSystem& files) {
    return files.Inspect(std::string(DeviceFileName)).kind != PathKind::Absent;
}

std::string DeviceFileAbsenceOf(const std::string& deviceFolder, FileSystem& files) {
    const std::string path = PathIn(deviceFolder, DeviceFileName);
    const PathInfo info = files.Inspect(path);
    if (info.kind == PathKind::File) return {};
    // A file named in place of the folder has another name than the device
    // file's, or it would have been taken for it.
    const std::string named =
        deviceFolder.substr(0, deviceFolder.empty() ? 0 : deviceFolder.size() - 1);
    const PathKind namedKind = named.empty() ? PathKind::Absent : files.Inspect(named).kind;
    if (namedKind == PathKind::File || namedKind == PathKind::HiddenFile) {
        return std::string(NoDeviceFileText) + "\n" + named +
               " is not the device file: this program patches only a file named " +
               std::string(DeviceFileName) +
               ". Point it to that file, or to the folder that holds it." + NothingChanged;
    }
    return std::string(NoDeviceFileText) + "\nLooked for " +
           PathIn(ShownFolder(deviceFolder, files), DeviceFileName) + ": " +
           WhyNotADeviceFile(path, info, deviceFolder, files) + NothingChanged;
}

std::string LockInTheWayRefusalOf(const std::string& path, FileSystem& files) {
    return path + " is in the way of the lock that keeps other runs out of the folder: " +
           ItIs(files.Inspect(path)) +
           ", which the lock never replaces. Move it aside, then run again." + NothingChanged;
}

std::string SavedLinkRefusalOf(const std::string& deviceFolder, FileSystem& files) {
    const PathInfo saved = files.Inspect(BackupFolderPath(deviceFolder));
    if (saved.kind == PathKind::Link) {
        return SavedFolderInTheWay(deviceFolder, saved) + NothingChanged;
    }
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        const std::string backup = BackupPath(deviceFolder, files.PathSeparator(), name);
        if (const PathInfo info = files.Inspect(backup); info.kind == PathKind::Link) {
            return BackupInTheWay(backup, info, PathIn(deviceFolder, name)) + NothingChanged;
        }
    }
    return {};
}

std::string FolderContentRefusalOf(const RunState& state, FileSystem& files) {
    const std::string& folder = state.deviceFolder;
    if (std::string refusal = ReadmeRefusal(folder, files); !refusal.empty()) return refusal;
    const PathInfo saved = files.Inspect(BackupFolderPath(folder));
    if (std::string refusal = SavedFolderRefusal(folder, saved); !refusal.empty()) return refusal;
    std::vector<std::string> written = {PathIn(folder, DeviceFileName),
                                        PathIn(folder, ReadmeFileName)};
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        const std::string backup = BackupPath(folder, files.PathSeparator(), name);
        if (saved.kind == PathKind::Absent || files.Inspect(backup).kind == PathKind::Absent) {
            written.push_back(backup);
        } else if (std::string refusal = BackupRefusal(state, files, name); !refusal.empty()) {
            return refusal;
        }
    }
    if (std::string refusal = ReadmeFormRefusal(state, files); !refusal.empty()) return refusal;
    for (const std::string& path : written) {
        if (std::string refusal = TemporaryRefusal(path, files); !refusal.empty()) return refusal;
    }
    return {};
}

std::string FolderOpeningRefusalOf(const std::string& deviceFolder, FileSystem& files,
                                   std::unique_ptr<FolderLock>* lock) {
    if (std::string refusal = FolderPlaceRefusalOf(deviceFolder, files); !refusal.empty()) {
        return refusal;
    }
    if (std::string absence = DeviceFileAbsenceOf(deviceFolder, files); !absence.empty()) {
        return absence;
    }
    if (std::string refusal = WritabilityRefusalOf(deviceFolder, files); !refusal.empty()) {
        return refusal;
    }
    return lock != nullptr ? LockRefusalOf(deviceFolder, files, *lock) : std::string();
}

std::string LockRefusalOf(const std::string& deviceFolder, FileSystem& files,
                          std::unique_ptr<FolderLock>& lock, std::string_view retry) {
    FileError error;
    const std::string folder = ShownFolder(deviceFolder, files);
    switch (files.LockFolder(deviceFolder, lock, error)) {
        case LockOutcome::Held: return {};
        case LockOutcome::Busy:
            return "Another run of the patch is using the folder " + folder +
                   ". Let it finish, then " + std::string(retry) + "." + NothingChanged;
        case LockOutcome::InTheWay: return LockInTheWayRefusalOf(error.path, files);
        case LockOutcome::Failed: break;
    }
    return "Could not lock the folder " + folder +
           " against other runs: " + DescribeFailure(error) + NothingChanged;
}

std::string ReadOnlyRefusalOf(const std::vector<std::string>& paths, FileSystem& files,
                              std::string_view retry) {
    for (const std::string& file : paths) {
        if (files.FileExists(file) && files.IsReadOnly(file)) {
            return file + " is read-only. Clear its read-only attribute and " + std::string(retry) +
                   "." + NothingChanged;
        }
    }
    return {};
}

}  // namespace pk2
