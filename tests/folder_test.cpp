// The device folder as users have it: links where files belong, an old
// "Saved", the "Saved" folder itself, things in the way of the backups and
// the temporary files, and a second run at the same time. Every refusal
// leaves the folder byte for byte as it was.
#include <functional>

#include "file_system.h"
#include "folder_gates.h"
#include "patch_run.h"
#include "readme_rewrite.h"
#include "test_support.h"

namespace pk2::test {
namespace {

namespace fs = std::filesystem;

const std::string Readme =
    "Programmer readme\r\n\r\nDevice File Version 1.62.00\r\nDevices:\r\nPIC16F1933\r\n";
const std::string OlderReadme =
    "Programmer readme\r\n\r\nDevice File Version 1.61.00\r\nDevices:\r\nPIC16F1933\r\n";
// UTF-16 text with its last byte missing.
const std::string OddUtf16Readme(
    "\xFF\xFE"
    "a\0\r\0\n\0b\0c",
    9);
constexpr char Device[] = "PK2DeviceFile.dat";
constexpr char ReadmeName[] = "PicKit 2 Readme.txt";

class FolderCaseTest : public FolderTest {
public:
    // An unpatched 1.62 device folder at folder_ / sub.
    void WriteDeviceFolder(const std::string& sub = "") {
        fs::create_directories(folder_ / sub);
        WriteBytes(folder_ / sub / Device, DeviceImageBuilder{}.Build());
        WriteBytes(folder_ / sub / ReadmeName, Readme);
    }

    void WriteSaved(std::string_view device, std::string_view readme) {
        fs::create_directory(folder_ / "Saved");
        WriteBytes(SavedPath(Device), device);
        WriteBytes(SavedPath(ReadmeName), readme);
    }

    // A link at folder_ / at to target, or a skip where the system cannot
    // make one (Windows without the right to).
    bool Link(const std::string& at, const fs::path& target) {
        std::error_code error;
        if (fs::is_directory(fs::path(folder_ / at).parent_path() / target)) {
            fs::create_directory_symlink(target, folder_ / at, error);
        } else {
            fs::create_symlink(target, folder_ / at, error);
        }
        return !error;
    }

    std::string PathOf(const std::string& relative) const {
        std::string path = Prefix() + relative;
        for (char& c : path) {
            if (c == '/') c = files_->PathSeparator();
        }
        return path;
    }

    RecordingHost host_;
};

struct FolderCase {
    const char* name;
    // Builds the folder; false when the system cannot make what it needs.
    std::function<bool(FolderCaseTest&)> prepare;
    const char* runIn;  // the device folder, relative to the test's folder
    // Texts the message holds, in this order; '/' stands for the separator.
    std::vector<std::string> says;
    bool versionShown;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class FolderRefusalTest : public FolderCaseTest,
                          public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderRefusalTest, SaysWhatStandsWhereAndChangesNothing) {
    const FolderCase& c = GetParam();
    if (!c.prepare(*this)) GTEST_SKIP() << "links cannot be made here";
    const auto before = Snapshot();
    PatchRun(host_, *files_, PathOf(c.runIn));
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(host_.calls.back(), "close");
    EXPECT_EQ(host_.StatusLines().size(), c.versionShown ? 1u : 0u);
    const std::string error = host_.ErrorText();
    std::size_t at = 0;
    for (const std::string& part : c.says) {
        std::string expected = part;
        for (char& ch : expected) {
            if (ch == '/') ch = files_->PathSeparator();
        }
        at = error.find(expected, at);
        ASSERT_NE(at, std::string::npos) << "\"" << expected << "\" in: " << error;
    }
    EXPECT_TRUE(error.ends_with("\nNothing was changed.")) << error;
}

bool PlainFolder(FolderCaseTest& t) {
    t.WriteDeviceFolder();
    return true;
}

const FolderCase FolderCases[] = {
    {"NoDeviceFile",
     [](FolderCaseTest& t) {
         WriteBytes(t.ReadmePath(), Readme);
         return true;
     },
     "",
     {"No devicefile found, exiting now...\nLooked for ", "/PK2DeviceFile.dat: it is not there."},
     false},
    {"DeviceFolderMissing",
     PlainFolder,
     "missing/",
     {"No devicefile found, exiting now...\nLooked for ", "missing/PK2DeviceFile.dat: the folder ",
      "missing/ does not exist."},
     false},
    {"DeviceFolderIsAFile",
     [](FolderCaseTest& t) {
         WriteBytes(t.folder_ / "notes", "x");
         return true;
     },
     "notes/",
     {"No devicefile found, exiting now...\n",
      "notes is not the device file: this program patches only a file named PK2DeviceFile.dat. "
      "Point it to that file, or to the folder that holds it."},
     false},
    {"DeviceFileIsAFolder",
     [](FolderCaseTest& t) {
         fs::create_directory(t.DevicePath());
         return true;
     },
     "",
     {"No devicefile found, exiting now...\n",
      "PK2DeviceFile.dat: it is a folder, not an ordinary file."},
     false},
    {"DeviceFileIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder("real");
         WriteBytes(t.ReadmePath(), Readme);
         return t.Link(Device, fs::path("real") / Device);
     },
     "",
     {"No devicefile found, exiting now...\n", "/PK2DeviceFile.dat: it is a link to ",
      "/real/PK2DeviceFile.dat, and the patch does not work through a link. Run it on the "
      "folder that holds ",
      "/real/PK2DeviceFile.dat."},
     false},
    {"DeviceFolderIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder("real");
         return t.Link("link", "real");
     },
     "link/",
     {"The device folder ", "link/ is a link to ", "/real, and the patch", "Run it on ",
      "/real itself."},
     false},
    {"TheSavedOfADeviceFolder",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         t.WriteSaved(DeviceImageBuilder{}.Build(), Readme);
         return true;
     },
     "Saved/",
     {"The folder ", "Saved/ is the backup folder Saved of the device folder ",
      ": it holds the originals kept there. Run the patch on "},
     false},
    {"ReadmeIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder("real");
         WriteBytes(t.DevicePath(), DeviceImageBuilder{}.Build());
         return t.Link(ReadmeName, fs::path("real") / ReadmeName);
     },
     "",
     {"The readme ", "Readme.txt is a link to ", "/real/PicKit 2 Readme.txt",
      "Run it on the folder that holds ", "/real/PicKit 2 Readme.txt."},
     true},
    {"ReadmeIsAFolder",
     [](FolderCaseTest& t) {
         WriteBytes(t.DevicePath(), DeviceImageBuilder{}.Build());
         fs::create_directory(t.ReadmePath());
         return true;
     },
     "",
     {"The readme ",
      "Readme.txt is not an ordinary file: it is a folder. It is neither saved "
      "nor replaced; move it aside"},
     true},
    {"SavedIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directory(t.folder_ / "elsewhere");
         return t.Link("Saved", "elsewhere");
     },
     "",
     {"The backup folder ",
      "/Saved is in the way: it is a link to elsewhere; the backups are "
      "never written through a link.",
      "Move "},
     true},
    {"SavedIsAFile",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         WriteBytes(t.folder_ / "Saved", "x");
         return true;
     },
     "",
     {"The backup folder ", "/Saved is in the way: it is an ordinary file."},
     true},
    {"DeviceBackupIsAFolder",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directories(t.SavedPath(Device));
         return true;
     },
     "",
     {"The backup ", "Saved/PK2DeviceFile.dat is in the way: it is a folder, not a copy of "},
     true},
    {"DeviceBackupIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directory(t.folder_ / "Saved");
         return t.Link("Saved/PK2DeviceFile.dat", fs::path("..") / Device);
     },
     "",
     {"The backup ", "Saved/PK2DeviceFile.dat is in the way: it is a link to ../PK2DeviceFile.dat"},
     true},
    {"ReadmeBackupIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directory(t.folder_ / "Saved");
         WriteBytes(t.SavedPath(Device), DeviceImageBuilder{}.Build());
         return t.Link("Saved/PicKit 2 Readme.txt", fs::path("..") / ReadmeName);
     },
     "",
     {"The backup ", "Readme.txt is in the way: it is a link to ../PicKit 2 Readme.txt"},
     true},
    {"SavedFromAnOlderInstall",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         DeviceImageBuilder older;
         older.minor = 61;
         t.WriteSaved(older.Build(), OlderReadme);
         return true;
     },
     "",
     {"/Saved holds another device file: ",
      "/Saved/PK2DeviceFile.dat (version 1.61.00) is not a copy of ",
      "/PK2DeviceFile.dat (version 1.62.00), whose original would be kept nowhere.\nMove ",
      "/Saved aside (rename it), then run the patch again."},
     true},
    {"SavedReadmeFromAnOlderInstall",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         t.WriteSaved(DeviceImageBuilder{}.Build(), OlderReadme);
         return true;
     },
     "",
     {"/Saved holds another readme: ",
      "Readme.txt (its third line reads \"Device File Version 1.61.00\") is not a copy of ",
      "Readme.txt, which would be lost.\nMove "},
     true},
    {"ReadmeIsUtf16OfOddLength",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         WriteBytes(t.ReadmePath(), OddUtf16Readme);
         return true;
     },
     "",
     {"The readme ",
      "Readme.txt cannot be edited: it is UTF-16 text (little-endian, with byte-order mark) of 9 "
      "bytes, an odd number, so its last character is cut in half. Open it in a text editor and "
      "save it again as UTF-16 or as 8-bit text, then run the patch again."},
     true},
    {"SavedReadmeIsUtf16OfOddLength",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         WriteBytes(t.ReadmePath(), OddUtf16Readme);
         t.WriteSaved(DeviceImageBuilder{}.Build(), OddUtf16Readme);
         return true;
     },
     "",
     {"The saved copy ",
      "/Saved/PicKit 2 Readme.txt of the readme, from which the patch rebuilds it, cannot be "
      "edited: it is UTF-16 text (little-endian, with byte-order mark) of 9 bytes",
      ". Open it and ",
      "/PicKit 2 Readme.txt in a text editor and save both again as UTF-16 or as 8-bit text"},
     true},
    {"SavedReadmeIsUtf16OfOddLengthAndTheReadmeIsMissing",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::remove(t.ReadmePath());
         t.WriteSaved(DeviceImageBuilder{}.Build(), OddUtf16Readme);
         return true;
     },
     "",
     {"/Saved/PicKit 2 Readme.txt of the readme, from which the patch rebuilds it, cannot be "
      "edited: ",
      ". Open it in a text editor and save it again as UTF-16 or as 8-bit text"},
     true},
    {"SavedReadmeIsUtf16OfOddLengthBesideAnotherReadme",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         t.WriteSaved(DeviceImageBuilder{}.Build(), OddUtf16Readme);
         return true;
     },
     "",
     {"/Saved holds another readme: ", "Readme.txt, which would be lost.\nMove "},
     true},
    {"ReadmeIsUtf32",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         WriteBytes(t.ReadmePath(), std::string("\xFF\xFE\0\0a\0\0\0", 8));
         return true;
     },
     "",
     {"Readme.txt cannot be edited: it is UTF-32 text (with byte-order mark), which the patch "
      "does not edit. Open it"},
     true},
    {"TemporaryFileIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         WriteBytes(t.folder_ / "victim", "keep");
         return t.Link("PK2DeviceFile.dat.tmp", "victim");
     },
     "",
     {"/PK2DeviceFile.dat.tmp is in the way of the patch's temporary file: it is a link to "
      "victim; temporary files are never written through a link."},
     true},
    {"TemporaryFileIsAFolder",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directory(t.folder_ / "PicKit 2 Readme.txt.tmp");
         return true;
     },
     "",
     {"Readme.txt.tmp is in the way of the patch's temporary file: it is a folder."},
     true},
    {"BackupTemporaryFileIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directory(t.folder_ / "Saved");
         WriteBytes(t.folder_ / "victim", "keep");
         return t.Link("Saved/PK2DeviceFile.dat.tmp", fs::path("..") / "victim");
     },
     "",
     {"Saved/PK2DeviceFile.dat.tmp is in the way of the patch's temporary file: it is a link"},
     true},
};

INSTANTIATE_TEST_SUITE_P(Folders, FolderRefusalTest, ::testing::ValuesIn(FolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderCaseTest, TakesTheDeviceFilesOwnPathForItsFolder) {
    WriteDeviceFolder();
    PatchRun(host_, *files_, Prefix() + Device + files_->PathSeparator());
    ASSERT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
    EXPECT_EQ(host_.StatusLines(), CompleteRunLines(Prefix(), files_->PathSeparator()));
}

// What the user named, as a folder with its separator: a folder stays as it
// is, the device file's own path gives its folder.
TEST_F(FolderCaseTest, NamesTheDeviceFolderOfWhatTheUserNamed) {
    const std::string sep(1, files_->PathSeparator());
    fs::create_directories(folder_ / "ab" / "PK2DeviceFile.dat");
    WriteBytes(folder_ / Device, "");
    WriteBytes(folder_ / "x", "");
    const struct {
        std::string named, folder;
    } cases[] = {
        {Prefix() + "ab" + sep, Prefix() + "ab" + sep},
        {Prefix() + Device + sep, Prefix()},
        {Prefix() + "ab" + sep + Device + sep, Prefix() + "ab" + sep + Device + sep},
        {Prefix() + "x" + sep, Prefix() + "x" + sep},
        {sep, sep},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DeviceFolderFor(c.named, *files_), c.folder) << c.named;
}

TEST_F(FolderCaseTest, ASecondRunOnTheSameFolderWaitsItsTurn) {
    WriteDeviceFolder();
    const auto before = Snapshot();
    std::unique_ptr<FolderLock> held;
    FileError error;
    ASSERT_EQ(files_->LockFolder(Prefix(), held, error), LockOutcome::Held) << error.reason;
    PatchRun(host_, *files_, Prefix());
    EXPECT_EQ(host_.ErrorText(), "Another run of the patch is using the folder " + Prefix() +
                                     ". Let it finish, then run the patch again if it did not "
                                     "complete.\nNothing was changed.");
    held.reset();
    EXPECT_EQ(Snapshot(), before) << "the lock leaves no trace once it is dropped";
    host_.calls.clear();
    PatchRun(host_, *files_, Prefix());
    EXPECT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
}

}  // namespace
}  // namespace pk2::test
