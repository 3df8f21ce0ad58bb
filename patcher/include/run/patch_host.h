// What a patch run needs from its front end: every way it shows or asks
// something. Each call is synchronous; the run waits for it to return.
#pragma once

#include <string>

#include "paths.h"
#include "run_messages.h"

namespace pk2 {

// Why a run stopped before it completed.
enum class RunStop {
    Declined,     // the user did not agree, or gave no folder
    Refused,      // a check forbade the run; nothing was changed
    AlreadyDone,  // the files are as the run would leave them; nothing was changed
    Failed,       // a step failed; the message says what state the files are in
};

class PatchHost {
public:
    virtual ~PatchHost() = default;

    // Appends a status line, makes it visible, then waits pauseMs.
    virtual void ShowStatus(const StatusLine& line, int pauseMs) = 0;
    // True only when the user agrees to the question; the host says how to
    // answer it. A '\n' in the words breaks a line, as in every text of the run.
    virtual bool AskAgreement(Question question) = 0;
    // Returns once the user has dismissed the message. The error is followed
    // by RunStopped.
    virtual void ShowError(const RunError& error) = 0;
    // True only when the user agrees to move the per-user copies in store (a
    // folder ending in a separator) into its "Saved"; a host that cannot ask
    // answers no.
    virtual bool AskToMovePerUserCopies(const std::string& store) = 0;
    // What the user points to, the device file or its folder, ending in a
    // path separator; empty when the user cancels.
    virtual std::string LocateDeviceFile() = 0;
    // The patch found this program's own patch in place in deviceFolder,
    // just before it stops as already done:
    // the restore may undo it there, and restoreWouldPutBack says whether the
    // restore, judged on the patch's look, would put anything back. A host
    // that offers no restore ignores it.
    virtual void FoundOwnPatch(const DeviceFolder& /*deviceFolder*/, bool /*restoreWouldPutBack*/) {
    }
    // The file the user pointed to for run, picked, is not the device file:
    // true when the host has said so and LocateDeviceFile may ask again,
    // false when the run is to stop with its refusal.
    virtual bool AsksAgainAfter(const std::string& picked, RunKind run) = 0;
    // The run has stopped; it makes no further host call.
    virtual void RunStopped(RunStop why) = 0;
    // The run has completed; it makes no further host call.
    virtual void RunCompleted() = 0;
};

}  // namespace pk2
