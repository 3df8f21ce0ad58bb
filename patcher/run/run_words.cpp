// The words for what the walk of a device database, the check of a patched
// image and the device file's gates found.
#include "run_words.h"

#include "device_version.h"
#include "patch_description.h"
#include "printable_text.h"

namespace pk2 {
namespace {

// Why the cursor stopped, as the end of a sentence.
std::string CutShortText(CursorFault fault) {
    // Every fault other than LengthTooLong gets the second phrase. Both phrases begin with a verb,
    // so the caller must put the subject and a space before them, as DamageText does with "the
    // notes field ".
    return fault == CursorFault::LengthTooLong ? "has a length of more than five bytes"
                                               : "runs past the end of the file";
}

// Gives the field's name without an article, because DamageText uses it in two ways: "the header
// ends before its parts count" and "the parts count is negative (-1)".
std::string FieldText(Damage::Field field) {
    switch (field) {
        case Damage::Field::Notes: return "notes field";
        case Damage::Field::FamiliesCount: return "families count";
        case Damage::Field::PartsCount: return "parts count";
        case Damage::Field::ScriptsCount: return "scripts count";
        case Damage::Field::LayoutLevel: return "layout level and reserved bytes";
    }
    // Reached only by a value that matches no enumerator, which then reads as empty text. With no
    // default case, a compiler that checks switches over enums can point out an enumerator added
    // later without words.
    return {};
}

std::string RecordText(const Damage& damage) {
    // Any section other than Families and Parts reads as a script, so a new section needs its own
    // branch here.
    const char* kind = damage.section == Damage::Section::Families ? "family"
                       : damage.section == Damage::Section::Parts  ? "part"
                                                                   : "script";
    // The index counts from zero and the text from one: index 4 with count 120 in the parts
    // section gives "part 5 of 120".
    return std::string(kind) + " " + std::to_string(damage.index + 1) + " of " +
           std::to_string(damage.count);
}

// Serves both as a whole message and as the first line of longer ones, which add their own line
// break after it.
constexpr char AlreadyPatchedText[] = "Already patched, exiting now... ";

// "A", "A and B", "A, B and C".
std::string NamesInProse(const std::vector<std::string>& names) {
    std::string prose;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The separator goes before a name, so the first gets none. With three names, i = 1 gives
        // ", " because 2 is not 3, and i = 2 gives " and ". One name stands alone and an empty
        // list gives empty text.
        if (i > 0) prose += i + 1 == names.size() ? " and " : ", ";
        prose += names[i];
    }
    return prose;
}

// How many new parts there are, as the messages say it.
constexpr std::string_view PartRecordCountWord = std::array<std::string_view, 10>{
    "no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"}[PartRecordCount];

// "the four new parts" when the file lists them all, else their names.
std::string ListedText(const DeviceFileRefusal& refusal) {
    // Only the number of names is compared, not which they are, so the list must hold no name
    // twice for the short form to be true.
    if (refusal.listed.size() == BuiltInPartRecords.size()) {
        return "the " + std::string(PartRecordCountWord) + " new parts";
    }
    return NamesInProse(refusal.listed);
}

// Words the ways in which a new part's record can disagree with the file. Words calls it with a
// refusal whose path and part name are already printable, so it joins them in as they are.
std::string MisfitText(const DeviceFileRefusal& refusal) {
    const PartFit& misfit = refusal.fit;
    switch (misfit.kind) {
        case PartFit::Kind::Fits: return {};
        case PartFit::Kind::NumberDiffers:
            // The flag only selects whether the message speaks of a family or a script. In both
            // branches inAnchor is the number the file's own record holds and inRecord the one the
            // new part holds; swapping them would turn the explanation round.
            if (misfit.familyNumber) {
                return "The device file " + refusal.path + " does not fit the new part " +
                       refusal.partName + ": its " + std::string(AnchorPart) +
                       " record names family " + std::to_string(misfit.inAnchor) +
                       " where the new part names " + std::to_string(misfit.inRecord) +
                       " (body offset " + std::to_string(misfit.bodyOffset) +
                       "), so this file keeps its families or scripts elsewhere than the files "
                       "the new parts were made for.\nNothing was changed.";
            }
            return "The device file " + refusal.path + " does not fit the new part " +
                   refusal.partName + ": its " + std::string(AnchorPart) + " record names script " +
                   std::to_string(misfit.inAnchor) + " where the new part names " +
                   std::to_string(misfit.inRecord) + " (body offset " +
                   std::to_string(misfit.bodyOffset) +
                   "), so this file keeps its families or scripts elsewhere than the files the "
                   "new parts were made for.\nNothing was changed.";
        // Here the number has nothing to match in the file: with inRecord 300 and scriptsCount 250
        // the message says that the part names script 300 but the file holds only 250. The count
        // comes from the refusal, not from the fit.
        case PartFit::Kind::ScriptMissing:
            return "The device file " + refusal.path + " does not fit the new part " +
                   refusal.partName + ": it names script " + std::to_string(misfit.inRecord) +
                   " (body offset " + std::to_string(misfit.bodyOffset) +
                   "), but the file holds only " + std::to_string(refusal.scriptsCount) +
                   " scripts.\nNothing was changed.";
    }
    return {};
}

// Joins the refusal's strings in without making them printable itself, so it must be reached
// through RefusalText, which prepares them. The meaning of path depends on the kind: mostly a
// file, but a folder for NothingSaved.
std::string Words(const DeviceFileRefusal& refusal) {
    using Kind = DeviceFileRefusal::Kind;
    const DeviceFileVersion& version = refusal.version;
    switch (refusal.kind) {
        case Kind::Unreadable:
            return "Could not read the device file " + refusal.path + ": " +
                   DescribeFailure(refusal.error) + "\nNothing was changed.";
        case Kind::OlderVersion:
            return "Unsupported version, exiting now... \n"
                   "Please update the PICkit 2 software to a version that comes with device file "
                   "1.6x, then run the patch.\n"
                   "The device file is version " +
                   version.text +
                   "; 1.6x is the version of the device file, which comes with later versions "
                   "of the PICkit 2 software.";
        // The bounds come from the minor version constants, while the "1." before each is fixed
        // text. A change of the supported major version would therefore need a change here too.
        case Kind::NewerVersion:
            return "Unsupported version, exiting now... \nThe device file is version " +
                   version.text + ", newer than the versions 1." +
                   std::to_string(MinSupportedMinor) + " to 1." +
                   std::to_string(MaxSupportedMinor) + " that this program knows.";
        // Builds the version from its numeric fields, because the revision is named apart from the
        // major and minor numbers. The two cases above print version.text instead.
        case Kind::LaterRevision:
            return "The device file " + refusal.path + " is revision " +
                   std::to_string(version.revision) + " of " + DecimalText(version.major) + "." +
                   TwoDigitText(version.minor) + "; it does not list the " +
                   std::string(PartRecordCountWord) +
                   " new parts.\nThis program patches only files of revision 0, as they are "
                   "published; a file of a later revision was changed by someone else and may "
                   "not fit the new parts.\nNothing was changed.";
        case Kind::OtherLayout:
            return "The device file " + refusal.path + " holds part records of layout level " +
                   std::to_string(refusal.layoutLevel) + "; the " +
                   std::string(PartRecordCountWord) + " new records are level-" +
                   std::to_string(PartLayoutLevel) +
                   " records and would not fit.\nNothing was changed.";
        case Kind::Damaged:
            // Whether a saved copy is known decides the advice. Without one, reinstalling is the
            // only way offered; with one, the message names the copy and offers the restore first.
            if (refusal.savedCopy.empty()) {
                return "The device file " + refusal.path + " is " +
                       DamagedAtText(refusal.damage, refusal.damageOffset) +
                       ".\nReinstall the PICkit 2 software to get a sound device file, then run "
                       "the patch again.\nNothing was changed.";
            }
            return "The device file " + refusal.path + " is " +
                   DamagedAtText(refusal.damage, refusal.damageOffset) + ".\nPut its saved copy " +
                   refusal.savedCopy +
                   " back (run the restore), or reinstall the PICkit 2 software; then run the "
                   "patch again.\nNothing was changed.";
        case Kind::NoAnchor:
            return "The device file " + refusal.path + " holds no " + std::string(AnchorPart) +
                   " record, before which the new parts belong.\nNothing was changed.";
        // Spells out each listed name, where the byOthers messages below go through ListedText and
        // may shorten a full list to its count.
        case Kind::ListsNewParts:
            return std::string(AlreadyPatchedText) + "\nThe device file already lists " +
                   NamesInProse(refusal.listed) + ".\nNothing was changed.";
        case Kind::AlreadyPatched:
            // Without byOthers the bare line is the whole message, with no path, version or names.
            // The longer texts below are for records that the file has of its own.
            if (!refusal.byOthers) return AlreadyPatchedText;
            // A single name needs "a record" instead of "records". The test also guarantees that
            // front() has an element to return.
            if (refusal.listed.size() == 1) {
                return std::string(AlreadyPatchedText) + "\nThe device file " + refusal.path +
                       " is version " + version.text + " and lists " + refusal.listed.front() +
                       " already, with a record of its own: nothing to do.";
            }
            return std::string(AlreadyPatchedText) + "\nThe device file " + refusal.path +
                   " is version " + version.text + " and lists " + ListedText(refusal) +
                   " already, with records of its own: nothing to do.";
        case Kind::Misfit: return MisfitText(refusal);
        // For this kind path holds the device folder, not a file: SavedDeviceFileRefusalOf sets it
        // so, and BackupFolderPath derives the missing folder's name from it. Passing a file's
        // path here would name a wrong folder.
        case Kind::NothingSaved:
            return "Nothing to restore: there is no backup folder " +
                   BackupFolderPath(refusal.path) + ".";
        // Here path is already that of the copy in the backup folder, as SavedDeviceFileRefusalOf
        // builds it, so nothing is added to it.
        case Kind::SavedMissing:
            return "There is no saved device file " + refusal.path +
                   " to put back.\nNothing was changed.";
        case Kind::SavedUnreadable:
            return "Could not read the saved device file " + refusal.path + ": " +
                   DescribeFailure(refusal.error) + "\nNothing was changed.";
        case Kind::SavedDamaged:
            return "The saved device file " + refusal.path + " is not a readable device file (" +
                   DamagedAtText(refusal.damage, refusal.damageOffset) +
                   "), so it is not put back.\nNothing was changed.";
    }
    return {};
}

}  // namespace

// The other overloads pass their strings through this one, so a change to how outside text is
// displayed reaches them all.
std::string Shown(std::string_view text) { return Printable(text); }

FileError Shown(FileError error) {
    // Loops over pointers because a braced list of the strings themselves would hold copies, and
    // the changes would be lost. The error came in by value, so the caller's own stays as it was.
    for (std::string* text : {&error.path, &error.reason}) *text = Shown(*text);
    return error;
}

PathInfo Shown(PathInfo info) {
    // Only the link target and the error are rewritten; the remaining fields, such as kind, pass
    // through and can still be compared.
    info.linkTarget = Shown(info.linkTarget);
    info.error = Shown(info.error);
    return info;
}

// Makes a printable copy and lets Words phrase that, so the caller's refusal keeps the real paths.
// The damage is copied as it is, since DamageText makes the part name in it printable itself.
std::string RefusalText(const DeviceFileRefusal& refusal) {
    DeviceFileRefusal shown = refusal;
    shown.path = Shown(refusal.path);
    shown.error = Shown(refusal.error);
    shown.version.text = Shown(refusal.version.text);
    // Changes the names in place and keeps their number, on which ListedText and the singular
    // wording in Words depend.
    for (std::string& name : shown.listed) name = Shown(name);
    shown.partName = Shown(refusal.partName);
    shown.savedCopy = Shown(refusal.savedCopy);
    return Words(shown);
}

std::string PartNamesInProse() {
    // NamesInProse takes a vector of strings, so one is built from the range. The names appear in
    // the order of BuiltInPartNames.
    return NamesInProse({BuiltInPartNames.begin(), BuiltInPartNames.end()});
}

// Near synonyms such as Rename and Move, or Remove and Delete, keep separate words, so a message
// tells which of them was attempted.
std::string OperationWords(FileOperation operation) {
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

// The error's reason text is used only when finding is None. For the other findings it is ignored
// and fixed words take its place.
std::string ReasonText(const FileError& error) {
    switch (error.finding) {
        case OwnFinding::None: return error.reason;
        case OwnFinding::NotLookedAt: return "not looked at by this run";
        case OwnFinding::Uneditable: return "the line rules cannot edit its text";
    }
    return {};
}

// Returns a phrase without offset or full stop, because DamagedAtText puts the offset before it
// and DefectText after it. Kind None gives empty text, so callers should ask only when there is
// damage.
std::string DamageText(const Damage& damage) {
    switch (damage.kind) {
        case Damage::Kind::None: return {};
        case Damage::Kind::HeaderCutShort:
            return "the header ends before its " + FieldText(damage.field);
        case Damage::Kind::NotesUnreadable: return "the notes field " + CutShortText(damage.fault);
        case Damage::Kind::NegativeCount:
            return "the " + FieldText(damage.field) + " is negative (" +
                   std::to_string(damage.number) + ")";
        // Combines both helpers: index 4, count 120 and LengthTooLong in the parts section give
        // "part 5 of 120 has a length of more than five bytes".
        case Damage::Kind::RecordUnreadable:
            return RecordText(damage) + " " + CutShortText(damage.fault);
        // The family number is printed as it stands, without the one that RecordText adds to the
        // index. With number 30 and families 25 the text ends "names family 30, but only 25
        // families are listed". The name comes from the damaged file, so it is made printable
        // here.
        case Damage::Kind::UnknownFamily:
            return RecordText(damage) + " (" + Printable(damage.partName) + ") names family " +
                   std::to_string(damage.number) + ", but only " + std::to_string(damage.families) +
                   " families are listed";
    }
    return {};
}

std::string DamagedAtText(const Damage& damage, std::uint64_t offset) {
    return "damaged at offset " + std::to_string(offset) + ": " + DamageText(damage);
}

// Most phrases open with "its" or "the", so the caller has to name the image first. None gives
// empty text and must be told apart by the kind before a message is built.
std::string DefectText(const ImageDefect& defect) {
    using Kind = ImageDefect::Kind;
    switch (defect.kind) {
        case Kind::None: return {};
        case Kind::OtherLayout: return "its layout level is " + std::to_string(defect.number);
        case Kind::Damaged:
            return DamageText(defect.damage) + " at offset " + std::to_string(defect.offset);
        case Kind::PartsCount:
            // Here number is the count found and expected the one wanted: 100 and 104 give "its
            // parts count is 100 instead of 104".
            return "its parts count is " + std::to_string(defect.number) + " instead of " +
                   std::to_string(defect.expected);
        case Kind::Header:
            return "its header differs in more than the revision and the parts count";
        case Kind::Families: return "its families differ from the old ones";
        case Kind::Scripts: return "its scripts differ from the old ones";
        case Kind::Trailer: return "the bytes after its last script differ from the old ones";
        case Kind::NewRecordMisplaced:
            return "the new record " + defect.partName + " is not where it belongs";
        case Kind::OldRecordChanged:
            return "the record of " + defect.partName + " at offset " +
                   std::to_string(defect.offset) + " is not the old one";
        case Kind::NewRecordsMissing: return "the new records are missing";
    }
    return {};
}

}  // namespace pk2
