// The folder checks of the run, each a function of the one look at the
// folder: they ask the file layer nothing, so every run decides alike.
#include "folder_gates.h"

#include <algorithm>
#include <vector>

#include "device_version.h"
#include "names.h"
#include "patch_description.h"
#include "paths.h"
#include "readme_edit.h"
#include "readme_form.h"

namespace pk2 {
namespace {

constexpr std::size_t QuotedLineLimit = 80;

// Where the link at path leads, as a path the user can use.
std::string TargetOf(const std::string& path, const PathInfo& info, const FolderLook& look) {
    return look.deviceFolder.LinkDestination(path, info.linkTarget);
}

// The refusal of file, a link at path, shown as the messages name it.
FileIsLink LinkRefusal(FileIsLink::File file, const std::string& path, const std::string& shown,
                       const PathInfo& info, const FolderLook& look) {
    const std::string target = TargetOf(path, info, look);
    return {.file = file, .path = shown, .target = target, .targetIsFile = look.IsFileAt(target)};
}

// The folder above deviceFolder as the user would write it.
std::string ParentText(const FolderLook& look) {
    const std::string& deviceFolder = look.deviceFolder.Prefix();
    const char separator = look.deviceFolder.Separator();
    if (deviceFolder.empty()) return ".." + std::string(1, separator);
    const std::size_t end = deviceFolder.rfind(separator, deviceFolder.size() - 2);
    return end == std::string::npos ? look.workingFolder : deviceFolder.substr(0, end + 1);
}
// Compares the bytes written to it with bytes held in memory, in order.
class MatchingSink final : public ByteSink {
public:
    explicit MatchingSink(std::string_view expected) : rest_(expected) {}

    FileResult Write(std::string_view bytes) override {
        matches_ = matches_ && rest_.starts_with(bytes);
        if (matches_) rest_.remove_prefix(bytes.size());
        return FileResult::Success();
    }

    // Whether everything written matched and nothing more is expected.
    bool Finish() const { return matches_ && rest_.empty(); }

private:
    std::string_view rest_;
    bool matches_ = true;
};

// The first failure of reading the files a comparison needs, or success.
FileResult BothRead(const LookedFile& one, const LookedFile& other) {
    return one.read.ok ? other.read : one.read;
}

// A saved device file is ours only when it is the device file itself: a run
// that stopped before its last rename left the device file unpatched.
std::optional<FolderRefusal> SavedDeviceFileRefusal(const RunState& state, const FolderLook& look,
                                                    const std::string& saved) {
    const std::string device = state.deviceFolder.DeviceFile();
    if (const FileResult& read = look.savedDeviceFileRead.read; !read.ok) {
        return BackupUncompared{.backup = saved, .original = device, .error = read.error};
    }
    const std::string_view copy = look.savedDeviceFile.content.Bytes();
    if (copy == state.deviceFileImage.content.Bytes()) return std::nullopt;
    return SavedHoldsOtherDeviceFile{.deviceFolder = state.deviceFolder.ShownPath(),
                                     .copy = saved,
                                     .copyVersion = ReadVersion(copy).text,
                                     .deviceFile = device,
                                     .deviceFileVersion = state.deviceDatabase.version.text};
}

// With no readme in the folder nothing is lost, and the readme is rebuilt
// from the copy.
std::optional<FolderRefusal> SavedReadmeRefusal(const RunState& state, const FolderLook& look,
                                                const std::string& saved) {
    const std::string readme = state.deviceFolder.Readme();
    if (look.At(readme).kind == PathKind::Absent) return std::nullopt;
    bool same = false;
    const FileResult compared = IsSavedReadmeOrItsRebuild(look, same);
    if (!compared.ok) {
        return BackupUncompared{.backup = saved, .original = readme, .error = compared.error};
    }
    if (same) return std::nullopt;
    return SavedHoldsOtherReadme{.deviceFolder = state.deviceFolder.ShownPath(),
                                 .copy = saved,
                                 .versionLine = VersionLineOf(look.savedReadme),
                                 .readme = readme};
}

// What stands where the copy of the file named name belongs.
BackupInTheWay BackupInTheWayOf(const FolderLook& look, std::string_view name, const PathInfo& info,
                                RunKind run) {
    return {.deviceFolder = look.deviceFolder.ShownPath(),
            .backup = look.deviceFolder.SavedCopy(name),
            .original = look.deviceFolder.PathOf(name),
            .entry = info,
            .run = run};
}

// A backup already there is never replaced: whatever stands at its path
// must be a copy of this folder's file, or the run stops.
std::optional<FolderRefusal> BackupRefusal(const RunState& state, const FolderLook& look,
                                           std::string_view name) {
    const std::string saved = state.deviceFolder.SavedCopy(name);
    const PathInfo info = look.At(saved);
    switch (info.kind) {
        case PathKind::Absent: return std::nullopt;
        case PathKind::File:
        case PathKind::HiddenFile:
            return name == DeviceFileName ? SavedDeviceFileRefusal(state, look, saved)
                                          : SavedReadmeRefusal(state, look, saved);
        default: return BackupInTheWayOf(look, name, info, RunKind::Patch);
    }
}

std::optional<FolderRefusal> ReadmeRefusal(const FolderLook& look) {
    const std::string readme = look.deviceFolder.Readme();
    const PathInfo info = look.At(readme);
    switch (info.kind) {
        case PathKind::Absent:
        case PathKind::File: return std::nullopt;
        case PathKind::Link:
            return LinkRefusal(FileIsLink::File::Readme, readme, readme, info, look);
        default:
            return NotAnOrdinaryFile{
                .at = NotAnOrdinaryFile::At::Readme, .path = readme, .entry = info};
    }
}

// Whether a saved copy stands to rebuild the readme from; a hidden one
// counts as well: it was kept, not made.
bool SavedReadmeThere(const FolderLook& look) {
    const PathKind saved = look.At(look.deviceFolder.SavedCopy(ReadmeFileName)).kind;
    return saved == PathKind::File || saved == PathKind::HiddenFile;
}

// The line rules edit 8-bit and UTF-16 text whole, so the file the rewrite
// will read is looked at before anything is written: the saved copy when
// there is one, else the readme, which the run saves first.
std::optional<FolderRefusal> ReadmeFormRefusal(const RunState& state, const FolderLook& look) {
    const std::string readme = state.deviceFolder.Readme();
    const std::string saved = state.deviceFolder.SavedCopy(ReadmeFileName);
    const bool fromSaved = SavedReadmeThere(look);
    const bool hasReadme = look.IsFileAt(readme);
    if (!fromSaved && !hasReadme) return std::nullopt;
    const std::string& source = fromSaved ? saved : readme;
    const LookedFile& read = fromSaved ? look.savedReadme : look.readme;
    if (!read.read.ok) {
        return ReadmeFormUnread{.path = source, .error = read.read.error};
    }
    const std::string_view bytes = read.content.Bytes();
    const Uneditable uneditable = UneditableAs(EncodingOf(bytes), bytes.size());
    if (uneditable.why == Uneditable::Why::Editable) return std::nullopt;
    if (!fromSaved) return ReadmeUneditable{.readme = readme, .uneditable = uneditable};
    return SavedReadmeUneditable{
        .copy = saved, .readme = hasReadme ? readme : std::string(), .uneditable = uneditable};
}

// Anything but a folder where Saved belongs, or nothing.
std::optional<FolderRefusal> SavedFolderRefusal(const FolderLook& look, const PathInfo& info,
                                                RunKind run) {
    if (info.kind == PathKind::Absent || info.kind == PathKind::Folder) return std::nullopt;
    return SavedInTheWay{.deviceFolder = look.deviceFolder.ShownPath(), .entry = info, .run = run};
}

// A stale temporary file is replaced; anything else there is not the run's.
std::optional<FolderRefusal> TemporaryRefusal(const std::string& path, const FolderLook& look) {
    const std::string temporary = TemporaryPathFor(path);
    const PathInfo info = look.At(temporary);
    if (info.kind == PathKind::Absent || info.kind == PathKind::File ||
        info.kind == PathKind::HiddenFile) {
        return std::nullopt;
    }
    return NotAnOrdinaryFile{
        .at = NotAnOrdinaryFile::At::Temporary, .path = temporary, .entry = info};
}

// Why what is at the device file's path is no device file to patch: shown
// is that path as messages name it.
FolderRefusal NotADeviceFile(const std::string& path, const std::string& shown,
                             const PathInfo& info, const FolderLook& look) {
    switch (info.kind) {
        case PathKind::Absent: break;
        case PathKind::Link:
            return LinkRefusal(FileIsLink::File::DeviceFile, path, shown, info, look);
        default:
            return NotAnOrdinaryFile{
                .at = NotAnOrdinaryFile::At::DeviceFile, .path = shown, .entry = info};
    }
    const DeviceFolder& deviceFolder = look.deviceFolder;
    const PathInfo folder = look.At(deviceFolder.Entry());
    if (deviceFolder.IsWorking() || folder.kind == PathKind::Folder) {
        return DeviceFileNotThere{.path = shown};
    }
    return NoDeviceFolder{.path = shown, .folder = deviceFolder.Prefix(), .entry = folder};
}

// The refusal of run for a lock that could not be taken, or nothing when it
// was; entry is what stands at error.path when something is in the way.
std::optional<FolderRefusal> LockRefusal(LockOutcome outcome, const FileError& error,
                                         const PathInfo& entry, const std::string& folder,
                                         RunKind run) {
    switch (outcome) {
        case LockOutcome::Held: return std::nullopt;
        case LockOutcome::Busy: return LockBusy{.folder = folder, .run = run};
        // Something the lock did not make; the lock leaves it alone.
        case LockOutcome::InTheWay:
            return NotAnOrdinaryFile{
                .at = NotAnOrdinaryFile::At::Lock, .path = error.path, .entry = entry};
        case LockOutcome::Failed: break;
    }
    return LockFailed{.folder = folder, .error = error};
}

// Whether what the patch writes surely fits the disk: the backup of the
// device file when it makes one, and the new device file, which stands
// beside the old one until the end. The readme, a few kilobytes as it is
// published, is not counted. A disk that fills meanwhile still fails safely.
std::optional<FolderRefusal> RoomRefusal(const RunState& state, const FolderLook& look,
                                         const std::vector<std::string>& written) {
    const std::uint64_t image = state.deviceFileImage.content.size();
    std::uint64_t needed = image + BuiltInRecordsBytes();
    const std::string backup = state.deviceFolder.SavedCopy(DeviceFileName);
    if (std::find(written.begin(), written.end(), backup) != written.end()) needed += image;
    if (!look.freeKnown || look.freeBytes >= needed) return std::nullopt;
    return NoRoom{
        .folder = state.deviceFolder.ShownPath(), .needed = needed, .free = look.freeBytes};
}

}  // namespace

std::string VersionLineOf(const LookedFile& readme) {
    if (!readme.taken || !readme.read.ok) return {};
    return ReadVersionLine(readme.content.Bytes()).substr(0, QuotedLineLimit);
}

FileResult IsWhatProduces(std::string_view bytes, bool& same,
                          const std::function<FileResult(ByteSink&)>& produce) {
    MatchingSink sink(bytes);
    const FileResult result = produce(sink);
    same = result.ok && sink.Finish();
    return result;
}

FileResult IsSavedReadmeOrItsRebuild(const FolderLook& look, bool& ours) {
    ours = false;
    if (const FileResult read = BothRead(look.readme, look.savedReadme); !read.ok) return read;
    const std::string_view readme = look.readme.content.Bytes();
    const FileContent& copy = look.savedReadme.content;
    ours = readme == copy.Bytes();
    // A copy that the line rules cannot edit has no rebuild.
    if (ours || !IsEditable(copy.Bytes())) return FileResult::Success();
    return IsWhatProduces(readme, ours, [&](ByteSink& sink) {
        std::vector<ReadmeEdit> edits;
        return WriteEditedLines(copy, sink, edits);
    });
}

std::optional<FolderRefusal> FolderPlaceRefusalOf(const FolderLook& look, RunKind run) {
    const DeviceFolder& deviceFolder = look.deviceFolder;
    const PathInfo folder = look.At(deviceFolder.Entry());
    if (folder.kind == PathKind::Link) {
        return FolderIsLink{.folder = deviceFolder.Prefix(),
                            .target = TargetOf(deviceFolder.Prefix(), folder, look)};
    }
    const PathInfo parentSaved = look.At(deviceFolder.ParentEntry(BackupFolderName));
    // An identity the system would not give proves nothing either way.
    if (folder.kind != PathKind::Folder || parentSaved.kind != PathKind::Folder ||
        folder.identity == FileIdentity{} || parentSaved.identity != folder.identity ||
        look.At(deviceFolder.ParentEntry(DeviceFileName)).kind == PathKind::Absent) {
        return std::nullopt;
    }
    return FolderIsSaved{
        .folder = deviceFolder.ShownPath(), .deviceFolder = ParentText(look), .run = run};
}

std::optional<FolderRefusal> DeviceFileAbsenceOf(const FolderLook& look) {
    const DeviceFolder& deviceFolder = look.deviceFolder;
    const std::string path = deviceFolder.DeviceFile();
    const PathInfo info = look.At(path);
    if (info.kind == PathKind::File) return std::nullopt;
    // A file named in place of the folder has another name than the device
    // file's, or it would have been taken for it.
    const std::string& prefix = deviceFolder.Prefix();
    const std::string named = prefix.substr(0, prefix.empty() ? 0 : prefix.size() - 1);
    const PathKind namedKind =
        named.empty() ? PathKind::Absent : look.At(deviceFolder.Entry()).kind;
    // The device file's name in other letters names another file here.
    const std::string last = deviceFolder.LastName();
    const bool otherCase =
        SameNameIgnoringCase(last, DeviceFileName) && !deviceFolder.IsDeviceFileName(last);
    if (namedKind == PathKind::File || namedKind == PathKind::HiddenFile || otherCase) {
        return NotTheDeviceFile{.path = named};
    }
    return NotADeviceFile(path, deviceFolder.AsShown().DeviceFile(), info, look);
}

std::optional<FolderRefusal> SavedLinkRefusalOf(const FolderLook& look) {
    const PathInfo saved = look.At(look.deviceFolder.Saved());
    if (saved.kind == PathKind::Link) return SavedFolderRefusal(look, saved, RunKind::Restore);
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        const std::string backup = look.deviceFolder.SavedCopy(name);
        if (const PathInfo info = look.At(backup); info.kind == PathKind::Link) {
            return BackupInTheWayOf(look, name, info, RunKind::Restore);
        }
    }
    return std::nullopt;
}

std::optional<FolderRefusal> FolderContentRefusalOf(const RunState& state, const FolderLook& look) {
    const DeviceFolder& folder = state.deviceFolder;
    if (auto refusal =
            ReadOnlyRefusalOf({folder.DeviceFile(), folder.Readme()}, look, RunKind::Patch)) {
        return refusal;
    }
    if (auto refusal = ReadmeRefusal(look)) return refusal;
    const PathInfo saved = look.At(folder.Saved());
    if (auto refusal = SavedFolderRefusal(look, saved, RunKind::Patch)) return refusal;
    std::vector<std::string> written = {folder.DeviceFile(), folder.Readme()};
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        const std::string backup = folder.SavedCopy(name);
        if (saved.kind == PathKind::Absent || look.At(backup).kind == PathKind::Absent) {
            written.push_back(backup);
        } else if (auto refusal = BackupRefusal(state, look, name)) {
            return refusal;
        }
    }
    if (auto refusal = ReadmeFormRefusal(state, look)) return refusal;
    for (const std::string& path : written) {
        if (auto refusal = TemporaryRefusal(path, look)) return refusal;
    }
    return RoomRefusal(state, look, written);
}

std::optional<FolderRefusal> FolderOpeningRefusalOf(const FolderLook& look) {
    if (auto refusal = FolderPlaceRefusalOf(look, RunKind::Patch)) return refusal;
    if (auto absence = DeviceFileAbsenceOf(look)) return absence;
    if (auto refusal = WritabilityRefusalOf(look, RunKind::Patch)) return refusal;
    return LockRefusalOf(look, RunKind::Patch);
}

// The patch writes in the folder, and in Saved when it is there already
// (else it makes it in the folder); the restore writes in the folder alone.
std::optional<FolderRefusal> WritabilityRefusalOf(const FolderLook& look, RunKind run) {
    const DeviceFolder& folder = look.deviceFolder;
    const bool savedWritten =
        run == RunKind::Patch && look.At(folder.Saved()).kind == PathKind::Folder;
    // Saved is named as the run names it, relative in the working folder.
    for (const auto& [shown, writable] : {std::pair{folder.ShownPath(), look.folderWritable},
                                          std::pair{folder.SavedFolder(), look.savedWritable}}) {
        if (shown == folder.SavedFolder() && !savedWritten) continue;
        if (!writable.ok) {
            return NotWritable{.folder = shown, .error = writable.error, .run = run};
        }
    }
    return std::nullopt;
}

std::optional<FolderRefusal> LockRefusalOf(const FolderLook& look, RunKind run) {
    return LockRefusal(look.lock.outcome, look.lock.error, look.lock.entry,
                       look.deviceFolder.ShownPath(), run);
}

std::optional<FolderRefusal> TakeLock(FileSystem& files, const FolderLook& look,
                                      std::unique_ptr<FolderLock>& lock, RunKind run) {
    FileError error;
    const LockOutcome outcome = files.LockFolder(look.deviceFolder.Prefix(), lock, error);
    const PathInfo entry =
        outcome == LockOutcome::InTheWay ? files.Inspect(error.path) : PathInfo{};
    return LockRefusal(outcome, error, entry, look.deviceFolder.ShownPath(), run);
}

std::optional<FolderRefusal> ReadOnlyRefusalOf(const std::vector<std::string>& paths,
                                               const FolderLook& look, RunKind run) {
    for (const std::string& file : paths) {
        const bool readOnly =
            file == look.deviceFolder.DeviceFile() ? look.deviceFileReadOnly : look.readmeReadOnly;
        if (readOnly) {
            // Windows marks a file read-only by an attribute, other systems
            // by its permission bits.
            return ReadOnly{
                .path = file, .byAttribute = look.deviceFolder.Separator() == '\\', .run = run};
        }
    }
    return std::nullopt;
}

}  // namespace pk2
