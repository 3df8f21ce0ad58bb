// Writes the patched device file beside the old one, to be renamed into its
// place, so a failure at any point leaves the old file whole.
#include "device_rewrite.h"

#include <array>
#include <string>

#include "names.h"
#include "part_records.h"
#include "paths.h"

namespace pk2 {
namespace {

// Builds the new device file from slices of the image in memory, with a fresh revision, parts
// count and part records set between them. RewriteDeviceFile first finds the anchor and checks
// that it lies behind the parts count, since the slicing relies on that order, then writes and
// completes a replacement file. It does not commit it: that is left to the caller, who holds the
// replacement in rewrite.file. ShowDeviceFileRewrite only reports the steps and changes no file.
constexpr std::uint64_t RevisionOffset = 8;
constexpr std::uint32_t PatchedRevision = 1;
constexpr std::uint32_t AddedParts = PartRecordCount;

std::array<char, 4> LittleEndian(std::uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

// The pieces of the new file in order; the head is written around the two
// header fields that change, so no copy of the image is made.
FileResult WritePatchedContent(ReplacementFile& out, std::string_view image, std::uint64_t split,
                               const DeviceFileHeader& header) {
    // partsCountPos counts from 1, so 101 means the count fills offsets 100 to 103. The slices
    // below need this offset to be at least 12, the end of the revision, or the unsigned length
    // between the two fields would wrap.
    const std::uint64_t countOffset = header.partsCountPos - 1;
    const auto revision = LittleEndian(PatchedRevision);
    const auto count = LittleEndian(static_cast<std::uint32_t>(header.partsCount) + AddedParts);
    std::string records;
    for (int index = 1; index <= PartRecordCount; ++index) records += BuildPartRecord(index);
    // The pieces are views, so records must be complete before this point and stay unchanged until
    // the last write.
    const std::string_view pieces[] = {
        image.substr(0, RevisionOffset),
        {revision.data(), revision.size()},
        image.substr(RevisionOffset + 4, countOffset - (RevisionOffset + 4)),
        {count.data(), count.size()},
        image.substr(countOffset + 4, split - (countOffset + 4)),
        records,
        image.substr(split),
    };
    for (std::string_view piece : pieces) {
        FileResult written = out.Write(piece);
        if (!written.ok) return written;
    }
    return FileResult::Success();
}

}  // namespace

std::int64_t FindSplitPosition(std::string_view content) {
    const std::size_t offset = content.find(AnchorPart);
    if (offset == std::string_view::npos) return -2;
    // Steps back from the name to the length byte before it, where the record begins. A name at
    // offset 0 gives -1 and a missing one -2; SplitLiesAfterPartsCount rejects both.
    return static_cast<std::int64_t>(offset) - 1;
}

bool SplitLiesAfterPartsCount(std::int64_t splitPosition, const DeviceFileHeader& header) {
    // The sign is tested before the cast, which would turn -2 into a huge offset that passes. With
    // partsCountPos 101 the count ends just before offset 104, the lowest split accepted.
    return header.notesLengthReadable && splitPosition >= 0 &&
           static_cast<std::uint64_t>(splitPosition) >= header.partsCountPos + 3;
}

StageResult RewriteDeviceFile(const RunState& state, FileSystem& files,
                              DeviceFileRewrite& rewrite) {
    rewrite.path = PathIn(state.deviceFolder, DeviceFileName);
    const std::string_view image = state.deviceFileImage.content;
    const std::int64_t split = FindSplitPosition(image);
    if (!SplitLiesAfterPartsCount(split, state.deviceFileHeader)) {
        return StageResult::Failure("The device file " + rewrite.path +
                                    " has no place for the new parts.\rNothing was changed.");
    }
    // Noted before the replacement is put in place, because afterwards the path exists either way.
    rewrite.replacesOldFile = files.FileExists(rewrite.path);
    FileResult result = files.BeginReplacement(rewrite.path, rewrite.file);
    if (result.ok) {
        result = WritePatchedContent(*rewrite.file, image, static_cast<std::uint64_t>(split),
                                     state.deviceFileHeader);
    }
    if (result.ok) result = rewrite.file->Complete();
    if (!result.ok) {
        return StageResult::Failure("Could not write the device file " + rewrite.path + ": " +
                                    DescribeFailure(result.error) + "\r" +
                                    OriginalsKept(state.deviceFolder));
    }
    return StageResult::Success();
}

void ShowDeviceFileRewrite(const DeviceFileRewrite& rewrite, PatchHost& host) {
    if (rewrite.replacesOldFile) host.ShowStatus("Deleting devicefile...", 100);
    host.ShowStatus("Creating: " + rewrite.path, 100);
    for (const BuiltInPartRecord& record : BuiltInPartRecords) {
        // Lines name the part without its "PIC" prefix.
        host.ShowStatus("Added patch: " + std::string(record.partName.substr(3)) + "...", 100);
    }
    host.ShowStatus("Updated file revision number...", 100);
    host.ShowStatus("Patching parts count", 100);
}

}  // namespace pk2
