// The device folder as users have it: links where files belong, an old
// "Saved", the "Saved" folder itself, things in the way of the backups and
// the temporary files, and a second run at the same time. Every refusal
// leaves the folder byte for byte as it was.
#include <functional>

#include "file_system.h"
#include "folder_gates.h"
#include "folder_look.h"
#include "patch_run.h"
#include "paths.h"
#include "readme_rewrite.h"
#include "run_words.h"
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

    // The text with each '/' as the platform's separator.
    std::string Separated(std::string text) const {
        for (char& c : text) {
            if (c == '/') c = files_->PathSeparator();
        }
        return text;
    }

    std::string PathOf(const std::string& relative) const { return Separated(Prefix() + relative); }

    RecordingHost host_;
};

struct FolderCase {
    const char* name;
    // Builds the folder; false when the system cannot make what it needs.
    std::function<bool(FolderCaseTest&)> prepare;
    const char* runIn;  // the device folder, relative to the test's folder
    // What refuses the run; '/' in it stands for the separator.
    Found found;
    bool versionShown;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

class FolderRefusalTest : public FolderCaseTest,
                          public ::testing::WithParamInterface<FolderCase> {};

// The refusals' texts are held in run_words_test; here each gate is held to
// what it finds.
TEST_P(FolderRefusalTest, SaysWhatStandsWhereAndChangesNothing) {
    const FolderCase& c = GetParam();
    if (!c.prepare(*this)) GTEST_SKIP() << "links cannot be made here";
    const auto before = Snapshot();
    PatchRun(host_, *files_, DeviceFolderFor(PathOf(c.runIn), *files_));
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(host_.calls.back(), "close");
    EXPECT_EQ(host_.StatusLines().size(), c.versionShown ? 1u : 0u);
    Found found = c.found;
    found.file = Separated(*found.file);
    found.facts = Separated(found.facts);
    ExpectFound(host_, found, Prefix());
    const Refusal* refusal = host_.RefusalShown();
    if (const std::optional<RunKind> run = refusal ? RunOf(*refusal) : std::nullopt) {
        EXPECT_EQ(*run, RunKind::Patch);
    }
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
     "", Found{typeid(DeviceFileNotThere)}, false},
    {"DeviceFolderMissing", PlainFolder, "missing/",
     Found{typeid(NoDeviceFolder), "missing/PK2DeviceFile.dat", "<folder>missing/"}, false},
    {"DeviceFolderIsAFile",
     [](FolderCaseTest& t) {
         WriteBytes(t.folder_ / "notes", "x");
         return true;
     },
     "notes/", Found{typeid(NotTheDeviceFile), "notes"}, false},
    {"DeviceFileIsAFolder",
     [](FolderCaseTest& t) {
         fs::create_directory(t.DevicePath());
         return true;
     },
     "", Found{typeid(NotAnOrdinaryFile), "PK2DeviceFile.dat", "device file: it is a folder"},
     false},
    {"DeviceFileIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder("real");
         WriteBytes(t.ReadmePath(), Readme);
         return t.Link(Device, fs::path("real") / Device);
     },
     "",
     Found{typeid(FileIsLink), "PK2DeviceFile.dat",
           "device file: to <folder>real/PK2DeviceFile.dat, a file"},
     false},
    {"DeviceFolderIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder("real");
         return t.Link("link", "real");
     },
     "link/", Found{typeid(FolderIsLink), "link/", "to <folder>real"}, false},
    {"TheSavedOfADeviceFolder",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         t.WriteSaved(DeviceImageBuilder{}.Build(), Readme);
         return true;
     },
     "Saved/", Found{typeid(FolderIsSaved), "Saved/", "<folder>"}, false},
    {"ReadmeIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder("real");
         WriteBytes(t.DevicePath(), DeviceImageBuilder{}.Build());
         return t.Link(ReadmeName, fs::path("real") / ReadmeName);
     },
     "",
     Found{typeid(FileIsLink), "PicKit 2 Readme.txt",
           "readme: to <folder>real/PicKit 2 Readme.txt, a file"},
     true},
    {"ReadmeIsAFolder",
     [](FolderCaseTest& t) {
         WriteBytes(t.DevicePath(), DeviceImageBuilder{}.Build());
         fs::create_directory(t.ReadmePath());
         return true;
     },
     "", Found{typeid(NotAnOrdinaryFile), "PicKit 2 Readme.txt", "readme: it is a folder"}, true},
    {"SavedIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directory(t.folder_ / "elsewhere");
         return t.Link("Saved", "elsewhere");
     },
     "", Found{typeid(SavedInTheWay), "Saved", "it is a link to elsewhere"}, true},
    {"SavedIsAFile",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         WriteBytes(t.folder_ / "Saved", "x");
         return true;
     },
     "", Found{typeid(SavedInTheWay), "Saved", "it is an ordinary file"}, true},
    {"DeviceBackupIsAFolder",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directories(t.SavedPath(Device));
         return true;
     },
     "", Found{typeid(BackupInTheWay), "Saved/PK2DeviceFile.dat", "it is a folder"}, true},
    {"DeviceBackupIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directory(t.folder_ / "Saved");
         return t.Link("Saved/PK2DeviceFile.dat", fs::path("..") / Device);
     },
     "",
     Found{typeid(BackupInTheWay), "Saved/PK2DeviceFile.dat",
           "it is a link to ../PK2DeviceFile.dat"},
     true},
    {"ReadmeBackupIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directory(t.folder_ / "Saved");
         WriteBytes(t.SavedPath(Device), DeviceImageBuilder{}.Build());
         return t.Link("Saved/PicKit 2 Readme.txt", fs::path("..") / ReadmeName);
     },
     "",
     Found{typeid(BackupInTheWay), "Saved/PicKit 2 Readme.txt",
           "it is a link to ../PicKit 2 Readme.txt"},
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
     Found{typeid(SavedHoldsOtherDeviceFile), "Saved/PK2DeviceFile.dat",
           "1.61.00 for <folder>PK2DeviceFile.dat 1.62.00"},
     true},
    {"SavedReadmeFromAnOlderInstall",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         t.WriteSaved(DeviceImageBuilder{}.Build(), OlderReadme);
         return true;
     },
     "",
     Found{typeid(SavedHoldsOtherReadme), "Saved/PicKit 2 Readme.txt",
           "Device File Version 1.61.00 for <folder>PicKit 2 Readme.txt"},
     true},
    {"ReadmeIsUtf16OfOddLength",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         WriteBytes(t.ReadmePath(), OddUtf16Readme);
         return true;
     },
     "",
     Found{typeid(ReadmeUneditable), "PicKit 2 Readme.txt",
           "it is UTF-16 text (little-endian, with byte-order mark) of 9 bytes, an odd number, so "
           "its last character is cut in half"},
     true},
    {"SavedReadmeIsUtf16OfOddLength",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         WriteBytes(t.ReadmePath(), OddUtf16Readme);
         t.WriteSaved(DeviceImageBuilder{}.Build(), OddUtf16Readme);
         return true;
     },
     "",
     Found{typeid(SavedReadmeUneditable), "Saved/PicKit 2 Readme.txt",
           "it is UTF-16 text (little-endian, with byte-order mark) of 9 bytes, an odd number, so "
           "its last character is cut in half beside <folder>PicKit 2 Readme.txt"},
     true},
    {"SavedReadmeIsUtf16OfOddLengthAndTheReadmeIsMissing",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::remove(t.ReadmePath());
         t.WriteSaved(DeviceImageBuilder{}.Build(), OddUtf16Readme);
         return true;
     },
     "",
     Found{typeid(SavedReadmeUneditable), "Saved/PicKit 2 Readme.txt",
           "it is UTF-16 text (little-endian, with byte-order mark) of 9 bytes, an odd number, so "
           "its last character is cut in half"},
     true},
    {"SavedReadmeIsUtf16OfOddLengthBesideAnotherReadme",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         t.WriteSaved(DeviceImageBuilder{}.Build(), OddUtf16Readme);
         return true;
     },
     "",
     Found{typeid(SavedHoldsOtherReadme), "Saved/PicKit 2 Readme.txt",
           " for <folder>PicKit 2 Readme.txt"},
     true},
    {"ReadmeIsUtf32",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         WriteBytes(t.ReadmePath(), std::string("\xFF\xFE\0\0a\0\0\0", 8));
         return true;
     },
     "",
     Found{typeid(ReadmeUneditable), "PicKit 2 Readme.txt",
           "it is UTF-32 text (with byte-order mark), which the patch does not edit"},
     true},
    {"TemporaryFileIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         WriteBytes(t.folder_ / "victim", "keep");
         return t.Link("PK2DeviceFile.dat.tmp", "victim");
     },
     "",
     Found{typeid(NotAnOrdinaryFile), "PK2DeviceFile.dat.tmp", "temporary: it is a link to victim"},
     true},
    {"TemporaryFileIsAFolder",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directory(t.folder_ / "PicKit 2 Readme.txt.tmp");
         return true;
     },
     "", Found{typeid(NotAnOrdinaryFile), "PicKit 2 Readme.txt.tmp", "temporary: it is a folder"},
     true},
    {"BackupTemporaryFileIsALink",
     [](FolderCaseTest& t) {
         t.WriteDeviceFolder();
         fs::create_directory(t.folder_ / "Saved");
         WriteBytes(t.folder_ / "victim", "keep");
         return t.Link("Saved/PK2DeviceFile.dat.tmp", fs::path("..") / "victim");
     },
     "",
     Found{typeid(NotAnOrdinaryFile), "Saved/PK2DeviceFile.dat.tmp",
           "temporary: it is a link to ../victim"},
     true},
};

INSTANTIATE_TEST_SUITE_P(Folders, FolderRefusalTest, ::testing::ValuesIn(FolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderCaseTest, TakesTheDeviceFilesOwnPathForItsFolder) {
    WriteDeviceFolder();
    PatchRun(host_, *files_, DeviceFolderFor(Prefix() + Device + files_->PathSeparator(), *files_));
    ASSERT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
    EXPECT_EQ(host_.StatusLines(), CompleteRunLines(Prefix(), files_->PathSeparator()));
}

// What the user named, as a folder with its separator, added where it is
// missing: a folder stays as it is, the device file's own path gives its
// folder, and a root keeps its one separator.
TEST_F(FolderCaseTest, NamesTheDeviceFolderOfWhatTheUserNamed) {
    const std::string sep(1, files_->PathSeparator());
    fs::create_directories(folder_ / "ab" / "PK2DeviceFile.dat");
    WriteBytes(folder_ / Device, "");
    WriteBytes(folder_ / "x", "");
    const struct {
        std::string named, folder;
    } cases[] = {
        {Prefix() + "ab" + sep, Prefix() + "ab" + sep},
        {Prefix() + "ab", Prefix() + "ab" + sep},
        {Prefix() + Device + sep, Prefix()},
        {Prefix() + Device, Prefix()},
        {Prefix() + "ab" + sep + Device + sep, Prefix() + "ab" + sep + Device + sep},
        {Prefix() + "x" + sep, Prefix() + "x" + sep},
        {sep, sep},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceFolderFor(c.named, *files_).Prefix(), c.folder) << c.named;
}

// A path the look did not take is one it cannot say anything of, so that a
// gate that asks about it refuses instead of waving it through.
TEST_F(FolderCaseTest, APathTheLookDidNotTakeCannotBeSeen) {
    WriteDeviceFolder();
    const FolderLook look = LookAtFolder(*files_, DeviceFolderAt(Prefix(), *files_));
    EXPECT_EQ(look.At(Prefix() + Device).kind, PathKind::File);
    const PathInfo other = look.At(Prefix() + "elsewhere");
    EXPECT_EQ(other.kind, PathKind::Uninspectable);
    EXPECT_EQ(other.error.finding, OwnFinding::NotLookedAt);
    EXPECT_EQ(ItIs(other), "it cannot be opened: not looked at by this run");
}

TEST_F(FolderCaseTest, ASecondRunOnTheSameFolderWaitsItsTurn) {
    WriteDeviceFolder();
    const auto before = Snapshot();
    std::unique_ptr<FolderLock> held;
    FileError error;
    ASSERT_EQ(files_->LockFolder(Prefix(), held, error), LockOutcome::Held) << error.reason;
    PatchRun(host_, *files_, Folder());
    const LockBusy* busy = host_.RefusalAs<LockBusy>();
    ASSERT_NE(busy, nullptr) << host_.ErrorText();
    EXPECT_EQ(busy->folder, Prefix());
    EXPECT_EQ(busy->run, RunKind::Patch);
    held.reset();
    EXPECT_EQ(Snapshot(), before) << "the lock leaves no trace once it is dropped";
    host_.calls.clear();
    PatchRun(host_, *files_, Folder());
    EXPECT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
}

}  // namespace
}  // namespace pk2::test
