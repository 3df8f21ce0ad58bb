// What stops a run at a device file, as a value: the patch's gates find it
// in the device file, the restore in the saved copy; run_words puts it into
// words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device_database.h"
#include "device_version.h"
#include "file_system.h"
#include "part_fit.h"

namespace pk2 {

struct DeviceFileRefusal {
    enum class Kind {
        Unreadable,       // error
        OlderVersion,     // version, below the versions this program knows
        NewerVersion,     // version, above them
        LaterRevision,    // version, a revision above 0 without the new parts
        OtherLayout,      // layoutLevel
        Damaged,          // damage at damageOffset
        NoAnchor,         // no record of the anchor part
        ListsNewParts,    // listed, the new parts the file lists already
        AlreadyPatched,   // a later revision that lists new parts
        Misfit,           // fit, for partName; scriptsCount the file holds
        SavedMissing,     // no saved copy to put back
        SavedUnreadable,  // error, reading the saved copy
        SavedDamaged,     // damage at damageOffset in the saved copy
    };

    Kind kind = Kind::Unreadable;
    std::string path;  // the device file's, or its saved copy's
    FileError error{};
    DeviceFileVersion version{};
    std::int32_t layoutLevel = 0;
    Damage damage{};
    std::uint64_t damageOffset = 0;
    std::vector<std::string> listed{};
    PartFit fit{};
    std::string partName{};
    std::int32_t scriptsCount = 0;
};

}  // namespace pk2
