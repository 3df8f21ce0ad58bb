// Backs up the originals; the earliest backup of each file wins.
#include "backup.h"

#include "paths.h"
#include "status_words.h"

namespace pk2 {
namespace {

StageResult CopyFailure(const std::string& source, const std::string& target,
                        const FileError& error) {
    return StageResult::Failure(
        {.kind = StageFailure::Kind::NotBackedUp, .path = source, .other = target, .error = error});
}

// Copies one original into Saved unless a copy is there already; copied
// tells whether it made one.
StageResult BackUpOne(const RunState& state, const FolderLook& look, PatchHost& host,
                      FileSystem& files, std::string_view name, bool& copied) {
    const std::string source = state.deviceFolder.PathOf(name);
    const std::string target = state.deviceFolder.SavedCopy(name);
    const std::string shownTarget = state.deviceFolder.AsShown().SavedCopy(name);
    // Whatever stands there was checked before the run began to write.
    if (look.At(target).kind != PathKind::Absent) {
        host.ShowStatus({.step = StatusLine::Step::CopySkipped, .path = target}, 100);
        return StageResult::Success();
    }
    // A device folder without a readme, or with an empty one, is usable; its
    // rewrite then starts empty.
    if (name == ReadmeFileName && (!look.IsFileAt(source) || look.readme.content.size() == 0)) {
        return StageResult::Success();
    }
    const FileResult copy = files.CopyFile(source, target);
    if (!copy.ok) return CopyFailure(source, shownTarget, copy.error);
    copied = true;
    host.ShowStatus({.step = StatusLine::Step::Copied, .path = target}, 100);
    return StageResult::Success();
}

}  // namespace

StageResult BackUpOriginals(const RunState& state, const FolderLook& look, PatchHost& host,
                            FileSystem& files) {
    const std::string folder = state.deviceFolder.Saved();
    const bool madeNow = look.At(folder).kind == PathKind::Absent;
    const FileResult created = files.CreateFolder(folder);
    if (!created.ok) {
        return StageResult::Failure({.kind = StageFailure::Kind::SavedNotMade,
                                     .path = state.deviceFolder.AsShown().Saved(),
                                     .error = created.error});
    }
    host.ShowStatus({.step = StatusLine::Step::CreatingSaved}, 100);
    bool copied = false;
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        StageResult result = BackUpOne(state, look, host, files, name, copied);
        if (!result.ok) {
            // A Saved made now and left empty would keep nothing, yet look
            // like a backup to whoever finds it.
            if (madeNow) files.RemoveEmptyFolder(folder);
            return result;
        }
    }
    // One flush makes the names of both copies durable, before anything they
    // keep is replaced.
    if (const FileResult flushed = copied ? files.FlushFolder(folder) : FileResult::Success();
        !flushed.ok) {
        return StageResult::Failure({.kind = StageFailure::Kind::BackupsNotFlushed,
                                     .path = state.deviceFolder.AsShown().Saved(),
                                     .error = flushed.error});
    }
    return StageResult::Success();
}

}  // namespace pk2
