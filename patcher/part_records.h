// The four device records that the patch adds, carried as hexadecimal text.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pk2 {

// One record as it stands in the device file: a one-byte name length, the
// ASCII part name, then a 202-byte body.
using PartRecord = std::string;

inline constexpr int PartRecordCount = 4;
inline constexpr int PartRecordChunks = 7;

struct BuiltInPartRecord {
    std::string_view partName;
    std::array<std::string_view, PartRecordChunks> hexChunks;
};

extern const std::array<BuiltInPartRecord, PartRecordCount> BuiltInPartRecords;

// The record at 1-based index 1 to 4, decoded from its hex text anew.
PartRecord BuildPartRecord(int index);

}  // namespace pk2
