// The folder checks of the run. They look at entries without following
// links and read the files they compare; they write and create nothing.
#include "folder_gates.h"

#include <algorithm>
#include <vector>

#include "device_version.h"
#include "names.h"
#include "patch_description.h"
#include "paths.h"
#include "readme_form.h"
#include "readme_rewrite.h"

namespace pk2 {
namespace {

using Kind = FolderRefusal::Kind;

constexpr std::size_t QuotedLineLimit = 80;

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](char x, char y) { return lower(x) == lower(y); });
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

// The refusal of kind for the link at path.
FolderRefusal LinkRefusal(Kind kind, const std::string& path, const PathInfo& info,
                          FileSystem& files) {
    const std::string target = Destination(path, info.linkTarget, files.PathSeparator());
    return {.kind = kind,
            .path = path,
            .target = target,
            .targetIsFile = files.Inspect(target).kind == PathKind::File,
            .entry = info};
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

// A saved device file is ours only when it is the device file itself: a run
// that stopped before its last rename left the device file unpatched.
std::optional<FolderRefusal> SavedDeviceFileRefusal(const RunState& state, FileSystem& files,
                                                    const std::string& saved) {
    bool same = false;
    const FileResult compared = IsWhatFileHolds(files, saved, same, [&](ByteSink& sink) {
        return sink.Write(state.deviceFileImage.content.Bytes());
    });
    const std::string device = PathIn(state.deviceFolder, DeviceFileName);
    if (!compared.ok) {
        return FolderRefusal{.kind = Kind::BackupUncompared,
                             .path = saved,
                             .other = device,
                             .error = compared.error};
    }
    if (same) return std::nullopt;
    return FolderRefusal{.kind = Kind::SavedHoldsOtherDeviceFile,
                         .deviceFolder = state.shownFolder,
                         .path = saved,
                         .other = device,
                         .version = VersionOf(files, saved),
                         .otherVersion = state.deviceDatabase.version.text};
}

// With no readme in the folder nothing is lost, and the readme is rebuilt
// from the copy.
std::optional<FolderRefusal> SavedReadmeRefusal(const RunState& state, FileSystem& files,
                                                const std::string& saved) {
    const std::string readme = PathIn(state.deviceFolder, ReadmeFileName);
    if (files.Inspect(readme).kind == PathKind::Absent) return std::nullopt;
    bool same = false;
    const FileResult compared = IsSavedReadmeOrItsRebuild(files, readme, saved, same);
    if (!compared.ok) {
        return FolderRefusal{.kind = Kind::BackupUncompared,
                             .path = saved,
                             .other = readme,
                             .error = compared.error};
    }
    if (same) return std::nullopt;
    return FolderRefusal{.kind = Kind::SavedHoldsOtherReadme,
                         .deviceFolder = state.shownFolder,
                         .path = saved,
                         .other = readme,
                         .version = VersionLineOf(files, saved)};
}

// What stands where the copy of the file named name belongs.
FolderRefusal BackupInTheWay(const std::string& deviceFolder, FileSystem& files,
                             std::string_view name, const PathInfo& info, RunKind run) {
    return {.kind = Kind::BackupInTheWay,
            .run = run,
            .deviceFolder = ShownFolder(deviceFolder, files),
            .path = BackupPath(deviceFolder, files.PathSeparator(), name),
            .other = PathIn(deviceFolder, name),
            .entry = info};
}

// A backup already there is never replaced: whatever stands at its path
// must be a copy of this folder's file, or the run stops.
std::optional<FolderRefusal> BackupRefusal(const RunState& state, FileSystem& files,
                                           std::string_view name) {
    const std::string saved = BackupPath(state.deviceFolder, files.PathSeparator(), name);
    const PathInfo info = files.Inspect(saved);
    switch (info.kind) {
        case PathKind::Absent: return std::nullopt;
        case PathKind::File:
        case PathKind::HiddenFile:
            return name == DeviceFileName ? SavedDeviceFileRefusal(state, files, saved)
                                          : SavedReadmeRefusal(state, files, saved);
        default: return BackupInTheWay(state.deviceFolder, files, name, info, RunKind::Patch);
    }
}

std::optional<FolderRefusal> ReadmeRefusal(const std::string& deviceFolder, FileSystem& files) {
    const std::string readme = PathIn(deviceFolder, ReadmeFileName);
    const PathInfo info = files.Inspect(readme);
    switch (info.kind) {
        case PathKind::Absent:
        case PathKind::File: return std::nullopt;
        case PathKind::Link: return LinkRefusal(Kind::ReadmeIsLink, readme, info, files);
        default:
            return FolderRefusal{.kind = Kind::ReadmeNotOrdinary, .path = readme, .entry = info};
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
std::optional<FolderRefusal> ReadmeFormRefusal(const RunState& state, FileSystem& files) {
    const std::string readme = PathIn(state.deviceFolder, ReadmeFileName);
    const std::string saved = BackupPath(state.deviceFolder, files.PathSeparator(), ReadmeFileName);
    const bool fromSaved = HasSavedReadme(files, saved);
    const bool hasReadme = files.FileExists(readme);
    if (!fromSaved && !hasReadme) return std::nullopt;
    std::string head;
    std::uint64_t size = 0;
    const std::string& source = fromSaved ? saved : readme;
    if (FileResult read = ReadHeadAndSize(files, source, head, size); !read.ok) {
        return FolderRefusal{.kind = Kind::ReadmeFormUnread, .path = source, .error = read.error};
    }
    const Uneditable uneditable = UneditableAs(EncodingOf(head), size);
    if (uneditable.why == Uneditable::Why::Editable) return std::nullopt;
    if (!fromSaved) {
        return FolderRefusal{
            .kind = Kind::ReadmeUneditable, .path = readme, .uneditable = uneditable};
    }
    return FolderRefusal{.kind = Kind::SavedReadmeUneditable,
                         .path = saved,
                         .other = hasReadme ? readme : std::string(),
                         .uneditable = uneditable};
}

// Anything but a folder where Saved belongs, or nothing.
std::optional<FolderRefusal> SavedFolderRefusal(const std::string& deviceFolder, FileSystem& files,
                                                const PathInfo& info, RunKind run) {
    if (info.kind == PathKind::Absent || info.kind == PathKind::Folder) return std::nullopt;
    const std::string shown = ShownFolder(deviceFolder, files);
    return FolderRefusal{.kind = Kind::SavedInTheWay,
                         .run = run,
                         .deviceFolder = shown,
                         .path = BackupFolderPath(shown),
                         .entry = info};
}

// A stale temporary file is replaced; anything else there is not the run's.
std::optional<FolderRefusal> TemporaryRefusal(const std::string& path, FileSystem& files) {
    const std::string temporary = TemporaryPathFor(path);
    const PathInfo info = files.Inspect(temporary);
    if (info.kind == PathKind::Absent || info.kind == PathKind::File ||
        info.kind == PathKind::HiddenFile) {
        return std::nullopt;
    }
    return FolderRefusal{.kind = Kind::TemporaryInTheWay, .path = temporary, .entry = info};
}

// Why what is at the device file's path is no device file to patch: shown
// is that path as messages name it.
FolderRefusal NotADeviceFile(const std::string& path, const std::string& shown,
                             const PathInfo& info, const std::string& deviceFolder,
                             FileSystem& files) {
    switch (info.kind) {
        case PathKind::Absent: break;
        case PathKind::Link: {
            FolderRefusal link = LinkRefusal(Kind::DeviceFileIsLink, path, info, files);
            link.path = shown;
            return link;
        }
        case PathKind::HiddenFile: return {.kind = Kind::DeviceFileHidden, .path = shown};
        default: return {.kind = Kind::DeviceFileNotOrdinary, .path = shown, .entry = info};
    }
    const PathInfo folder = files.Inspect(deviceFolder);
    if (deviceFolder.empty() || folder.kind == PathKind::Folder) {
        return {.kind = Kind::DeviceFileNotThere, .path = shown};
    }
    const Kind kind =
        folder.kind == PathKind::Absent ? Kind::FolderMissing : Kind::FolderNotAFolder;
    return {.kind = kind, .path = shown, .other = deviceFolder, .entry = folder};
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

// Whether name is the device file's name in the way the system matches
// names: without regard to letter case on Windows, exactly elsewhere.
bool IsDeviceFileName(std::string_view name, FileSystem& files) {
    return files.PathSeparator() == '\\' ? SameNameIgnoringCase(name, DeviceFileName)
                                         : name == DeviceFileName;
}

// The last name of a path that ends in a separator.
std::string_view LastName(std::string_view named, char separator) {
    const std::string_view path = named.substr(0, named.size() - 1);
    return path.substr(path.rfind(separator) + 1);
}

std::string DeviceFolderFor(const std::string& named, FileSystem& files) {
    const char separator = files.PathSeparator();
    if (named.size() < 2 || named.back() != separator) return named;
    const std::string path = named.substr(0, named.size() - 1);
    const std::size_t start = path.rfind(separator) + 1;
    if (!IsDeviceFileName(std::string_view(path).substr(start), files)) return named;
    if (files.Inspect(path).kind == PathKind::Folder) return named;
    return path.substr(0, start);
}

std::optional<FolderRefusal> FolderPlaceRefusalOf(const std::string& deviceFolder,
                                                  FileSystem& files) {
    const char separator = files.PathSeparator();
    const PathInfo folder = files.Inspect(deviceFolder.empty() ? "." : deviceFolder);
    if (folder.kind == PathKind::Link) {
        return LinkRefusal(Kind::FolderIsLink, deviceFolder, folder, files);
    }
    const std::string parent = deviceFolder + ".." + separator;
    const PathInfo parentSaved = files.Inspect(PathIn(parent, BackupFolderName));
    // An identity the system would not give proves nothing either way.
    if (folder.kind != PathKind::Folder || parentSaved.kind != PathKind::Folder ||
        folder.identity == FileIdentity{} || parentSaved.identity != folder.identity ||
        files.Inspect(PathIn(parent, DeviceFileName)).kind == PathKind::Absent) {
        return std::nullopt;
    }
    return FolderRefusal{.kind = Kind::FolderIsSaved,
                         .path = ShownFolder(deviceFolder, files),
                         .other = ParentText(deviceFolder, files)};
}

bool WorkingFolderHoldsDeviceFile(FileSystem& files) {
    return files.Inspect(std::string(DeviceFileName)).kind != PathKind::Absent;
}

std::optional<FolderRefusal> DeviceFileAbsenceOf(const std::string& deviceFolder,
                                                 FileSystem& files) {
    const std::string path = PathIn(deviceFolder, DeviceFileName);
    const PathInfo info = files.Inspect(path);
    if (info.kind == PathKind::File) return std::nullopt;
    // A file named in place of the folder has another name than the device
    // file's, or it would have been taken for it.
    const std::string named =
        deviceFolder.substr(0, deviceFolder.empty() ? 0 : deviceFolder.size() - 1);
    const PathKind namedKind = named.empty() ? PathKind::Absent : files.Inspect(named).kind;
    // The device file's name in other letters names another file here.
    const std::string_view last =
        named.empty() ? std::string_view() : LastName(deviceFolder, files.PathSeparator());
    const bool otherCase =
        SameNameIgnoringCase(last, DeviceFileName) && !IsDeviceFileName(last, files);
    if (namedKind == PathKind::File || namedKind == PathKind::HiddenFile || otherCase) {
        return FolderRefusal{.kind = Kind::NotTheDeviceFile, .path = named};
    }
    return NotADeviceFile(path, PathIn(ShownFolder(deviceFolder, files), DeviceFileName), info,
                          deviceFolder, files);
}

std::optional<FolderRefusal> SavedLinkRefusalOf(const std::string& deviceFolder,
                                                FileSystem& files) {
    const PathInfo saved = files.Inspect(BackupFolderPath(deviceFolder));
    if (saved.kind == PathKind::Link)
        return SavedFolderRefusal(deviceFolder, files, saved, RunKind::Restore);
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        const std::string backup = BackupPath(deviceFolder, files.PathSeparator(), name);
        if (const PathInfo info = files.Inspect(backup); info.kind == PathKind::Link) {
            return BackupInTheWay(deviceFolder, files, name, info, RunKind::Restore);
        }
    }
    return std::nullopt;
}

// Whether what the patch writes surely fits the disk: the backup of the
// device file when it makes one, and the new device file, which stands
// beside the old one until the end. The readme, a few kilobytes as it is
// published, is not counted: the sizes come from what the run has read
// already. A disk that fills meanwhile still fails safely.
std::optional<FolderRefusal> RoomRefusal(const RunState& state, FileSystem& files,
                                         const std::vector<std::string>& written) {
    const std::uint64_t image = state.deviceFileImage.content.size();
    std::uint64_t needed = image + BuiltInRecordsBytes();
    const std::string backup =
        BackupPath(state.deviceFolder, files.PathSeparator(), DeviceFileName);
    if (std::find(written.begin(), written.end(), backup) != written.end()) needed += image;
    std::uint64_t free = 0;
    if (!files.FreeBytes(state.deviceFolder, free) || free >= needed) return std::nullopt;
    return FolderRefusal{.kind = Kind::NoRoom,
                         .path = ShownFolder(state.deviceFolder, files),
                         .needed = needed,
                         .free = free};
}

std::optional<FolderRefusal> FolderContentRefusalOf(const RunState& state, FileSystem& files) {
    const std::string& folder = state.deviceFolder;
    if (auto refusal =
            ReadOnlyRefusalOf({PathIn(folder, DeviceFileName), PathIn(folder, ReadmeFileName)},
                              files, RunKind::Patch)) {
        return refusal;
    }
    if (auto refusal = ReadmeRefusal(folder, files)) return refusal;
    const PathInfo saved = files.Inspect(BackupFolderPath(folder));
    if (auto refusal = SavedFolderRefusal(folder, files, saved, RunKind::Patch)) return refusal;
    std::vector<std::string> written = {PathIn(folder, DeviceFileName),
                                        PathIn(folder, ReadmeFileName)};
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        const std::string backup = BackupPath(folder, files.PathSeparator(), name);
        if (saved.kind == PathKind::Absent || files.Inspect(backup).kind == PathKind::Absent) {
            written.push_back(backup);
        } else if (auto refusal = BackupRefusal(state, files, name)) {
            return refusal;
        }
    }
    if (auto refusal = ReadmeFormRefusal(state, files)) return refusal;
    for (const std::string& path : written) {
        if (auto refusal = TemporaryRefusal(path, files)) return refusal;
    }
    return RoomRefusal(state, files, written);
}

std::optional<FolderRefusal> FolderOpeningRefusalOf(const std::string& deviceFolder,
                                                    FileSystem& files,
                                                    std::unique_ptr<FolderLock>* lock) {
    if (auto refusal = FolderPlaceRefusalOf(deviceFolder, files)) return refusal;
    if (auto absence = DeviceFileAbsenceOf(deviceFolder, files)) return absence;
    if (auto refusal = WritabilityRefusalOf(deviceFolder, files, RunKind::Patch)) return refusal;
    if (lock == nullptr) return std::nullopt;
    return LockRefusalOf(deviceFolder, files, *lock, RunKind::Patch);
}

// The patch writes in the folder, and in Saved when it is there already
// (else it makes it in the folder); the restore writes in the folder alone.
std::optional<FolderRefusal> WritabilityRefusalOf(const std::string& deviceFolder,
                                                  FileSystem& files, RunKind run) {
    const std::string saved = SavedFolderPrefix(deviceFolder, files.PathSeparator());
    for (const std::string& folder : {deviceFolder, saved}) {
        if (folder == saved &&
            (run == RunKind::Restore || files.Inspect(saved).kind != PathKind::Folder)) {
            continue;
        }
        if (const FileResult writable = files.CheckWritable(folder); !writable.ok) {
            return FolderRefusal{.kind = Kind::NotWritable,
                                 .run = run,
                                 .path = ShownFolder(folder, files),
                                 .error = writable.error};
        }
    }
    return std::nullopt;
}

std::optional<FolderRefusal> LockRefusalOf(const std::string& deviceFolder, FileSystem& files,
                                           std::unique_ptr<FolderLock>& lock, RunKind run) {
    FileError error;
    const std::string folder = ShownFolder(deviceFolder, files);
    switch (files.LockFolder(deviceFolder, lock, error)) {
        case LockOutcome::Held: return std::nullopt;
        case LockOutcome::Busy:
            return FolderRefusal{.kind = Kind::LockBusy, .run = run, .path = folder};
        // Something the lock did not make; the lock leaves it alone.
        case LockOutcome::InTheWay:
            return FolderRefusal{
                .kind = Kind::LockInTheWay, .path = error.path, .entry = files.Inspect(error.path)};
        case LockOutcome::Failed: break;
    }
    return FolderRefusal{.kind = Kind::LockFailed, .path = folder, .error = error};
}

std::optional<FolderRefusal> ReadOnlyRefusalOf(const std::vector<std::string>& paths,
                                               FileSystem& files, RunKind run) {
    for (const std::string& file : paths) {
        if (files.FileExists(file) && files.IsReadOnly(file)) {
            // Windows marks a file read-only by an attribute, other systems
            // by its permission bits.
            return FolderRefusal{.kind = Kind::ReadOnly,
                                 .run = run,
                                 .path = file,
                                 .byAttribute = files.PathSeparator() == '\\'};
        }
    }
    return std::nullopt;
}

}  // namespace pk2
