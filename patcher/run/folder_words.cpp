// The words for what the folder gates find, and for a readme the line rules
// cannot edit.
#include "names.h"
#include "run_words.h"

namespace pk2 {
namespace {

using Kind = FolderRefusal::Kind;

// Each phrase carries its own article or wording because ItIs puts "it is" in front of it.
std::string KindText(const PathInfo& info) {
    switch (info.kind) {
        case PathKind::Absent: return "not there";
        case PathKind::File: return "an ordinary file";
        case PathKind::HiddenFile: return "a hidden or system file";
        case PathKind::Folder: return "a folder";
        // The target is shown as the link records it, so a relative one stays relative. The target
        // field of a refusal is joined to the link's own folder instead: a link a/x to ../b reads
        // "../b" here and a/../b there.
        case PathKind::Link: return "a link to " + info.linkTarget;
        case PathKind::Other: return "a device, a pipe or a socket";
        case PathKind::Uninspectable: return "something the system will not describe";
    }
    // The switch has no default, so a compiler that checks enum switches can point out a new kind;
    // a value no case names gives an empty phrase.
    return {};
}

// The closing lines of a patch that Saved stops: it would keep nothing
// there, so Saved must go aside.
std::string MoveSavedAside(const std::string& deviceFolder) {
    // Starts on a new line and brings its own closing "Nothing was changed.", so callers append it
    // right after a full stop and add nothing behind it.
    return "\nMove " + BackupFolderPath(deviceFolder) +
           " aside (rename it), then run the patch again.\nNothing was changed.";
}

// Words sends two kinds here, so whatever is not ReadmeUneditable is taken to be
// SavedReadmeUneditable, with path naming the saved copy.
std::string ReadmeUneditableText(const FolderRefusal& refusal) {
    const std::string why = UneditableText(refusal.uneditable);
    if (refusal.kind == Kind::ReadmeUneditable) {
        return "The readme " + refusal.path + " cannot be edited: " + why +
               ". Open it in a text editor and save it again as UTF-16 or as 8-bit text, then run "
               "the patch again.\nNothing was changed.";
    }
    // An empty other means there is no ordinary readme in the folder to name, so the saved copy is
    // the one file to convert.
    if (refusal.other.empty()) {
        return "The saved copy " + refusal.path +
               " of the readme, from which the patch rebuilds it, cannot be edited: " + why +
               ". Open it in a text editor and save it again as UTF-16 or as 8-bit text, then run "
               "the patch again.\nNothing was changed.";
    }
    // Both files must be converted. If the copy alone were saved in a new encoding, its bytes
    // would differ from the readme's, and the next patch could refuse it as another readme.
    return "The saved copy " + refusal.path +
           " of the readme, from which the patch rebuilds it, cannot be edited: " + why +
           ". Open it and " + refusal.other +
           " in a text editor and save both again as UTF-16 or as 8-bit text, then run the patch "
           "again.\nNothing was changed.";
}

// What stands where Saved belongs: the patch keeps nothing in it, and
// neither run works through a link.
std::string SavedInTheWayText(const FolderRefusal& refusal) {
    const std::string it = ItIs(refusal.entry);
    // MoveSavedAside ends by telling the user to run the patch again, which is no advice for a
    // restore; a restore gets the bare closing line.
    const bool patch = refusal.run == RunKind::Patch;
    if (refusal.entry.kind == PathKind::Link) {
        return "The backup folder " + refusal.path + " is in the way: " + it +
               "; the backups are never written through a link." +
               (patch ? MoveSavedAside(refusal.deviceFolder) : "\nNothing was changed.");
    }
    return "The backup folder " + refusal.path + " is in the way: " + it + "." +
           (patch ? MoveSavedAside(refusal.deviceFolder) : "\nNothing was changed.");
}

// Refusals of what stands in the way of what the run reads or writes.
std::string InTheWayText(const FolderRefusal& refusal) {
    const std::string it = ItIs(refusal.entry);
    switch (refusal.kind) {
        case Kind::LockInTheWay:
            return refusal.path +
                   " is in the way of the lock that keeps other runs out of the folder: " + it +
                   ", which the lock never replaces. Move it aside, then run again.\nNothing was "
                   "changed.";
        case Kind::SavedInTheWay: return SavedInTheWayText(refusal);
        // Here path is the place in Saved and other is the file in the device folder whose copy
        // belongs there. As above, the run decides how the message closes.
        case Kind::BackupInTheWay:
            return "The backup " + refusal.path + " is in the way: " + it + ", not a copy of " +
                   refusal.other + "." +
                   (refusal.run == RunKind::Patch ? MoveSavedAside(refusal.deviceFolder)
                                                  : "\nNothing was changed.");
        case Kind::TemporaryInTheWay:
            // A link gets its reason spelled out, since the user may expect the patch to follow it
            // to a file that could be written.
            if (refusal.entry.kind == PathKind::Link) {
                return refusal.path + " is in the way of the patch's temporary file: " + it +
                       "; temporary files are never written through a link. Move it aside, then "
                       "run the patch again.\nNothing was changed.";
            }
            return refusal.path + " is in the way of the patch's temporary file: " + it +
                   ". Move it aside, then run the patch again.\nNothing was changed.";
        // Words passes on the four kinds above. A kind routed here without a case of its own would
        // give the user an empty message.
        default: return {};
    }
}

// Refusals of the copies in Saved that are not this folder's originals.
std::string SavedCopyText(const FolderRefusal& refusal) {
    const std::string saved = BackupFolderPath(refusal.deviceFolder);
    switch (refusal.kind) {
        case Kind::SavedHoldsOtherDeviceFile:
            return saved + " holds another device file: " + refusal.path + " (version " +
                   refusal.version + ") is not a copy of " + refusal.other + " (version " +
                   refusal.otherVersion + "), whose original would be kept nowhere." +
                   MoveSavedAside(refusal.deviceFolder);
        // For a readme, version holds a line of the copy's text and not a bare version number,
        // hence the quotation marks around it.
        case Kind::SavedHoldsOtherReadme:
            return saved + " holds another readme: " + refusal.path + " (its third line reads \"" +
                   refusal.version + "\") is not a copy of " + refusal.other +
                   ", which would be lost." + MoveSavedAside(refusal.deviceFolder);
        // The roles are turned round from the two cases above: path is the device file in the
        // folder and other is the copy in Saved. This stops a restore, so there is no advice to
        // move Saved aside.
        case Kind::SavedNotTheOriginal:
            return saved + " holds another device file: " + refusal.other +
                   " is not the original of " + refusal.path +
                   ", which would be lost. Nothing is put back.\nNothing was changed.";
        default: return {};
    }
}

// Refusals of where the device file is, or is not.
std::string PlaceText(const FolderRefusal& refusal) {
    // The common first line of the refusals that found no usable device file; FolderIsLink and
    // FolderIsSaved do without it, as they object to the folder itself.
    const std::string noDevice = std::string(NoDeviceFileText) + "\n";
    switch (refusal.kind) {
        case Kind::FolderIsLink:
            return "The device folder " + refusal.path + " is a link to " + refusal.target +
                   ", and the patch does not work through a link. Run it on " + refusal.target +
                   " itself.\nNothing was changed.";
        case Kind::FolderIsSaved:
            return "The folder " + refusal.path + " is the backup folder " +
                   std::string(BackupFolderName) + " of the device folder " + refusal.other +
                   ": it holds the originals kept there." +
                   (refusal.run == RunKind::Patch
                        ? " Run the patch on " + refusal.other + " instead."
                        : " Run the restore on " + refusal.other + " instead.") +
                   "\nNothing was changed.";
        // Here path is what the user named in place of a folder, so the message says what the
        // program accepts instead of where it looked.
        case Kind::NotTheDeviceFile:
            return std::string(NoDeviceFileText) + "\n" + refusal.path +
                   " is not the device file: this program patches only a file named " +
                   std::string(DeviceFileName) +
                   ". Point it to that file, or to the folder that holds it.\nNothing was changed.";
        case Kind::DeviceFileNotThere:
            return noDevice + "Looked for " + refusal.path +
                   ": it is not there.\nNothing was changed.";
        // Advice to go to the folder holding the target makes sense when an ordinary file stands
        // there. For a link that leads nowhere, or to a folder, the message just states the fact.
        case Kind::DeviceFileIsLink:
            if (refusal.targetIsFile) {
                return noDevice + "Looked for " + refusal.path + ": it is a link to " +
                       refusal.target +
                       ", and the patch does not work through a link. Run it on the folder that "
                       "holds " +
                       refusal.target + ".\nNothing was changed.";
            }
            return noDevice + "Looked for " + refusal.path + ": it is a link to " + refusal.target +
                   ", and the patch does not work through a link.\nNothing was changed.";
        case Kind::DeviceFileHidden:
            return noDevice + "Looked for " + refusal.path +
                   ": it is a hidden or system file, which does not count. Clear its hidden and "
                   "system attributes to patch it.\nNothing was changed.";
        case Kind::DeviceFileNotOrdinary:
            return noDevice + "Looked for " + refusal.path + ": " + ItIs(refusal.entry) +
                   ", not an ordinary file.\nNothing was changed.";
        // In this case and the next, path is the device file that was looked for and other is the
        // folder that should hold it.
        case Kind::FolderMissing:
            return noDevice + "Looked for " + refusal.path + ": the folder " + refusal.other +
                   " does not exist.\nNothing was changed.";
        case Kind::FolderNotAFolder:
            // The entry describes the folder here, whereas in DeviceFileNotOrdinary it describes
            // what stands at the device file's own path.
            return noDevice + "Looked for " + refusal.path + ": " + refusal.other +
                   " is not a folder: " + ItIs(refusal.entry) + ".\nNothing was changed.";
        default: return {};
    }
}

}  // namespace

// Gives a noun phrase with neither article nor full stop, so that it fits behind "it is" in
// UneditableText.
std::string EncodingWords(ReadmeEncoding encoding) {
    switch (encoding) {
        case ReadmeEncoding::EightBit: return "8-bit text";
        case ReadmeEncoding::Utf16LittleEndian:
            return "UTF-16 text (little-endian, with byte-order mark)";
        case ReadmeEncoding::Utf16BigEndian:
            return "UTF-16 text (big-endian, with byte-order mark)";
        case ReadmeEncoding::Utf32: return "UTF-32 text (with byte-order mark)";
    }
    return {};
}

// Gives a clause without a full stop, which callers set after "cannot be edited: " and close
// themselves. An editable readme gives an empty string, so ask first whether there is anything to
// explain.
std::string UneditableText(const Uneditable& uneditable) {
    switch (uneditable.why) {
        case Uneditable::Why::Editable: return {};
        case Uneditable::Why::Utf32:
            return "it is " + EncodingWords(uneditable.encoding) +
                   ", which the patch does not edit";
        // UTF-16 is built of two-byte units. A two-byte mark and five such units make 12 bytes; at
        // 13, one byte is left over that belongs to no whole unit.
        case Uneditable::Why::OddSizedUtf16:
            return "it is " + EncodingWords(uneditable.encoding) + " of " +
                   std::to_string(uneditable.size) +
                   " bytes, an odd number, so its last character is cut in half";
    }
    return {};
}

namespace {

// Why the run cannot write in the folder, and what to do in the system's
// own terms.
std::string NotWritableText(const FolderRefusal& refusal, Platform platform) {
    // The path is the folder that failed the write check, which for a patch can be Saved as well
    // as the device folder.
    const std::string cannotWrite = refusal.run == RunKind::Patch
                                        ? "The patch could not write in the folder " +
                                              refusal.path + ": " + ReasonText(refusal.error) + "."
                                        : "The restore could not write in the folder " +
                                              refusal.path + ": " + ReasonText(refusal.error) + ".";
    // The platform comes in as an argument, so the wording for either system can be produced on
    // any system.
    const std::string advice =
        platform == Platform::Windows
            ? " Right-click the program and choose \"Run as administrator\", or run it on a copy "
              "of the folder."
            : " Run it as a user who may change the folder, or on a copy of the folder.";
    return cannotWrite + advice + "\nNothing was changed.";
}

// How to make a read-only file writable, and which run to make again.
std::string ReadOnlyAdvice(const FolderRefusal& refusal) {
    const bool patch = refusal.run == RunKind::Patch;
    // The gate sets byAttribute from the path separator, a backslash meaning Windows, so this
    // advice needs no platform argument.
    if (refusal.byAttribute) {
        return patch ? "Clear its read-only attribute and run the patch again."
                     : "Clear its read-only attribute and restore again.";
    }
    return patch ? "Give its owner the right to write it (chmod u+w) and run the patch again."
                 : "Give its owner the right to write it (chmod u+w) and restore again.";
}

// Expects a refusal whose texts have already gone through Shown, as RefusalText prepares it, and
// joins them as they are. The kinds not worded here go to a helper with its own switch, so a new
// kind routed to one needs a case there too.
std::string Words(const FolderRefusal& refusal, Platform platform) {
    const bool patch = refusal.run == RunKind::Patch;
    switch (refusal.kind) {
        // It says "at least" because the readme is not counted. With a device file of 1000 bytes
        // and 200 bytes of records, the patch needs 1200 bytes, or 2200 when it must also make the
        // backup.
        case Kind::NoRoom:
            return "There is not room enough on the disk of " + refusal.path +
                   ": the patch writes at least " + std::to_string(refusal.needed) +
                   " bytes there, and " + std::to_string(refusal.free) +
                   " are free. Free some space, then run the patch again.\nNothing was changed.";
        case Kind::NotWritable: return NotWritableText(refusal, platform);
        // The other run may itself be a patch that does the whole job, so patching again is
        // advised just in case it did not complete; a restore still has to be run.
        case Kind::LockBusy:
            return "Another run of the patch is using the folder " + refusal.path + "." +
                   (patch ? " Let it finish, then run the patch again if it did not complete."
                          : " Let it finish, then run the restore again.") +
                   "\nNothing was changed.";
        case Kind::LockFailed:
            // No full stop is added after DescribeFailure, here or in the cases below, while
            // ReasonText is followed by one.
            return "Could not lock the folder " + refusal.path +
                   " against other runs: " + DescribeFailure(refusal.error) +
                   "\nNothing was changed.";
        case Kind::ReadOnly:
            return refusal.path + " is read-only. " + ReadOnlyAdvice(refusal) +
                   "\nNothing was changed.";
        // Same rule as for a device file that is a link: the advice to go elsewhere is given when
        // an ordinary file stands at the target.
        case Kind::ReadmeIsLink:
            if (refusal.targetIsFile) {
                return "The readme " + refusal.path + " is a link to " + refusal.target +
                       ", and the patch does not work through a link. Run it on the folder that "
                       "holds " +
                       refusal.target + ".\nNothing was changed.";
            }
            return "The readme " + refusal.path + " is a link to " + refusal.target +
                   ", and the patch does not work through a link.\nNothing was changed.";
        // A hidden readme can stay where it is once its attributes are cleared; anything else has
        // to be moved out of the way.
        case Kind::ReadmeNotOrdinary:
            return "The readme " + refusal.path +
                   " is not an ordinary file: " + ItIs(refusal.entry) + "." +
                   (refusal.entry.kind == PathKind::HiddenFile
                        ? " It is neither saved nor replaced; clear its hidden and system "
                          "attributes, then run the patch again."
                        : " It is neither saved nor replaced; move it aside, then run the patch "
                          "again.") +
                   "\nNothing was changed.";
        // Here path is the backup and other the file it was to match. In the next case path is the
        // file in the folder, and its copy is left unnamed.
        case Kind::BackupUncompared:
            return "Could not compare the backup " + refusal.path + " with " + refusal.other +
                   ": " + DescribeFailure(refusal.error) + "\nNothing was changed.";
        case Kind::NotComparedWithSaved:
            return "Could not compare " + refusal.path +
                   " with its saved copy: " + DescribeFailure(refusal.error) +
                   "\nNothing was changed.";
        // Differs from ReadmeUneditable: the bytes could not be read, so nothing is known of the
        // encoding and no conversion is advised.
        case Kind::ReadmeFormUnread:
            return "Could not read " + refusal.path +
                   " to tell how it is encoded: " + DescribeFailure(refusal.error) +
                   "\nNothing was changed.";
        case Kind::ReadmeUneditable:
        case Kind::SavedReadmeUneditable: return ReadmeUneditableText(refusal);
        case Kind::LockInTheWay:
        case Kind::SavedInTheWay:
        case Kind::BackupInTheWay:
        case Kind::TemporaryInTheWay: return InTheWayText(refusal);
        case Kind::SavedHoldsOtherDeviceFile:
        case Kind::SavedHoldsOtherReadme:
        case Kind::SavedNotTheOriginal: return SavedCopyText(refusal);
        case Kind::FolderIsLink:
        case Kind::FolderIsSaved:
        case Kind::NotTheDeviceFile:
        case Kind::DeviceFileNotThere:
        case Kind::DeviceFileIsLink:
        case Kind::DeviceFileHidden:
        case Kind::DeviceFileNotOrdinary:
        case Kind::FolderMissing:
        case Kind::FolderNotAFolder: return PlaceText(refusal);
    }
    return {};
}

}  // namespace

// The result has no full stop, and a link's target goes in as it stands, so pass an entry that has
// been through Shown when the text is for the user.
std::string ItIs(const PathInfo& info) {
    // Nothing is known of what stands there, so the system's reason takes the place of a kind.
    if (info.kind == PathKind::Uninspectable)
        return "it cannot be opened: " + ReasonText(info.error);
    return "it is " + KindText(info);
}

// Puts every text through Shown in one place before any sentence is built, working on a copy so
// the caller's refusal keeps its real paths. A new text field in FolderRefusal must join the list
// below, or it would reach the message raw.
std::string RefusalText(const FolderRefusal& refusal, Platform platform) {
    FolderRefusal shown = refusal;
    for (std::string* text : {&shown.deviceFolder, &shown.path, &shown.other, &shown.target,
                              &shown.version, &shown.otherVersion}) {
        *text = Shown(*text);
    }
    // The entry and the error carry texts of their own, such as a link's target, so they are
    // converted as whole values.
    shown.entry = Shown(refusal.entry);
    shown.error = Shown(refusal.error);
    return Words(shown, platform);
}

// Asks for the folder refusal first and takes anything else as a DeviceFileRefusal. std::get
// throws if the variant holds neither, so a third alternative would need its own branch here.
std::string RefusalText(const Refusal& refusal, Platform platform) {
    if (const auto* folder = std::get_if<FolderRefusal>(&refusal)) {
        return RefusalText(*folder, platform);
    }
    return RefusalText(std::get<DeviceFileRefusal>(refusal));
}

}  // namespace pk2
