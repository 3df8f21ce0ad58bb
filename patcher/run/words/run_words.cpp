// The words for what the walk of a device database, the check of a patched
// image and the device file's gates found.
#include "run_words.h"

#include <array>

#include "device_version.h"
#include "patch_description.h"
#include "printable_text.h"

namespace pk2 {
namespace {

// Why the cursor stopped, as the end of a sentence.
std::string CutShortText(CursorFault fault) {
    // Only LengthTooLong has words of its own; whatever else is passed reads as running past the
    // end. The text has no subject, so the caller puts one before it, as DamageText does with "the
    // notes field ".
    return fault == CursorFault::LengthTooLong ? "has a length of more than five bytes"
                                               : "runs past the end of the file";
}

// The names come without an article, because DamageText puts "the" or "its" before them.
std::string FieldText(Damage::Field field) {
    switch (field) {
        case Damage::Field::Notes: return "notes field";
        case Damage::Field::FamiliesCount: return "families count";
        case Damage::Field::PartsCount: return "parts count";
        case Damage::Field::ScriptsCount: return "scripts count";
        case Damage::Field::LayoutLevel: return "layout level and reserved bytes";
    }
    // Reached only when the value matches none of the cases above; the message then lacks the name
    // but is still built.
    return {};
}

std::string RecordText(const Damage& damage) {
    // Whatever is neither Families nor Parts is named a script, so a section added to the
    // enumeration needs its own branch here.
    const char* kind = damage.section == Damage::Section::Families ? "family"
                       : damage.section == Damage::Section::Parts  ? "part"
                                                                   : "script";
    // The index counts from zero and the message from one: index 4 with a count of 20 reads "5 of
    // 20".
    return std::string(kind) + " " + std::to_string(damage.index + 1) + " of " +
           std::to_string(damage.count);
}

// The blank at the end belongs to the text. AlreadyPatched shows it alone, and the longer messages
// go on with a line break right after it.
constexpr char AlreadyPatchedText[] = "Already patched, exiting now... ";

// "A", "A and B", "A, B and C".
std::string NamesInProse(const std::vector<std::string>& names) {
    std::string prose;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The separator goes before each name but the first, and the last one gets " and ". With
        // three names, i = 1 gives ", " because 2 is not 3, and i = 2 gives " and ". One name
        // stays bare and an empty list gives an empty text.
        if (i > 0) prose += i + 1 == names.size() ? " and " : ", ";
        prose += names[i];
    }
    return prose;
}

// How many new parts there are, as the messages say it.
constexpr std::string_view PartRecordCountWord = std::array<std::string_view, 10>{
    "no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"}[PartRecordCount];

// "the four new parts" when the file lists them all, else their names.
std::string ListedText(const std::vector<std::string>& listed) {
    // Only the number of names is compared, not the names, so the list has to hold distinct new
    // parts for the short form to be true. With four built-in records, four names give "the four
    // new parts" and three give "A, B and C".
    if (listed.size() == BuiltInPartRecords.size()) {
        // The word comes from a table for zero to nine that is read while compiling, so a
        // PartRecordCount of ten or more stops the build until the table grows.
        return "the " + std::string(PartRecordCountWord) + " new parts";
    }
    return NamesInProse(listed);
}

// Each name is cleaned before the names are joined. Order and number stay the same, so the size
// that ListedText compares still holds for the result.
std::vector<std::string> ShownNames(const std::vector<std::string>& names) {
    std::vector<std::string> shown;
    for (const std::string& name : names) shown.push_back(Shown(name));
    return shown;
}

// Starts with its own line break, so it is appended straight after the full stop of the last
// sentence.
constexpr char NothingChanged[] = "\nNothing was changed.";

std::string Words(const DeviceFileUnreadable& refusal) {
    // The error passes through Shown before DescribeFailure words it, so its path and reason are
    // already printable when they enter the sentence.
    const std::string path = Shown(refusal.path), failure = DescribeFailure(Shown(refusal.error));
    // The saved copy and the device file in use can both fail to be read; this flag keeps the user
    // from looking at the wrong one.
    if (refusal.saved) {
        return "Could not read the saved device file " + path + ": " + failure + NothingChanged;
    }
    return "Could not read the device file " + path + ": " + failure + NothingChanged;
}

std::string Words(const UnsupportedVersion& refusal) {
    // A newer file gets the range of known versions and no advice to update, since updating the
    // software would not help there. Every other unsupported version is treated as too old.
    if (refusal.newer) {
        return "Unsupported version, exiting now... \nThe device file is version " +
               Shown(refusal.version) + ", newer than the versions 1." +
               std::to_string(MinSupportedMinor) + " to 1." + std::to_string(MaxSupportedMinor) +
               " that this program knows.";
    }
    return "Unsupported version, exiting now... \n"
           "Please update the PICkit 2 software to a version that comes with device file "
           "1.6x, then run the patch.\n"
           "The device file is version " +
           Shown(refusal.version) +
           "; 1.6x is the version of the device file, which comes with later versions "
           "of the PICkit 2 software.";
}

std::string Words(const LaterRevision& refusal) {
    // The version is put together from its parts here, while UnsupportedVersion brings it as a
    // ready text that has to pass through Shown.
    const DeviceFileVersion& version = refusal.version;
    return "The device file " + Shown(refusal.path) + " is revision " +
           std::to_string(version.revision) + " of " + DecimalText(version.major) + "." +
           TwoDigitText(version.minor) + "; it does not list the " +
           std::string(PartRecordCountWord) +
           " new parts.\nThis program patches only files of revision 0, as they are "
           "published; a file of a later revision was changed by someone else and may "
           "not fit the new parts." +
           NothingChanged;
}

std::string Words(const OtherLayout& refusal) {
    // The first level is the one found in the file, the second the constant level of the new
    // records; the message sets them side by side.
    return "The device file " + Shown(refusal.path) + " holds part records of layout level " +
           std::to_string(refusal.layoutLevel) + "; the " + std::string(PartRecordCountWord) +
           " new records are level-" + std::to_string(PartLayoutLevel) +
           " records and would not fit." + NothingChanged;
}

// A damaged file is put right by its saved copy where Saved holds one, else
// by the software's own.
std::string Words(const DamagedDeviceFile& refusal) {
    const std::string path = Shown(refusal.path);
    // This text already begins with "damaged at offset", which is why the sentences below go
    // straight from "is" to it.
    const std::string damaged = DamagedAtText(refusal.damage, refusal.offset);
    // An empty savedCopy is the mark that there is no copy to put back. Advice to run the restore
    // would then lead nowhere, so only the reinstall is named.
    if (refusal.savedCopy.empty()) {
        return "The device file " + path + " is " + damaged +
               ".\nReinstall the PICkit 2 software to get a sound device file, then run the "
               "patch again." +
               NothingChanged;
    }
    return "The device file " + path + " is " + damaged + ".\nPut its saved copy " +
           Shown(refusal.savedCopy) +
           " back (run the restore), or reinstall the PICkit 2 software; then run the patch "
           "again." +
           NothingChanged;
}

std::string Words(const NoAnchor& refusal) {
    return "The device file " + Shown(refusal.path) + " holds no " + std::string(AnchorPart) +
           " record, before which the new parts belong." + NothingChanged;
}

std::string Words(const ListsNewParts& refusal) {
    // The names are spelled out even when all the new parts are there, unlike in PatchedByOthers,
    // which shortens the full list through ListedText.
    return std::string(AlreadyPatchedText) + "\nThe device file already lists " +
           NamesInProse(ShownNames(refusal.listed)) + "." + NothingChanged;
}

// The record carries nothing the message needs; the overload exists so that the visit in
// RefusalText finds words for this alternative too.
std::string Words(const AlreadyPatched&) { return AlreadyPatchedText; }

std::string Words(const PatchedByOthers& refusal) {
    const std::string path = Shown(refusal.path), version = Shown(refusal.version);
    const std::vector<std::string> listed = ShownNames(refusal.listed);
    // A single name needs the singular "a record of its own". Two or more go on to the plural
    // sentence, where ListedText may shorten them.
    if (listed.size() == 1) {
        return std::string(AlreadyPatchedText) + "\nThe device file " + path + " is version " +
               version + " and lists " + listed.front() +
               " already, with a record of its own: nothing to do.";
    }
    return std::string(AlreadyPatchedText) + "\nThe device file " + path + " is version " +
           version + " and lists " + ListedText(listed) +
           " already, with records of its own: nothing to do.";
}

std::string Words(const NumberMisfit& refusal) {
    const std::string path = Shown(refusal.path), part = Shown(refusal.partName);
    const std::string inAnchor = std::to_string(refusal.inAnchor);
    const std::string inRecord = std::to_string(refusal.inRecord);
    // The messages call this a body offset, so it must not be swapped for the plain offset that
    // DamagedAtText prints.
    const std::string offset = std::to_string(refusal.bodyOffset);
    // The two messages differ only in the words "family" and "script"; a change to one belongs in
    // the other as well.
    if (refusal.familyNumber) {
        return "The device file " + path + " does not fit the new part " + part + ": its " +
               std::string(AnchorPart) + " record names family " + inAnchor +
               " where the new part names " + inRecord + " (body offset " + offset +
               "), so this file keeps its families or scripts elsewhere than the files the new "
               "parts were made for." +
               NothingChanged;
    }
    return "The device file " + path + " does not fit the new part " + part + ": its " +
           std::string(AnchorPart) + " record names script " + inAnchor +
           " where the new part names " + inRecord + " (body offset " + offset +
           "), so this file keeps its families or scripts elsewhere than the files the new parts "
           "were made for." +
           NothingChanged;
}

std::string Words(const MissingScript& refusal) {
    // The script number is printed as it stands, with no one added, unlike the index in
    // RecordText: it is a reference held by the record, not a position in a list.
    return "The device file " + Shown(refusal.path) + " does not fit the new part " +
           Shown(refusal.partName) + ": it names script " + std::to_string(refusal.script) +
           " (body offset " + std::to_string(refusal.bodyOffset) + "), but the file holds only " +
           std::to_string(refusal.scriptsCount) + " scripts." + NothingChanged;
}

std::string Words(const NothingSaved& refusal) {
    // The backup path is built from the cleaned folder name, so it is fit for display only and not
    // for opening the folder. StatusText reuses this sentence for its NothingSaved step.
    return "Nothing to restore: there is no backup folder " +
           BackupFolderPath(Shown(refusal.deviceFolder)) + ".";
}

std::string Words(const SavedMissing& refusal) {
    return "There is no saved device file " + Shown(refusal.copy) + " to put back." +
           NothingChanged;
}

std::string Words(const SavedDamaged& refusal) {
    // DamagedAtText supplies the whole content of the brackets, so a damaged copy is described in
    // the same words as a damaged device file.
    return "The saved device file " + Shown(refusal.copy) + " is not a readable device file (" +
           DamagedAtText(refusal.damage, refusal.offset) + "), so it is not put back." +
           NothingChanged;
}

}  // namespace

// Text from outside the program, such as paths, versions and part names, goes through here before
// it joins a message. The overloads below do the same for whole records.
std::string Shown(std::string_view text) { return Printable(text); }

FileError Shown(FileError error) {
    // The loop runs over pointers because a braced list of strings would hold copies, and the
    // changes would be lost. Only the path and the reason are cleaned; the other members pass
    // through as they are.
    for (std::string* text : {&error.path, &error.reason}) *text = Shown(*text);
    return error;
}

// Works on its own copy, so the caller keeps the unchanged link target for file calls and uses the
// result for display.
PathInfo Shown(PathInfo info) {
    info.linkTarget = Shown(info.linkTarget);
    info.error = Shown(info.error);
    return info;
}

std::string RefusalText(const DeviceFileRefusal& refusal) {
    // The overload of Words is chosen by the type the variant holds. A new kind of refusal
    // therefore needs its own Words, or this line does not compile.
    return std::visit([](const auto& record) { return Words(record); }, refusal);
}

std::string PartNamesInProse() {
    // The two iterators are taken as a range and copied into the vector that NamesInProse expects,
    // not as two names.
    return NamesInProse({BuiltInPartNames.begin(), BuiltInPartNames.end()});
}

std::string OperationWords(FileOperation operation) {
    // There is no default, so compilers that check switches over enumerations can point out an
    // operation added without words.
    switch (operation) {
        case FileOperation::Open: return "open";
        case FileOperation::OpenFolder: return "open folder";
        case FileOperation::Read: return "read";
        case FileOperation::Size: return "size";
        case FileOperation::Write: return "write";
        case FileOperation::Flush: return "flush";
        case FileOperation::Close: return "close";
        case FileOperation::Rename: return "rename";
        case FileOperation::Move: return "move";
        case FileOperation::Create: return "create";
        case FileOperation::CreateFolder: return "create folder";
        case FileOperation::Copy: return "copy";
        case FileOperation::Remove: return "remove";
        case FileOperation::Delete: return "delete";
        case FileOperation::Inspect: return "inspect";
        case FileOperation::Find: return "find";
        case FileOperation::Lock: return "lock";
        case FileOperation::SetPermissions: return "set permissions of";
        case FileOperation::SetAttributes: return "set attributes";
        case FileOperation::Edit: return "edit";
    }
    return {};
}

std::string ReasonText(const FileError& error) {
    // The stored reason counts only when the finding is None. The program's own findings have
    // fixed words, and whatever the reason holds is then ignored.
    switch (error.finding) {
        case OwnFinding::None: return error.reason;
        case OwnFinding::NotLookedAt: return "not looked at by this run";
        case OwnFinding::Uneditable: return "the line rules cannot edit its text";
    }
    return {};
}

std::string DamageText(const Damage& damage) {
    // The kind decides which members are read: field for the header kinds, fault for unreadable
    // data, number and families for an unknown family. The offset is left to the callers, since
    // DamagedAtText puts it in front and DefectText behind.
    switch (damage.kind) {
        case Damage::Kind::None: return {};
        case Damage::Kind::HeaderCutShort:
            // The field is the one the header did not reach, as in "the header ends before its
            // parts count".
            return "the header ends before its " + FieldText(damage.field);
        case Damage::Kind::NotesUnreadable: return "the notes field " + CutShortText(damage.fault);
        case Damage::Kind::NegativeCount:
            // The field tells which count it was and the number is shown with its sign: -3 in the
            // parts count reads "the parts count is negative (-3)".
            return "the " + FieldText(damage.field) + " is negative (" +
                   std::to_string(damage.number) + ")";
        case Damage::Kind::RecordUnreadable:
            return RecordText(damage) + " " + CutShortText(damage.fault);
        case Damage::Kind::UnknownFamily:
            // The part name is cleaned here because callers hand over the damage as they got it.
            // Number 40 with 30 families reads "names family 40, but only 30 families are listed".
            return RecordText(damage) + " (" + Printable(damage.partName) + ") names family " +
                   std::to_string(damage.number) + ", but only " + std::to_string(damage.families) +
                   " families are listed";
    }
    return {};
}

std::string DamagedAtText(const Damage& damage, std::uint64_t offset) {
    // Meant for real damage: with the kind None, DamageText is empty and the sentence would end
    // after the colon.
    return "damaged at offset " + std::to_string(offset) + ": " + DamageText(damage);
}

std::string DefectText(const ImageDefect& defect) {
    using Kind = ImageDefect::Kind;
    // The texts speak of the new image as "its", so they fit into the brackets of the CameOutWrong
    // message. As in DamageText, the kind decides which members are read.
    switch (defect.kind) {
        case Kind::None: return {};
        case Kind::OtherLayout: return "its layout level is " + std::to_string(defect.number);
        case Kind::Damaged:
            // The offset stands behind the damage here, as the surrounding sentence already says
            // that the image came out wrong.
            return DamageText(defect.damage) + " at offset " + std::to_string(defect.offset);
        case Kind::PartsCount:
            // The number is the count found and expected the one it should be: 303 and 304 read
            // "303 instead of 304".
            return "its parts count is " + std::to_string(defect.number) + " instead of " +
                   std::to_string(defect.expected);
        case Kind::Header:
            // The revision and the parts count are left out of this complaint, since a patched
            // image is meant to differ from the old one in them.
            return "its header differs in more than the revision and the parts count";
        case Kind::Families: return "its families differ from the old ones";
        case Kind::Scripts: return "its scripts differ from the old ones";
        case Kind::Trailer: return "the bytes after its last script differ from the old ones";
        case Kind::NewRecordMisplaced:
            return "the new record " + defect.partName + " is not where it belongs";
        case Kind::OldRecordChanged:
            // Here the offset is added from the defect itself; the misplaced new record above is
            // reported by name alone.
            return "the record of " + defect.partName + " at offset " +
                   std::to_string(defect.offset) + " is not the old one";
        case Kind::NewRecordsMissing: return "the new records are missing";
    }
    return {};
}

}  // namespace pk2
