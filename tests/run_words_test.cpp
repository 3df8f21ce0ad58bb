// The texts of what stops a run at a device file, each as the run shows it:
// the gates and the restore find these values, and only the words make text.
#include "run_words.h"

#include <gtest/gtest.h>

#include <string>

namespace pk2::test {
namespace {

using Kind = DeviceFileRefusal::Kind;

DeviceFileRefusal Refusal(Kind kind) {
    DeviceFileRefusal refusal;
    refusal.kind = kind;
    refusal.path = "/pk2/PK2DeviceFile.dat";
    refusal.version = {1, 62, 3, "1.62.03"};
    return refusal;
}

TEST(RunWords, EachDeviceFileRefusalReadsAsTheRunShowsIt) {
    DeviceFileRefusal unreadable = Refusal(Kind::Unreadable);
    unreadable.error = {"read", "/pk2/PK2DeviceFile.dat", 5, "Input/output error"};
    DeviceFileRefusal older = Refusal(Kind::OlderVersion);
    older.version = {1, 52, 0, "1.52.00"};
    DeviceFileRefusal newer = Refusal(Kind::NewerVersion);
    newer.version = {1, 70, 0, "1.70.00"};
    DeviceFileRefusal layout = Refusal(Kind::OtherLayout);
    layout.layoutLevel = 7;
    DeviceFileRefusal damaged = Refusal(Kind::Damaged);
    damaged.damage = {.kind = Damage::Kind::RecordUnreadable,
                      .section = Damage::Section::Parts,
                      .fault = CursorFault::PastEnd,
                      .index = 2,
                      .count = 3};
    damaged.damageOffset = 812;
    DeviceFileRefusal listing = Refusal(Kind::ListsNewParts);
    listing.listed = {"PIC16F1826", "PIC16LF1827"};
    DeviceFileRefusal family = Refusal(Kind::Misfit);
    family.fit = {PartFit::Kind::NumberDiffers, true, 52, 14, 15};
    family.partName = "PIC16F1826";
    DeviceFileRefusal script = Refusal(Kind::Misfit);
    script.fit = {PartFit::Kind::ScriptMissing, false, 96, 0, 300};
    script.partName = "PIC16LF1826";
    script.scriptsCount = 261;
    DeviceFileRefusal savedUnreadable = Refusal(Kind::SavedUnreadable);
    savedUnreadable.path = "/pk2/Saved/PK2DeviceFile.dat";
    savedUnreadable.error = {"open", "/pk2/Saved/PK2DeviceFile.dat", 13, "Permission denied"};
    DeviceFileRefusal savedMissing = Refusal(Kind::SavedMissing);
    savedMissing.path = "/pk2/Saved/PK2DeviceFile.dat";
    DeviceFileRefusal savedDamaged = Refusal(Kind::SavedDamaged);
    savedDamaged.path = "/pk2/Saved/PK2DeviceFile.dat";
    savedDamaged.damage = {.kind = Damage::Kind::HeaderCutShort,
                           .field = Damage::Field::PartsCount};
    savedDamaged.damageOffset = 22;

    const std::pair<DeviceFileRefusal, std::string> cases[] = {
        {unreadable,
         "Could not read the device file /pk2/PK2DeviceFile.dat: read of /pk2/PK2DeviceFile.dat "
         "failed: Input/output error\nNothing was changed."},
        {older,
         "Unsupported version, exiting now... \nPlease update your PicKit to version 1.6x and "
         "re-apply patch\nThe device file is version 1.52.00; 1.6x is the version of the device "
         "file, which comes with later versions of the PICkit 2 software."},
        {newer,
         "Unsupported version, exiting now... \nThe device file is version 1.70.00, newer than "
         "the versions 1.60 to 1.69 that this program knows."},
        {Refusal(Kind::LaterRevision),
         "The device file /pk2/PK2DeviceFile.dat is revision 3 of 1.62; it does not list the "
         "four new parts.\nThis program patches only files of revision 0, as they are "
         "published; a file of a later revision was changed by someone else and may not fit "
         "the new parts.\nNothing was changed."},
        {layout,
         "The device file /pk2/PK2DeviceFile.dat holds part records of layout level 7; the four "
         "new records are level-6 records and would not fit.\nNothing was changed."},
        {damaged,
         "The device file /pk2/PK2DeviceFile.dat is damaged at offset 812: part 3 of 3 runs "
         "past the end of the file.\nNothing was changed."},
        {Refusal(Kind::NoAnchor),
         "The device file /pk2/PK2DeviceFile.dat holds no PIC16F1933 record, before which the "
         "new parts belong.\nNothing was changed."},
        {listing,
         "Already patched, exiting now... \nThe device file already lists PIC16F1826 and "
         "PIC16LF1827.\nNothing was changed."},
        {Refusal(Kind::AlreadyPatched), "Already patched, exiting now... "},
        {family,
         "The device file /pk2/PK2DeviceFile.dat does not fit the new part PIC16F1826: its "
         "PIC16F1933 record names family 14 where the new part names 15 (body offset 52), so "
         "this file keeps its families or scripts elsewhere than the files the new parts were "
         "made for.\nNothing was changed."},
        {script,
         "The device file /pk2/PK2DeviceFile.dat does not fit the new part PIC16LF1826: it "
         "names script 300 (body offset 96), but the file holds only 261 scripts.\nNothing was "
         "changed."},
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
    for (const auto& [refusal, text] : cases) {
        SCOPED_TRACE(static_cast<int>(refusal.kind));
        EXPECT_EQ(RefusalText(refusal), text);
    }
}

}  // namespace
}  // namespace pk2::test
