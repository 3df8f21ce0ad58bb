// Why a stage of a run failed, as a value: what failed and, by its kind,
// what state the folder is left in. run_words puts it into words.
#pragma once

#include <string>

#include "file_system.h"
#include "patched_image.h"
#include "readme_form.h"

namespace pk2 {

struct StageFailure {
    enum class Kind {
        SavedNotMade,           // path, Saved; error
        NotBackedUp,            // path, the original; other, its backup; error
        BackupsNotFlushed,      // path, Saved; error
        NoPlaceForParts,        // path, the device file
        CameOutWrong,           // path, the device file; defect
        DeviceFileNotWritten,   // path; error
        SavedReadmeMissing,     // path, the copy
        ReadmeNotRewritten,     // path, the readme; error
        SavedReadmeUneditable,  // path, the readme; other, its copy; uneditable
        DeviceFileNotPlaced,    // path; error; the readme is in place already
        DeviceFileNotRestored,  // path; error
        ReadmeNotRestored,      // path; error; deviceRestored
    };

    Kind kind = Kind::DeviceFileNotWritten;
    // The device folder as messages name it: the working folder by its path.
    std::string deviceFolder{};
    std::string path{};
    std::string other{};
    FileError error{};
    ImageDefect defect{};
    Uneditable uneditable{};
    bool deviceRestored = false;
};

// The outcome of a stage. A stage that fails has shown no status line for
// what did not happen, and the run stops with its failure.
struct StageResult {
    bool ok = true;
    StageFailure failure{};

    static StageResult Success() { return {}; }
    static StageResult Failure(StageFailure failure) { return {false, std::move(failure)}; }
};

}  // namespace pk2
