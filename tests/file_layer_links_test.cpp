// The platform file layer among links: what Inspect reports, and that no
// write goes through a link even when one appears after the run's checks.
#include "file_system.h"
#include "test_support.h"

namespace pk2::test {
namespace {

namespace fs = std::filesystem;

class FileLayerLinkTest : public FolderTest {
public:
    FileLayerLinkTest() {
        fs::create_directory(folder_ / "target");
        WriteBytes(folder_ / "target" / "victim", "keep");
        WriteBytes(folder_ / "file", "file");
        fs::create_directory(folder_ / "folder");
    }

    // A link at folder_ / name; false where the system cannot make one.
    bool Link(const std::string& name, const fs::path& target, bool folder) {
        std::error_code error;
        if (folder) {
            fs::create_directory_symlink(target, folder_ / name, error);
        } else {
            fs::create_symlink(target, folder_ / name, error);
        }
        return !error;
    }

    std::string PathOf(const std::string& name) const { return Prefix() + name; }
    std::string In(const std::string& folder, const std::string& name) const {
        return PathOf(folder) + files_->PathSeparator() + name;
    }
};

TEST_F(FileLayerLinkTest, InspectsWithoutFollowing) {
    if (!Link("to-file", fs::path("target") / "victim", false) ||
        !Link("to-folder", "target", true) || !Link("dangling", "nowhere", false)) {
        GTEST_SKIP() << "links cannot be made here";
    }
    struct Case {
        std::string path;
        PathKind kind;
        std::string target;
    };
    const Case cases[] = {
        {PathOf("missing"), PathKind::Absent, ""},
        {In("missing", "below"), PathKind::Absent, ""},
        {In("file", "below"), PathKind::Absent, ""},
        {PathOf("file"), PathKind::File, ""},
        {PathOf("folder"), PathKind::Folder, ""},
        {PathOf("folder") + files_->PathSeparator(), PathKind::Folder, ""},
        {PathOf("to-file"), PathKind::Link, (fs::path("target") / "victim").string()},
        {PathOf("to-folder"), PathKind::Link, "target"},
        {PathOf("to-folder") + files_->PathSeparator(), PathKind::Link, "target"},
        {PathOf("dangling"), PathKind::Link, "nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const PathInfo info = files_->Inspect(c.path);
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.linkTarget, c.target);
    }
    EXPECT_FALSE(files_->FileExists(PathOf("to-file")));
    // A folder and the same folder reached another way are one folder.
    EXPECT_EQ(files_->Inspect(PathOf("folder")).identity,
              files_->Inspect(In("folder", "..") + files_->PathSeparator() + "folder").identity);
    EXPECT_NE(files_->Inspect(PathOf("folder")).identity,
              files_->Inspect(PathOf("target")).identity);
}

TEST_F(FileLayerLinkTest, WritesNeverGoThroughALink) {
    if (!Link("linked", "target", true) || !Link("out.tmp", fs::path("target") / "victim", false) ||
        !Link("over", fs::path("target") / "victim", false)) {
        GTEST_SKIP() << "links cannot be made here";
    }
    const auto targetBefore = [&] { return ReadBytes(folder_ / "target" / "victim"); };
    // A folder in place of the link's target: the folder is not made, or
    // taken as there.
    EXPECT_FALSE(files_->CreateFolder(PathOf("linked")).ok);
    // Nothing is written into a linked folder.
    std::unique_ptr<ReplacementFile> replacement;
    EXPECT_FALSE(files_->BeginReplacement(In("linked", "new"), replacement).ok);
    EXPECT_FALSE(files_->CopyFile(PathOf("file"), In("linked", "copy")).ok);
    EXPECT_FALSE(fs::exists(folder_ / "target" / "new"));
    EXPECT_FALSE(fs::exists(folder_ / "target" / "copy"));
    EXPECT_FALSE(fs::exists(folder_ / "target" / "new.tmp"));
    // A link at the temporary name is removed, not written through; a link at
    // the target is replaced by the new file.
    for (const char* name : {"out", "over"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(files_->BeginReplacement(PathOf(name), replacement).ok);
        ASSERT_TRUE(replacement->Write("new").ok);
        ASSERT_TRUE(replacement->Commit().ok);
        replacement.reset();
        EXPECT_FALSE(fs::is_symlink(folder_ / name));
        EXPECT_EQ(ReadBytes(folder_ / name), "new");
    }
    EXPECT_EQ(targetBefore(), "keep");
    // Nor is a link read as if it were its target.
    std::unique_ptr<InputFile> input;
    ASSERT_TRUE(Link("read", fs::path("target") / "victim", false));
    EXPECT_FALSE(files_->OpenForReading(PathOf("read"), input).ok);
    EXPECT_FALSE(files_->CopyFile(PathOf("read"), PathOf("copy")).ok);
    EXPECT_FALSE(fs::exists(folder_ / "copy"));
}

}  // namespace
}  // namespace pk2::test
