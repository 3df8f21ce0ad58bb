// The words for what the folder gates find, and for a readme the line rules
// cannot edit.
#include "names.h"
#include "run_words.h"

namespace pk2 {
namespace {

using Kind = FolderRefusal::Kind;

constexpr char NoLinks[] = ", and the patch does not work through a link.";

std::string KindText(const PathInfo& info) {
    switch (info.kind) {
        case PathKind::Absent: return "not there";
        case PathKind::File: return "an ordinary file";
        case PathKind::HiddenFile: return "a hidden or system file";
        case PathKind::Folder: return "a folder";
        case PathKind::Link: return "a link to " + info.linkTarget;
        case PathKind::Other: return "a device, a pipe or a socket";
        case PathKind::Uninspectable: return "something the system will not describe";
    }
    return {};
}

// "a link to <where it leads>, and the patch does not work through a link."
std::string LinkText(const FolderRefusal& refusal) {
    return "a link to " + refusal.target + NoLinks;
}

// Where to run the program instead of through a link: only a link to an
// ordinary file has a folder worth going to.
std::string GoToTarget(const FolderRefusal& refusal) {
    return refusal.targetIsFile ? " Run it on the folder that holds " + refusal.target + "." : "";
}

std::string MoveSavedAside(const std::string& deviceFolder) {
    return "\nMove " + BackupFolderPath(deviceFolder) +
           " aside (rename it), then run the patch again." + NothingChanged;
}

// How a refusal of what stands in Saved ends: the patch would keep nothing
// there, so Saved must go aside; the restore reads nothing through a link.
std::string SavedEnding(const FolderRefusal& refusal) {
    return refusal.run == RunKind::Patch ? MoveSavedAside(refusal.deviceFolder)
                                         : std::string(NothingChanged);
}

// "No devicefile found" with where the run looked and why what it found
// there is no device file.
std::string Absence(const FolderRefusal& refusal, const std::string& why) {
    return std::string(NoDeviceFileText) + "\nLooked for " + refusal.path + ": " + why +
           NothingChanged;
}

std::string ReadmeUneditableText(const FolderRefusal& refusal) {
    const std::string resave = " again as UTF-16 or as 8-bit text, then run the patch again.";
    const std::string why = UneditableText(refusal.uneditable);
    if (refusal.kind == Kind::ReadmeUneditable) {
        return "The readme " + refusal.path + " cannot be edited: " + why +
               ". Open it in a text editor and save it" + resave + NothingChanged;
    }
    const bool hasReadme = !refusal.other.empty();
    return "The saved copy " + refusal.path +
           " of the readme, from which the patch rebuilds it, cannot be edited: " + why +
           ". Open it " + (hasReadme ? "and " + refusal.other + " " : "") +
           "in a text editor and save " + (hasReadme ? "both" : "it") + resave + NothingChanged;
}

// Refusals of what stands in the way of what the run reads or writes.
std::string InTheWayText(const FolderRefusal& refusal) {
    const bool link = refusal.entry.kind == PathKind::Link;
    switch (refusal.kind) {
        case Kind::LockInTheWay:
            return refusal.path +
                   " is in the way of the lock that keeps other runs out of the "
                   "folder: " +
                   ItIs(refusal.entry) +
                   ", which the lock never replaces. Move it aside, then run again." +
                   NothingChanged;
        case Kind::SavedInTheWay:
            return "The backup folder " + refusal.path + " is in the way: " + ItIs(refusal.entry) +
                   (link ? "; the backups are never written through a link" : "") + "." +
                   SavedEnding(refusal);
        case Kind::BackupInTheWay:
            return "The backup " + refusal.path + " is in the way: " + ItIs(refusal.entry) +
                   ", not a copy of " + refusal.other + "." + SavedEnding(refusal);
        case Kind::TemporaryInTheWay:
            return refusal.path +
                   " is in the way of the patch's temporary file: " + ItIs(refusal.entry) +
                   (link ? "; temporary files are never written through a link" : "") +
                   ". Move it aside, then run the patch again." + NothingChanged;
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
        case Kind::SavedHoldsOtherReadme:
            return saved + " holds another readme: " + refusal.path + " (its third line reads \"" +
                   refusal.version + "\") is not a copy of " + refusal.other +
                   ", which would be lost." + MoveSavedAside(refusal.deviceFolder);
        case Kind::SavedNotTheOriginal:
            return saved + " holds another device file: " + refusal.other +
                   " is not the original of " + refusal.path +
                   ", which would be lost. Nothing is put back." + NothingChanged;
        default: return {};
    }
}

// Refusals of where the device file is, or is not.
std::string PlaceText(const FolderRefusal& refusal) {
    switch (refusal.kind) {
        case Kind::FolderIsLink:
            return "The device folder " + refusal.path + " is " + LinkText(refusal) +
                   " Run it on " + refusal.target + " itself." + NothingChanged;
        case Kind::FolderIsSaved:
            return "The folder " + refusal.path + " is the backup folder " +
                   std::string(BackupFolderName) + " of the device folder " + refusal.other +
                   ": it holds the originals kept there. Run the " +
                   (refusal.run == RunKind::Patch ? "patch" : "restore") + " on " + refusal.other +
                   " instead." + NothingChanged;
        case Kind::NotTheDeviceFile:
            return std::string(NoDeviceFileText) + "\n" + refusal.path +
                   " is not the device file: this program patches only a file named " +
                   std::string(DeviceFileName) +
                   ". Point it to that file, or to the folder that holds it." + NothingChanged;
        case Kind::DeviceFileNotThere: return Absence(refusal, "it is not there.");
        case Kind::DeviceFileIsLink:
            return Absence(refusal, "it is " + LinkText(refusal) + GoToTarget(refusal));
        case Kind::DeviceFileHidden:
            return Absence(refusal,
                           "it is a hidden or system file, which does not count. Clear its hidden "
                           "and system attributes to patch it.");
        case Kind::DeviceFileNotOrdinary:
            return Absence(refusal, ItIs(refusal.entry) + ", not an ordinary file.");
        case Kind::FolderMissing:
            return Absence(refusal, "the folder " + refusal.other + " does not exist.");
        case Kind::FolderNotAFolder:
            return Absence(refusal,
                           refusal.other + " is not a folder: " + ItIs(refusal.entry) + ".");
        default: return {};
    }
}

}  // namespace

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

std::string UneditableText(const Uneditable& uneditable) {
    const std::string it = "it is " + EncodingWords(uneditable.encoding);
    switch (uneditable.why) {
        case Uneditable::Why::Editable: return {};
        case Uneditable::Why::Utf32: return it + ", which the patch does not edit";
        case Uneditable::Why::OddSizedUtf16:
            return it + " of " + std::to_string(uneditable.size) +
                   " bytes, an odd number, so its last character is cut in half";
    }
    return {};
}

namespace {

std::string Words(const FolderRefusal& refusal, Platform platform) {
    const bool patch = refusal.run == RunKind::Patch;
    switch (refusal.kind) {
        case Kind::NoRoom:
            return "There is not room enough on the disk of " + refusal.path +
                   ": the patch writes at least " + std::to_string(refusal.needed) +
                   " bytes there, and " + std::to_string(refusal.free) +
                   " are free. Free some space, then run the patch again." + NothingChanged;
        case Kind::NotWritable:
            return std::string(patch ? "The patch" : "The restore") +
                   " could not write in the folder " + refusal.path + ": " + refusal.error.reason +
                   (platform == Platform::Windows
                        ? ". Right-click the program and choose \"Run as administrator\", or run "
                          "it on a copy of the folder."
                        : ". Run it as a user who may change the folder, or on a copy of the "
                          "folder.") +
                   NothingChanged;
        case Kind::LockBusy:
            return "Another run of the patch is using the folder " + refusal.path +
                   ". Let it finish, then " +
                   (patch ? "run the patch again if it did not complete"
                          : "run the restore again") +
                   "." + NothingChanged;
        case Kind::LockFailed:
            return "Could not lock the folder " + refusal.path +
                   " against other runs: " + DescribeFailure(refusal.error) + NothingChanged;
        case Kind::ReadOnly:
            return refusal.path + " is read-only. " +
                   (refusal.byAttribute ? "Clear its read-only attribute"
                                        : "Give its owner the right to write it (chmod u+w)") +
                   " and " + (patch ? "run the patch" : "restore") + " again." + NothingChanged;
        case Kind::ReadmeIsLink:
            return "The readme " + refusal.path + " is " + LinkText(refusal) + GoToTarget(refusal) +
                   NothingChanged;
        case Kind::ReadmeNotOrdinary:
            return "The readme " + refusal.path +
                   " is not an ordinary file: " + ItIs(refusal.entry) +
                   ". It is neither saved nor replaced; " +
                   (refusal.entry.kind == PathKind::HiddenFile
                        ? "clear its hidden and system attributes"
                        : "move it aside") +
                   ", then run the patch again." + NothingChanged;
        case Kind::BackupUncompared:
            return "Could not compare the backup " + refusal.path + " with " + refusal.other +
                   ": " + DescribeFailure(refusal.error) + NothingChanged;
        case Kind::NotComparedWithSaved:
            return "Could not compare " + refusal.path +
                   " with its saved copy: " + DescribeFailure(refusal.error) + NothingChanged;
        case Kind::ReadmeFormUnread:
            return "Could not read " + refusal.path +
                   " to tell how it is encoded: " + DescribeFailure(refusal.error) + NothingChanged;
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

std::string ItIs(const PathInfo& info) {
    if (info.kind == PathKind::Uninspectable) return "it cannot be opened: " + info.error.reason;
    return "it is " + KindText(info);
}

std::string RefusalText(const FolderRefusal& refusal, Platform platform) {
    FolderRefusal shown = refusal;
    for (std::string* text : {&shown.deviceFolder, &shown.path, &shown.other, &shown.target,
                              &shown.version, &shown.otherVersion}) {
        *text = Shown(*text);
    }
    shown.entry = Shown(refusal.entry);
    shown.error = Shown(refusal.error);
    return Words(shown, platform);
}

std::string RefusalText(const Refusal& refusal, Platform platform) {
    if (const auto* folder = std::get_if<FolderRefusal>(&refusal)) {
        return RefusalText(*folder, platform);
    }
    return RefusalText(std::get<DeviceFileRefusal>(refusal));
}

}  // namespace pk2
