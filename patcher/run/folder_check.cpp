// Looks at a device folder through the same reader, walk, gates and readme
// edits as the patch run, and only reads.
#include "folder_check.h"

#include "device_file.h"
#include "folder_gates.h"
#include "names.h"
#include "paths.h"
#include "per_user_copies.h"

namespace pk2 {
namespace {

// The run backs the readme up first and then rebuilds it from the copy in
// Saved, which is the readme itself unless an older copy is there.
ReadmeOutlook LookAtReadme(FileSystem& files, const std::string& deviceFolder,
                           const SavedCopies& saved) {
    ReadmeOutlook outlook;
    const std::string readme = PathIn(deviceFolder, ReadmeFileName);
    outlook.entry = files.Inspect(readme);
    outlook.present = outlook.entry.kind == PathKind::File;
    outlook.fromSavedCopy = saved.readmePresent;
    if (!outlook.present && !outlook.fromSavedCopy) return outlook;
    const std::string source = outlook.fromSavedCopy
                                   ? BackupPath(deviceFolder, files.PathSeparator(), ReadmeFileName)
                                   : readme;
    FileContent content;
    outlook.read = files.ReadWholeFile(source, MaxReadmeBytes, content);
    if (!outlook.read.ok) return outlook;
    outlook.form = ReadReadmeForm(content.Bytes());
    outlook.edits = PlanReadmeEdits(content);
    return outlook;
}

}  // namespace

FolderCheck CheckDeviceFolder(FileSystem& files, const std::string& deviceFolder) {
    FolderCheck check;
    check.state.deviceFolder = deviceFolder;
    check.state.shownFolder = ShownFolder(deviceFolder, files);
    // No lock: a check writes nothing, and every file it reads is replaced
    // whole by a rename, so a run meanwhile never shows it half a file.
    check.verdict = PassGates(check.state, files, nullptr);
    check.deviceFileRead = check.verdict.versionRead;
    // A folder the patch may not write is still worth reading: the report
    // then says what it holds, and the verdict why it would be refused.
    if (!check.deviceFileRead) {
        const DeviceFileRead read =
            ReadDeviceFile(files, deviceFolder, check.state.deviceFileImage);
        check.deviceFileRead = read.present && read.read.ok;
        check.state.deviceDatabase = WalkDeviceDatabase(check.state.deviceFileImage.content.Bytes(),
                                                        NotePatchPlaces(check.state.patchPlaces));
    }
    check.saved = ReadSavedCopies(files, deviceFolder);
    check.readme = LookAtReadme(files, deviceFolder, check.saved);
    check.perUserCopies = PerUserCopiesOf(deviceFolder, files);
    return check;
}

}  // namespace pk2
