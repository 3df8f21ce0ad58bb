// Noting the anchor and the new parts as the walk meets them.
#include "patch_places.h"

namespace pk2 {

PartVisitor NotePatchPlaces(PatchPlaces& places) {
    return [&places](const PartEntry& part) {
        if (part.name == AnchorPart && !places.anchorOffset) places.anchorOffset = part.offset;
        for (std::size_t i = 0; i < BuiltInPartRecords.size(); ++i) {
            if (part.name != BuiltInPartRecords[i].partName) continue;
            places.builtInListed[i] = true;
            if (part.record != BuildPartRecord(static_cast<int>(i) + 1)) {
                places.listedOtherwise[i] = true;
            }
        }
    };
}

}  // namespace pk2
