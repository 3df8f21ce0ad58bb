// Whether a new part record fits the device file it joins. The programmer
// software finds a part's family and scripts by their position in the file,
// so a record names the right ones only in a file that has them where the
// record expects them. The anchor part, a close sibling of the new parts,
// names them where this file has them.
#pragma once

#include <cstdint>
#include <string_view>

#include "device_database.h"

namespace pk2 {

struct PartFit {
    enum class Kind {
        Fits,
        NumberDiffers,  // the record and the anchor name another family or script
        ScriptMissing,  // the record names a script beyond the last one
    };
    Kind kind = Kind::Fits;
    bool familyNumber = false;  // else a script number, at bodyOffset
    std::uint64_t bodyOffset = 0;
    std::uint16_t inAnchor = 0;
    std::uint16_t inRecord = 0;
};

// The first of the new parts that would not fit a device file, and how.
struct NewPartsFit {
    PartFit fit;
    std::string_view partName;
    int namedScripts = 0;  // how many scripts each new part names
};

// Compares the family number and every script number that record names
// (those that are not 0) with the same fields of anchor, and checks that
// each named script is one of the file's scriptsCount scripts.
PartFit FitOfRecord(const PartEntry& record, const PartEntry& anchor, std::int32_t scriptsCount);

// How many scripts record names.
int NamedScripts(const PartEntry& record);

}  // namespace pk2
