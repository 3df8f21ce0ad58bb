// The texts of what stops or fails a run, each as the run shows it: the
// gates, the stages and the restore find these values, and only the words
// make text.
#include "run_words.h"

#include <gtest/gtest.h>

#include <string>

#include "status_words.h"

namespace pk2::test {
namespace {

// Paths shared by the tests below. This file creates none of these files: the values carry the
// paths as plain text, and the expected texts spell them out again by hand. Changing a constant
// here therefore means changing each literal that quotes it, or the comparison fails.
const std::string DevicePath = "/pk2/PK2DeviceFile.dat";
const std::string SavedDevicePath = "/pk2/Saved/PK2DeviceFile.dat";
const std::string ReadmePath = "/pk2/PicKit 2 Readme.txt";
const std::string SavedReadmePath = "/pk2/Saved/PicKit 2 Readme.txt";

// Builds one value for each case, pairs it with its full text and compares the two whole. Where a
// type has more than one wording, it appears more than once with a single field or two changed, so
// a failure points to the choice that field makes.
TEST(RunWords, EachDeviceFileRefusalReadsAsTheRunShowsIt) {
    // The expected text takes the operation, the path and the system's message from the error
    // ("read of ... failed: Input/output error"). The error number 5 appears nowhere in it.
    const DeviceFileUnreadable unreadable{
        .path = DevicePath, .error = {FileOperation::Read, DevicePath, 5, "Input/output error"}};
    // With newer left at its default, the text advises an update of the PICkit 2 software. The
    // next value sets the flag, and the text then names the known range 1.60 to 1.69 and gives no
    // such advice.
    const UnsupportedVersion older{.version = "1.52.00"};
    const UnsupportedVersion newer{.newer = true, .version = "1.70.00"};
    // The text is put together from the numbers, not from the version's own string: {1, 62, 3}
    // reads as "revision 3 of 1.62", and "1.62.03" does not appear.
    const LaterRevision laterRevision{.path = DevicePath, .version = {1, 62, 3, "1.62.03"}};
    const OtherLayout layout{.path = DevicePath, .layoutLevel = 7};
    // The damage index counts from zero while the text counts from one: index 2 with count 3 must
    // read "part 3 of 3". The fault supplies "runs past the end of the file", and the offset 812
    // is quoted as it stands.
    const DamagedDeviceFile damaged{.path = DevicePath,
                                    .damage = {.kind = Damage::Kind::RecordUnreadable,
                                               .section = Damage::Section::Parts,
                                               .fault = CursorFault::PastEnd,
                                               .index = 2,
                                               .count = 3},
                                    .offset = 812};
    // Differs from the value above in savedCopy alone. The finding keeps its words, and only the
    // advice changes: with a copy at hand the text offers the restore first and reinstalling
    // second.
    DamagedDeviceFile damagedWithACopy = damaged;
    damagedWithACopy.savedCopy = SavedDevicePath;
    // Two of the four parts, so the text must name them, joined by "and". The type is given no
    // path here, and the sentence speaks of "the device file" without one.
    const ListsNewParts listing{.listed = {"PIC16F1826", "PIC16LF1827"}};
    // familyNumber chooses the noun: set, the text says "names family 14 where the new part names
    // 15". The next value leaves it at its default, and the same sentence speaks of script 100 and
    // 101. In both, inAnchor is the number found in the file's PIC16F1933 record and inRecord the
    // one in the new part's record.
    const NumberMisfit family{.path = DevicePath,
                              .partName = "PIC16F1826",
                              .familyNumber = true,
                              .bodyOffset = 52,
                              .inAnchor = 14,
                              .inRecord = 15};
    const NumberMisfit scriptNumber{.path = DevicePath,
                                    .partName = "PIC16F1826",
                                    .bodyOffset = 60,
                                    .inAnchor = 100,
                                    .inRecord = 101};
    // The script number 300 lies beyond the 261 scripts the file holds, and the text quotes both
    // numbers along with the body offset of the reference.
    const MissingScript script{.path = DevicePath,
                               .partName = "PIC16LF1826",
                               .script = 300,
                               .bodyOffset = 96,
                               .scriptsCount = 261};
    // Same type as the first value of this test, with saved set: the text then says "the saved
    // device file". As before, the message is shown and the error number 13 is not.
    const DeviceFileUnreadable savedUnreadable{
        .saved = true,
        .path = SavedDevicePath,
        .error = {FileOperation::Open, SavedDevicePath, 13, "Permission denied"}};
    const SavedMissing savedMissing{.copy = SavedDevicePath};
    // The folder is given with its closing slash, and the expected text reads "/pk2/Saved": the
    // name of the backup folder is joined on without a second slash.
    const NothingSaved nothingSaved{.deviceFolder = "/pk2/"};
    // With all four parts listed the text says "the four new parts" and "records of its own"
    // instead of naming them. The copy below lists one part, which must be named, and the ending
    // turns singular: "a record of its own".
    const PatchedByOthers publishedWithTheParts{
        .path = DevicePath,
        .version = "1.62.14",
        .listed = {"PIC16F1826", "PIC16LF1826", "PIC16F1827", "PIC16LF1827"}};
    PatchedByOthers listsOneOfItsOwn = publishedWithTheParts;
    listsOneOfItsOwn.listed = {"PIC16F1827"};
    // A header cut short is described by its field, not by a section and an index: PartsCount
    // gives "the header ends before its parts count". The text says the copy is not put back, as
    // this refusal belongs to the restore.
    const SavedDamaged savedDamaged{
        .copy = SavedDevicePath,
        .damage = {.kind = Damage::Kind::HeaderCutShort, .field = Damage::Field::PartsCount},
        .offset = 22};

    // The pair's type is written out so that each row's value converts to the one refusal type
    // that RefusalText takes. The texts are exact to the blank: "exiting now... " keeps its space
    // before the line break, and also at the end of the AlreadyPatched text, where an editor that
    // trims strings would break the match.
    const std::pair<DeviceFileRefusal, std::string> cases[] = {
        {unreadable,
         "Could not read the device file /pk2/PK2DeviceFile.dat: read of /pk2/PK2DeviceFile.dat "
         "failed: Input/output error\nNothing was changed."},
        {older,
         "Unsupported version, exiting now... \nPlease update the PICkit 2 software to a version "
         "that comes with device file 1.6x, then run the patch.\nThe device file is version "
         "1.52.00; 1.6x is the version of the device "
         "file, which comes with later versions of the PICkit 2 software."},
        {newer,
         "Unsupported version, exiting now... \nThe device file is version 1.70.00, newer than "
         "the versions 1.60 to 1.69 that this program knows."},
        {laterRevision,
         "The device file /pk2/PK2DeviceFile.dat is revision 3 of 1.62; it does not list the "
         "four new parts.\nThis program patches only files of revision 0, as they are "
         "published; a file of a later revision was changed by someone else and may not fit "
         "the new parts.\nNothing was changed."},
        {layout,
         "The device file /pk2/PK2DeviceFile.dat holds part records of layout level 7; the four "
         "new records are level-6 records and would not fit.\nNothing was changed."},
        {damaged,
         "The device file /pk2/PK2DeviceFile.dat is damaged at offset 812: part 3 of 3 runs "
         "past the end of the file.\nReinstall the PICkit 2 software to get a sound device "
         "file, then run the patch again.\nNothing was changed."},
        {damagedWithACopy,
         "The device file /pk2/PK2DeviceFile.dat is damaged at offset 812: part 3 of 3 runs "
         "past the end of the file.\nPut its saved copy /pk2/Saved/PK2DeviceFile.dat back (run "
         "the restore), or reinstall the PICkit 2 software; then run the patch again.\nNothing "
         "was changed."},
        {NoAnchor{.path = DevicePath},
         "The device file /pk2/PK2DeviceFile.dat holds no PIC16F1933 record, before which the "
         "new parts belong.\nNothing was changed."},
        {listing,
         "Already patched, exiting now... \nThe device file already lists PIC16F1826 and "
         "PIC16LF1827.\nNothing was changed."},
        {AlreadyPatched{}, "Already patched, exiting now... "},
        {family,
         "The device file /pk2/PK2DeviceFile.dat does not fit the new part PIC16F1826: its "
         "PIC16F1933 record names family 14 where the new part names 15 (body offset 52), so "
         "this file keeps its families or scripts elsewhere than the files the new parts were "
         "made for.\nNothing was changed."},
        {scriptNumber,
         "The device file /pk2/PK2DeviceFile.dat does not fit the new part PIC16F1826: its "
         "PIC16F1933 record names script 100 where the new part names 101 (body offset 60), so "
         "this file keeps its families or scripts elsewhere than the files the new parts were "
         "made for.\nNothing was changed."},
        {script,
         "The device file /pk2/PK2DeviceFile.dat does not fit the new part PIC16LF1826: it "
         "names script 300 (body offset 96), but the file holds only 261 scripts.\nNothing was "
         "changed."},
        {nothingSaved, "Nothing to restore: there is no backup folder /pk2/Saved."},
        {publishedWithTheParts,
         "Already patched, exiting now... \nThe device file /pk2/PK2DeviceFile.dat is version "
         "1.62.14 and lists the four new parts already, with records of its own: nothing to do."},
        {listsOneOfItsOwn,
         "Already patched, exiting now... \nThe device file /pk2/PK2DeviceFile.dat is version "
         "1.62.14 and lists PIC16F1827 already, with a record of its own: nothing to do."},
        {savedMissing,
         "There is no saved device file /pk2/Saved/PK2DeviceFile.dat to put back.\nNothing was "
         "changed."},
        {savedUnreadable,
         "Could not read the saved device file /pk2/Saved/PK2DeviceFile.dat: open of "
         "/pk2/Saved/PK2DeviceFile.dat failed: Permission denied\nNothing was changed."},
        {savedDamaged,
         "The saved device file /pk2/Saved/PK2DeviceFile.dat is not a readable device file "
         "(damaged at offset 22: the header ends before its parts count), so it is not put "
         "back.\nNothing was changed."},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every wrong text. The trace
    // gives the index of the refusal's type; rows of the same type, such as older and newer, share
    // it and are told apart by the texts in the failure message.
    for (const auto& [refusal, text] : cases) {
        SCOPED_TRACE(refusal.index());
        EXPECT_EQ(RefusalText(refusal), text);
    }
}

// Covers the refusals that concern the folder, the backups and the other files in it. Many of
// these types carry the kind of run, which changes the advice and sometimes the whole ending, so
// both the patch and the restore are tried where the wording differs.
TEST(RunWords, EachFolderRefusalReadsAsTheRunShowsIt) {
    using At = NotAnOrdinaryFile::At;
    // Closes the expected texts of this test. It starts with its own line break, so the sentence
    // before it must end without one.
    const std::string nothing = "\nNothing was changed.";
    // The ending for a patch that finds something wrong in or at the Saved folder. It already
    // contains the "Nothing was changed." line, so a row adds either this or the plain ending, not
    // both. The restore's rows for the same findings use the plain ending, without the advice to
    // move the folder aside.
    const std::string moveSaved =
        "\nMove /pk2/Saved aside (rename it), then run the patch again." + nothing;
    // The entries found at a path, shared by the values below. Each has its own phrase, such as
    // "it is a folder" or "it is a link to ../elsewhere", which the texts reuse whatever path it
    // was found at.
    const PathInfo folder = PathInfo::Of(PathKind::Folder);
    const PathInfo link = PathInfo::LinkTo("../elsewhere");
    const PathInfo hidden = PathInfo::Of(PathKind::HiddenFile);
    // An entry that could not be inspected carries the error instead of a kind. The text shows
    // only its message, "it cannot be opened: Permission denied"; the error's own path /pk2/x does
    // not appear.
    const PathInfo unseen =
        PathInfo::Unknown({FileOperation::Inspect, "/pk2/x", 13, "Permission denied"});
    const FileError denied{FileOperation::Open, SavedDevicePath, 13, "Permission denied"};

    const FolderIsLink folderLink{.folder = "/pk2/", .target = "/data/pk2"};
    // run is left at its default, which reads as the patch: "Run the patch on /pk2/ instead". The
    // copy below sets Restore, and only that word changes.
    const FolderIsSaved inSaved{.folder = "/pk2/Saved/", .deviceFolder = "/pk2/"};
    FolderIsSaved restoreInSaved = inSaved;
    restoreInSaved.run = RunKind::Restore;
    // targetIsFile decides the advice. Here the text tells the user to run the patch on the folder
    // that holds the target. The next value leaves the flag unset for a link to /dev/zero, and the
    // text stops after saying that the patch does not work through a link.
    const FileIsLink deviceLink{
        .path = DevicePath, .target = "/data/PK2DeviceFile.dat", .targetIsFile = true};
    const FileIsLink deviceToDevice{.path = DevicePath, .target = "/dev/zero"};
    // With at left at its default, the entry stands where the device file should be, so the text
    // opens with the "No devicefile found" line. Values further down set Lock, Readme or
    // Temporary, and each gets a sentence of its own without that line.
    const NotAnOrdinaryFile notOrdinary{.path = DevicePath, .entry = folder};
    // An entry left at its default reads as a folder that does not exist. The next value puts an
    // ordinary file in its place, and the text says what was found there instead.
    const NoDeviceFolder missing{.path = DevicePath, .folder = "/pk2/"};
    const NoDeviceFolder notAFolder{
        .path = DevicePath, .folder = "/pk2/", .entry = PathInfo::Of(PathKind::File)};
    // Only the system's message is quoted, without the operation and path that other errors show.
    // The advice that follows depends on the platform; this test covers the Posix wording.
    const NotWritable notWritable{
        .folder = "/pk2/", .error = {FileOperation::Write, "/pk2/", 30, "Read-only file system"}};
    // The restore is told to run again in any case. The patch's text, from the value built
    // directly in the table, says to run again only if the other run did not complete.
    const LockBusy busyRestore{.folder = "/pk2/", .run = RunKind::Restore};
    const NotAnOrdinaryFile lockInTheWay{
        .at = At::Lock, .path = "/pk2/.pk2devpatch.lock", .entry = folder};
    // The lock file could not be locked, as opposed to something else standing in its place as in
    // the value above. This text shows the full error, operation and path included.
    const LockFailed lockFailed{
        .folder = "/pk2/",
        .error = {FileOperation::Lock, "/pk2/.pk2devpatch.lock", 37, "No locks available"}};
    // Two choices meet in this type: byAttribute picks between clearing the read-only attribute
    // and chmod u+w, and run picks the closing words. The four combinations are all in the table.
    // Since the loop passes Posix throughout, the attribute wording comes from the value and not
    // from the platform.
    const ReadOnly readOnlyRestore{
        .path = ReadmePath, .byAttribute = true, .run = RunKind::Restore};
    const ReadOnly readOnlyPatch{.path = DevicePath, .byAttribute = true};
    ReadOnly readOnlyRestoreByBits = readOnlyRestore;
    readOnlyRestoreByBits.byAttribute = false;
    // The file field turns the sentence to the readme. Its text names the link and its target like
    // that of the device file, but without the "No devicefile found" opening.
    const FileIsLink readmeLink{.file = FileIsLink::File::Readme,
                                .path = ReadmePath,
                                .target = "/docs/PicKit 2 Readme.txt",
                                .targetIsFile = true};
    // The advice follows the entry: a hidden readme is to have its attributes cleared, while the
    // folder in the next value is to be moved aside. Both texts say that the readme is neither
    // saved nor replaced.
    const NotAnOrdinaryFile hiddenReadme{.at = At::Readme, .path = ReadmePath, .entry = hidden};
    const NotAnOrdinaryFile readmeFolder{.at = At::Readme, .path = ReadmePath, .entry = folder};
    // A link at the backup folder adds the clause that backups are never written through a link.
    // The ordinary file tried further down gets no such clause.
    const SavedInTheWay savedLink{.deviceFolder = "/pk2/", .entry = link};
    const SavedInTheWay savedUnseenRestore{
        .deviceFolder = "/pk2/", .entry = unseen, .run = RunKind::Restore};
    // A path the look did not take: a gate that asks about one is refused.
    const BackupInTheWay backupUnlooked{
        .deviceFolder = "/pk2/",
        .backup = SavedDevicePath,
        .original = DevicePath,
        .entry = PathInfo::Unknown(
            {FileOperation::Inspect, SavedDevicePath, 0, {}, OwnFinding::NotLookedAt})};
    // The unlooked path above has no system message to show, so its text takes the words "not
    // looked at by this run" from the finding itself. Here, by contrast, the entry is known and
    // its kind is enough.
    const SavedInTheWay savedFile{.deviceFolder = "/pk2/", .entry = PathInfo::Of(PathKind::File)};
    SavedInTheWay savedLinkRestore = savedLink;
    savedLinkRestore.run = RunKind::Restore;
    const BackupInTheWay backup{.deviceFolder = "/pk2/",
                                .backup = SavedDevicePath,
                                .original = DevicePath,
                                .entry = folder};
    // Changes both the entry and the run. For a single backup, a link is named without the clause
    // about writing through links that the folder's text has, and the restore's ending gives no
    // advice to move Saved aside.
    BackupInTheWay backupRestore = backup;
    backupRestore.entry = link;
    backupRestore.run = RunKind::Restore;
    // Both versions appear in the text, 1.61.00 for the copy and 1.62.14 for the device file, so
    // the user can see that the two differ.
    const SavedHoldsOtherDeviceFile otherDevice{.deviceFolder = "/pk2/",
                                                .copy = SavedDevicePath,
                                                .copyVersion = "1.61.00",
                                                .deviceFile = DevicePath,
                                                .deviceFileVersion = "1.62.14"};
    // The readme has no version number of its own to show, so the text quotes the whole version
    // line in double quotes and calls it the third line.
    const SavedHoldsOtherReadme otherReadme{.deviceFolder = "/pk2/",
                                            .copy = SavedReadmePath,
                                            .versionLine = "Device File Version 1.61.00",
                                            .readme = ReadmePath};
    const BackupUncompared uncompared{
        .backup = SavedDevicePath, .original = DevicePath, .error = denied};
    const ReadmeFormUnread formUnread{
        .path = ReadmePath, .error = {FileOperation::Read, ReadmePath, 5, "Input/output error"}};
    // The size 8 is carried but not shown, since the UTF-32 text complains of the encoding. The
    // size does appear for the odd-sized UTF-16 copy below: 9 bytes make four two-byte units and
    // one byte over, hence "its last character is cut in half".
    const ReadmeUneditable uneditable{
        .readme = ReadmePath, .uneditable = {Uneditable::Why::Utf32, ReadmeEncoding::Utf32, 8}};
    const SavedReadmeUneditable savedUneditable{
        .copy = SavedReadmePath,
        .uneditable = {Uneditable::Why::OddSizedUtf16, ReadmeEncoding::Utf16LittleEndian, 9}};
    // With readme set as well, the finding about the saved copy stays the same, but the advice
    // covers two files: open it and the readme, and "save both again".
    SavedReadmeUneditable bothUneditable = savedUneditable;
    bothUneditable.readme = ReadmePath;
    // A link in the place of the temporary file adds that temporary files are never written
    // through one. The copy below swaps in the kind Other, which reads "a device, a pipe or a
    // socket" and drops that clause.
    const NotAnOrdinaryFile temporary{
        .at = At::Temporary, .path = "/pk2/PK2DeviceFile.dat.new", .entry = link};
    NotAnOrdinaryFile temporaryOther = temporary;
    temporaryOther.entry = PathInfo::Of(PathKind::Other);
    // Uses the same error as the uncompared backup above, but another sentence: that one compares
    // the backup with its original, this one compares the device file with its saved copy.
    const NotComparedWithSaved notCompared{.path = DevicePath, .error = denied};
    // Opens like the refusal about another device file but carries no versions, and it adds
    // "Nothing is put back." before the usual ending.
    const SavedNotTheOriginal notOriginal{
        .deviceFolder = "/pk2/", .deviceFile = DevicePath, .copy = SavedDevicePath};
    // needed is a lower bound, which the text words as "at least 409600 bytes". Both numbers are
    // printed plainly, without grouping or units larger than bytes.
    const NoRoom noRoom{.folder = "/pk2/", .needed = 409600, .free = 4096};

    // The opening for each case in which no usable device file was found. Unlike the "Already
    // patched" texts, it has no blank before the line break.
    const std::string noDevice = "No devicefile found, exiting now...\n";
    // Rows that differ from their type's defaults in a single field are built in place; the others
    // use the values named above. The expected texts are joined from a literal and one of the
    // shared endings, so a change to an ending is made in one spot.
    const std::pair<FolderRefusal, std::string> cases[] = {
        {folderLink,
         "The device folder /pk2/ is a link to /data/pk2, and the patch does not work through a "
         "link. Run it on /data/pk2 itself." +
             nothing},
        {inSaved,
         "The folder /pk2/Saved/ is the backup folder Saved of the device folder /pk2/: it holds "
         "the originals kept there. Run the patch on /pk2/ instead." +
             nothing},
        {restoreInSaved,
         "The folder /pk2/Saved/ is the backup folder Saved of the device folder /pk2/: it holds "
         "the originals kept there. Run the restore on /pk2/ instead." +
             nothing},
        {NotTheDeviceFile{.path = "/pk2/devices.dat"},
         noDevice +
             "/pk2/devices.dat is not the device file: this program patches only a file named "
             "PK2DeviceFile.dat. Point it to that file, or to the folder that holds it." +
             nothing},
        {DeviceFileNotThere{.path = DevicePath},
         noDevice + "Looked for /pk2/PK2DeviceFile.dat: it is not there." + nothing},
        {deviceLink,
         noDevice +
             "Looked for /pk2/PK2DeviceFile.dat: it is a link to /data/PK2DeviceFile.dat, and "
             "the patch does not work through a link. Run it on the folder that holds "
             "/data/PK2DeviceFile.dat." +
             nothing},
        {deviceToDevice,
         noDevice +
             "Looked for /pk2/PK2DeviceFile.dat: it is a link to /dev/zero, and the patch does not "
             "work through a link." +
             nothing},
        {NotAnOrdinaryFile{.path = DevicePath, .entry = hidden},
         noDevice +
             "Looked for /pk2/PK2DeviceFile.dat: it is a hidden or system file, which does not "
             "count. Clear its hidden and system attributes to patch it." +
             nothing},
        {notOrdinary,
         noDevice + "Looked for /pk2/PK2DeviceFile.dat: it is a folder, not an ordinary file." +
             nothing},
        {missing, noDevice + "Looked for /pk2/PK2DeviceFile.dat: the folder /pk2/ does not exist." +
                      nothing},
        {notAFolder,
         noDevice +
             "Looked for /pk2/PK2DeviceFile.dat: /pk2/ is not a folder: it is an ordinary file." +
             nothing},
        {notWritable,
         "The patch could not write in the folder /pk2/: Read-only file system. Run it as a user "
         "who may change the folder, or on a copy of the folder." +
             nothing},
        {LockBusy{.folder = "/pk2/"},
         "Another run of the patch is using the folder /pk2/. Let it finish, then run the patch "
         "again if it did not complete." +
             nothing},
        {busyRestore,
         "Another run of the patch is using the folder /pk2/. Let it finish, then run the "
         "restore again." +
             nothing},
        {lockInTheWay,
         "/pk2/.pk2devpatch.lock is in the way of the lock that keeps other runs out of the "
         "folder: it is a folder, which the lock never replaces. Move it aside, then run again." +
             nothing},
        {lockFailed,
         "Could not lock the folder /pk2/ against other runs: lock of /pk2/.pk2devpatch.lock "
         "failed: No locks available" +
             nothing},
        {ReadOnly{.path = DevicePath},
         "/pk2/PK2DeviceFile.dat is read-only. Give its owner the right to write it (chmod u+w) "
         "and run the patch again." +
             nothing},
        {readOnlyRestore,
         "/pk2/PicKit 2 Readme.txt is read-only. Clear its read-only attribute and restore "
         "again." +
             nothing},
        {readOnlyPatch,
         "/pk2/PK2DeviceFile.dat is read-only. Clear its read-only attribute and run the patch "
         "again." +
             nothing},
        {readOnlyRestoreByBits,
         "/pk2/PicKit 2 Readme.txt is read-only. Give its owner the right to write it (chmod "
         "u+w) and restore again." +
             nothing},
        {readmeLink,
         "The readme /pk2/PicKit 2 Readme.txt is a link to /docs/PicKit 2 Readme.txt, and the "
         "patch does not work through a link. Run it on the folder that holds /docs/PicKit 2 "
         "Readme.txt." +
             nothing},
        {hiddenReadme,
         "The readme /pk2/PicKit 2 Readme.txt is not an ordinary file: it is a hidden or system "
         "file. It is neither saved nor replaced; clear its hidden and system attributes, then "
         "run the patch again." +
             nothing},
        {readmeFolder,
         "The readme /pk2/PicKit 2 Readme.txt is not an ordinary file: it is a folder. It is "
         "neither saved nor replaced; move it aside, then run the patch again." +
             nothing},
        {savedLink,
         "The backup folder /pk2/Saved is in the way: it is a link to ../elsewhere; the backups "
         "are never written through a link." +
             moveSaved},
        {savedUnseenRestore,
         "The backup folder /pk2/Saved is in the way: it cannot be opened: Permission denied." +
             nothing},
        {savedFile,
         "The backup folder /pk2/Saved is in the way: it is an ordinary file." + moveSaved},
        {backupUnlooked,
         "The backup /pk2/Saved/PK2DeviceFile.dat is in the way: it cannot be opened: not looked "
         "at by this run, not a copy of /pk2/PK2DeviceFile.dat." +
             moveSaved},
        {savedLinkRestore,
         "The backup folder /pk2/Saved is in the way: it is a link to ../elsewhere; the backups "
         "are never written through a link." +
             nothing},
        {backup,
         "The backup /pk2/Saved/PK2DeviceFile.dat is in the way: it is a folder, not a copy of "
         "/pk2/PK2DeviceFile.dat." +
             moveSaved},
        {backupRestore,
         "The backup /pk2/Saved/PK2DeviceFile.dat is in the way: it is a link to ../elsewhere, "
         "not a copy of /pk2/PK2DeviceFile.dat." +
             nothing},
        {otherDevice,
         "/pk2/Saved holds another device file: /pk2/Saved/PK2DeviceFile.dat (version 1.61.00) "
         "is not a copy of /pk2/PK2DeviceFile.dat (version 1.62.14), whose original would be "
         "kept nowhere." +
             moveSaved},
        {otherReadme,
         "/pk2/Saved holds another readme: /pk2/Saved/PicKit 2 Readme.txt (its third line reads "
         "\"Device File Version 1.61.00\") is not a copy of /pk2/PicKit 2 Readme.txt, which "
         "would be lost." +
             moveSaved},
        {uncompared,
         "Could not compare the backup /pk2/Saved/PK2DeviceFile.dat with /pk2/PK2DeviceFile.dat: "
         "open of /pk2/Saved/PK2DeviceFile.dat failed: Permission denied" +
             nothing},
        {formUnread,
         "Could not read /pk2/PicKit 2 Readme.txt to tell how it is encoded: read of /pk2/PicKit "
         "2 Readme.txt failed: Input/output error" +
             nothing},
        {uneditable,
         "The readme /pk2/PicKit 2 Readme.txt cannot be edited: it is UTF-32 text (with "
         "byte-order mark), which the patch does not edit. Open it in a text editor and save it "
         "again as UTF-16 or as 8-bit text, then run the patch again." +
             nothing},
        {savedUneditable,
         "The saved copy /pk2/Saved/PicKit 2 Readme.txt of the readme, from which the patch "
         "rebuilds it, cannot be edited: it is UTF-16 text (little-endian, with byte-order mark) "
         "of 9 bytes, an odd number, so its last character is cut in half. Open it in a text "
         "editor and save it again as UTF-16 or as 8-bit text, then run the patch again." +
             nothing},
        {bothUneditable,
         "The saved copy /pk2/Saved/PicKit 2 Readme.txt of the readme, from which the patch "
         "rebuilds it, cannot be edited: it is UTF-16 text (little-endian, with byte-order mark) "
         "of 9 bytes, an odd number, so its last character is cut in half. Open it and "
         "/pk2/PicKit 2 Readme.txt in a text editor and save both again as UTF-16 or as 8-bit "
         "text, then run the patch again." +
             nothing},
        {temporary,
         "/pk2/PK2DeviceFile.dat.new is in the way of the patch's temporary file: it is a link "
         "to ../elsewhere; temporary files are never written through a link. Move it aside, "
         "then run the patch again." +
             nothing},
        {temporaryOther,
         "/pk2/PK2DeviceFile.dat.new is in the way of the patch's temporary file: it is a "
         "device, a pipe or a socket. Move it aside, then run the patch again." +
             nothing},
        {notCompared,
         "Could not compare /pk2/PK2DeviceFile.dat with its saved copy: open of "
         "/pk2/Saved/PK2DeviceFile.dat failed: Permission denied" +
             nothing},
        {notOriginal,
         "/pk2/Saved holds another device file: /pk2/Saved/PK2DeviceFile.dat is not the original "
         "of /pk2/PK2DeviceFile.dat, which would be lost. Nothing is put back." +
             nothing},
        {noRoom,
         "There is not room enough on the disk of /pk2/: the patch writes at least 409600 bytes "
         "there, and 4096 are free. Free some space, then run the patch again." +
             nothing},
    };
    // Each row is checked twice: once through the text of a folder refusal, and once wrapped in
    // the wider Refusal and passed to ErrorText as a run's error. The second check ensures that
    // the way through the general error adds or loses nothing.
    for (const auto& [refusal, text] : cases) {
        SCOPED_TRACE(refusal.index());
        EXPECT_EQ(RefusalText(refusal, Platform::Posix), text);
        EXPECT_EQ(ErrorText(pk2::Refusal(refusal), Platform::Posix), text);
    }
}

// Where the systems' terms differ, Windows' words are its own.
TEST(RunWords, AnUnwritableFolderOnWindowsIsForAnAdministrator) {
    // The same refusal type as in the Posix table, now with the restore and the other platform.
    // The run changes the opening to "The restore could not write", and the platform changes the
    // advice to "Run as administrator"; the backslashes of the folder are shown as they are.
    const FolderRefusal refusal =
        NotWritable{.folder = "C:\\PICkit 2\\",
                    .error = {FileOperation::Write, "C:\\PICkit 2\\", 5, "Access is denied"},
                    .run = RunKind::Restore};
    EXPECT_EQ(RefusalText(refusal, Platform::Windows),
              "The restore could not write in the folder C:\\PICkit 2\\: Access is denied. "
              "Right-click the program and choose \"Run as administrator\", or run it on a copy "
              "of the folder.\nNothing was changed.");
    // Compared with RefusalText instead of a second copy of the literal. It would fail if
    // ErrorText dropped the platform on the way, as the Posix advice differs.
    EXPECT_EQ(ErrorText(pk2::Refusal(refusal), Platform::Windows),
              RefusalText(refusal, Platform::Windows));
}

// An error that is no refusal or failure: the run found no device folder.
TEST(RunWords, NoDeviceFileReadsAsTheRunShowsIt) {
    // The bare line, with neither a line break nor the "Nothing was changed." ending that the
    // folder refusals with the same opening carry.
    EXPECT_EQ(ErrorText(NoDeviceFile{}, Platform::Posix), "No devicefile found, exiting now...");
}

// Builds a failure with the folder and the error that the rows below have in common, so each row
// names just its kind and path. The fields that only some kinds use (other, defect, uneditable,
// deviceRestored) stay at their defaults, and the test sets them afterwards.
StageFailure Stage(StageFailure::Kind kind, std::string path) {
    return {.kind = kind,
            .deviceFolder = "/pk2/",
            .path = std::move(path),
            .error = {FileOperation::Write, "/pk2/PK2DeviceFile.dat.new", 28,
                      "No space left on device"}};
}

// The text of a stage failure has two parts: what could not be done, and the state in which the
// files were left. The second part is what the user acts on, so it must match how far the run had
// come.
TEST(RunWords, EachStageFailureReadsAsTheRunShowsIt) {
    using S = StageFailure::Kind;
    // The shared error in words, with the colon that joins it to the sentence before. Kinds whose
    // text gives a reason of their own, such as a wrong image or a missing saved readme, do not
    // use it.
    const std::string failed =
        ": write of /pk2/PK2DeviceFile.dat.new failed: No space left on device";
    // For failures while the backups are being made: the text must not promise that originals are
    // in Saved, as the copying did not complete.
    const std::string unchanged = "\nThe device file and the readme were not changed.";
    // For patch failures after the backups are made but before either file is replaced. Here the
    // text may point to the originals in /pk2/Saved.
    const std::string kept =
        "\nThe device file and the readme were not changed; their originals are also in "
        "/pk2/Saved.";
    // For a restore that failed before it put anything back.
    const std::string neither =
        "\nNeither file was changed. The saved copies are still in /pk2/Saved.";

    // Two paths are needed here: path is the file being backed up and other is the backup it was
    // to become.
    StageFailure notBackedUp = Stage(S::NotBackedUp, "/pk2/PK2DeviceFile.dat");
    notBackedUp.other = "/pk2/Saved/PK2DeviceFile.dat";
    // The text explains the defect by its numbers, a parts count of 853 where 854 was expected,
    // and leaves out the write error that the helper filled in.
    StageFailure wrong = Stage(S::CameOutWrong, "/pk2/PK2DeviceFile.dat");
    wrong.defect = {.kind = ImageDefect::Kind::PartsCount, .number = 853, .expected = 854};
    // Here path is the readme to be rewritten and other the saved copy it is rebuilt from. The
    // reason names the saved copy ("edit of /pk2/Saved/... failed"), because it is that file's
    // UTF-32 text that cannot be edited.
    StageFailure uneditable = Stage(S::SavedReadmeUneditable, "/pk2/PicKit 2 Readme.txt");
    uneditable.other = "/pk2/Saved/PicKit 2 Readme.txt";
    uneditable.uneditable = {Uneditable::Why::Utf32, ReadmeEncoding::Utf32, 8};
    // The edit's own check of content that names no file.
    StageFailure notEdited = Stage(S::ReadmeNotRewritten, "/pk2/PicKit 2 Readme.txt");
    // Replaces the helper's error with one that has neither a path nor a system message. The text
    // then reads "edit failed:" without "of" and a path, and the reason comes from the finding.
    notEdited.error = {FileOperation::Edit, {}, 0, {}, OwnFinding::Uneditable};
    StageFailure readmeAfterDevice = Stage(S::ReadmeNotRestored, "/pk2/PicKit 2 Readme.txt");
    // Says that the device file had already been put back when the readme failed. The ending must
    // then tell of a half-done restore and ask for another run, where the same kind without the
    // flag says that neither file was changed.
    readmeAfterDevice.deviceRestored = true;

    // The endings trace the order of the work. A patch that fails with DeviceFileNotPlaced has
    // rebuilt the readme already, so its text asks for the patch to be applied again.
    // NoPlaceForParts ends with the plain "Nothing was changed." instead of the line about both
    // files.
    const std::pair<StageFailure, std::string> cases[] = {
        {Stage(S::SavedNotMade, "/pk2/Saved"),
         "Could not create the backup folder /pk2/Saved" + failed + unchanged},
        {notBackedUp, "Could not back up /pk2/PK2DeviceFile.dat to /pk2/Saved/PK2DeviceFile.dat" +
                          failed + unchanged},
        {Stage(S::BackupsNotFlushed, "/pk2/Saved"),
         "Could not make the backups in /pk2/Saved safe on the disk" + failed + unchanged},
        {Stage(S::NoPlaceForParts, "/pk2/PK2DeviceFile.dat"),
         "The device file /pk2/PK2DeviceFile.dat has no place for the new parts.\nNothing was "
         "changed."},
        {wrong,
         "The new device file for /pk2/PK2DeviceFile.dat came out wrong (its parts count is 853 "
         "instead of 854), so it was not put in place. Please report this fault." +
             kept},
        {Stage(S::DeviceFileNotWritten, "/pk2/PK2DeviceFile.dat"),
         "Could not write the device file /pk2/PK2DeviceFile.dat" + failed + kept},
        {Stage(S::SavedReadmeMissing, "/pk2/Saved/PicKit 2 Readme.txt"),
         "The saved copy /pk2/Saved/PicKit 2 Readme.txt of the readme is missing." + kept},
        {Stage(S::ReadmeNotRewritten, "/pk2/PicKit 2 Readme.txt"),
         "Could not rewrite the readme /pk2/PicKit 2 Readme.txt" + failed + kept},
        {notEdited,
         "Could not rewrite the readme /pk2/PicKit 2 Readme.txt: edit failed: the line rules "
         "cannot edit its text" +
             kept},
        {uneditable,
         "Could not rewrite the readme /pk2/PicKit 2 Readme.txt: edit of /pk2/Saved/PicKit 2 "
         "Readme.txt failed: it is UTF-32 text (with byte-order mark), which the patch does not "
         "edit" +
             kept},
        {Stage(S::DeviceFileNotPlaced, "/pk2/PK2DeviceFile.dat"),
         "Could not write the device file /pk2/PK2DeviceFile.dat" + failed +
             "\nThe device file was not changed. The readme was rebuilt already; re-apply the "
             "patch to complete it."},
        {Stage(S::DeviceFileNotRestored, "/pk2/PK2DeviceFile.dat"),
         "Could not restore the device file /pk2/PK2DeviceFile.dat" + failed + neither},
        {Stage(S::ReadmeNotRestored, "/pk2/PicKit 2 Readme.txt"),
         "Could not restore the readme /pk2/PicKit 2 Readme.txt" + failed + neither},
        {readmeAfterDevice,
         "Could not restore the readme /pk2/PicKit 2 Readme.txt" + failed +
             "\nThe device file was restored; the readme was not changed. Run the restore again "
             "to put it back too."},
    };
    // The trace prints the kind as a number. ReadmeNotRewritten and ReadmeNotRestored each occur
    // in two rows, so for these the texts in the message show which row failed.
    for (const auto& [failure, text] : cases) {
        SCOPED_TRACE(static_cast<int>(failure.kind));
        EXPECT_EQ(FailureText(failure), text);
    }
}

// The per-user copy's closing line says what to do by the kind of run.
TEST(RunWords, APerUserCopysLineSaysWhatToDoAfterEachRun) {
    // The part of the note that stays the same for both runs. It ends after the semicolon and its
    // blank, where the advice is joined on.
    const std::string note =
        "Note: C:\\Users\\me\\VirtualStore\\PK2DeviceFile.dat is a per-user copy, which "
        "programs that run without administrator rights and without a manifest read instead; ";
    // run is left at its default here and must give the patch's advice. The same line is then
    // switched to Restore, so nothing but the run can account for the change from "patch its
    // folder too" to "restore its folder too".
    StatusLine line{.step = StatusLine::Step::PerUserCopy,
                    .path = "C:\\Users\\me\\VirtualStore\\PK2DeviceFile.dat"};
    EXPECT_EQ(StatusText(line), note + "delete it, or patch its folder too.");
    line.run = RunKind::Restore;
    EXPECT_EQ(StatusText(line), note + "delete it, or restore its folder too.");
}

// The Windows programs' command line names the argument they cannot read.
TEST(RunWords, AnUnreadableArgumentIsNamedByItsNumber) {
    // The number is shown just as it is passed in, with no shift by one. The argument itself is
    // not quoted, since it has no UTF-8 form to print.
    EXPECT_EQ(UnreadableArgumentText(2), "argument 2 holds a character that has no UTF-8 form");
}

// Where the dialog looked and where to point, with the software's folder
// when it was found and without it when not.
TEST(RunWords, TheDialogsLinesBeforeItAsksForTheDeviceFileSayWhereToPoint) {
    EXPECT_EQ(NotInStartFolderLine("C:\\work"), "PK2DeviceFile.dat is not in C:\\work.");
    EXPECT_EQ(PointToDeviceFileLine(""), "Point to it in the PICkit 2 software's folder.");
    // When the folder is known, it is placed last, after a colon and without a full stop, so that
    // no stop can be taken for a part of the path.
    EXPECT_EQ(PointToDeviceFileLine("C:\\Program Files\\Microchip\\PICkit 2 v2"),
              "Point to it in the PICkit 2 software's folder, where the prompt opens: "
              "C:\\Program Files\\Microchip\\PICkit 2 v2");
    // The run decides the verb: "can be patched" here and "can be restored" in the next check. The
    // picked path is quoted in full, and the rest of the text is the same for both.
    EXPECT_EQ(WrongPickText("C:\\work\\notes.txt", RunKind::Patch),
              "C:\\work\\notes.txt is not the device file: only a file named PK2DeviceFile.dat "
              "can be patched. Pick that file.");
    EXPECT_EQ(WrongPickText("C:\\work\\notes.txt", RunKind::Restore),
              "C:\\work\\notes.txt is not the device file: only a file named PK2DeviceFile.dat "
              "can be restored. Pick that file.");
}

}  // namespace
}  // namespace pk2::test
