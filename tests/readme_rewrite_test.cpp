// The readme rewrite from its saved copy, and the readme's form as the
// rewrite reads it.
#include "readme_rewrite.h"

#include "patch_description.h"
#include "readme_form.h"
#include "run_words.h"
#include "test_support.h"

namespace pk2::test {
namespace {

using namespace std::string_literals;

// Runs the readme rewrite on saved copies given byte for byte, and holds the bytes on disk, the
// edits reported and the status lines to one table. The fixture's Rewrite() takes the copy in
// Saved through the rewrite, puts the result in place where there is one, and shows the edits; a
// refusal stops it before both. The later tests need no folder: they hand bytes straight to the
// readers and the editor. The constants are built in the order they stand, so those the tables use
// must come before the tables.
const std::string List = std::string(DeviceListLine) + "\r\n \r\n";
// The inserted block is two lines, and the second holds one blank rather than nothing. This one is
// for a readme whose line ends are all LF; the cases with CR alone or mixed line ends expect the
// CR LF block.
const std::string ListLf = std::string(DeviceListLine) + "\n \n";
const char* const Version = "Patching version info in readme file";
const char* const Devices = "Patching supported devices list in readme file";
const char* const NoVersion =
    "Line 3 of the readme file shows no device file version, so it is left as it is";
const char* const PatchedAlready =
    "The readme file lists the new parts already, so it is left as it is";
constexpr ReadmeEdit Patched = ReadmeEdit::VersionPatched;
constexpr ReadmeEdit Kept = ReadmeEdit::VersionKept;
constexpr ReadmeEdit Left = ReadmeEdit::VersionLineLeft;
// Reported once for each anchor line that gets the block, even where the line names the anchor
// twice.
constexpr ReadmeEdit Listed = ReadmeEdit::DeviceListInserted;
// The list line stands right before the anchor line, with or without its blank line between. A
// list with another line in between does not count, and the block is inserted again.
constexpr ReadmeEdit Found = ReadmeEdit::DeviceListFound;

// Both put the byte-order mark first: three characters such as a, CR and LF give 2 bytes of mark
// and 6 of text.
std::string Le(std::u16string_view text) { return Utf16(text, false); }
std::string Be(std::u16string_view text) { return Utf16(text, true); }

// Turns each char into one unit, which is right for ASCII only: a byte from 0x80 up is just a part
// of a UTF-8 character.
std::u16string Wide(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }
const std::u16string List16 = Wide(List);
const std::u16string List16Lf = Wide(ListLf);

class RewriteReadmeTest : public FolderTest {
protected:
    RewriteReadmeTest() { std::filesystem::create_directory(folder_ / "Saved"); }

    // Runs the rewrite as a stage of its own on a fresh state in which only the folder is set. The
    // edits go to edits_, the shown lines to host_, and the caller gets the failure, if any.
    StageResult Rewrite() {
        RunState state;
        state.deviceFolder = DeviceFolder::Named(Prefix(), files_->PathSeparator());
        ReadmeRewrite rewrite;
        // No copy looked at before: the rewrite reads the one in Saved.
        StageResult result = RewriteReadme(state, *files_, LookedFile{}, rewrite);
        // Taken before the result is looked at, so edits_ never holds those of an earlier call.
        edits_ = rewrite.edits;
        if (result.ok) {
            // No file means there is nothing to put in place: the readme lists the new parts
            // already and stays as it is on disk.
            if (rewrite.file) {
                EXPECT_TRUE(rewrite.file->Commit().ok);
            }
            // Stands outside the check for a file, because a rewrite without one still has its
            // line to show.
            ShowReadmeRewrite(rewrite, host_);
        }
        return result;
    }

    RecordingHost host_;
    std::vector<ReadmeEdit> edits_;
};

struct RewriteCase {
    const char* name;
    std::string saved;
    // The whole readme afterwards. Where this is "old readme", the rewrite must have left the file
    // alone.
    std::string written;
    std::vector<ReadmeEdit> edits;
};

// 65,535 bytes of text and the CR make 65,536, so the LF of the pair goes out with the next write.
const std::string LongLine(64 * 1024 - 1, 'x');    // its CR fills the writer's buffer
// 40,960 units are 81,920 bytes. One case ends such a line with the anchor, so the block has to go
// in that far ahead of the name that calls for it.
const std::u16string LongLine16(40 * 1024, u'y');  // more than one slice of the UTF-16 writer

const RewriteCase RewriteCases[] = {
    {"a third line that shows no version is left",
     "a\r\nb\r\nabcde\r\nd\r\n",
     "a\r\nb\r\nabcde\r\nd\r\n",
     {Left}},
    {"one-byte third line, no line end", "a\r\nb\r\nx", "a\r\nb\r\nx\r\n", {Left}},
    {"empty third line", "a\r\nb\r\n\r\nc", "a\r\nb\r\n\r\nc\r\n", {Left}},
    {"two lines only", "a\r\nb\r\n", "a\r\nb\r\n", {}},
    {"anchor in either case",
     "x\r\ny\r\n1.62.00\r\npic16f1933 low\r\nHigh PIC16F1933\r\n",
     "x\r\ny\r\n1.62.01\r\n" + List + "pic16f1933 low\r\n" + List + "High PIC16F1933\r\n",
     {Patched, Listed, Listed}},
    {"third line names the anchor",
     "a\r\nb\r\nPIC16F1933 1.62.00\r\n",
     "a\r\nb\r\n" + List + "PIC16F1933 1.62.01\r\n",
     {Patched, Listed}},
    {"third line names the anchor just before its version",
     "a\r\nb\r\nPIC16F19331.62.00\r\n",
     "a\r\nb\r\n" + List + "PIC16F19331.62.01\r\n",
     {Patched, Listed}},
    {"a third line that names parts and no version keeps them",
     "a\r\nb\r\nPIC16F1933      PIC16F1934",
     "a\r\nb\r\n" + List + "PIC16F1933      PIC16F1934\r\n",
     {Left, Listed}},
    {"a third line that ends in the anchor before its blanks keeps it",
     "a\r\nb\r\nPIC16F1933 \t\r\n",
     "a\r\nb\r\n" + List + "PIC16F1933 \t\r\n",
     {Left, Listed}},
    {"blanks and tabs after the version are kept",
     "a\r\nb\r\nDevice File v1.62.00 \t \r\nd\r\n",
     "a\r\nb\r\nDevice File v1.62.01 \t \r\nd\r\n",
     {Patched}},
    {"versions of other forms are none",
     "a\r\nb\r\nv 1.72.00 1.6.00 1.62.0\r\n",
     "a\r\nb\r\nv 1.72.00 1.6.00 1.62.0\r\n",
     {Left}},
    {"third line of blanks and tabs only", "a\r\nb\r\n \t \r\n", "a\r\nb\r\n \t \r\n", {Left}},
    {"third line ends in 1 before its blanks",
     "a\r\nb\r\nv 1.62.01  \r\n",
     "a\r\nb\r\nv 1.62.01  \r\n",
     {Kept}},
    {"a UTF-8 mark is the first bytes of line 1",
     "\xEF\xBB\xBF"
     "a\r\nb\r\nc1.62.00\r\n",
     "\xEF\xBB\xBF"
     "a\r\nb\r\nc1.62.01\r\n",
     {Patched}},
    {"CR alone ends a line", "a\rb", "a\r\nb\r\n", {}},
    {"CR line ends become CR LF",
     "a\rb\rc 1.62.00\rPIC16F1933\r",
     "a\r\nb\r\nc 1.62.01\r\n" + List + "PIC16F1933\r\n",
     {Patched, Listed}},
    {"CR at the very end", "a\r", "a\r\n", {}},
    {"LF line ends are kept, also after a last line without one",
     "a\nb\nv 1.62.00 \nPIC16F1933\n\nend",
     "a\nb\nv 1.62.01 \n" + ListLf + "PIC16F1933\n\nend\n",
     {Patched, Listed}},
    {"LF line ends with the anchor on line 3",
     "a\nb\nPIC16F1933\n",
     "a\nb\n" + ListLf + "PIC16F1933\n",
     {Left, Listed}},
    {"LF alone in the first lines of a CR LF readme",
     "a\nb\r\n1.62.00",
     "a\r\nb\r\n1.62.01\r\n",
     {Patched}},
    {"LF alone past line 3 of a CR LF readme",
     "a\r\nb\r\n1.62.00\r\nd\ne\r\n",
     "a\r\nb\r\n1.62.01\r\nd\r\ne\r\n",
     {Patched}},
    {"empty lines ended by LF alone right after line 3",
     "a\r\nb\r\n1.62.00\r\n\n\nx\r\n",
     "a\r\nb\r\n1.62.01\r\n\r\n\r\nx\r\n",
     {Patched}},
    {"an anchor line ended by LF alone",
     "a\r\nb\r\n1.62.00\r\nPIC16F1933\nx\n",
     "a\r\nb\r\n1.62.01\r\n" + List + "PIC16F1933\r\nx\r\n",
     {Patched, Listed}},
    {"mixed line ends and anchors past line three",
     "l1\r\nl2\r\nl1.62.00\r\nx\rPIC16F1933 y\r\nz\nq pic16F1933 w PIC16F1933\r\r\nend",
     "l1\r\nl2\r\nl1.62.01\r\nx\r\n" + List + "PIC16F1933 y\r\nz\r\n" + List +
         "q pic16F1933 w PIC16F1933\r\n\r\nend\r\n",
     {Patched, Listed, Listed}},
    {"anchor line last, ended by CR alone",
     "a\r\nb\r\n1.62.00\r\nPIC16F1933\r",
     "a\r\nb\r\n1.62.01\r\n" + List + "PIC16F1933\r\n",
     {Patched, Listed}},
    {"the anchor's last digits without the anchor",
     "a\r\nb\r\n1.62.00\r\nX1933 933 PIC16F933 PIC16F19933\r\n",
     "a\r\nb\r\n1.62.01\r\nX1933 933 PIC16F933 PIC16F19933\r\n",
     {Patched}},
    {"CR LF split between writes",
     LongLine + "\r\ny\r\n1.62.00",
     LongLine + "\r\ny\r\n1.62.01\r\n",
     {Patched}},
    {"Ctrl-Z is kept with all that follows",
     "a\r\nb\x1Azzz\r\nv1.62.00\r\n",
     "a\r\nb\x1Azzz\r\nv1.62.01\r\n",
     {Patched}},
    {"Ctrl-Z first",
     "\x1A"
     "abc",
     "\x1A"
     "abc\r\n",
     {}},
    {"Ctrl-Z as the last byte stays the last byte",
     "a\r\nb\r\n1.62.00\r\n\x1A",
     "a\r\nb\r\n1.62.01\r\n\x1A",
     {Patched}},
    {"Ctrl-Z as the last byte of a line without its end",
     "a\nb\n1.62.00\x1A",
     "a\nb\n1.62.01\n\x1A",
     {Patched}},
    {"only the last of two Ctrl-Z ends the file",
     "a\r\nb\r\nc\x1A\x1A",
     "a\r\nb\r\nc\x1A\r\n\x1A",
     {Left}},
    {"Ctrl-Z alone", "\x1A", "\x1A", {}},
    {"empty saved copy", "", "", {}},
    {"listed already: left as it is",
     "a\r\nb\r\n1.62.01\r\n" + List + "PIC16F1933\r\n",
     "old readme",
     {Kept, Found}},
    {"listed already without the blank line",
     "a\r\nb\r\n1.62.01\r\n" + std::string(DeviceListLine) + "\r\nPIC16F1933\r\n",
     "old readme",
     {Kept, Found}},
    {"listed already before the third line, which names the anchor",
     List + "PIC16F1933 1.62.01\n",
     "old readme",
     {Kept, Found}},
    {"listed already with LF line ends",
     "a\nb\n1.62.01\n" + ListLf + "PIC16F1933\n",
     "old readme",
     {Kept, Found}},
    {"listed already, the version not patched yet",
     "a\r\nb\r\n1.62.00\r\n" + List + "PIC16F1933\r\n",
     "a\r\nb\r\n1.62.01\r\n" + List + "PIC16F1933\r\n",
     {Patched, Found}},
    {"listed before one anchor line only",
     "a\r\nb\r\n1.62.01\r\n" + List + "PIC16F1933 x\r\nPIC16F1933 y\r\n",
     "a\r\nb\r\n1.62.01\r\n" + List + "PIC16F1933 x\r\n" + List + "PIC16F1933 y\r\n",
     {Kept, Found, Listed}},
    {"a list further up lists nothing for the anchor line",
     "a\r\nb\r\n1.62.00\r\n" + List + "other\r\nPIC16F1933\r\n",
     "a\r\nb\r\n1.62.01\r\n" + List + "other\r\n" + List + "PIC16F1933\r\n",
     {Patched, Listed}},
    {"UTF-16LE: version and anchor",
     Le(u"a\r\nb\r\nv 1.62.00\r\nPIC16F1933\r\n"),
     Le(u"a\r\nb\r\nv 1.62.01\r\n" + List16 + u"PIC16F1933\r\n"),
     {Patched, Listed}},
    {"UTF-16BE: version and anchor",
     Be(u"a\r\nb\r\nv 1.62.00\r\nPIC16F1933\r\n"),
     Be(u"a\r\nb\r\nv 1.62.01\r\n" + List16 + u"PIC16F1933\r\n"),
     {Patched, Listed}},
    {"UTF-16LE: listed already",
     Le(u"a\r\nb\r\n1.62.01\r\n" + List16 + u"PIC16F1933\r\n"),
     "old readme",
     {Kept, Found}},
    {"UTF-16LE with LF line ends and a last line without one",
     Le(u"a\nb\n1.62.00\t\nx pic16f1933"),
     Le(u"a\nb\n1.62.01\t\n" + List16Lf + u"x pic16f1933\n"),
     {Patched, Listed}},
    {"UTF-16BE with CR alone and LF alone",
     Be(u"a\rb\n1.62.00\r\nd\re\nf"),
     Be(u"a\r\nb\r\n1.62.01\r\nd\r\ne\r\nf\r\n"),
     {Patched}},
    {"UTF-16: a character beyond U+FFFF ending line 3 is no version",
     Le(u"\u00C4\r\nb\r\nv\U0001F600 \r\n"),
     Le(u"\u00C4\r\nb\r\nv\U0001F600 \r\n"),
     {Left}},
    {"UTF-16: units that are not ASCII never spell the anchor",
     Be(u"a\r\nb\r\n1.62.00\r\nP\u0149C16F1933 PIC16F19\u0133\u0133\r\n"),
     Be(u"a\r\nb\r\n1.62.01\r\nP\u0149C16F1933 PIC16F19\u0133\u0133\r\n"),
     {Patched}},
    {"UTF-16: long lines, the anchor past a block",
     Le(u"a\r\nb\r\n1.62.00\r\n" + LongLine16 + u"\r\n" + LongLine16 + u"PIC16F1933\r\n"),
     Le(u"a\r\nb\r\n1.62.01\r\n" + LongLine16 + u"\r\n" + List16 + LongLine16 + u"PIC16F1933\r\n"),
     {Patched, Listed}},
    {"UTF-16: Ctrl-Z as the last unit",
     Le(u"a\nb\n1.62.00\x1A"),
     Le(u"a\nb\n1.62.01\n\x1A"),
     {Patched}},
    {"UTF-16: the mark alone", Be(u""), Be(u""), {}},
};

class RewriteCaseTest : public RewriteReadmeTest,
                        public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(RewriteCaseTest, EditsLineThreeAndListsTheNewPartsBeforeEachAnchorLine) {
    const RewriteCase& c = GetParam();
    WriteBytes(SavedPath("PicKit 2 Readme.txt"), c.saved);
    // Equal to no saved copy in the table, so it shows whether the readme was written at all.
    WriteBytes(ReadmePath(), "old readme");
    ASSERT_TRUE(Rewrite().ok);
    EXPECT_EQ(ReadBytes(ReadmePath()), c.written);
    EXPECT_EQ(edits_, c.edits);
    std::vector<std::string> lines = {"Deleting readme file..."};
    for (ReadmeEdit edit : c.edits) {
        // A list found in place shows no line of its own. A version kept shows the same line as
        // one patched, so {Kept, Found, Listed} expects Version and then Devices.
        if (edit != Found)
            lines.push_back(edit == Listed ? Devices : edit == Left ? NoVersion : Version);
    }
    // Replaces the whole list, the deleting line too. {Kept, Found} ends here; {Patched, Found}
    // does not, since its version was still to be written.
    if (IsPatchedAlready(c.edits)) lines = {PatchedAlready};
    EXPECT_EQ(host_.StatusLines(), lines);
    // The restore puts this copy back later, so the rewrite may read it but must leave it byte for
    // byte.
    EXPECT_EQ(ReadBytes(SavedPath("PicKit 2 Readme.txt")), c.saved);
}

// Names the tests Case0, Case1 and so on, since a googletest name takes no blanks or commas and
// the case names hold both. A row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Readmes, RewriteCaseTest, ::testing::ValuesIn(RewriteCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(RewriteReadmeTest, RefusesASavedCopyItCannotEditAndLeavesEverythingAsItWas) {
    struct Case {
        const char* name;
        std::string saved;
        std::string why;
    };
    // The first is a 2-byte mark, three units and one byte more: 2 + 6 + 1 = 9. The s suffix keeps
    // the zero bytes, at which a plain literal would end. The UTF-32 mark here begins with the two
    // bytes of the UTF-16LE mark, so those two alone do not settle the encoding.
    const Case cases[] = {
        {"UTF-16LE of odd length", Le(u"a\r\n") + "b",
         "it is UTF-16 text (little-endian, with byte-order mark) of 9 bytes, an odd number, so "
         "its last character is cut in half"},
        {"UTF-16BE of odd length", "\xFE\xFF\0"s,
         "it is UTF-16 text (big-endian, with byte-order mark) of 3 bytes, an odd number, so its "
         "last character is cut in half"},
        {"UTF-32", "\xFF\xFE\0\0a\0\0\0"s,
         "it is UTF-32 text (with byte-order mark), which the patch does not edit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(SavedPath("PicKit 2 Readme.txt"), c.saved);
        WriteBytes(ReadmePath(), "old readme");
        // Taken after both files are written, so a difference can only be the run's, a temporary
        // file left behind included.
        const auto before = Snapshot();
        const StageResult result = Rewrite();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(FailureText(result.failure),
                  "Could not rewrite the readme " + ReadmePath().string() + ": edit of " +
                      SavedPath("PicKit 2 Readme.txt").string() + " failed: " + c.why +
                      "\nThe device file and the readme were not changed; their "
                      "originals are also in " +
                      (folder_ / "Saved").string() + ".");
        EXPECT_EQ(Snapshot(), before);
    }
}

// Neither a readme nor a saved copy is a valid start, not a failure: an empty readme is made,
// which the restore later knows by its being empty and without a saved copy.
TEST_F(RewriteReadmeTest, CreatesAnEmptyReadmeWhenThereWasNoneToSave) {
    ASSERT_TRUE(Rewrite().ok);
    EXPECT_EQ(ReadBytes(ReadmePath()), "");
    EXPECT_TRUE(std::filesystem::exists(ReadmePath()));
    EXPECT_TRUE(host_.StatusLines().empty());
}

// A readme without a saved copy may be the user's only one, so the rewrite stops rather than write
// over it. The failure has its own kind, and its text points to Saved.
TEST_F(RewriteReadmeTest, KeepsAReadmeWhoseSavedCopyIsMissing) {
    WriteBytes(ReadmePath(), "the only copy");
    const StageResult result = Rewrite();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure.kind, StageFailure::Kind::SavedReadmeMissing);
    EXPECT_NE(FailureText(result.failure).find("Saved"), std::string::npos);
    EXPECT_EQ(ReadBytes(ReadmePath()), "the only copy");
    EXPECT_TRUE(host_.StatusLines().empty());
}

TEST(ReadVersionLineTest, ReadsLineThreeByTheRewritesRulesAsUtf8) {
    struct Case {
        const char* name;
        std::string readme;
        std::string line;
    };
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\nVersion 1.62.00 \r\nd", "Version 1.62.00 "},
        {"LF alone and CR alone", "a\nb\rv\n", "v"},
        {"last line, Ctrl-Z after it", "a\r\nb\r\nv\x1A", "v"},
        {"Ctrl-Z within", "a\r\nb\r\nv\x1Aw\r\n", "v\x1Aw"},
        {"two lines", "a\r\nb\r\n", ""},
        {"UTF-16LE", Le(u"a\r\nb\r\nV \u00E9\u20AC\U0001F600\r\n"),
         "V \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"UTF-16BE, a lone surrogate", Be(u"a\nb\nv\xD800.\n"), "v\xEF\xBF\xBD."},
        {"UTF-16 of odd length", Le(u"a\nb\nv") + "\n", "v"},
        {"UTF-32", "\xFF\xFE\0\0a\0\0\0"s, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadVersionLine(c.readme), c.line) << c.name;
}

// Keeps what an edit writes.
class KeptBytes final : public ByteSink {
public:
    // Appends, as one edit may come in several writes. It never fails, so a failed edit in the
    // test below is the edit's own refusal.
    FileResult Write(std::string_view bytes) override {
        kept += bytes;
        return FileResult::Success();
    }
    std::string kept;
};

// The edit itself refuses, writing nothing, what the rules cannot edit.
TEST(ReadmeFormTest, TellsTheEncodingTheLineEndsAndWhetherTheRulesCanEditIt) {
    using E = ReadmeEncoding;
    using L = ReadmeLineEnds;
    struct Case {
        const char* name;
        std::string readme;
        ReadmeEncoding encoding;
        ReadmeLineEnds lineEnds;
        bool editable;
    };
    // A second kind of line end anywhere, first or last, makes them Mixed. UTF-16 is judged by
    // units, not bytes: U+0D0A is stored big-endian as 0D 0A, which looks like CR LF but is one
    // character, hence None. What cannot be edited reports None too, even where it holds a CR LF.
    const Case cases[] = {
        {"CR LF", "a\r\nb\r\n", E::EightBit, L::CrLf, true},
        {"LF", "a\nb", E::EightBit, L::Lf, true},
        {"CR", "a\rb\r", E::EightBit, L::Cr, true},
        {"an LF alone first", "\na\r\n", E::EightBit, L::Mixed, true},
        {"a CR alone last", "a\r\nb\r", E::EightBit, L::Mixed, true},
        {"an LF alone last", "a\r\nb\n", E::EightBit, L::Mixed, true},
        {"no line end", "abc", E::EightBit, L::None, true},
        {"empty", "", E::EightBit, L::None, true},
        {"UTF-8 mark", "\xEF\xBB\xBF\n", E::EightBit, L::Lf, true},
        {"UTF-16LE", Le(u"a\nb"), E::Utf16LittleEndian, L::Lf, true},
        {"UTF-16BE", Be(u"a\r\n"), E::Utf16BigEndian, L::CrLf, true},
        {"UTF-16BE, CR LF bytes that are no units", Be(u"\u0D0A"), E::Utf16BigEndian, L::None,
         true},
        {"UTF-16 of odd length", Le(u"a\r\n") + "\r", E::Utf16LittleEndian, L::None, false},
        {"UTF-32LE", "\xFF\xFE\0\0"s, E::Utf32, L::None, false},
        {"UTF-32BE", "\0\0\xFE\xFF"s, E::Utf32, L::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadmeForm form = ReadReadmeForm(c.readme);
        EXPECT_EQ(form.encoding, c.encoding);
        EXPECT_EQ(form.lineEnds, c.lineEnds);
        EXPECT_EQ(form.uneditable.why == Uneditable::Why::Editable, c.editable);
        EXPECT_EQ(IsEditable(c.readme), c.editable);
        KeptBytes out;
        std::vector<ReadmeEdit> edits;
        const FileResult edited = WriteEditedLines(FileContent(c.readme), out, edits);
        EXPECT_EQ(edited.ok, c.editable);
        if (!c.editable) {
            // The refusal has to come before the first write, for a sink that is a file would
            // otherwise hold part of a readme.
            EXPECT_EQ(edited.error.finding, OwnFinding::Uneditable);
            EXPECT_EQ(out.kept, "");
        }
    }
}

}  // namespace
}  // namespace pk2::test
