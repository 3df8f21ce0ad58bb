// The fit of a new part record: its family and script numbers against the
// anchor's record and the file's scripts.
#include "part_fit.h"

namespace pk2 {

// Compares a part record with the anchor's and returns the first misfit: another family, then a
// nonzero script number unlike the anchor's at the same offset, then one above scriptsCount.
PartFit FitOfRecord(const PartEntry& record, const PartEntry& anchor, std::int32_t scriptsCount) {
    if (record.family != anchor.family) {
        return {PartFit::Kind::NumberDiffers, true, FamilyNumberOffset, anchor.family,
                record.family};
    }
    for (const std::uint64_t offset : ScriptNumberOffsets) {
        const std::uint16_t named = BodyNumber(record.body, offset);
        const std::uint16_t inAnchor = BodyNumber(anchor.body, offset);
        if (named != 0 && named != inAnchor) {
            return {PartFit::Kind::NumberDiffers, false, offset, inAnchor, named};
        }
    }
    // Reached only when each nonzero number equals the anchor's. With 10 scripts, 10 passes and 11
    // is missing.
    for (const std::uint64_t offset : ScriptNumberOffsets) {
        const std::uint16_t named = BodyNumber(record.body, offset);
        if (named > scriptsCount) {
            return {PartFit::Kind::ScriptMissing, false, offset, named, named};
        }
    }
    return {};
}

// Counts filled places, so a script named twice counts twice.
int NamedScripts(const PartEntry& record) {
    int named = 0;
    for (const std::uint64_t offset : ScriptNumberOffsets) {
        if (BodyNumber(record.body, offset) != 0) ++named;
    }
    return named;
}

}  // namespace pk2
