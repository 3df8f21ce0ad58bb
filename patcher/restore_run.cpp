// Both restored files are written beside the current ones and flushed before
// either is put in place, so a failure at any point leaves each file whole:
// the current one or the saved one.
#include "restore_run.h"

#include <memory>
#include <vector>

#include "device_file.h"
#include "device_rewrite.h"
#include "folder_gates.h"
#include "names.h"
#include "patch_gates.h"
#include "paths.h"
#include "readme_rewrite.h"
#include "run_state.h"
#include "saved_copies.h"

namespace pk2 {
namespace {

// The version of the device file at path, for the plan.
std::string VersionOrMissing(FileSystem& files, const std::string& path) {
    // A missing device file is an ordinary case here: NotTheOriginalsRefusalOf passes over absent
    // files, so the plan must be able to show one.
    return files.FileExists(path) ? VersionOf(files, path) : "(missing)";
}

// The readme's version line at path, quoted, for the plan.
std::string QuotedVersionLine(FileSystem& files, const std::string& path) {
    if (!files.FileExists(path)) return "(missing)";
    // The quotes keep an empty version line, shown as "", apart from a readme that is missing.
    std::string quoted(1, '"');
    quoted.append(VersionLineOf(files, path)).push_back('"');
    return quoted;
}

// Runs after the refusals, so the saved header is filled in. The device file's target version
// comes from that header in memory, while both readme lines are read from the disk now.
void ShowPlan(PatchHost& host, FileSystem& files, const std::string& deviceFolder,
              const SavedCopies& saved) {
    host.ShowStatus(std::string(DeviceFileName) + ": " +
                        VersionOrMissing(files, PathIn(deviceFolder, DeviceFileName)) +
                        " back to " + saved.deviceHeader.versionText,
                    0);
    const std::string readme = std::string(ReadmeFileName) + ": ";
    if (!saved.readmePresent) {
        host.ShowStatus(readme + "no saved copy, so it is left as it is", 0);
        return;
    }
    const std::string savedReadme = PathIn(SavedFolderPrefix(deviceFolder, files), ReadmeFileName);
    host.ShowStatus(readme + QuotedVersionLine(files, PathIn(deviceFolder, ReadmeFileName)) +
                        " back to " + QuotedVersionLine(files, savedReadme),
                    0);
}

// Writes and flushes the saved readme into a replacement of the readme.
FileResult PrepareReadme(FileSystem& files, const std::string& from, const std::string& to,
                         std::unique_ptr<ReplacementFile>& replacement) {
    // Stops at Complete and leaves Commit to PutBack, so that a readme that cannot be copied is
    // found out before the device file is replaced. Each step runs only if the one before it
    // succeeded, and the first error is the one returned.
    std::unique_ptr<InputFile> source;
    FileResult result = files.OpenForReading(from, source);
    if (result.ok) result = files.BeginReplacement(to, replacement);
    if (result.ok) result = CopyRest(*source, *replacement);
    return result.ok ? replacement->Complete() : result;
}

// Works in two phases: both replacements are written and completed first, then both are committed.
// Every failure up to and including the device file's Commit can therefore use the same "Neither
// file was changed" ending.
StageResult PutBack(FileSystem& files, const std::string& deviceFolder, const SavedCopies& saved) {
    const std::string device = PathIn(deviceFolder, DeviceFileName);
    const std::string readme = PathIn(deviceFolder, ReadmeFileName);
    const std::string untouched = "\rNeither file was changed. The saved copies are still in " +
                                  BackupFolderPath(deviceFolder) + ".";
    std::unique_ptr<ReplacementFile> newDevice, newReadme;
    FileResult result = files.BeginReplacement(device, newDevice);
    if (result.ok) {
        result = newDevice->WriteFrom(saved.deviceImage.content, saved.deviceImage.content.Bytes());
    }
    if (result.ok) result = newDevice->Complete();
    // The content was read before the user was asked, so the saved copy could have changed since.
    // Checking after Complete covers the time of writing too, and a change stops the restore while
    // the current files still stand.
    if (result.ok) result = saved.deviceImage.content.StillAsRead();
    if (!result.ok) {
        return StageResult::Failure("Could not restore the device file " + device + ": " +
                                    DescribeFailure(result.error) + untouched);
    }
    if (saved.readmePresent) {
        result =
            PrepareReadme(files, PathIn(SavedFolderPrefix(deviceFolder, files), ReadmeFileName),
                          readme, newReadme);
        if (!result.ok) {
            return StageResult::Failure("Could not restore the readme " + readme + ": " +
                                        DescribeFailure(result.error) + untouched);
        }
    }
    // The device file goes first. If its Commit fails, the readme's has not been tried and both
    // current files remain.
    if (result = newDevice->Commit(); !result.ok) {
        return StageResult::Failure("Could not restore the device file " + device + ": " +
                                    DescribeFailure(result.error) + untouched);
    }
    // newReadme is set only when there is a saved readme to put back.
    if (newReadme) {
        // From here on one file is already restored, so the message differs. Running the restore
        // again works: the device file now equals its saved copy, which
        // IsSavedDeviceFileOrItsPatch accepts at its first comparison.
        if (result = newReadme->Commit(); !result.ok) {
            return StageResult::Failure(
                "Could not restore the readme " + readme + ": " + DescribeFailure(result.error) +
                "\rThe device file was restored; the readme was not changed. Run the restore "
                "again to put it back too.");
        }
    }
    return StageResult::Success();
}

// Whether the device file in the folder is the saved copy, or that copy as
// the patch rewrites it.
FileResult IsSavedDeviceFileOrItsPatch(FileSystem& files, const std::string& deviceFolder,
                                       const SavedCopies& saved, bool& ours) {
    const std::string path = PathIn(deviceFolder, DeviceFileName);
    // The callback writes the expected bytes into a sink, and ours tells whether the file holds
    // just those. The plain copy is tried first, as it needs no patched image.
    FileResult compared = IsWhatFileHolds(files, path, ours, [&](ByteSink& sink) {
        return sink.Write(saved.deviceImage.content.Bytes());
    });
    const DeviceDatabase& walked = saved.deviceDatabase;
    // A saved copy that was not walked soundly, or has no anchor, cannot be patched, so there is
    // no second form to compare with. The result then is a successful comparison with ours false,
    // which the caller turns into a refusal.
    if (!compared.ok || ours || walked.outcome != WalkOutcome::Sound || !walked.anchorOffset) {
        return compared;
    }
    // Builds in memory what the patch would make of the saved copy, from the same header, anchor
    // offset and built-in records; nothing is written to the folder.
    const PatchedPieces patched =
        PatchedImage(saved.deviceImage.content.Bytes(), saved.deviceHeader, *walked.anchorOffset,
                     DecodeBuiltInRecords());
    const ByteRope rope = patched.Rope();
    return IsWhatFileHolds(files, path, ours, [&](ByteSink& sink) {
        // Hands the image over piece by piece, without joining it into one string, and stops at
        // the first write that fails.
        for (std::string_view piece : rope.pieces()) {
            if (FileResult written = sink.Write(piece); !written.ok) return written;
        }
        return FileResult::Success();
    });
}

// Saved holds the originals of the files in the folder only when each file
// there is its saved copy, patched or not; putting back other copies would
// lose the files now in the folder. A file that is absent loses nothing.
std::string NotTheOriginalsRefusalOf(FileSystem& files, const std::string& deviceFolder,
                                     const SavedCopies& saved) {
    const std::string prefix = SavedFolderPrefix(deviceFolder, files);
    for (std::string_view name : {DeviceFileName, ReadmeFileName}) {
        const std::string path = PathIn(deviceFolder, name);
        const std::string copy = PathIn(prefix, name);
        // A file without a saved copy has nothing to be compared with and is passed over as well.
        if (!files.FileExists(path) || !files.FileExists(copy)) continue;
        bool ours = false;
        const FileResult compared =
            name == DeviceFileName ? IsSavedDeviceFileOrItsPatch(files, deviceFolder, saved, ours)
                                   : IsSavedReadmeOrItsRebuild(files, path, copy, ours);
        // A comparison that could not be finished refuses too, since ours says nothing then.
        if (!compared.ok) {
            return "Could not compare " + path +
                   " with its saved copy: " + DescribeFailure(compared.error) + NothingChanged;
        }
        // One mismatch stops the whole restore: if the device file matches but the readme does
        // not, neither is put back.
        if (!ours) {
            return BackupFolderPath(deviceFolder) + " holds another " +
                   (name == DeviceFileName ? "device file" : "readme") + ": " + copy +
                   " is not the original of " + path +
                   ", which would be lost. Nothing is put back." + NothingChanged;
        }
    }
    return {};
}

// Why nothing may be put back, or empty. Takes the folder's lock, held in
// lock from then on, as the patch run does.
std::string RestoreRefusalOf(FileSystem& files, const std::string& deviceFolder, SavedCopies& saved,
                             std::unique_ptr<FolderLock>& lock) {
    // The order matters: the lock is taken before the saved copies are read, and those are checked
    // for use before the files in the folder are compared with them.
    if (std::string refusal = FolderPlaceRefusalOf(deviceFolder, files); !refusal.empty()) {
        return refusal;
    }
    if (std::string refusal = LockRefusalOf(deviceFolder, files, lock); !refusal.empty()) {
        return refusal;
    }
    // Filled for the caller as well: ShowPlan and PutBack work from this same reading.
    saved = ReadSavedCopies(files, deviceFolder);
    if (std::string refusal = SavedDeviceFileRefusalOf(saved, deviceFolder, files);
        !refusal.empty()) {
        return refusal;
    }
    if (std::string refusal = NotTheOriginalsRefusalOf(files, deviceFolder, saved);
        !refusal.empty()) {
        return refusal;
    }
    // Lists just the files that PutBack will replace. A readme without a saved copy stays as it
    // is, so its attributes do not matter.
    std::vector<std::string> replaced = {PathIn(deviceFolder, DeviceFileName)};
    if (saved.readmePresent) replaced.push_back(PathIn(deviceFolder, ReadmeFileName));
    return ReadOnlyRefusalOf(replaced, files, "restore again");
}

}  // namespace

void RestoreRun(PatchHost& host, FileSystem& files, const std::string& deviceFolder) {
    SavedCopies saved;
    // Declared here so that the lock is held through the plan, the question and PutBack, until the
    // run returns.
    std::unique_ptr<FolderLock> lock;
    if (const std::string refusal = RestoreRefusalOf(files, deviceFolder, saved, lock);
        !refusal.empty()) {
        StopWithError(host, refusal);
        return;
    }
    ShowPlan(host, files, deviceFolder, saved);
    // Nothing has been written so far, so declining only closes the dialog.
    if (!host.AskAgreement("Put the saved copies back over these files?", "Restore:")) {
        host.CloseMainDialog();
        return;
    }
    if (const StageResult result = PutBack(files, deviceFolder, saved); !result.ok) {
        StopWithError(host, result.message);
        return;
    }
    host.ShowStatus("Restored: " + PathIn(deviceFolder, DeviceFileName), 0);
    if (saved.readmePresent)
        host.ShowStatus("Restored: " + PathIn(deviceFolder, ReadmeFileName), 0);
    // Reached only after a full restore; the refused, declined and failed runs return earlier.
    host.EnableOkButton();
}

}  // namespace pk2
