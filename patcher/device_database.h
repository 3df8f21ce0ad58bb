// The device database as the programmer software reads it, record by record:
// the header, the families, the part records and the scripts, walked once
// from the first byte to the last over the image already in memory.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "byte_cursor.h"
#include "part_records.h"

namespace pk2 {

// The layout of the part records that this program reads and writes: a
// name, then a body whose first two bytes are the id of the part's family.
inline constexpr std::uint8_t PartLayoutLevel = 6;
inline constexpr std::uint64_t PartBodyBytes = 202;

// One part record as the walk meets it, as views into the image.
struct PartEntry {
    std::string_view name;
    std::uint16_t family = 0;
    std::uint64_t offset = 0;  // of the record's first byte
    std::string_view record;   // the whole record
};

enum class WalkOutcome {
    Sound,        // every record read, and nothing after the last script
    OtherLayout,  // part records of another layout level: the walk stops after the header
    Damaged,      // damage says what is wrong, damageOffset where
};

// Bytes [begin, end) of the image.
struct ImageSpan {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

struct DeviceDatabase {
    WalkOutcome outcome = WalkOutcome::Damaged;
    std::string damage;
    std::uint64_t damageOffset = 0;
    std::int32_t familiesCount = 0;
    std::int32_t partsCount = 0;
    std::int32_t scriptsCount = 0;
    std::uint8_t layoutLevel = 0;
    std::uint64_t partsCountOffset = 0;
    ImageSpan header, families, parts, scripts;
    std::bitset<65536> familyListed;
    // The record offset of the first part named AnchorPart, when there is one.
    std::optional<std::uint64_t> anchorOffset;
    // Which of BuiltInPartRecords the file lists already, in their order.
    std::array<bool, PartRecordCount> builtInListed{};
};

using PartVisitor = std::function<void(const PartEntry&)>;

// Walks the whole image, stopping at the first thing that is wrong. visit
// sees each part record in file order as it is read.
DeviceDatabase WalkDeviceDatabase(const ByteRope& image, const PartVisitor& visit = {});

// Reads one level-6 part record at the cursor.
bool ReadPartRecord(ByteCursor& cursor, PartEntry& part);

}  // namespace pk2
