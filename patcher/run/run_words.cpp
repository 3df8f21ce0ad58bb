// The words for what the walk of a device database and the check of a
// patched image found.
#include "run_words.h"

#include "printable_text.h"

namespace pk2 {
namespace {

// Why the cursor stopped, as the end of a sentence.
std::string CutShortText(CursorFault fault) {
    return fault == CursorFault::LengthTooLong ? "has a length of more than five bytes"
                                               : "runs past the end of the file";
}

std::string FieldText(Damage::Field field) {
    switch (field) {
        case Damage::Field::Notes: return "notes field";
        case Damage::Field::FamiliesCount: return "families count";
        case Damage::Field::PartsCount: return "parts count";
        case Damage::Field::ScriptsCount: return "scripts count";
        case Damage::Field::LayoutLevel: return "layout level and reserved bytes";
    }
    return {};
}

std::string RecordText(const Damage& damage) {
    const char* kind = damage.section == Damage::Section::Families ? "family"
                       : damage.section == Damage::Section::Parts  ? "part"
                                                                   : "script";
    return std::string(kind) + " " + std::to_string(damage.index + 1) + " of " +
           std::to_string(damage.count);
}

}  // namespace

std::string DamageText(const Damage& damage) {
    switch (damage.kind) {
        case Damage::Kind::None: return {};
        case Damage::Kind::HeaderCutShort:
            return "the header ends before its " + FieldText(damage.field);
        case Damage::Kind::NotesUnreadable: return "the notes field " + CutShortText(damage.fault);
        case Damage::Kind::NegativeCount:
            return "the " + FieldText(damage.field) + " is negative (" +
                   std::to_string(damage.number) + ")";
        case Damage::Kind::RecordUnreadable:
            return RecordText(damage) + " " + CutShortText(damage.fault);
        case Damage::Kind::UnknownFamily:
            return RecordText(damage) + " (" + Printable(damage.partName) + ") names family " +
                   std::to_string(damage.number) + ", but only " + std::to_string(damage.families) +
                   " families are listed";
    }
    return {};
}

std::string DefectText(const ImageDefect& defect) {
    using Kind = ImageDefect::Kind;
    switch (defect.kind) {
        case Kind::None: return {};
        case Kind::OtherLayout: return "its layout level is " + std::to_string(defect.number);
        case Kind::Damaged:
            return DamageText(defect.damage) + " at offset " + std::to_string(defect.offset);
        case Kind::PartsCount:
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
