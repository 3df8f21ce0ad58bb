// Each file is judged on its own: put back, already as saved, or kept. The
// restored files are written beside the current ones and flushed before
// either is put in place, so a failure at any point leaves each file whole:
// the current one or the saved one.
#include "restore_run.h"

#include <memory>
#include <vector>

#include "device_file.h"
#include "folder_gates.h"
#include "folder_look.h"
#include "names.h"
#include "patch_gates.h"
#include "patched_image.h"
#include "paths.h"
#include "restore_plan.h"
#include "run_state.h"
#include "run_words.h"
#include "saved_copies.h"
#include "shared_by_runs.h"
#include "status_words.h"

namespace pk2 {
namespace {

bool PutsBack(const FilePlan& plan) { return plan.judgement == Judgement::PutBack; }
bool Removes(const FilePlan& plan) { return plan.judgement == Judgement::RemoveEmpty; }

bool ChangesAnything(const RestorePlan& plan) {
    return PutsBack(plan.device) || PutsBack(plan.readme) || Removes(plan.readme);
}

void ShowLine(PatchHost& host, const StatusLine& line) { host.ShowStatus(line, 0); }

NotComparedWithSaved Uncompared(const std::string& path, const FileError& error) {
    return {.path = path, .error = error};
}

// Whether the device file the look read is the saved copy (same) or that
// copy as the patch rewrites it (patched).
void CompareDeviceFile(const FolderLook& look, const SavedCopies& saved, bool& same,
                       bool& patched) {
    const std::string_view device = look.deviceFile.content.Bytes();
    same = device == saved.deviceImage.content.Bytes();
    const DeviceDatabase& walked = saved.deviceDatabase;
    const std::optional<std::uint64_t>& anchorOffset = saved.devicePlaces.anchorOffset;
    if (same || walked.outcome != WalkOutcome::Sound || !anchorOffset) return;
    const PatchedPieces pieces = PatchedImage(saved.deviceImage.content.Bytes(), walked,
                                              *anchorOffset, DecodeBuiltInRecords());
    const ByteRope rope = pieces.Rope();
    IsWhatProduces(device, patched, [&](ByteSink& sink) {
        for (std::string_view piece : rope.pieces()) sink.Write(piece);
        return FileResult::Success();
    });
}

// A device file that does not walk holds nothing the PICkit 2 software could
// use, so the saved copy may replace it. One that walks is another device
// file, for example from an update, which putting the copy back would lose.
std::optional<FolderRefusal> PlanOtherDeviceFile(const FolderLook& look, FilePlan& plan) {
    const std::string path = look.deviceFolder.DeviceFile();
    const std::string_view image = look.deviceFile.content.Bytes();
    const DeviceDatabase walked = WalkDeviceDatabase(image);
    if (walked.outcome != WalkOutcome::Damaged) {
        return SavedNotTheOriginal{.deviceFolder = look.deviceFolder.ShownPath(),
                                   .deviceFile = path,
                                   .copy = look.deviceFolder.SavedCopy(DeviceFileName)};
    }
    plan.now = image.empty() ? FilePlan::Now::Empty : FilePlan::Now::Damaged;
    plan.damage = walked.damage;
    plan.damageOffset = walked.damageOffset;
    return std::nullopt;
}

// The device file's plan, or why nothing may be put back.
std::optional<FolderRefusal> PlanDeviceFile(const FolderLook& look, const SavedCopies& saved,
                                            FilePlan& plan) {
    const std::string path = look.deviceFolder.DeviceFile();
    plan.saved = saved.deviceDatabase.version.text;
    if (!look.IsFileAt(path)) return std::nullopt;
    if (const FileResult& read = look.deviceFileRead.read; !read.ok) {
        return Uncompared(path, read.error);
    }
    bool same = false, patched = false;
    CompareDeviceFile(look, saved, same, patched);
    if (same) plan.judgement = Judgement::AsSaved;
    if (patched) {
        plan.now = FilePlan::Now::Patched;
        plan.current = ReadVersion(look.deviceFile.content.Bytes()).text;
    }
    if (same || patched) return std::nullopt;
    return PlanOtherDeviceFile(look, plan);
}

// The readme is put back only when it is its saved copy patched, or missing:
// one changed by hand is kept, as nothing of it would be kept elsewhere.
std::optional<FolderRefusal> PlanReadme(const FolderLook& look, const SavedCopies& saved,
                                        FilePlan& plan) {
    const std::string path = look.deviceFolder.Readme();
    if (!saved.readmePresent) {
        // An empty readme is never saved: the one the patch made where there
        // was none goes, so that the folder ends as it began.
        bool holdsSomething = true;
        if (look.IsFileAt(path)) {
            if (!look.readme.read.ok) return Uncompared(path, look.readme.read.error);
            holdsSomething = look.readme.content.size() != 0;
        }
        plan.judgement = holdsSomething ? Judgement::NoSavedCopy : Judgement::RemoveEmpty;
        return std::nullopt;
    }
    if (!look.IsFileAt(path)) {
        plan.saved = VersionLineOf(look.savedReadme);
        return std::nullopt;
    }
    bool ours = false;
    const FileResult compared = IsSavedReadmeOrItsRebuild(look, ours);
    if (!compared.ok) return Uncompared(path, compared.error);
    const bool same = look.readme.content.Bytes() == look.savedReadme.content.Bytes();
    plan.judgement = same   ? Judgement::AsSaved
                     : ours ? Judgement::PutBack
                            : Judgement::ChangedSince;
    if (ours && !same) {
        plan.now = FilePlan::Now::Patched;
        plan.current = VersionLineOf(look.readme);
        plan.saved = VersionLineOf(look.savedReadme);
    }
    return std::nullopt;
}

// Writes and flushes a saved copy at from, as the look read and the restore
// judged it, into a replacement of the file at to.
FileResult PrepareFrom(FileSystem& files, const std::string& from, const std::string& to,
                       const FileContent& content, std::unique_ptr<ReplacementFile>& replacement) {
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

StageResult PutBack(FileSystem& files, const FolderLook& look, const SavedCopies& saved,
                    const RestorePlan& plan) {
    const DeviceFolder& deviceFolder = look.deviceFolder;
    using Kind = StageFailure::Kind;
    const std::string& shown = deviceFolder.ShownPath();
    const std::string device = deviceFolder.DeviceFile();
    const std::string readme = deviceFolder.Readme();
    std::unique_ptr<ReplacementFile> newDevice, newReadme;
    FileResult result;
    const std::string deviceCopy = deviceFolder.SavedCopy(DeviceFileName);
    if (PutsBack(plan.device) &&
        !(result = PrepareFrom(files, deviceCopy, device, saved.deviceImage.content, newDevice))
             .ok) {
        return NotRestored(Kind::DeviceFileNotRestored, shown, device, result.error);
    }
    const std::string copy = deviceFolder.SavedCopy(ReadmeFileName);
    if (PutsBack(plan.readme) &&
        !(result = PrepareFrom(files, copy, readme, look.savedReadme.content, newReadme)).ok) {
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
        if (result.ok) result = files.FlushFolder(deviceFolder.Entry());
        if (!result.ok) {
            return NotRestored(Kind::ReadmeNotRestored, shown, readme, result.error,
                               newDevice != nullptr);
        }
    }
    return StageResult::Success();
}

// Why Saved may not be read, or nothing.
std::optional<FolderRefusal> OpeningRefusalOf(const FolderLook& look) {
    if (auto refusal = FolderPlaceRefusalOf(look, RunKind::Restore)) return refusal;
    if (auto refusal = LockRefusalOf(look, RunKind::Restore)) return refusal;
    return SavedLinkRefusalOf(look);
}

// Why nothing may be put back, or nothing with each file's plan.
std::optional<Refusal> RestoreRefusalOf(const FolderLook& look, const SavedCopies& saved,
                                        RestorePlan& plan) {
    if (auto refusal = OpeningRefusalOf(look)) return *refusal;
    if (auto refusal = SavedDeviceFileRefusalOf(saved, look)) return *refusal;
    // Before anything is asked: the restore writes its files in the folder.
    if (auto refusal = WritabilityRefusalOf(look, RunKind::Restore)) return *refusal;
    if (auto refusal = PlanDeviceFile(look, saved, plan.device)) return *refusal;
    if (auto refusal = PlanReadme(look, saved, plan.readme)) return *refusal;
    std::vector<std::string> replaced;
    if (PutsBack(plan.device)) replaced.push_back(look.deviceFolder.DeviceFile());
    if (PutsBack(plan.readme)) replaced.push_back(look.deviceFolder.Readme());
    return ReadOnlyRefusalOf(replaced, look, RunKind::Restore);
}

void RestoreIn(PatchHost& host, FileSystem& files, FolderLook& look) {
    using Step = StatusLine::Step;
    const SavedCopies saved = SavedCopiesOf(look);
    RestorePlan plan;
    std::optional<Refusal> refusal = RestoreRefusalOf(look, saved, plan);
    // The look found the lock free; another run may have taken it since.
    std::unique_ptr<FolderLock> lock;
    if (!refusal) refusal = TakeLock(files, look, lock, RunKind::Restore);
    if (refusal) {
        if (MeansNothingToRestore(*refusal)) {
            const DeviceFileRefusal& device = std::get<DeviceFileRefusal>(*refusal);
            ShowLine(host, {.step = Step::NothingSaved,
                            .path = std::get<NothingSaved>(device).deviceFolder});
            host.RunStopped(RunStop::AlreadyDone);
            return;
        }
        StopWithError(host, *refusal, RunStop::Refused);
        return;
    }
    ShowLine(host, {.step = Step::DevicePlan, .plan = plan.device});
    ShowLine(host, {.step = Step::ReadmePlan, .plan = plan.readme});
    if (!ChangesAnything(plan)) {
        ShowLine(host, {.step = Step::NothingToRestore});
        host.RunStopped(RunStop::AlreadyDone);
        return;
    }
    if (!host.AskAgreement(Question::Restore)) {
        host.RunStopped(RunStop::Declined);
        return;
    }
    if (const StageResult result = PutBack(files, look, saved, plan); !result.ok) {
        StopWithError(host, result.failure, RunStop::Failed);
        return;
    }
    const std::string device = look.deviceFolder.DeviceFile();
    const std::string readme = look.deviceFolder.Readme();
    if (PutsBack(plan.device)) ShowLine(host, {.step = Step::Restored, .path = device});
    if (PutsBack(plan.readme)) ShowLine(host, {.step = Step::Restored, .path = readme});
    if (Removes(plan.readme)) ShowLine(host, {.step = Step::Removed, .path = readme});
    for (const std::string& copy : look.perUserCopies) {
        ShowLine(host, {.step = Step::PerUserCopy, .path = copy, .run = RunKind::Restore});
    }
    host.RunCompleted();
}

}  // namespace

void RestoreRun(PatchHost& host, FileSystem& files, std::optional<DeviceFolder> deviceFolder) {
    std::optional<FolderLook> look = LookAtRunFolder(host, files, deviceFolder, RunKind::Restore);
    if (!look) {
        StopWithError(host, NoDeviceFile{}, RunStop::Declined);
        return;
    }
    RestoreIn(host, files, *look);
}

bool RestoreWouldPutBack(FolderLook& look) {
    RestorePlan plan;
    return !RestoreRefusalOf(look, SavedCopiesOf(look), plan) && ChangesAnything(plan);
}

}  // namespace pk2
