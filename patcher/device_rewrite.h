// The device file rewrite: the four built-in records go in just before the
// record of the anchor part, the revision becomes 1 and the parts count
// grows by 4. The rewrite is prepared and checked here and put in place by
// the run.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "device_database.h"
#include "device_file.h"
#include "file_system.h"
#include "patch_description.h"
#include "patch_host.h"
#include "run_state.h"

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

PatchedPieces PatchedImage(std::string_view image, const DeviceFileHeader& header,
                           std::uint64_t split, const BuiltInRecords& records);

// Why patched is not exactly image with the records at the anchor of its
// walk, or empty. Walks patched as the programmer software will read it and
// compares it, record by record, with the walk of image.
std::string PatchedImageDefect(std::string_view image, const DeviceDatabase& walked,
                               const ByteRope& patched, const BuiltInRecords& records);

// The patched device file, written, on the disk and waiting to be put in place.
struct DeviceFileRewrite {
    std::unique_ptr<ReplacementFile> file;
    std::string path;
    bool replacesOldFile = false;
};

// Writes the patched image into a replacement beside the device file and
// completes it, once its walk has shown it to be right.
StageResult RewriteDeviceFile(const RunState& state, FileSystem& files, DeviceFileRewrite& rewrite);

// The status lines of a rewrite that has been put in place.
void ShowDeviceFileRewrite(const DeviceFileRewrite& rewrite, PatchHost& host);

}  // namespace pk2
