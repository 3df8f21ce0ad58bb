// The patched image: the built-in records just before the record of the
// anchor part, the revision that marks it patched and the parts count grown
// by their number, put together from pieces of the old image, and the check
// that it reads back as exactly that.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "byte_cursor.h"
#include "device_database.h"
#include "patch_description.h"

namespace pk2 {

// The four built-in records, decoded once for the writer and the check.
using BuiltInRecords = std::array<PartRecord, PartRecordCount>;
BuiltInRecords DecodeBuiltInRecords();

// The image with the records at split (the anchor record's first byte), the
// revision 1 and the parts count raised by their number: the new bytes are
// held here, and the rest are the image's own, so nothing is copied.
struct PatchedPieces {
    std::string_view image;
    std::uint64_t countOffset = 0;
    std::uint64_t split = 0;
    std::string revision, count, records;

    // The whole patched image; its views last as long as this and image.
    ByteRope Rope() const;
};

PatchedPieces PatchedImage(std::string_view image, const DeviceDatabase& walked,
                           std::uint64_t split, const BuiltInRecords& records);

// How a patched image differs from what it must be; the runs put it into
// words.
struct ImageDefect {
    enum class Kind {
        None,
        OtherLayout,         // its layout level is number
        Damaged,             // its walk found damage at offset
        PartsCount,          // its parts count is number instead of expected
        Header,              // its header differs in more than the revision and parts count
        Families,            // its families differ from the old ones
        Scripts,             // its scripts differ from the old ones
        Trailer,             // the bytes after its last script differ from the old ones
        NewRecordMisplaced,  // the new record partName is not where it belongs
        OldRecordChanged,    // the record of partName at offset is not the old one
        NewRecordsMissing,
    };

    Kind kind = Kind::None;
    std::int64_t number = 0;
    std::int64_t expected = 0;
    Damage damage{};
    std::uint64_t offset = 0;
    std::string partName{};
};

// How patched differs from exactly image, walked, with the records at
// split; kind None when it does not. Walks patched as the programmer
// software will read it and compares it, record by record, with the walk of
// image.
ImageDefect PatchedImageDefect(std::string_view image, const DeviceDatabase& walked,
                               std::uint64_t split, const ByteRope& patched,
                               const BuiltInRecords& records);

}  // namespace pk2
