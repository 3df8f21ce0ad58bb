// Writes the patched device file beside the old one to be renamed into its
// place, so a failure at any point leaves the old file whole.
#include "device_rewrite.h"

#include <string>

#include "names.h"
#include "patched_image.h"
#include "paths.h"
#include "status_words.h"

namespace pk2 {

StageResult RewriteDeviceFile(const RunState& state, FileSystem& files, PatchHost& host,
                              DeviceFileRewrite& rewrite) {
    rewrite.path = state.deviceFolder.DeviceFile();
    const std::string_view image = state.deviceFileImage.content.Bytes();
    const DeviceDatabase& walked = state.deviceDatabase;
    const std::optional<std::uint64_t>& anchorOffset = state.patchPlaces.anchorOffset;
    if (walked.outcome != WalkOutcome::Sound || !anchorOffset) {
        return StageResult::Failure(
            {.kind = StageFailure::Kind::NoPlaceForParts, .path = rewrite.path});
    }
    const BuiltInRecords records = DecodeBuiltInRecords();
    const PatchedPieces pieces = PatchedImage(image, walked, *anchorOffset, records);
    const ByteRope patched = pieces.Rope();
    if (const ImageDefect defect =
            PatchedImageDefect(image, walked, *anchorOffset, patched, records);
        defect.kind != ImageDefect::Kind::None) {
        return StageResult::Failure({.kind = StageFailure::Kind::CameOutWrong,
                                     .deviceFolder = state.deviceFolder.ShownPath(),
                                     .path = rewrite.path,
                                     .defect = defect});
    }
    rewrite.replacesOldFile = files.FileExists(rewrite.path);
    if (rewrite.replacesOldFile)
        host.ShowStatus({.step = StatusLine::Step::DeletingDeviceFile}, 100);
    host.ShowStatus({.step = StatusLine::Step::Creating, .path = rewrite.path}, 100);
    FileResult result = files.BeginReplacement(rewrite.path, rewrite.file);
    for (std::string_view piece : patched.pieces()) {
        if (!result.ok) break;
        result = rewrite.file->WriteFrom(state.deviceFileImage.content, piece);
    }
    if (result.ok) result = rewrite.file->Complete();
    // The image may be the file's own pages rather than a copy: the new file
    // is the patch of what the gates passed only if nothing wrote the old
    // one meanwhile.
    if (result.ok) result = state.deviceFileImage.content.StillAsRead();
    if (!result.ok) {
        return StageResult::Failure({.kind = StageFailure::Kind::DeviceFileNotWritten,
                                     .deviceFolder = state.deviceFolder.ShownPath(),
                                     .path = rewrite.path,
                                     .error = result.error});
    }
    for (const BuiltInPartRecord& record : BuiltInPartRecords) {
        host.ShowStatus({.step = StatusLine::Step::AddedPart,
                         .text = std::string(ShownPartName(record.partName))},
                        100);
    }
    host.ShowStatus({.step = StatusLine::Step::RevisionUpdated}, 100);
    host.ShowStatus({.step = StatusLine::Step::PartsCount}, 100);
    return StageResult::Success();
}

}  // namespace pk2
