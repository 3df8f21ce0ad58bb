// What stops the patch at the device file's gates, as a value: the gates
// find it, run_words puts it into words.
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
        Unreadable,      // error
        OlderVersion,    // version, below the versions this program knows
        NewerVersion,    // version, above them
        LaterRevision,   // version, a revision above 0 without the new parts
        OtherLayout,     // layoutLevel
        Damaged,         // damage at damageOffset
        NoAnchor,        // no record of the anchor part
        ListsNewParts,   // listed, the new parts the file lists already
        AlreadyPatched,  // a later revision that lists new parts
        Misfit,          // fit, for partName; scriptsCount the file holds
    };

    Kind kind = Kind::Unreadable;
    std::string path;  // the device file's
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
