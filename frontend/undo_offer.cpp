// What the dialog runs: the restore, or the patch with the way back offered
// where the patch finds its own patch in place.
#include "undo_offer.h"

#include <optional>
#include <string>
#include <string_view>

#include "folder_gates.h"
#include "message_layout.h"
#include "patch_run.h"
#include "paths.h"
#include "restore_run.h"
#include "run_words.h"
#include "status_words.h"

namespace {

// The dialog's host with what a run in the dialog needs besides: a patch
// that stops at its own patch is held back, its message kept for the offer;
// a restore with nothing to put back says so in a box, as the dialog ends
// when a run stops and its lines would go unread.
class DialogRunHost final : public pk2::PatchHost {
public:
    explicit DialogRunHost(pk2::PatchHost& host) : host_(host) {}

    void ShowStatus(std::string_view text, int pauseMs) override {
        lastLine_ = text;
        host_.ShowStatus(text, pauseMs);
    }
    bool AskAgreement(std::string_view text, std::string_view caption) override {
        return host_.AskAgreement(text, caption);
    }
    void ShowError(std::string_view text, std::string_view caption) override {
        error_ = text;
        errorCaption_ = caption;
        if (!ownPatchFolder_) host_.ShowError(text, caption);
    }
    std::string LocateDeviceFile() override { return host_.LocateDeviceFile(); }
    void FoundOwnPatch(const std::string& deviceFolder) override { ownPatchFolder_ = deviceFolder; }
    void RunStopped(pk2::RunStop why) override {
        // The patch stops as already done right after FoundOwnPatch.
        if (ownPatchFolder_) {
            held_ = true;
            return;
        }
        if (why == pk2::RunStop::AlreadyDone && !error_) {
            host_.ShowError(lastLine_, pk2::RestoreCaption);
        }
        host_.RunStopped(why);
    }
    void RunCompleted() override { host_.RunCompleted(); }

    // The folder of the own patch the run stopped at, or nothing when it
    // ended otherwise and the dialog's host has been told.
    std::optional<std::string> HeldFolder() const { return held_ ? ownPatchFolder_ : std::nullopt; }
    const std::string& HeldMessage() const { return *error_; }
    // The held stop, as the patch made it.
    void ReleaseStop() {
        host_.ShowError(*error_, errorCaption_);
        host_.RunStopped(pk2::RunStop::AlreadyDone);
    }

private:
    pk2::PatchHost& host_;
    std::string lastLine_;
    std::optional<std::string> error_;
    std::string errorCaption_;
    std::optional<std::string> ownPatchFolder_;
    bool held_ = false;
};

// The patch's message, then where the originals are and the question.
std::string OfferText(const std::string& message, const std::string& deviceFolder,
                      pk2::FileSystem& files) {
    const std::string folder =
        pk2::AsDeviceFolder(pk2::ShownFolder(deviceFolder, files.WorkingFolder()), files.PathSeparator());
    return message + "\n\nThe originals are kept in " + pk2::Shown(pk2::BackupFolderPath(folder)) +
           ".\nPut the saved copies back, undoing the patch?";
}

// Runs after the patch has let go of the folder: the restore takes its lock.
// Declined, the run ends as the patch ended it, its message already read.
void OfferRestore(HWND dialog, DialogRunHost& patch, const std::string& deviceFolder,
                  pk2::PatchHost& host, pk2::FileSystem& files) {
    if (!pk2::RestoreWouldPutBack(files, deviceFolder)) {
        patch.ReleaseStop();
        return;
    }
    const std::wstring text =
        FittedToScreen(BoxText(OfferText(patch.HeldMessage(), deviceFolder, files)));
    if (MessageBoxW(dialog, text.c_str(), L"Undo:", MB_YESNO | MB_ICONQUESTION) != IDYES) {
        host.RunStopped(pk2::RunStop::AlreadyDone);
        return;
    }
    DialogRunHost restore(host);
    pk2::RestoreRun(restore, files, deviceFolder);
}

}  // namespace

void RunDialogTask(HWND dialog, const DialogTask& task, pk2::PatchHost& host,
                   pk2::FileSystem& files) {
    DialogRunHost run(host);
    if (task.restore) {
        std::optional<std::string> folder;
        if (task.folder) {
            folder = pk2::DeviceFolderFor(pk2::AsDeviceFolder(*task.folder, files.PathSeparator()),
                                          files);
        }
        pk2::RestoreRun(run, files, folder);
        return;
    }
    pk2::PatchRun(run, files);
    if (const std::optional<std::string> folder = run.HeldFolder()) {
        OfferRestore(dialog, run, *folder, host, files);
    }
}
