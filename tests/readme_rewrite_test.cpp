// The readme rewrite from its saved copy.
#include "readme_rewrite.h"

#include "test_support.h"

namespace pk2::test {
namespace {

using namespace std::string_literals;

const std::string List = DeviceListLine + "\r\n \r\n"s;
const char* const Version = "Patching version info in readme file";
const char* const Devices = "Patching supported devices list in readme file";

class RewriteReadmeTest : public FolderTest {
protected:
    RewriteReadmeTest() { std::filesystem::create_directory(folder_ / "Saved"); }

    StageResult Rewrite() {
        RunState state;
        state.deviceFolder = Prefix();
        ReadmeRewrite rewrite;
        StageResult result = RewriteReadme(state, *files_, rewrite);
        if (result.ok) {
            EXPECT_TRUE(rewrite.file->Commit().ok);
            ShowReadmeRewrite(rewrite, host_);
        }
        return result;
    }

    RecordingHost host_;
};

TEST_F(RewriteReadmeTest, EditsLineThreeAndListsTheNewPartsBeforeEachAnchorLine) {
    struct Case {
        const char* name;
        std::string saved;
        std::string written;
        std::vector<std::string> edits;
    };
    const std::string longLine(64 * 1024 - 1, 'x');  // its CR fills the writer's buffer
    const Case cases[] = {
        {"five-byte third line", "a\r\nb\r\nabcde\r\nd\r\n", "a\r\nb\r\nabcd1\r\nd\r\n", {Version}},
        {"one-byte third line, no line end", "a\r\nb\r\nx", "a\r\nb\r\n1\r\n", {Version}},
        {"empty third line", "a\r\nb\r\n\r\nc", "a\r\nb\r\n1\r\nc\r\n", {Version}},
        {"two lines only", "a\r\nb\r\n", "a\r\nb\r\n", {}},
        {"anchor in either case",
         "x\r\ny\r\nz\r\npic16f1933 low\r\nHigh PIC16F1933\r\n",
         "x\r\ny\r\n1\r\n" + List + "pic16f1933 low\r\n" + List + "High PIC16F1933\r\n",
         {Version, Devices, Devices}},
        {"third line names the anchor",
         "a\r\nb\r\nPIC16F1933 0\r\n",
         "a\r\nb\r\n" + List + "PIC16F1933 1\r\n",
         {Version, Devices}},
        {"edit of line three unmakes the anchor",
         "a\r\nb\r\nPIC16F1933",
         "a\r\nb\r\nPIC16F1931\r\n",
         {Version}},
        {"CR alone ends a line", "a\rb", "a\r\nb\r\n", {}},
        {"LF alone does not", "a\nb\nPIC16F1933\n", List + "a\nb\nPIC16F1933\n\r\n", {Devices}},
        {"CR at the very end", "a\r", "a\r\n", {}},
        {"Ctrl-Z ends the input", "a\r\nb\x1Azzz\r\nmore\r\n", "a\r\nb\r\n", {}},
        {"Ctrl-Z first",
         "\x1A"
         "abc",
         "",
         {}},
        {"empty saved copy", "", "", {}},
        {"mixed line ends and anchors past line three",
         "l1\r\nl2\r\nl3\r\nx\rPIC16F1933 y\r\nz\nq pic16F1933 w PIC16F1933\r\r\nend",
         "l1\r\nl2\r\nl1\r\nx\r\n" + List + "PIC16F1933 y\r\n" + List +
             "z\nq pic16F1933 w PIC16F1933\r\n\r\nend\r\n",
         {Version, Devices, Devices}},
        {"anchor line last, ended by CR alone",
         "a\r\nb\r\nc\r\nPIC16F1933\r",
         "a\r\nb\r\n1\r\n" + List + "PIC16F1933\r\n",
         {Version, Devices}},
        {"the anchor's last digits without the anchor",
         "a\r\nb\r\nc\r\nX1933 933 PIC16F933 PIC16F19933\r\n",
         "a\r\nb\r\n1\r\nX1933 933 PIC16F933 PIC16F19933\r\n",
         {Version}},
        {"CR LF split between writes",
         longLine + "\r\ny\r\nz",
         longLine + "\r\ny\r\n1\r\n",
         {Version}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(SavedPath("PicKit 2 Readme.txt"), c.saved);
        WriteBytes(ReadmePath(), "old readme");
        host_.calls.clear();
        ASSERT_TRUE(Rewrite().ok);
        EXPECT_EQ(ReadBytes(ReadmePath()), c.written);
        std::vector<std::string> lines = {"Deleting readme file..."};
        lines.insert(lines.end(), c.edits.begin(), c.edits.end());
        EXPECT_EQ(host_.StatusLines(), lines);
        EXPECT_EQ(ReadBytes(SavedPath("PicKit 2 Readme.txt")), c.saved);
    }
}

TEST_F(RewriteReadmeTest, CreatesAnEmptyReadmeWhenThereWasNoneToSave) {
    ASSERT_TRUE(Rewrite().ok);
    EXPECT_EQ(ReadBytes(ReadmePath()), "");
    EXPECT_TRUE(std::filesystem::exists(ReadmePath()));
    EXPECT_TRUE(host_.StatusLines().empty());
}

TEST_F(RewriteReadmeTest, KeepsAReadmeWhoseSavedCopyIsMissing) {
    WriteBytes(ReadmePath(), "the only copy");
    const StageResult result = Rewrite();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("Saved"), std::string::npos) << result.message;
    EXPECT_EQ(ReadBytes(ReadmePath()), "the only copy");
    EXPECT_TRUE(host_.StatusLines().empty());
}

}  // namespace
}  // namespace pk2::test
