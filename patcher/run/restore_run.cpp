// Each file is judged on its own: put back, already as saved, or kept. The
// restored files are written beside the current ones and flushed before
// either is put in place, so a failure at any point leaves each file whole:
// the current one or the saved one.
#include "restore_run.h"

#include <memory>
#include <vector>

#include "device_file.h"
#include "folder_gates.h"
#include "names.h"
#include "patch_gates.h"
#include "patched_image.h"
#include "paths.h"
#include "per_user_copies.h"
#include "readme_rewrite.h"
#include "restore_plan.h"
#include "run_state.h"
#include "run_words.h"
#include "saved_copies.h"
#include "status_words.h"

namespace pk2 {
namespace {

bool PutsBack(const FilePlan& plan) { return plan.judgement == Judgement::PutBack; }
bool Removes(const FilePlan& plan) { return plan.judgement == Judgement::RemoveEmpty; }

void ShowLine(PatchHost& host, const StatusLine& line) { host.ShowStatus(line, 0); }

FolderRefusal Uncompared(const std::string& path, const FileError& error) {
    return {.kind = FolderRefusal::Kind::NotComparedWithSaved, .path = path, .error = error};
}

// Whether the device file at path is the saved copy (same) or that copy as
// the patch rewrites it (patched).
FileResult CompareDeviceFile(FileSystem& files, const std::string& path, const SavedCopies& saved,
                             bool& same, bool& patched) {
    FileResult compared = IsWhatFileHolds(files, path, same, [&](ByteSink& sink) {
        return sink.Write(saved.deviceImage.content.Bytes());
    });
    const DeviceDatabase& walked = saved.deviceDatabase;
    const std::optional<std::uint64_t>& anchorOffset = saved.devicePlaces.anchorOffset;
    if (!compared.ok || same || walked.outcome != WalkOutcome::Sound || !anchorOffset) {
        return compared;
    }
    const PatchedPieces pieces = PatchedImage(saved.deviceImage.content.Bytes(), walked,
                                              *anchorOffset, DecodeBuiltInRecords());
    const ByteRope rope = pieces.Rope();
    return IsWhatFileHolds(files, path, patched, [&](ByteSink& sink) {
        for (std::string_view piece : rope.pieces()) {
            if (FileResult written = sink.Write(piece); !written.ok) return written;
        }
        return FileResult::Success();
    });
}

// A device file that does not walk holds nothing the PICkit 2 software could
// use, so the saved copy may replace it. One that walks is another device
// file, for example from an update, which putting the copy back would lose.
std::optional<FolderRefusal> PlanOtherDeviceFile(FileSystem& files, const std::string& deviceFolder,
                                                 FilePlan& plan) {
    const std::string path = PathIn(deviceFolder, DeviceFileName);
    DeviceFileImage image;
    const DeviceFileRead read = ReadDeviceFile(files, deviceFolder, image);
    if (!read.read.ok) return Uncompared(path, read.read.error);
    const DeviceDatabase walked = WalkDeviceDatabase(image.content.Bytes());
    if (walked.outcome != WalkOutcome::Damaged) {
        return FolderRefusal{
            .kind = FolderRefusal::Kind::SavedNotTheOriginal,
            .run = RunKind::Restore,
            .deviceFolder = ShownFolder(deviceFolder, files),
            .path = path,
            .other = BackupPath(deviceFolder, files.PathSeparator(), DeviceFileName)};
    }
    plan.now = image.content.size() == 0 ? FilePlan::Now::Empty : FilePlan::Now::Damaged;
    plan.damage = walked.damage;
    plan.damageOffset = walked.damageOffset;
    return std::nullopt;
}

// The device file's plan, or why nothing may be put back.
std::optional<FolderRefusal> PlanDeviceFile(FileSystem& files, const std::string& deviceFolder,
                                            const SavedCopies& saved, FilePlan& plan) {
    const std::string path = PathIn(deviceFolder, DeviceFileName);
    plan.saved = saved.deviceDatabase.version.text;
    if (!files.FileExists(path)) return std::nullopt;
    bool same = false, patched = false;
    if (const FileResult compared = CompareDeviceFile(files, path, saved, same, patched);
        !compared.ok) {
        return Uncompared(path, compared.error);
    }
    if (same) plan.judgement = Judgement::AsSaved;
    if (patched) {
        plan.now = FilePlan::Now::Patched;
        plan.current = VersionOf(files, path);
    }
    if (same || patched) return std::nullopt;
    return PlanOtherDeviceFile(files, deviceFolder, plan);
}

// The readme is put back only when it is its saved copy patched, or missing:
// one changed by hand is kept, as nothing of it would be kept elsewhere.
std::optional<FolderRefusal> PlanReadme(FileSystem& files, const std::string& deviceFolder,
                                        const SavedCopies& saved, FilePlan& plan) {
    const std::string path = PathIn(deviceFolder, ReadmeFileName);
    const std::string copy = BackupPath(deviceFolder, files.PathSeparator(), ReadmeFileName);
    if (!saved.readmePresent) {
        // An empty readme is never saved: the one the patch made where there
        // was none goes, so that the folder ends as it began.
        bool holdsSomething = true;
        if (files.Inspect(path).kind == PathKind::File) {
            const FileResult looked = ReadmeNeedsBackup(files, path, holdsSomething);
            if (!looked.ok) return Uncompared(path, looked.error);
        }
        plan.judgement = holdsSomething ? Judgement::NoSavedCopy : Judgement::RemoveEmpty;
        return std::nullopt;
    }
    if (!files.FileExists(path)) {
        plan.saved = VersionLineOf(files, copy);
        return std::nullopt;
    }
    bool same = false, ours = false;
    FileResult compared = IsWhatFileHolds(files, path, same, [&](ByteSink& sink) {
        std::unique_ptr<InputFile> source;
        FileResult opened = files.OpenForReading(copy, source);
        return opened.ok ? CopyRest(*source, sink) : opened;
    });
    if (compared.ok && !same) compared = IsSavedReadmeOrItsRebuild(files, path, copy, ours);
    if (!compared.ok) return Uncompared(path, compared.error);
    plan.judgement = same   ? Judgement::AsSaved
                     : ours ? Judgement::PutBack
                            : Judgement::ChangedSince;
    if (ours) {
        plan.now = FilePlan::Now::Patched;
        plan.current = VersionLineOf(files, path);
        plan.saved = VersionLineOf(files, copy);
    }
    return std::nullopt;
}

// Writes and flushes the saved readme into a replacement of the readme.
FileResult PrepareReadme(FileSystem& files, const std::string& from, const std::string& to,
                         std::unique_ptr<ReplacementFile>& replacement) {
    std::unique_ptr<InputFile> source;
    FileResult result = files.OpenForReading(from, source);
    if (result.ok) result = files.BeginReplacement(to, from, replacement);
    if (result.ok) result = CopyRest(*source, *replacement);
    return result.ok ? replacement->Complete() : result;
}

// Writes and flushes the saved device file at from, as it was read and
// judged, into a replacement of the device file.
FileResult PrepareDeviceFile(FileSystem& files, const std::string& from, const std::string& to,
                             const SavedCopies& saved,
                             std::unique_ptr<ReplacementFile>& replacement) {
    const FileContent& content = saved.deviceImage.content;
    FileResult result = files.BeginReplacement(to, from, replacement);
    if (result.ok) result = replacement->WriteFrom(content, content.Bytes());
    if (result.ok) result = replacement->Complete();
    return result.ok ? content.StillAsRead() : result;
}

// shownFolder is the device folder as messages name it.
StageResult NotRestored(StageFailure::Kind kind, const std::string& shownFolder,
                        const std::string& path, const FileError& error,
                        bool deviceRestored = false) {
    return StageResult::Failure({.kind = kind,
                                 .deviceFolder = shownFolder,
                                 .path = path,
                                 .error = error,
                                 .deviceRestored = deviceRestored});
}

StageResult PutBack(FileSystem& files, const std::string& deviceFolder, const SavedCopies& saved,
                    const RestorePlan& plan) {
    using Kind = StageFailure::Kind;
    const std::string shown = ShownFolder(deviceFolder, files);
    const std::string device = PathIn(deviceFolder, DeviceFileName);
    const std::string readme = PathIn(deviceFolder, ReadmeFileName);
    std::unique_ptr<ReplacementFile> newDevice, newReadme;
    FileResult result;
    const std::string deviceCopy = BackupPath(deviceFolder, files.PathSeparator(), DeviceFileName);
    if (PutsBack(plan.device) &&
        !(result = PrepareDeviceFile(files, deviceCopy, device, saved, newDevice)).ok) {
        return NotRestored(Kind::DeviceFileNotRestored, shown, device, result.error);
    }
    const std::string copy = BackupPath(deviceFolder, files.PathSeparator(), ReadmeFileName);
    if (PutsBack(plan.readme) && !(result = PrepareReadme(files, copy, readme, newReadme)).ok) {
        return NotRestored(Kind::ReadmeNotRestored, shown, readme, result.error);
    }
    if (newDevice && !(result = newDevice->Commit()).ok) {
        return NotRestored(Kind::DeviceFileNotRestored, shown, device, result.error);
    }
    if (newReadme && !(result = newReadme->Commit()).ok) {
        return NotRestored(Kind::ReadmeNotRestored, shown, readme, result.error,
                           newDevice != nullptr);
    }
    if (Removes(plan.readme)) {
        result = files.RemoveEmptyFile(readme);
        if (result.ok) result = files.FlushFolder(deviceFolder.empty() ? "." : deviceFolder);
        if (!result.ok) {
            return NotRestored(Kind::ReadmeNotRestored, shown, readme, result.error,
                               newDevice != nullptr);
        }
    }
    return StageResult::Success();
}

// Why Saved may not be read, or nothing. Takes the folder's lock, held in
// lock from then on, as the patch run does.
std::optional<FolderRefusal> OpeningRefusalOf(FileSystem& files, const std::string& deviceFolder,
                                              std::unique_ptr<FolderLock>& lock) {
    if (auto refusal = FolderPlaceRefusalOf(deviceFolder, files)) {
        refusal->run = RunKind::Restore;
        return refusal;
    }
    if (auto refusal = LockRefusalOf(deviceFolder, files, lock, RunKind::Restore)) return refusal;
    return SavedLinkRefusalOf(deviceFolder, files);
}

// Why nothing may be put back, or nothing with each file's plan.
std::optional<Refusal> RestoreRefusalOf(FileSystem& files, const std::string& deviceFolder,
                                        SavedCopies& saved, RestorePlan& plan,
                                        std::unique_ptr<FolderLock>& lock) {
    if (auto refusal = OpeningRefusalOf(files, deviceFolder, lock)) return *refusal;
    saved = ReadSavedCopies(files, deviceFolder);
    if (auto refusal = SavedDeviceFileRefusalOf(saved, deviceFolder, files)) return *refusal;
    // Before anything is asked: the restore writes its files in the folder.
    if (auto refusal = WritabilityRefusalOf(deviceFolder, files, RunKind::Restore)) return *refusal;
    if (auto refusal = PlanDeviceFile(files, deviceFolder, saved, plan.device)) return *refusal;
    if (auto refusal = PlanReadme(files, deviceFolder, saved, plan.readme)) return *refusal;
    std::vector<std::string> replaced;
    if (PutsBack(plan.device)) replaced.push_back(PathIn(deviceFolder, DeviceFileName));
    if (PutsBack(plan.readme)) replaced.push_back(PathIn(deviceFolder, ReadmeFileName));
    return ReadOnlyRefusalOf(replaced, files, RunKind::Restore);
}

}  // namespace

void RestoreRun(PatchHost& host, FileSystem& files, const std::string& deviceFolder) {
    using Step = StatusLine::Step;
    SavedCopies saved;
    RestorePlan plan;
    std::unique_ptr<FolderLock> lock;
    if (const auto refusal = RestoreRefusalOf(files, deviceFolder, saved, plan, lock)) {
        if (MeansNothingToRestore(*refusal)) {
            ShowLine(host, {.step = Step::NothingSaved,
                            .path = std::get<DeviceFileRefusal>(*refusal).path});
            host.RunStopped(RunStop::AlreadyDone);
            return;
        }
        StopWithError(host, *refusal, RunStop::Refused);
        return;
    }
    ShowLine(host, {.step = Step::DevicePlan, .plan = plan.device});
    ShowLine(host, {.step = Step::ReadmePlan, .plan = plan.readme});
    if (!PutsBack(plan.device) && !PutsBack(plan.readme) && !Removes(plan.readme)) {
        ShowLine(host, {.step = Step::NothingToRestore});
        host.RunStopped(RunStop::AlreadyDone);
        return;
    }
    if (!host.AskAgreement(Question::Restore)) {
        host.RunStopped(RunStop::Declined);
        return;
    }
    if (const StageResult result = PutBack(files, deviceFolder, saved, plan); !result.ok) {
        StopWithError(host, result.failure, RunStop::Failed);
        return;
    }
    const std::string device = PathIn(deviceFolder, DeviceFileName);
    const std::string readme = PathIn(deviceFolder, ReadmeFileName);
    if (PutsBack(plan.device)) ShowLine(host, {.step = Step::Restored, .path = device});
    if (PutsBack(plan.readme)) ShowLine(host, {.step = Step::Restored, .path = readme});
    if (Removes(plan.readme)) ShowLine(host, {.step = Step::Removed, .path = readme});
    for (const std::string& copy : PerUserCopiesOf(deviceFolder, files)) {
        ShowLine(host, {.step = Step::PerUserCopy, .path = copy, .run = RunKind::Restore});
    }
    host.RunCompleted();
}

}  // namespace pk2
