// The patch run: one pass from the agreement to the closing lines. Nothing
// is written until every gate has passed, and the run stops at the first
// stage that fails, with a message that says what state the folder is in.
#include "patch_run.h"

#include <algorithm>

#include "backup.h"
#include "device_rewrite.h"
#include "device_version.h"
#include "folder_gates.h"
#include "folder_look.h"
#include "names.h"
#include "patch_gates.h"
#include "paths.h"
#include "per_user_copies.h"
#include "readme_rewrite.h"
#include "run_state.h"
#include "run_words.h"
#include "shared_by_runs.h"
#include "status_words.h"

namespace pk2 {
namespace {

// Both new files are complete before either is put in place, each flushed
// before the next is written so that unflushed data never piles up. The
// readme goes first: every run rebuilds it from its saved copy, so a run cut
// short between the two renames leaves a folder that the next run patches
// completely. The device file, whose revision marks the patch as done, goes
// last. The status lines come as the steps happen, so that none claims what
// the files do not hold yet: the device file is replaced only after the last
// of them, and "Done" follows both renames.
StageResult RewriteFiles(RunState& state, const FolderLook& look, FileSystem& files,
                         PatchHost& host, DeviceFileRewrite& device, ReadmeRewrite& readme) {
    if (StageResult result = RewriteDeviceFile(state, files, host, device); !result.ok) {
        return result;
    }
    // The image is written out and nothing reads it again; its memory goes
    // before the saved readme is read.
    state.deviceFileImage.content = {};
    if (StageResult result = RewriteReadme(state, files, look.savedReadme, readme); !result.ok) {
        return result;
    }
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

// The About box line holds for every user only while no per-user copy of
// the device file is there to be read instead.
void ShowClosingLines(PatchHost& host, const DeviceFileVersion& version, const FolderLook& look) {
    using Step = StatusLine::Step;
    host.ShowStatus({.step = Step::Done}, 100);
    host.ShowStatus({.step = Step::Blank}, 100);
    const std::vector<std::string>& copies = look.perUserCopies;
    const std::string deviceCopy = look.perUserStore ? look.perUserStore->DeviceFile() : "";
    const bool copied = std::find(copies.begin(), copies.end(), deviceCopy) != copies.end();
    host.ShowStatus({.step = copied ? Step::AboutBoxBesidePerUserCopy : Step::AboutBox,
                     .path = copied ? deviceCopy : std::string(),
                     .text = PatchedVersionText(version)},
                    500);
}

// What became of a per-user copy that was to be moved aside.
StatusLine MoveLine(const PerUserMove& move) {
    using Step = StatusLine::Step;
    if (move.savedBefore)
        return {.step = Step::PerUserLeftForSaved, .path = move.copy, .text = move.saved};
    if (!move.result.ok) {
        return {.step = Step::PerUserMoveFailed, .path = move.copy, .error = move.result.error};
    }
    return {.step = Step::PerUserMoved, .path = move.copy, .text = move.saved};
}

// Moved aside, the per-user copies no longer hide the patched files, and
// they can be moved back.
void OfferToMovePerUserCopies(PatchHost& host, FileSystem& files, const FolderLook& look) {
    for (const std::string& copy : look.perUserCopies) {
        host.ShowStatus(
            {.step = StatusLine::Step::PerUserCopy, .path = copy, .run = RunKind::Patch}, 0);
    }
    if (look.perUserCopies.empty()) return;
    const DeviceFolder& store = *look.perUserStore;
    if (!host.AskToMovePerUserCopies(store.Prefix())) {
        host.ShowStatus({.step = StatusLine::Step::PerUserMoveByHand, .path = store.Prefix()}, 0);
        return;
    }
    for (const PerUserMove& move : MovePerUserCopiesAside(store, files)) {
        host.ShowStatus(MoveLine(move), 0);
    }
}

// The look at the working folder when the device file's name stands there,
// else at the folder the user points to; nothing when the search is
// cancelled.
std::optional<FolderLook> LookWhereTheDeviceFileIs(PatchHost& host, FileSystem& files) {
    if (std::optional<FolderLook> working = LookAtWorkingFolder(files)) return working;
    const std::string located = host.LocateDeviceFile();
    if (located.empty()) return std::nullopt;
    return LookAtFolder(files, DeviceFolderFor(located, files));
}

// The patch has stopped at its own patch at its gates, before any lock or
// write, so its look is the one the restore would judge now: the device
// file's image, done with, goes back into it.
bool RestoreWouldPutBackOnLook(RunState& state, FolderLook& look) {
    look.deviceFile = std::move(state.deviceFileImage);
    return RestoreWouldPutBack(look);
}

// The search for the folder when none is named, asking again after a file
// of another name where the host can.
std::optional<FolderLook> LookWhereTheUserPoints(PatchHost& host, FileSystem& files, RunKind run) {
    for (;;) {
        std::optional<FolderLook> look = LookWhereTheDeviceFileIs(host, files);
        if (!look) return std::nullopt;
        const std::optional<FolderRefusal> absence = DeviceFileAbsenceOf(*look);
        const auto* other = absence ? std::get_if<NotTheDeviceFile>(&*absence) : nullptr;
        if (other == nullptr || !host.AsksAgainAfter(other->path, run)) {
            return look;
        }
    }
}

}  // namespace

std::optional<FolderLook> LookAtRunFolder(PatchHost& host, FileSystem& files,
                                          const std::optional<DeviceFolder>& named, RunKind run) {
    if (named) return LookAtFolder(files, *named);
    return LookWhereTheUserPoints(host, files, run);
}

void PatchRun(PatchHost& host, FileSystem& files, std::optional<DeviceFolder> deviceFolder) {
    if (!host.AskAgreement(Question::Agreement)) {
        host.RunStopped(RunStop::Declined);
        return;
    }
    std::optional<FolderLook> pointed = LookAtRunFolder(host, files, deviceFolder, RunKind::Patch);
    if (!pointed) {
        StopWithError(host, NoDeviceFile{}, RunStop::Declined);
        return;
    }
    FolderLook& look = *pointed;
    RunState state = StateOf(look);
    GateVerdict verdict = PassGates(state, look);
    if (verdict.versionRead) {
        host.ShowStatus(
            {.step = StatusLine::Step::FoundVersion, .text = state.deviceDatabase.version.text},
            100);
    }
    // The look found the lock free; another run may have taken it since.
    std::unique_ptr<FolderLock> lock;
    if (!verdict.refusal) verdict.refusal = TakeLock(files, look, lock, RunKind::Patch);
    if (verdict.refusal) {
        if (MeansOwnPatchInPlace(*verdict.refusal)) {
            host.FoundOwnPatch(state.deviceFolder, RestoreWouldPutBackOnLook(state, look));
        }
        StopWithError(
            host, *verdict.refusal,
            MeansAlreadyPatched(*verdict.refusal) ? RunStop::AlreadyDone : RunStop::Refused);
        return;
    }
    // Only the gates compare the saved device file; its memory goes now.
    look.savedDeviceFile = {};
    DeviceFileRewrite device;
    ReadmeRewrite readme;
    StageResult result = BackUpOriginals(state, look, host, files);
    if (result.ok) result = RewriteFiles(state, look, files, host, device, readme);
    // The files are in place, or the run stops: the paced lines that follow
    // need not keep other runs waiting.
    lock.reset();
    if (!result.ok) {
        StopWithError(host, result.failure, RunStop::Failed);
        return;
    }
    ShowClosingLines(host, state.deviceDatabase.version, look);
    OfferToMovePerUserCopies(host, files, look);
    host.RunCompleted();
}

}  // namespace pk2
