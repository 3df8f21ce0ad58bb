// The exit status of each way a run can end, the same on every platform and
// for both front ends, so that a script that starts either can tell.
#pragma once

#include "patch_host.h"

namespace pk2 {

enum ExitStatus : int {
    ExitComplete = 0,
    ExitFailed = 1,
    ExitUsage = 2,
    ExitRefused = 3,
    ExitDeclined = 4,
    ExitAlreadyDone = 5,
};

// The exit status of a run that stopped for why.
constexpr int ExitStatusOf(RunStop why) {
    switch (why) {
        case RunStop::Declined: return ExitDeclined;
        case RunStop::Refused: return ExitRefused;
        case RunStop::AlreadyDone: return ExitAlreadyDone;
        case RunStop::Failed: break;
    }
    return ExitFailed;
}

}  // namespace pk2
