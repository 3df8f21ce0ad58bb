// The words for what the folder gates find, and for a readme the line rules
// cannot edit.
#include "names.h"
#include "run_words.h"

namespace pk2 {
namespace {

// Puts what the folder gates found into the words a user reads. RefusalText takes a refusal out of
// its variant and the type of the record picks a Words overload, which builds the text around
// names first passed through Shown. KindText, ItIs and UneditableText give bare fragments, so the
// sentence around them brings the capital and the period. No state is kept and no file is touched.
// Each folder refusal ends in this line, so such a record may be raised only while nothing has
// been changed.
constexpr char NothingChanged[] = "\nNothing was changed.";

// Gives a fragment to stand after "it is ", without a period. The link target goes in as it comes,
// so it must have passed through Shown already, as ShownItIs sees to. ItIs answers Uninspectable
// itself, before it calls this.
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
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks switches can point out a kind added later.
    return {};
}

// What stands at a path, with its names as the words show them.
std::string ShownItIs(const PathInfo& info) { return ItIs(Shown(info)); }

// Shows the error first and describes it afterwards, the same order as in ShownItIs. Callers put
// NothingChanged right behind the result and add no period of their own.
std::string ShownFailure(const FileError& error) { return DescribeFailure(Shown(error)); }

// The closing lines of a patch that Saved stops: it would keep nothing
// there, so Saved must go aside.
std::string MoveSavedAside(const std::string& deviceFolder) {
    // Starts on a new line, so the sentence before it must already have its period. NothingChanged
    // is included, and a caller that added it again would print it twice.
    return "\nMove " + BackupFolderPath(Shown(deviceFolder)) +
           " aside (rename it), then run the patch again." + NothingChanged;
}

// How a run that Saved stops ends: the patch moves it aside, the restore
// changes nothing.
std::string SavedStops(RunKind run, const std::string& deviceFolder) {
    // Both branches end in NothingChanged, so the callers append nothing after this.
    return run == RunKind::Patch ? MoveSavedAside(deviceFolder) : NothingChanged;
}

// The first line of the refusals of where the device file is, or is not.
std::string NoDeviceLine() { return std::string(NoDeviceFileText) + "\n"; }

std::string Words(const FolderIsLink& refusal) {
    return "The device folder " + Shown(refusal.folder) + " is a link to " + Shown(refusal.target) +
           ", and the patch does not work through a link. Run it on " + Shown(refusal.target) +
           " itself." + NothingChanged;
}

// Sends the user one folder up: a run on D/Saved is told to run on D. The advice names the kind of
// run that was refused, so that a restore is not answered with a patch.
std::string Words(const FolderIsSaved& refusal) {
    const std::string above = Shown(refusal.deviceFolder);
    return "The folder " + Shown(refusal.folder) + " is the backup folder " +
           std::string(BackupFolderName) + " of the device folder " + above +
           ": it holds the originals kept there." +
           (refusal.run == RunKind::Patch ? " Run the patch on " + above + " instead."
                                          : " Run the restore on " + above + " instead.") +
           NothingChanged;
}

std::string Words(const NotTheDeviceFile& refusal) {
    return NoDeviceLine() + Shown(refusal.path) +
           " is not the device file: this program patches only a file named " +
           std::string(DeviceFileName) +
           ". Point it to that file, or to the folder that holds it." + NothingChanged;
}

std::string Words(const DeviceFileNotThere& refusal) {
    return NoDeviceLine() + "Looked for " + Shown(refusal.path) + ": it is not there." +
           NothingChanged;
}

std::string Words(const NoDeviceFolder& refusal) {
    const std::string path = Shown(refusal.path), folder = Shown(refusal.folder);
    // Absent gets its own sentence, since there is nothing to describe. With a file in the
    // folder's place the text below reads "is not a folder: it is an ordinary file."
    if (refusal.entry.kind == PathKind::Absent) {
        return NoDeviceLine() + "Looked for " + path + ": the folder " + folder +
               " does not exist." + NothingChanged;
    }
    return NoDeviceLine() + "Looked for " + path + ": " + folder +
           " is not a folder: " + ShownItIs(refusal.entry) + "." + NothingChanged;
}

// Where a link leads to a file, the run can be pointed to its folder.
std::string Words(const FileIsLink& refusal) {
    const std::string path = Shown(refusal.path), target = Shown(refusal.target);
    // Two questions give four texts: which file is the link, and whether it leads to a file. Only
    // the device file's texts open with NoDeviceLine, since a linked readme does not mean that the
    // device file is missing.
    const bool device = refusal.file == FileIsLink::File::DeviceFile;
    // Must be asked before the plain device case below, which would otherwise take this one and
    // drop the advice to run on the target's folder.
    if (device && refusal.targetIsFile) {
        return NoDeviceLine() + "Looked for " + path + ": it is a link to " + target +
               ", and the patch does not work through a link. Run it on the folder that holds " +
               target + "." + NothingChanged;
    }
    if (device) {
        return NoDeviceLine() + "Looked for " + path + ": it is a link to " + target +
               ", and the patch does not work through a link." + NothingChanged;
    }
    // Only a target that is a file has a folder worth naming; for any other the last text states
    // the link and gives no advice.
    if (refusal.targetIsFile) {
        return "The readme " + path + " is a link to " + target +
               ", and the patch does not work through a link. Run it on the folder that holds " +
               target + "." + NothingChanged;
    }
    return "The readme " + path + " is a link to " + target +
           ", and the patch does not work through a link." + NothingChanged;
}

// A hidden device file does not count until its attributes are cleared.
std::string DeviceFileNotOrdinaryText(const NotAnOrdinaryFile& refusal) {
    if (refusal.entry.kind == PathKind::HiddenFile) {
        return NoDeviceLine() + "Looked for " + Shown(refusal.path) +
               ": it is a hidden or system file, which does not count. Clear its hidden and "
               "system attributes to patch it." +
               NothingChanged;
    }
    // Expects a kind other than File: with File the sentence would contradict itself, "it is an
    // ordinary file, not an ordinary file".
    return NoDeviceLine() + "Looked for " + Shown(refusal.path) + ": " + ShownItIs(refusal.entry) +
           ", not an ordinary file." + NothingChanged;
}

// A readme that is not an ordinary file is neither saved nor replaced; a
// hidden one only needs its attributes cleared.
std::string ReadmeNotOrdinaryText(const NotAnOrdinaryFile& refusal) {
    // The choice of advice stands in parentheses because + binds tighter than ?:, and without them
    // the whole text so far would become the condition.
    return "The readme " + Shown(refusal.path) +
           " is not an ordinary file: " + ShownItIs(refusal.entry) + "." +
           (refusal.entry.kind == PathKind::HiddenFile
                ? " It is neither saved nor replaced; clear its hidden and system attributes, "
                  "then run the patch again."
                : " It is neither saved nor replaced; move it aside, then run the patch again.") +
           NothingChanged;
}

// The lock and the temporary files are never written through a link, and
// what else stands there is not the run's to replace.
std::string Words(const NotAnOrdinaryFile& refusal) {
    const std::string path = Shown(refusal.path);
    const std::string it = ShownItIs(refusal.entry);
    switch (refusal.at) {
        // The device file and the readme have whole sentences of their own, so the record is
        // handed on; path and it serve the lock and the temporary files below.
        case NotAnOrdinaryFile::At::DeviceFile: return DeviceFileNotOrdinaryText(refusal);
        case NotAnOrdinaryFile::At::Readme: return ReadmeNotOrdinaryText(refusal);
        case NotAnOrdinaryFile::At::Lock:
            return path +
                   " is in the way of the lock that keeps other runs out of the folder: " + it +
                   ", which the lock never replaces. Move it aside, then run again." +
                   NothingChanged;
        case NotAnOrdinaryFile::At::Temporary:
            // A link gets a reason of its own, as the user may wonder why the file it leads to is
            // not simply written.
            if (refusal.entry.kind == PathKind::Link) {
                return path + " is in the way of the patch's temporary file: " + it +
                       "; temporary files are never written through a link. Move it aside, then "
                       "run the patch again." +
                       NothingChanged;
            }
            return path + " is in the way of the patch's temporary file: " + it +
                   ". Move it aside, then run the patch again." + NothingChanged;
    }
    return {};
}

// Why the run cannot write in the folder, and what to do in the system's
// own terms.
std::string Words(const NotWritable& refusal, Platform platform) {
    // The reason is taken from the raw error and shown afterwards, because only its text is wanted
    // here and not the full description that ShownFailure gives.
    const std::string folder = Shown(refusal.folder), reason = Shown(ReasonText(refusal.error));
    const std::string cannotWrite =
        refusal.run == RunKind::Patch
            ? "The patch could not write in the folder " + folder + ": " + reason + "."
            : "The restore could not write in the folder " + folder + ": " + reason + ".";
    // The platform is an argument and not a compile-time switch, so either advice can be produced
    // on either system. Both begin with a space, to follow the period of cannotWrite.
    const std::string advice =
        platform == Platform::Windows
            ? " Right-click the program and choose \"Run as administrator\", or run it on a copy "
              "of the folder."
            : " Run it as a user who may change the folder, or on a copy of the folder.";
    return cannotWrite + advice + NothingChanged;
}

// A patch need be run again only if the other run did not complete, as that one may have done the
// work; a restore is to be run again in any case.
std::string Words(const LockBusy& refusal) {
    return "Another run of the patch is using the folder " + Shown(refusal.folder) + "." +
           (refusal.run == RunKind::Patch
                ? " Let it finish, then run the patch again if it did not complete."
                : " Let it finish, then run the restore again.") +
           NothingChanged;
}

std::string Words(const LockFailed& refusal) {
    return "Could not lock the folder " + Shown(refusal.folder) +
           " against other runs: " + ShownFailure(refusal.error) + NothingChanged;
}

// How to make a read-only file writable, and which run to make again.
std::string ReadOnlyAdvice(const ReadOnly& refusal) {
    const bool patch = refusal.run == RunKind::Patch;
    // The record itself says whether an attribute or the owner's permission bars writing, so this
    // refusal needs no platform and has the one-argument form of Words.
    if (refusal.byAttribute) {
        return patch ? "Clear its read-only attribute and run the patch again."
                     : "Clear its read-only attribute and restore again.";
    }
    return patch ? "Give its owner the right to write it (chmod u+w) and run the patch again."
                 : "Give its owner the right to write it (chmod u+w) and restore again.";
}

std::string Words(const ReadOnly& refusal) {
    return Shown(refusal.path) + " is read-only. " + ReadOnlyAdvice(refusal) + NothingChanged;
}

// What stands where Saved belongs: the patch keeps nothing in it, and
// neither run works through a link.
std::string Words(const SavedInTheWay& refusal) {
    const std::string saved = BackupFolderPath(Shown(refusal.deviceFolder));
    const std::string it = ShownItIs(refusal.entry);
    // A link is told apart because it may well lead to a proper folder; "it is a link to" alone
    // would not say why that will not do.
    if (refusal.entry.kind == PathKind::Link) {
        return "The backup folder " + saved + " is in the way: " + it +
               "; the backups are never written through a link." +
               SavedStops(refusal.run, refusal.deviceFolder);
    }
    return "The backup folder " + saved + " is in the way: " + it + "." +
           SavedStops(refusal.run, refusal.deviceFolder);
}

// What is in the way stands inside Saved, yet for a patch the advice is to move the whole of Saved
// aside, so that what it holds stays together.
std::string Words(const BackupInTheWay& refusal) {
    return "The backup " + Shown(refusal.backup) + " is in the way: " + ShownItIs(refusal.entry) +
           ", not a copy of " + Shown(refusal.original) + "." +
           SavedStops(refusal.run, refusal.deviceFolder);
}

// Takes no run kind and always ends in MoveSavedAside, whose words are for the patch, so a restore
// must not raise this record. The two versions help the user tell the files apart.
std::string Words(const SavedHoldsOtherDeviceFile& refusal) {
    return BackupFolderPath(Shown(refusal.deviceFolder)) +
           " holds another device file: " + Shown(refusal.copy) + " (version " +
           Shown(refusal.copyVersion) + ") is not a copy of " + Shown(refusal.deviceFile) +
           " (version " + Shown(refusal.deviceFileVersion) +
           "), whose original would be kept nowhere." + MoveSavedAside(refusal.deviceFolder);
}

// The third line is quoted so that the user can recognise the readme in Saved. It is text out of a
// file, and so passes through Shown as the paths do.
std::string Words(const SavedHoldsOtherReadme& refusal) {
    return BackupFolderPath(Shown(refusal.deviceFolder)) +
           " holds another readme: " + Shown(refusal.copy) + " (its third line reads \"" +
           Shown(refusal.versionLine) + "\") is not a copy of " + Shown(refusal.readme) +
           ", which would be lost." + MoveSavedAside(refusal.deviceFolder);
}

// The restore's answer to a device file in Saved that does not belong: it ends in NothingChanged
// alone, without the advice to move Saved aside.
std::string Words(const SavedNotTheOriginal& refusal) {
    return BackupFolderPath(Shown(refusal.deviceFolder)) +
           " holds another device file: " + Shown(refusal.copy) + " is not the original of " +
           Shown(refusal.deviceFile) + ", which would be lost. Nothing is put back." +
           NothingChanged;
}

// Tells of a comparison that failed, not of files that differ, so the text gives the error and
// does not say whether the backup is a true copy.
std::string Words(const BackupUncompared& refusal) {
    return "Could not compare the backup " + Shown(refusal.backup) + " with " +
           Shown(refusal.original) + ": " + ShownFailure(refusal.error) + NothingChanged;
}

std::string Words(const NotComparedWithSaved& refusal) {
    return "Could not compare " + Shown(refusal.path) +
           " with its saved copy: " + ShownFailure(refusal.error) + NothingChanged;
}

std::string Words(const ReadmeFormUnread& refusal) {
    return "Could not read " + Shown(refusal.path) +
           " to tell how it is encoded: " + ShownFailure(refusal.error) + NothingChanged;
}

std::string Words(const ReadmeUneditable& refusal) {
    return "The readme " + Shown(refusal.readme) +
           " cannot be edited: " + UneditableText(refusal.uneditable) +
           ". Open it in a text editor and save it again as UTF-16 or as 8-bit text, then run "
           "the patch again." +
           NothingChanged;
}

// The readme there is rebuilt from its saved copy, so both must be saved
// again.
std::string Words(const SavedReadmeUneditable& refusal) {
    const std::string copy = Shown(refusal.copy), why = UneditableText(refusal.uneditable);
    // An empty readme path means that only the copy is to be saved again. The text below would
    // leave a gap where the second name belongs.
    if (refusal.readme.empty()) {
        return "The saved copy " + copy +
               " of the readme, from which the patch rebuilds it, cannot be edited: " + why +
               ". Open it in a text editor and save it again as UTF-16 or as 8-bit text, then "
               "run the patch again." +
               NothingChanged;
    }
    return "The saved copy " + copy +
           " of the readme, from which the patch rebuilds it, cannot be edited: " + why +
           ". Open it and " + Shown(refusal.readme) +
           " in a text editor and save both again as UTF-16 or as 8-bit text, then run the patch "
           "again." +
           NothingChanged;
}

// The needed figure is worded as a lower bound, "at least", so freeing exactly the difference may
// not be enough. Both figures are plain bytes, without rounding.
std::string Words(const NoRoom& refusal) {
    return "There is not room enough on the disk of " + Shown(refusal.folder) +
           ": the patch writes at least " + std::to_string(refusal.needed) + " bytes there, and " +
           std::to_string(refusal.free) + " are free. Free some space, then run the patch again." +
           NothingChanged;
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

// The fragment stands between "cannot be edited: " and a period that the caller adds. Editable
// gives an empty text and would leave that sentence without a reason, so ask only once why is
// something else, as RewriteReadme does before it fails.
std::string UneditableText(const Uneditable& uneditable) {
    switch (uneditable.why) {
        case Uneditable::Why::Editable: return {};
        case Uneditable::Why::Utf32:
            return "it is " + EncodingWords(uneditable.encoding) +
                   ", which the patch does not edit";
        // UTF-16 is made of two-byte units: 4097 bytes are 2048 units and one byte over, which is
        // the half character the text speaks of.
        case Uneditable::Why::OddSizedUtf16:
            return "it is " + EncodingWords(uneditable.encoding) + " of " +
                   std::to_string(uneditable.size) +
                   " bytes, an odd number, so its last character is cut in half";
    }
    return {};
}

// Shows nothing itself: the link target and the reason go in as given, so names meant for the user
// must be passed through Shown first. Uninspectable is taken out beforehand because its error says
// more than its kind.
std::string ItIs(const PathInfo& info) {
    if (info.kind == PathKind::Uninspectable)
        return "it cannot be opened: " + ReasonText(info.error);
    return "it is " + KindText(info);
}

// Only where the systems' terms differ do the words take the platform.
std::string RefusalText(const FolderRefusal& refusal, Platform platform) {
    return std::visit(
        [platform](const auto& record) {
            // Decided at compile time for each record type: a Words that takes the platform is
            // preferred, here the one for NotWritable. A new alternative of FolderRefusal needs
            // its Words above this function, and without one the call in the else branch does not
            // compile.
            if constexpr (requires { Words(record, platform); }) {
                return Words(record, platform);
            } else {
                return Words(record);
            }
        },
        refusal);
}

std::string RefusalText(const Refusal& refusal, Platform platform) {
    // The dereferenced record matches the FolderRefusal overload exactly, so this call goes there
    // and does not come back here.
    if (const auto* folder = std::get_if<FolderRefusal>(&refusal)) {
        return RefusalText(*folder, platform);
    }
    // Whatever is not a folder refusal is taken to be a device file refusal; std::get would throw
    // on a third alternative, so one added to Refusal needs a branch here.
    return RefusalText(std::get<DeviceFileRefusal>(refusal));
}

}  // namespace pk2
