// The walk of the whole device database, and the check of a patched image
// against the walk of the original.
#include "device_database.h"

#include "patch_places.h"
#include "patched_image.h"
#include "run_words.h"
#include "test_support.h"

namespace pk2::test {
namespace {

using namespace std::string_literals;

TEST(WalkDeviceDatabase, ReadsEverySectionAndHandsOutViewsIntoTheImage) {
    DeviceImageBuilder builder;
    // PIC16F1933 stands twice in the list, so the walk must report both records one after the
    // other instead of merging equal names.
    builder.partNames = {"PIC16F1829", "PIC16LF1827", "PIC16F1933", "PIC16F1933", "PIC16F1826"};
    builder.partFamilies = {2};
    // The image stays in a named string because the collected names are views that are still
    // compared after the walk has ended.
    const std::string image = builder.Build();
    std::vector<std::string_view> names;
    std::vector<std::uint64_t> offsets;
    // The walk calls the lambda for one part after another in file order, so names and offsets
    // grow in step and share their indexes.
    const DeviceDatabase database = WalkDeviceDatabase(image, [&](const PartEntry& part) {
        names.push_back(part.name);
        offsets.push_back(part.offset);
        EXPECT_EQ(part.record.data(), image.data() + part.offset) << "a view, not a copy";
    });

    ASSERT_EQ(database.outcome, WalkOutcome::Sound) << DamageText(database.damage);
    EXPECT_EQ(database.familiesCount, 15);
    EXPECT_EQ(database.partsCount, 5);
    EXPECT_EQ(database.scriptsCount, 261);
    EXPECT_EQ(database.layoutLevel, 6);
    const std::uint64_t partsBegin = builder.Header().size() + builder.Families().size();
    EXPECT_EQ(database.header.end, builder.Header().size());
    EXPECT_EQ(database.families.end, partsBegin);
    EXPECT_EQ(database.parts.begin, partsBegin);
    // With no bytes after the last script, the trailer is an empty range at the very end of the
    // image, not one at offset zero.
    EXPECT_EQ(database.scripts.end, image.size());
    EXPECT_EQ(database.trailer.begin, image.size());
    EXPECT_EQ(database.trailer.end, image.size());
    // After the parts count come the scripts count, the layout level and 7 reserved bytes.
    EXPECT_EQ(database.partsCountOffset, builder.Header().size() - (4 + 4 + 1 + 7));

    EXPECT_EQ(names, (std::vector<std::string_view>{"PIC16F1829", "PIC16LF1827", "PIC16F1933",
                                                    "PIC16F1933", "PIC16F1826"}));
    std::uint64_t offset = partsBegin;
    // The body compares before the step runs, so offsets[i] is checked against the sizes of the
    // records before it; the step then adds the size of record i and only after that moves i on.
    for (std::size_t i = 0; i < offsets.size(); offset += builder.PartRecord(i++).size()) {
        EXPECT_EQ(offsets[i], offset) << names[i];
    }
}

TEST(WalkDeviceDatabase, FindsThePartsCountBehindNotesOfAnyLength) {
    struct Case {
        std::size_t notesBytes;
        std::uint64_t partsCountOffset;  // the notes' length takes one byte up to 127, then two
    };
    // The notes field starts at offset 12, and the families count of 4 bytes lies between it and
    // the parts count. For 127 bytes of notes that gives 12 + 1 + 127 + 4 = 144; for 128 the
    // length needs a second byte, so 12 + 2 + 128 + 4 = 146, a step of two.
    const Case cases[] = {{0, 17}, {5, 22}, {127, 144}, {128, 146}, {237, 255}, {300, 318}};
    for (const Case& c : cases) {
        DeviceImageBuilder builder;
        builder.notes = std::string(c.notesBytes, 'n');
        const DeviceDatabase database = WalkDeviceDatabase(builder.Build());
        ASSERT_EQ(database.outcome, WalkOutcome::Sound)
            << c.notesBytes << ": " << DamageText(database.damage);
        EXPECT_EQ(database.partsCountOffset, c.partsCountOffset) << c.notesBytes;
        EXPECT_EQ(database.partsCount, builder.StoredPartsCount()) << c.notesBytes;
    }
}

TEST(NotePatchPlaces, FindsTheFirstAnchorRecordAndTheNewPartsListedAlready) {
    DeviceImageBuilder builder;
    builder.partNames = {"PIC16F1829", "PIC16LF1827", "PIC16F1933", "PIC16F1933", "PIC16F1826"};
    builder.partFamilies = {2};
    // The callback made from places fills it while the walk runs, so its fields mean something
    // only once the walk has returned and its outcome is sound.
    PatchPlaces places;
    const DeviceDatabase database = WalkDeviceDatabase(builder.Build(), NotePatchPlaces(places));
    ASSERT_EQ(database.outcome, WalkOutcome::Sound) << DamageText(database.damage);
    const std::uint64_t partsBegin = builder.Header().size() + builder.Families().size();
    // The anchor is the third record, so two records lie between the start of the parts and it;
    // the fourth has the same name and must not move the offset.
    EXPECT_EQ(places.anchorOffset,
              partsBegin + builder.PartRecord(0).size() + builder.PartRecord(1).size())
        << "the first record of that name";
    // The flags follow the order of the four new records: PIC16F1826 is the first and PIC16LF1827
    // the last, and both are in the list above, while the two between them are not.
    EXPECT_EQ(places.builtInListed, (std::array<bool, 4>{true, false, false, true}));
}

TEST(WalkDeviceDatabase, NamesWhatIsWrongAndWhere) {
    // This builder stays as it is and only supplies expected offsets; the rows change builders of
    // their own.
    const DeviceImageBuilder sound;
    const std::uint64_t header = sound.Header().size();
    const std::uint64_t partsBegin = header + sound.Families().size();
    // Multiplying the first record's size holds only while the three default part names are
    // equally long, as a longer name makes a longer record.
    const std::uint64_t scriptsBegin = partsBegin + 3 * sound.PartRecord(0).size();
    struct Case {
        const char* name;
        std::function<std::string(DeviceImageBuilder&)> build;
        WalkOutcome outcome;
        std::string damage;
        std::uint64_t offset;
    };
    // The size is captured by value because the inner lambda outlives the call to cut.
    const auto cut = [](std::size_t size) {
        return [size](DeviceImageBuilder& b) { return b.Build().substr(0, size); };
    };
    // A damage offset names the start of the field or record that cannot be read, not the place
    // where the bytes run out. With the parts count cut, the image ends at 24 but the offset is
    // 22, where the count begins. Rows that are not damaged expect an empty text and offset 0.
    const Case cases[] = {
        {"empty", cut(0), WalkOutcome::Damaged, "the header ends before its notes field", 0},
        {"notes cut", cut(15), WalkOutcome::Damaged,
         "the notes field runs past the end of the file", 12},
        {"notes length of six bytes",
         [](DeviceImageBuilder& b) {
             // Each length byte carries seven bits, and its high bit says that another byte
             // follows. The fifth byte still has that bit set, so the walk must give up there,
             // although the sixth would end the number.
             return b.Build().substr(0, 12) + "\x80\x80\x80\x80\x80\x01"s;
         },
         WalkOutcome::Damaged, "the notes field has a length of more than five bytes", 12},
        {"parts count cut", cut(12 + 6 + 4 + 2), WalkOutcome::Damaged,
         "the header ends before its parts count", 12 + 6 + 4},
        {"no reserved bytes", cut(header - 1), WalkOutcome::Damaged,
         "the header ends before its layout level and reserved bytes", header - 8},
        {"negative families count",
         [&](DeviceImageBuilder& b) {
             // The smallest 32-bit value has no positive counterpart, so a message that negated it
             // to print its digits would overflow.
             b.familiesCount = INT32_MIN;
             return b.Build();
         },
         WalkOutcome::Damaged, "the families count is negative (-2147483648)", 12 + 6},
        {"level 5",
         [&](DeviceImageBuilder& b) {
             // Another layout level is an outcome of its own, apart from damage, so neither a text
             // nor an offset comes with it.
             b.layoutLevel = 5;
             return b.Build();
         },
         WalkOutcome::OtherLayout, "", 0},
        {"family cut", cut(header + 10), WalkOutcome::Damaged,
         "family 1 of 15 runs past the end of the file", header},
        {"part cut", cut(scriptsBegin - 1), WalkOutcome::Damaged,
         "part 3 of 3 runs past the end of the file", scriptsBegin - sound.PartRecord(0).size()},
        {"family number one past the last family",
         [](DeviceImageBuilder& b) {
             // Family numbers count from zero: with 15 families the last valid one is 14, which
             // makes 15 the smallest number to be refused.
             b.partFamilies = {15};
             return b.Build();
         },
         WalkOutcome::Damaged,
         "part 1 of 3 (PIC16F1829) names family 15, but only 15 families are listed", partsBegin},
        {"family ids that are not positions, nor listed at all",
         [](DeviceImageBuilder& b) {
             // A part's family number is a position in the families list. Numbers 0 and 1 are
             // therefore sound with two families, even though their ids are 40 and 41; a check
             // against the ids would refuse this image.
             b.familyIds = {40, 41};
             b.partFamilies = {1, 0, 1};
             return b.Build();
         },
         WalkOutcome::Sound, "", 0},
        {"script cut", cut(scriptsBegin + 5), WalkOutcome::Damaged,
         "script 1 of 261 runs past the end of the file", scriptsBegin},
        {"bytes after the scripts",
         [](DeviceImageBuilder& b) {
             // The s suffix keeps the four zero bytes; as a plain C string the literal would end
             // at the first one and add nothing.
             b.trailer = "\0\0\0\0"s;
             return b.Build();
         },
         WalkOutcome::Sound, "", 0},
        {"no records at all",
         [](DeviceImageBuilder& b) {
             // Counts of zero are sound: the walk has no record to read and no family number to
             // check.
             b.familyIds = {};
             b.partNames = {};
             b.scriptComments = {};
             return b.Build();
         },
         WalkOutcome::Sound, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's function changes the builder it gets, so each row starts from a new one.
        DeviceImageBuilder builder;
        const DeviceDatabase database = WalkDeviceDatabase(c.build(builder));
        EXPECT_EQ(database.outcome, c.outcome);
        EXPECT_EQ(DamageText(database.damage), c.damage);
        EXPECT_EQ(database.damageOffset, c.offset);
    }
}

// A patched image as the rewrite makes it, and the walk of its original.
struct PatchFixture {
    // The members depend on their order, as they are initialized in the order of declaration. The
    // walk needs the image and writes into places, which must exist by then; split is read from
    // places after that, and patched needs all of the others. Moving places below walked would
    // wipe or miss what the walk noted.
    std::string image = DeviceImageBuilder{}.Build();
    PatchPlaces places;
    DeviceDatabase walked = WalkDeviceDatabase(image, NotePatchPlaces(places));
    // An image without the anchor would give a split of 0, at the start of the header; the default
    // image lists PIC16F1933, so the tests get a real offset.
    std::uint64_t split = places.anchorOffset.value_or(0);
    BuiltInRecords records = DecodeBuiltInRecords();
    std::string patched = PatchedImage(image, walked, split, records).Rope().Joined();
};

TEST(PatchedImageDefect, FindsEveryWayThePatchedImageCanComeOutWrong) {
    const PatchFixture fixture;
    // The unspoiled image must pass first; otherwise a row below could find a defect that its own
    // change did not cause.
    ASSERT_EQ(DefectText(PatchedImageDefect(fixture.image, fixture.walked, fixture.split,
                                            fixture.patched, fixture.records)),
              "");
    const std::uint64_t split = fixture.split;
    const std::uint64_t added = BuiltInRecordBytes().size();
    // The patch leaves the length of the header alone, so offsets from the walk of the original,
    // such as this one and those of the families, also hold in the patched image.
    const std::uint64_t count = fixture.walked.partsCountOffset;
    struct Case {
        const char* name;
        std::function<void(std::string&)> spoil;
        std::string defect;
    };
    // Flipping one bit changes the byte whatever its value and keeps every length, so the offsets
    // of all other rows' sections stay right.
    const auto flip = [](std::uint64_t offset) {
        return [offset](std::string& patched) { patched[offset] ^= 0x40; };
    };
    const Case cases[] = {
        {"a byte in the notes", flip(14), "its header differs"},
        {"the revision left as it was", flip(8), "its header differs"},
        {"the parts count raised by 5", [&](std::string& p) { p[count] += 1; }, "part 8 of 8 ("},
        {"three new records, the count raised by 3",
         [&](std::string& p) {
             // The fourth new record takes the 214 bytes from 640 on. With it gone and the count
             // lowered from 7 to 6, count and records agree again, so only the comparison with
             // three old parts plus four new ones shows the loss.
             p.erase(split + 640, 214);
             p[count] -= 1;
         },
         "its parts count is 6 instead of 7"},
        {"a family changed", flip(fixture.walked.families.begin + 7), "its families differ"},
        {"a record before the split", flip(split - 5),
         "the record of PIC16F1829 at offset " + std::to_string(split - 213) +
             " is not the old one"},
        {"a byte of a new record", flip(split + 300),
         "the new record PIC16LF1826 is not where it belongs"},
        {"two new records swapped",
         [&](std::string& p) {
             // Both records are replaced as one range of the same total length, so nothing behind
             // them moves and only their order is wrong.
             p.replace(split, fixture.records[0].size() + fixture.records[1].size(),
                       fixture.records[1] + fixture.records[0]);
         },
         "the new record PIC16F1826 is not where it belongs"},
        {"the anchor record changed", flip(split + added + 100),
         "the record of PIC16F1933 at offset " + std::to_string(split + added) +
             " is not the old one"},
        {"a script changed", flip(fixture.patched.size() - 2), "its scripts differ"},
        {"a byte after the scripts", [](std::string& p) { p += 'x'; },
         "the bytes after its last script differ from the old ones"},
        {"the records after the anchor",
         [&](std::string& p) {
             // Once the new records are cut out, the anchor record starts at the split and takes
             // 213 bytes, so they go back in right behind it. Count and total size stay correct;
             // only the position gives the change away.
             const std::string records = p.substr(split, added);
             p.erase(split, added);
             p.insert(split + 213, records);
         },
         "the new record PIC16F1826 is not where it belongs"},
        {"level 5", [&](std::string& p) { p[fixture.walked.header.end - 8] = 5; },
         "its layout level is 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row spoils a copy, so that changes do not add up from row to row.
        std::string patched = fixture.patched;
        c.spoil(patched);
        const std::string defect = DefectText(PatchedImageDefect(
            fixture.image, fixture.walked, fixture.split, patched, fixture.records));
        // Searching for a part of the text lets a row give only what is certain: in "part 8 of 8
        // (" the rest depends on script bytes being read as a part record.
        EXPECT_NE(defect.find(c.defect), std::string::npos) << defect;
    }
}

// The patched image is read in pieces of the original: every run of bytes,
// across the seams too, must read as the joined bytes do.
TEST(ByteRope, ReadsAcrossItsPiecesAsTheJoinedBytes) {
    ByteRope rope(std::string_view("ab"));
    // The empty pieces put two seams at the same offset, which a reader must step over without
    // ending the run early.
    for (std::string_view piece : {"", "c", "def", "", "ghij"}) rope.Append(piece);
    const std::string joined = rope.Joined();
    ASSERT_EQ(joined, "abcdefghij");
    // Both bounds are inclusive, so empty runs are read too, even the one at the very end. Among
    // the others, Bytes(1, 4) must give "bcde" out of three pieces and an empty one.
    for (std::uint64_t from = 0; from <= joined.size(); ++from) {
        for (std::uint64_t count = 0; from + count <= joined.size(); ++count) {
            EXPECT_EQ(rope.Bytes(from, count), joined.substr(from, count)) << from << "+" << count;
        }
    }
}

TEST(PatchedImageDefect, WalksThePiecesOfThePatchedImageAsItsJoinedBytes) {
    const PatchFixture fixture;
    // The pieces are kept in a variable of their own so that they live as long as the rope made
    // from them.
    const PatchedPieces pieces =
        PatchedImage(fixture.image, fixture.walked, fixture.split, fixture.records);
    const ByteRope rope = pieces.Rope();
    EXPECT_EQ(rope.Joined(), fixture.patched);
    EXPECT_EQ(DefectText(PatchedImageDefect(fixture.image, fixture.walked, fixture.split, rope,
                                            fixture.records)),
              "");
    std::vector<std::uint64_t> inPieces, joined;
    // Offsets reported from the rope must count from the start of the whole image, not of a piece,
    // or they would part from the joined walk behind the first seam.
    WalkDeviceDatabase(rope, [&](const PartEntry& part) { inPieces.push_back(part.offset); });
    WalkDeviceDatabase(fixture.patched,
                       [&](const PartEntry& part) { joined.push_back(part.offset); });
    EXPECT_EQ(inPieces, joined);
    // Two walks that both stopped early could still agree, so the number of parts is checked as
    // well: the old ones plus the four new.
    EXPECT_EQ(inPieces.size(), fixture.walked.partsCount + 4u);
}

}  // namespace
}  // namespace pk2::test
