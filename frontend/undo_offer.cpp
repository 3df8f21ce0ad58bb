// What the dialog runs: the restore, or the patch with the way back offered
// where the patch finds its own patch in place.
#include "undo_offer.h"

#include <optional>
#include <string>
#include <string_view>

#include "message_layout.h"
#include "patch_run.h"
#include "paths.h"
#include "restore_run.h"
#include "run_words.h"
#include "status_words.h"
#include "windows_text.h"

namespace {

// The dialog's host with what a run in the dialog needs besides: a patch
// that stops at its own patch is held back, its message kept for the offer;
// a restore with nothing to put back says so in a box, as the dialog ends
// when a run stops and its lines would go unread.
class DialogRunHost final : public pk2::PatchHost {
public:
    DialogRunHost(HWND dialog, pk2::PatchHost& host) : dialog_(dialog), host_(host) {}

    void ShowStatus(const pk2::StatusLine& line, int pauseMs) override {
        lastLine_ = line;
        host_.ShowStatus(line, pauseMs);
    }
    bool AskAgreement(pk2::Question question) override { return host_.AskAgreement(question); }
    void ShowError(const pk2::RunError& error) override {
        error_ = error;
        if (!ownPatchFolder_) host_.ShowError(error);
    }
    bool AskToMovePerUserCopies(const std::string& store) override {
        return host_.AskToMovePerUserCopies(store);
    }
    std::string LocateDeviceFile() override { return host_.LocateDeviceFile(); }
    bool AsksAgainAfter(const std::string& picked, pk2::RunKind run) override {
        return host_.AsksAgainAfter(picked, run);
    }
    void FoundOwnPatch(const pk2::DeviceFolder& deviceFolder, bool restoreWouldPutBack) override {
        ownPatchFolder_ = deviceFolder;
        restoreWouldPutBack_ = restoreWouldPutBack;
    }
    void RunStopped(pk2::RunStop why) override {
        // The patch stops as already done right after FoundOwnPatch.
        if (ownPatchFolder_) {
            held_ = true;
            return;
        }
        if (why == pk2::RunStop::AlreadyDone && !error_ && lastLine_) {
            const std::wstring text = FittedToScreen(BoxText(pk2::StatusText(*lastLine_)));
            MessageBoxW(dialog_, text.c_str(),
                        pk2::ToUtf16Lenient(pk2::QuestionCaption(pk2::Question::Restore)).c_str(),
                        MB_OK | MB_ICONINFORMATION);
        }
        host_.RunStopped(why);
    }
    void RunCompleted() override { host_.RunCompleted(); }

    // The folder of the own patch the run stopped at, or nothing when it
    // ended otherwise and the dialog's host has been told.
    std::optional<pk2::DeviceFolder> HeldFolder() const {
        return held_ ? ownPatchFolder_ : std::nullopt;
    }
    // Whether the restore would put anything back there, as the patch judged.
    bool RestoreWouldPutBack() const { return restoreWouldPutBack_; }
    std::string HeldMessage() const { return pk2::ErrorText(*error_, pk2::Platform::Windows); }
    // The held stop, as the patch made it.
    void ReleaseStop() {
        host_.ShowError(*error_);
        host_.RunStopped(pk2::RunStop::AlreadyDone);
    }

private:
    HWND dialog_;
    pk2::PatchHost& host_;
    std::optional<pk2::StatusLine> lastLine_;
    std::optional<pk2::RunError> error_;
    std::optional<pk2::DeviceFolder> ownPatchFolder_;
    bool restoreWouldPutBack_ = false;
    bool held_ = false;
};

// The patch's message, then where the originals are and the question.
std::string OfferText(const std::string& message, const pk2::DeviceFolder& deviceFolder) {
    return message + "\n\nThe originals are kept in " + pk2::Shown(deviceFolder.AsShown().Saved()) +
           ".\nPut the saved copies back, undoing the patch?";
}

// Runs after the patch has let go of the folder: the restore takes its lock.
// Declined, the run ends as the patch ended it, its message already read.
void OfferRestore(HWND dialog, DialogRunHost& patch, const pk2::DeviceFolder& deviceFolder,
                  pk2::PatchHost& host, pk2::FileSystem& files) {
    if (!patch.RestoreWouldPutBack()) {
        patch.ReleaseStop();
        return;
    }
    const std::wstring text = FittedToScreen(BoxText(OfferText(patch.HeldMessage(), deviceFolder)));
    if (MessageBoxW(dialog, text.c_str(), L"Undo:", MB_YESNO | MB_ICONQUESTION) != IDYES) {
        host.RunStopped(pk2::RunStop::AlreadyDone);
        return;
    }
    DialogRunHost restore(dialog, host);
    pk2::RestoreRun(restore, files, deviceFolder);
}

}  // namespace

void RunDialogTask(HWND dialog, const DialogTask& task, pk2::PatchHost& host,
                   pk2::FileSystem& files) {
    DialogRunHost run(dialog, host);
    if (task.restore) {
        std::optional<pk2::DeviceFolder> folder;
        if (task.folder) folder = pk2::DeviceFolderFor(*task.folder, files);
        pk2::RestoreRun(run, files, folder);
        return;
    }
    pk2::PatchRun(run, files);
    if (const std::optional<pk2::DeviceFolder> folder = run.HeldFolder()) {
        OfferRestore(dialog, run, *folder, host, files);
    }
}
