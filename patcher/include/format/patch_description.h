// What this patch is, in one place: the four part records it adds and their
// layout, the part they go before, the device files it knows, the revision
// that marks a file patched and the readme line that lists the new parts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "patch_parts.h"

namespace pk2 {

// The layout of the part records that this program reads and writes: a
// one-byte name length, the ASCII part name, then a body of 16-bit numbers
// and other fields.
inline constexpr std::uint8_t PartLayoutLevel = 6;
inline constexpr std::uint64_t PartBodyBytes = 202;

using PartRecord = std::string;

inline constexpr int PartRecordChunks = 7;

struct BuiltInPartRecord {
    std::string_view partName;
    std::array<std::string_view, PartRecordChunks> hexChunks;
};

extern const std::array<BuiltInPartRecord, PartRecordCount> BuiltInPartRecords;

// The bytes the four records take in a device file, each its name's length
// byte, its name and its body.
constexpr std::uint64_t BuiltInRecordsBytes() {
    std::uint64_t bytes = 0;
    for (std::string_view name : BuiltInPartNames) bytes += 1 + name.size() + PartBodyBytes;
    return bytes;
}

// The record at 1-based index 1 to 4, decoded from its hex text anew.
PartRecord BuildPartRecord(int index);

// The part before whose record the new parts go, and before each line
// naming which the readme lists them.
inline constexpr std::string_view AnchorPart = "PIC16F1933";

// The device files of the PICkit 2 software versions 1.60 to 1.69.
inline constexpr std::int32_t MinSupportedMinor = 60;
inline constexpr std::int32_t MaxSupportedMinor = 69;

// The name a status line gives a new part: without the family's "PIC".
constexpr std::string_view ShownPartName(std::string_view partName) {
    constexpr std::string_view Family = "PIC";
    return partName.starts_with(Family) ? partName.substr(Family.size()) : partName;
}

// The readme lists the new parts in one line, each name in a column of 16
// characters but the last, which ends the line.
inline constexpr std::size_t DeviceListColumn = 16;
constexpr bool EachNameLeavesABlankInItsColumn() {
    for (std::size_t i = 0; i + 1 < BuiltInPartNames.size(); ++i) {
        if (BuiltInPartNames[i].size() >= DeviceListColumn) return false;
    }
    return true;
}
static_assert(EachNameLeavesABlankInItsColumn());

inline constexpr std::size_t DeviceListLineSize =
    DeviceListColumn * (PartRecordCount - 1) + BuiltInPartNames.back().size();

constexpr std::array<char, DeviceListLineSize> MakeDeviceListLine() {
    std::array<char, DeviceListLineSize> line{};
    line.fill(' ');
    for (std::size_t i = 0; i < BuiltInPartNames.size(); ++i) {
        BuiltInPartNames[i].copy(line.data() + i * DeviceListColumn, BuiltInPartNames[i].size());
    }
    return line;
}

inline constexpr std::array<char, DeviceListLineSize> DeviceListLineChars = MakeDeviceListLine();
inline constexpr std::string_view DeviceListLine{DeviceListLineChars.data(),
                                                 DeviceListLineChars.size()};

}  // namespace pk2
