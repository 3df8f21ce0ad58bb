// What a run shows and asks its host, as values: a status line with its
// facts, an error with its cause, a question. The words make the sentences;
// the host asks them for the text it shows.
#pragma once

#include <string>
#include <variant>

#include "refusal.h"
#include "restore_plan.h"
#include "stage_failure.h"

namespace pk2 {

// One line of a run's progress: which step, and the facts its line names.
struct StatusLine {
    enum class Step {
        // The patch, in its order.
        FoundVersion,  // text, the device file's version
        CreatingSaved,
        CopySkipped,  // path, the backup that is there already
        Copied,       // path, the backup
        DeletingDeviceFile,
        Creating,   // path, the device file
        AddedPart,  // text, the new part's name
        RevisionUpdated,
        PartsCount,
        ReadmePatchedAlready,
        DeletingReadme,
        VersionInfoPatched,
        NoVersionLine,
        DevicesListPatched,
        Done,
        Blank,
        AboutBox,  // text, the patched version
        // text, the patched version; path, the per-user copy that programs
        // without administrator rights read instead
        AboutBoxBesidePerUserCopy,
        // The restore, in its order.
        NothingSaved,  // path, the device folder as shown
        DevicePlan,    // plan
        ReadmePlan,    // plan
        NothingToRestore,
        Restored,  // path
        Removed,   // path
        // Either run's closing note.
        PerUserCopy,  // path, the copy; run
        // The per-user copies moved aside, or why not.
        PerUserMoved,         // path, the copy; text, where it went
        PerUserLeftForSaved,  // path, the copy; text, the file already where it would go
        PerUserMoveFailed,    // path, the copy; error
        PerUserMoveByHand,    // path, the store of per-user copies
    };

    Step step = Step::Blank;
    std::string path{};
    std::string text{};
    FilePlan plan{};
    RunKind run = RunKind::Patch;
    FileError error{};
};

// The run found no device folder to work in: the user gave none.
struct NoDeviceFile {};

// Why a run stops with an error: nothing found, a refusal before anything
// was written, or a stage that failed.
using RunError = std::variant<NoDeviceFile, Refusal, StageFailure>;

// What a run asks before it goes on.
enum class Question {
    Agreement,  // the patch's terms of use
    Restore,    // whether to put the saved copies back
};

}  // namespace pk2
