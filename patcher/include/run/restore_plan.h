// What the restore will do with each file, as a value: judged from the file
// and its saved copy before anything is written.
#pragma once

#include <cstdint>
#include <string>

#include "device_database.h"

namespace pk2 {

enum class Judgement {
    PutBack,       // the saved copy replaces it
    AsSaved,       // it is its saved copy already
    NoSavedCopy,   // Saved holds none, so it stays
    RemoveEmpty,   // no saved copy, and empty as the patch makes it where there was none
    ChangedSince,  // neither the saved copy nor its patch: changed by hand, so it stays
};

struct FilePlan {
    // What stands there now, for a file put back.
    enum class Now {
        Missing,
        Patched,  // the saved copy as the patch rewrites it; current is its version
        Empty,
        Damaged,  // damage at damageOffset
    };

    Judgement judgement = Judgement::PutBack;
    Now now = Now::Missing;
    // The version, or for the readme the version line, of the file as it
    // is and of its saved copy.
    std::string current{};
    std::string saved{};
    Damage damage{};
    std::uint64_t damageOffset = 0;
};

struct RestorePlan {
    FilePlan device, readme;
};

}  // namespace pk2
