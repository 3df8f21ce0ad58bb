// The patch run: one pass from the agreement to the closing lines. Nothing
// is written until every gate has passed, and the run stops at the first
// stage that fails, with a message that says what state the folder is in.
#include "patch_run.h"

#include "backup.h"
#include "device_rewrite.h"
#include "device_version.h"
#include "folder_gates.h"
#include "names.h"
#include "patch_gates.h"
#include "paths.h"
#include "per_user_copies.h"
#include "readme_rewrite.h"
#include "run_state.h"
#include "run_words.h"
#include "status_words.h"

namespace pk2 {
namespace {

// The folder to patch, or nothing when the user cancelled the search.
std::optional<std::string> LocateDeviceFolder(PatchHost& host, FileSystem& files) {
    if (WorkingFolderHoldsDeviceFile(files)) return std::string();
    const std::string located = host.LocateDeviceFile();
    if (located.empty()) return std::nullopt;
    return DeviceFolderFor(located, files);
}

// Both new files are complete before either is put in place, each flushed
// before the next is written so that unflushed data never piles up. The
// readme goes first: every run rebuilds it from its saved copy, so a run cut
// short between the two renames leaves a folder that the next run patches
// completely. The device file, whose revision marks the patch as done, goes
// last. The status lines come as the steps happen, so that none claims what
// the files do not hold yet: the device file is replaced only after the last
// of them, and "Done" follows both renames.
StageResult RewriteFiles(RunState& state, FileSystem& files, PatchHost& host,
                         DeviceFileRewrite& device, ReadmeRewrite& readme) {
    if (StageResult result = RewriteDeviceFile(state, files, host, device); !result.ok) {
        return result;
    }
    // The image is written out and nothing reads it again; its memory goes
    // before the saved readme is read.
    state.deviceFileImage.content = {};
    if (StageResult result = RewriteReadme(state, files, readme); !result.ok) return result;
    ShowReadmeRewrite(readme, host);
    if (const FileResult placed = readme.file ? readme.file->Commit() : FileResult::Success();
        !placed.ok) {
        return ReadmeNotRewritten(state, placed.error);
    }
    if (const FileResult placed = device.file->Commit(); !placed.ok) {
        return StageResult::Failure({.kind = StageFailure::Kind::DeviceFileNotPlaced,
                                     .path = device.path,
                                     .error = placed.error});
    }
    return StageResult::Success();
}

void ShowClosingLines(PatchHost& host, const DeviceFileVersion& version) {
    host.ShowStatus({.step = StatusLine::Step::Done}, 100);
    host.ShowStatus({.step = StatusLine::Step::Blank}, 100);
    host.ShowStatus({.step = StatusLine::Step::AboutBox, .text = PatchedVersionText(version)}, 500);
}

}  // namespace

void PatchRun(PatchHost& host, FileSystem& files, std::optional<std::string> deviceFolder) {
    if (!host.AskAgreement(Question::Agreement)) {
        host.RunStopped(RunStop::Declined);
        return;
    }
    RunState state;
    std::unique_ptr<FolderLock> lock;
    const std::optional<std::string> folder =
        deviceFolder ? DeviceFolderFor(*deviceFolder, files) : LocateDeviceFolder(host, files);
    if (!folder) {
        StopWithError(host, NoDeviceFile{}, RunStop::Declined);
        return;
    }
    state.deviceFolder = *folder;
    state.shownFolder = ShownFolder(*folder, files);
    const GateVerdict verdict = PassGates(state, files, &lock);
    if (verdict.versionRead) {
        host.ShowStatus(
            {.step = StatusLine::Step::FoundVersion, .text = state.deviceDatabase.version.text},
            100);
    }
    if (verdict.refusal) {
        StopWithError(
            host, *verdict.refusal,
            MeansAlreadyPatched(*verdict.refusal) ? RunStop::AlreadyDone : RunStop::Refused);
        return;
    }
    DeviceFileRewrite device;
    ReadmeRewrite readme;
    StageResult result = BackUpOriginals(state, host, files);
    if (result.ok) result = RewriteFiles(state, files, host, device, readme);
    // The files are in place, or the run stops: the paced lines that follow
    // need not keep other runs waiting.
    lock.reset();
    if (!result.ok) {
        StopWithError(host, result.failure, RunStop::Failed);
        return;
    }
    ShowClosingLines(host, state.deviceDatabase.version);
    for (const std::string& copy : PerUserCopiesOf(state.deviceFolder, files)) {
        host.ShowStatus(
            {.step = StatusLine::Step::PerUserCopy, .path = copy, .run = RunKind::Patch}, 0);
    }
    host.RunCompleted();
}

}  // namespace pk2
