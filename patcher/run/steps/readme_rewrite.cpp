// Regenerates the readme into a replacement beside it, so the old readme stays
// whole until the new one is complete and put in place. The saved copy is
// read once, whole.
#include "readme_rewrite.h"

#include "names.h"
#include "paths.h"
#include "readme_form.h"
#include "status_words.h"

namespace pk2 {
namespace {

// Writes the rebuild of saved, an editable copy or nothing, and completes it.
// A readme made where there was none is open to whom the device file is.
FileResult WriteReadme(FileSystem& files, const FileContent& saved, const std::string& readmePath,
                       const std::string& devicePath, ReadmeRewrite& rewrite) {
    const std::string& like = rewrite.replacesOldFile ? readmePath : devicePath;
    FileResult result = files.BeginReplacement(readmePath, like, rewrite.file);
    if (result.ok) result = WriteEditedLines(saved, *rewrite.file, rewrite.edits);
    if (result.ok) result = rewrite.file->Complete();
    // The rebuild is that of the saved copy only if nothing wrote the copy
    // while it was read.
    return result.ok ? saved.StillAsRead() : result;
}

}  // namespace

bool HasSavedReadme(FileSystem& files, const std::string& savedPath) {
    const PathKind saved = files.Inspect(savedPath).kind;
    return saved == PathKind::File || saved == PathKind::HiddenFile;
}

StageResult RewriteReadme(const RunState& state, FileSystem& files, const LookedFile& lookedCopy,
                          ReadmeRewrite& rewrite) {
    const std::string readmePath = state.deviceFolder.Readme();
    const std::string savedPath = state.deviceFolder.SavedCopy(ReadmeFileName);
    rewrite.replacesOldFile = files.FileExists(readmePath);
    const bool hasSaved = HasSavedReadme(files, savedPath);
    // The readme is rebuilt only from its saved copy; without one it must stay.
    if (rewrite.replacesOldFile && !hasSaved) {
        bool needsBackup = false;
        const FileResult looked = ReadmeNeedsBackup(files, readmePath, needsBackup);
        if (!looked.ok) return ReadmeNotRewritten(state, looked.error);
        if (needsBackup) {
            return StageResult::Failure({.kind = StageFailure::Kind::SavedReadmeMissing,
                                         .deviceFolder = state.deviceFolder.ShownPath(),
                                         .path = savedPath});
        }
    }
    // A readme made in a store of per-user copies would hide the real one
    // from the programs that read the store.
    if (!rewrite.replacesOldFile && !hasSaved &&
        files.IsPerUserFolder(state.deviceFolder.Prefix())) {
        return StageResult::Success();
    }
    const bool fromLook = hasSaved && lookedCopy.taken;
    FileContent read;
    const FileContent& saved = fromLook ? lookedCopy.content : read;
    if (hasSaved) {
        const FileResult result =
            fromLook ? lookedCopy.read : files.ReadWholeFile(savedPath, MaxReadmeBytes, read);
        if (!result.ok) return ReadmeNotRewritten(state, result.error);
        // Refused before the replacement is begun, which leaves nothing behind.
        const Uneditable uneditable = UneditableAs(EncodingOf(saved.Bytes()), saved.size());
        if (uneditable.why != Uneditable::Why::Editable) {
            return StageResult::Failure({.kind = StageFailure::Kind::SavedReadmeUneditable,
                                         .deviceFolder = state.deviceFolder.ShownPath(),
                                         .path = readmePath,
                                         .other = savedPath,
                                         .uneditable = uneditable});
        }
    }
    const FileResult written =
        WriteReadme(files, saved, readmePath, state.deviceFolder.DeviceFile(), rewrite);
    if (!written.ok) return ReadmeNotRewritten(state, written.error);
    // Rebuilt, it would differ at most in its line ends: the readme there,
    // which the gates found to be ours, stays as it is.
    if (rewrite.replacesOldFile && IsPatchedAlready(rewrite.edits)) {
        rewrite.file.reset();
        rewrite.patchedAlready = true;
    }
    return StageResult::Success();
}

FileResult ReadmeNeedsBackup(FileSystem& files, const std::string& path, bool& needsBackup) {
    needsBackup = false;
    if (!files.FileExists(path)) return FileResult::Success();
    std::unique_ptr<InputFile> file;
    FileResult result = files.OpenForReading(path, file);
    if (!result.ok) return result;
    char first = 0;
    std::size_t delivered = 0;
    result = file->Read(&first, 1, delivered);
    needsBackup = delivered != 0;
    return result;
}

StageResult ReadmeNotRewritten(const RunState& state, const FileError& error) {
    return StageResult::Failure({.kind = StageFailure::Kind::ReadmeNotRewritten,
                                 .deviceFolder = state.deviceFolder.ShownPath(),
                                 .path = state.deviceFolder.Readme(),
                                 .error = error});
}

void ShowReadmeRewrite(const ReadmeRewrite& rewrite, PatchHost& host) {
    if (rewrite.patchedAlready)
        host.ShowStatus({.step = StatusLine::Step::ReadmePatchedAlready}, 100);
    if (!rewrite.file) return;
    if (rewrite.replacesOldFile) host.ShowStatus({.step = StatusLine::Step::DeletingReadme}, 100);
    for (ReadmeEdit edit : rewrite.edits) {
        switch (edit) {
            case ReadmeEdit::VersionPatched:
            case ReadmeEdit::VersionKept:
                host.ShowStatus({.step = StatusLine::Step::VersionInfoPatched}, 100);
                break;
            case ReadmeEdit::VersionLineLeft:
                host.ShowStatus({.step = StatusLine::Step::NoVersionLine}, 100);
                break;
            case ReadmeEdit::DeviceListInserted:
                host.ShowStatus({.step = StatusLine::Step::DevicesListPatched}, 100);
                break;
            case ReadmeEdit::DeviceListFound: break;
        }
    }
}

}  // namespace pk2
