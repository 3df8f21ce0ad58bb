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

// Why patched is not exactly image, walked, with the records at split, or
// empty. Walks patched as the programmer software will read it and compares
// it, record by record, with the walk of image.
std::string PatchedImageDefect(std::string_view image, const DeviceDatabase& walked,
                               std::uint64_t split, const ByteRope& patched,
                               const BuiltInRecords& records);

}  // namespace pk2
