// Where the patch goes in a device file and which of its parts the file
// lists already, noted from the part records as the walk passes them, so
// that the walk itself knows nothing of this patch.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "device_database.h"
#include "patch_description.h"

namespace pk2 {

struct PatchPlaces {
    // The record offset of the first part named AnchorPart, when there is one.
    std::optional<std::uint64_t> anchorOffset;
    // Which of BuiltInPartRecords the file lists already, in their order,
    // and which of those it lists with a record of other bytes than ours
    // (as a later release of the PICkit 2 software does).
    std::array<bool, PartRecordCount> builtInListed{};
    std::array<bool, PartRecordCount> listedOtherwise{};
};

// A visitor for WalkDeviceDatabase that notes the places into places, which
// must outlive the walk.
PartVisitor NotePatchPlaces(PatchPlaces& places);

}  // namespace pk2
