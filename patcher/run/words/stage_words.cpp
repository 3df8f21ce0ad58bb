// The words for a stage that failed: what failed, then what state it left
// the files in.
#include "run_words.h"

namespace pk2 {

namespace {

// Expects a failure whose texts are already cleaned, which FailureText sees to. Each message gives
// the failure first and the state of the files after it; that second part depends on how far the
// stage got, so it must not be copied from one kind to another unchecked.
std::string Words(const StageFailure& failure) {
    using Kind = StageFailure::Kind;
    const std::string failed = DescribeFailure(failure.error);
    // Derived from the device folder, not from path, so deviceFolder has to be filled for each
    // kind whose message names the backups.
    const std::string saved = BackupFolderPath(failure.deviceFolder);
    switch (failure.kind) {
        // Here and in the next two kinds the backups themselves failed, so the text does not
        // promise that the originals are in the backup folder.
        case Kind::SavedNotMade:
            return "Could not create the backup folder " + failure.path + ": " + failed +
                   "\nThe device file and the readme were not changed.";
        case Kind::NotBackedUp:
            // The path is the file to be copied and other the place it was to go.
            return "Could not back up " + failure.path + " to " + failure.other + ": " + failed +
                   "\nThe device file and the readme were not changed.";
        case Kind::BackupsNotFlushed:
            return "Could not make the backups in " + failure.path +
                   " safe on the disk: " + failed +
                   "\nThe device file and the readme were not changed.";
        case Kind::NoPlaceForParts:
            return "The device file " + failure.path +
                   " has no place for the new parts.\nNothing was changed.";
        // From this kind on the backups exist, so the messages can point to them. The reason comes
        // from DefectText, not from the error.
        case Kind::CameOutWrong:
            return "The new device file for " + failure.path + " came out wrong (" +
                   DefectText(failure.defect) +
                   "), so it was not put in place. Please report this fault.\nThe device file and "
                   "the readme were not changed; their originals are also in " +
                   saved + ".";
        case Kind::DeviceFileNotWritten:
            return "Could not write the device file " + failure.path + ": " + failed +
                   "\nThe device file and the readme were not changed; their originals are also "
                   "in " +
                   saved + ".";
        case Kind::SavedReadmeMissing:
            return "The saved copy " + failure.path +
                   " of the readme is missing.\nThe device file and the readme were not changed; "
                   "their originals are also in " +
                   saved + ".";
        case Kind::ReadmeNotRewritten:
            return "Could not rewrite the readme " + failure.path + ": " + failed +
                   "\nThe device file and the readme were not changed; their originals are also "
                   "in " +
                   saved + ".";
        case Kind::SavedReadmeUneditable:
            // Here other is the text that could not be edited, and the reason comes from
            // uneditable; the description of the error is not used.
            return "Could not rewrite the readme " + failure.path + ": edit of " + failure.other +
                   " failed: " + UneditableText(failure.uneditable) +
                   "\nThe device file and the readme were not changed; their originals are also "
                   "in " +
                   saved + ".";
        // Opens like DeviceFileNotWritten, but the readme has been rebuilt by this point. Saying
        // that both files are unchanged would be false, so the user is told to run the patch
        // again.
        case Kind::DeviceFileNotPlaced:
            return "Could not write the device file " + failure.path + ": " + failed +
                   "\nThe device file was not changed. The readme was rebuilt already; re-apply "
                   "the patch to complete it.";
        case Kind::DeviceFileNotRestored:
            return "Could not restore the device file " + failure.path + ": " + failed +
                   "\nNeither file was changed. The saved copies are still in " + saved + ".";
        case Kind::ReadmeNotRestored:
            // The device file may already be back when the readme fails. The flag separates that
            // half-finished restore, which a second run completes, from one that changed neither
            // file.
            if (failure.deviceRestored) {
                return "Could not restore the readme " + failure.path + ": " + failed +
                       "\nThe device file was restored; the readme was not changed. Run the "
                       "restore again to put it back too.";
            }
            return "Could not restore the readme " + failure.path + ": " + failed +
                   "\nNeither file was changed. The saved copies are still in " + saved + ".";
    }
    return {};
}

}  // namespace

std::string ErrorText(const RunError& error, Platform platform) {
    // The platform matters only to the words of a refusal. What is neither a refusal nor a stage
    // failure gets the text for a device file that was not found, so a new alternative of RunError
    // needs its own test before that.
    if (const auto* refusal = std::get_if<Refusal>(&error)) return RefusalText(*refusal, platform);
    if (const auto* failure = std::get_if<StageFailure>(&error)) return FailureText(*failure);
    return NoDeviceFileText;
}

std::string FailureText(const StageFailure& failure) {
    // The texts are cleaned in a copy, so the caller's failure keeps its real paths.
    StageFailure shown = failure;
    // This has to come before Words, which builds the backup path out of deviceFolder. Pointers
    // are used so that the members themselves change.
    for (std::string* text : {&shown.deviceFolder, &shown.path, &shown.other}) *text = Shown(*text);
    shown.error = Shown(failure.error);
    return Words(shown);
}

}  // namespace pk2
