// Looks at a device folder through the same reader, walk, gates and readme
// edits as the patch run, and only reads.
#include "folder_check.h"

#include "device_file.h"
#include "folder_gates.h"
#include "folder_look.h"
#include "names.h"
#include "patch_gates.h"
#include "paths.h"
#include "readme_rewrite.h"
#include "saved_copies.h"

namespace pk2 {
namespace {

// The run backs the readme up first and then rebuilds it from the copy in
// Saved, which is the readme itself unless an older copy is there.
ReadmeOutlook LookAtReadme(const FolderLook& look, const SavedCopies& saved) {
    ReadmeOutlook outlook;
    outlook.entry = look.At(look.deviceFolder.Readme());
    outlook.present = outlook.entry.kind == PathKind::File;
    outlook.fromSavedCopy = saved.readmePresent;
    if (!outlook.present && !outlook.fromSavedCopy) return outlook;
    const LookedFile& source = outlook.fromSavedCopy ? look.savedReadme : look.readme;
    outlook.read = source.read;
    if (!outlook.read.ok) return outlook;
    outlook.form = ReadReadmeForm(source.content.Bytes());
    outlook.edits = PlanReadmeEdits(source.content);
    return outlook;
}

SavedFindings FindingsOf(const SavedCopies& saved) {
    return {.unreadable = SavedUnreadableError(saved),
            .deviceFilePresent = saved.deviceRead.present,
            .deviceFileRead = saved.deviceRead.read.ok,
            .deviceFileVersion = saved.deviceDatabase.version.text,
            .readmePresent = saved.readmePresent};
}

}  // namespace

FolderCheck CheckDeviceFolder(FileSystem& files, const DeviceFolder& deviceFolder) {
    FolderCheck check;
    // No lock: a check writes nothing, and every file it reads is replaced
    // whole by a rename, so a run meanwhile never shows it half a file.
    FolderLook look = LookAtFolder(files, deviceFolder);
    RunState state = StateOf(look);
    const GateVerdict verdict = PassGates(state, look);
    check.deviceFolder = state.deviceFolder;
    check.refusal = verdict.refusal;
    check.deviceFile.read = verdict.versionRead;
    // A folder the patch may not write is still worth reading: the report
    // then says what it holds, and the verdict why it would be refused.
    if (!check.deviceFile.read) {
        check.deviceFile.read = look.deviceFileRead.present && look.deviceFileRead.read.ok;
        state.deviceDatabase = WalkDeviceDatabase(state.deviceFileImage.content.Bytes(),
                                                  NotePatchPlaces(state.patchPlaces));
    }
    check.deviceFile.byteCount = state.deviceFileImage.content.size();
    check.deviceFile.fit = FitOfNewParts(state);
    check.deviceFile.database = std::move(state.deviceDatabase);
    check.deviceFile.places = std::move(state.patchPlaces);
    check.patchedVersion = PatchedVersionText(check.deviceFile.database.version);
    const SavedCopies saved = SavedCopiesOf(look);
    check.saved = FindingsOf(saved);
    check.readme = LookAtReadme(look, saved);
    check.perUserCopies = look.perUserCopies;
    return check;
}

}  // namespace pk2
