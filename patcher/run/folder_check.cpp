// Looks at a device folder through the same reader, walk, gates and readme
// edits as the patch run, and only reads.
#include "folder_check.h"

#include "device_file.h"
#include "folder_gates.h"
#include "folder_look.h"
#include "names.h"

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

}  // namespace

FolderCheck CheckDeviceFolder(FileSystem& files, const std::string& deviceFolder) {
    FolderCheck check;
    // No lock: a check writes nothing, and every file it reads is replaced
    // whole by a rename, so a run meanwhile never shows it half a file.
    FolderLook look = LookAtFolder(files, DeviceFolderAt(deviceFolder, files));
    check.state = StateOf(look);
    check.verdict = PassGates(check.state, look);
    check.deviceFileRead = check.verdict.versionRead;
    // A folder the patch may not write is still worth reading: the report
    // then says what it holds, and the verdict why it would be refused.
    if (!check.deviceFileRead) {
        check.deviceFileRead = look.deviceFileRead.present && look.deviceFileRead.read.ok;
        check.state.deviceDatabase = WalkDeviceDatabase(check.state.deviceFileImage.content.Bytes(),
                                                        NotePatchPlaces(check.state.patchPlaces));
    }
    check.saved = SavedCopiesOf(look);
    check.readme = LookAtReadme(look, check.saved);
    check.perUserCopies = look.perUserCopies;
    return check;
}

}  // namespace pk2
