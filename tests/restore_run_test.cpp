// Putting the saved copies back on real folders: the bytes restored, the
// lines shown, and the refusals that leave the folder as it was.
#include "restore_run.h"

#include <functional>

#include "faulty_file_system.h"
#include "patch_run.h"
#include "test_support.h"

namespace pk2::test {
namespace {

using namespace std::string_literals;

const std::string Readme = "Readme\r\n\r\nDevice File Version 1.62.00\r\nPIC16F1933\r\n";

class RestoreRunTest : public FolderTest {
public:
    // Writes the builder's folder and patches it with a good run.
    void PatchFolder(const DeviceImageBuilder& builder = {}) {
        WriteBytes(DevicePath(), builder.Build());
        WriteBytes(ReadmePath(), Readme);
        RecordingHost host;
        PatchRun(host, *files_, Prefix());
        ASSERT_EQ(host.calls.back(), "enable");
    }

    // Restores in the test's folder, or in restoreIn_ when a case sets it.
    void Restore() {
        const std::string folder =
            restoreIn_.empty() ? Prefix() : restoreIn_.string() + files_->PathSeparator();
        RestoreRun(host_, *files_, folder);
    }

    RecordingHost host_;
    std::filesystem::path restoreIn_;
    std::unique_ptr<FolderLock> otherRun_;
};

// Another program writes the saved device file as the restore begins to put
// it back: what was read of it is not put in place.
TEST_F(RestoreRunTest, ASavedDeviceFileWrittenDuringTheRestoreReplacesNothing) {
    PatchFolder();
    FileContent probe;
    ASSERT_TRUE(files_->ReadWholeFile(DevicePath().string(), 1 << 20, probe).ok);
    if (probe.mapping() == nullptr) GTEST_SKIP() << "a copy in memory cannot change";
    probe = {};
    const std::string device = ReadBytes(DevicePath());
    const std::string readme = ReadBytes(ReadmePath());

    FaultyFileSystem files(*files_, {});
    const std::string deviceCreated = "create " + TemporaryPathFor(DevicePath().string());
    std::string newer = ReadBytes(SavedPath("PK2DeviceFile.dat"));
    newer[newer.size() / 2] ^= 1;
    files.beforeCall = [&](const std::string& call) {
        if (call == deviceCreated) WriteBytes(SavedPath("PK2DeviceFile.dat"), newer);
    };
    RestoreRun(host_, files, Prefix());

    EXPECT_NE(host_.ErrorText().find("the file changed while it was read"), std::string::npos)
        << host_.ErrorText();
    EXPECT_EQ(ReadBytes(DevicePath()), device);
    EXPECT_EQ(ReadBytes(ReadmePath()), readme);
    EXPECT_EQ(Snapshot().size(), 5u) << "no temporary file is left";
}

TEST_F(RestoreRunTest, PutsTheOriginalsBackAndKeepsSavedForAnotherPatch) {
    PatchFolder();
    const std::string patched = ReadBytes(DevicePath());
    const std::string savedDevice = ReadBytes(SavedPath("PK2DeviceFile.dat"));
    Restore();
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{
                  "status 0: PK2DeviceFile.dat: 1.62.01 back to 1.62.00",
                  "status 0: PicKit 2 Readme.txt: \"Device File Version 1.62.01\" back to "
                  "\"Device File Version 1.62.00\"",
                  "agree Restore: Put the saved copies back over these files?",
                  "status 0: Restored: " + Prefix() + "PK2DeviceFile.dat",
                  "status 0: Restored: " + Prefix() + "PicKit 2 Readme.txt",
                  "enable",
              }));
    EXPECT_EQ(ReadBytes(DevicePath()), DeviceImageBuilder{}.Build());
    EXPECT_EQ(ReadBytes(ReadmePath()), Readme);
    EXPECT_EQ(ReadBytes(SavedPath("PK2DeviceFile.dat")), savedDevice);
    EXPECT_EQ(ReadBytes(SavedPath("PicKit 2 Readme.txt")), Readme);
    EXPECT_EQ(Snapshot().size(), 5u) << "no temporary file is left";

    RecordingHost again;
    PatchRun(again, *files_, Prefix());
    EXPECT_EQ(again.calls.back(), "enable");
    EXPECT_EQ(ReadBytes(DevicePath()), patched);
}

TEST_F(RestoreRunTest, LeavesAReadmeWithoutASavedCopyAloneAndSaysSo) {
    PatchFolder();
    std::filesystem::remove(SavedPath("PicKit 2 Readme.txt"));
    const std::string readme = ReadBytes(ReadmePath());
    Restore();
    ASSERT_EQ(host_.calls.back(), "enable");
    EXPECT_EQ(host_.StatusLines()[1], "PicKit 2 Readme.txt: no saved copy, so it is left as it is");
    EXPECT_EQ(host_.StatusLines().back(), "Restored: " + Prefix() + "PK2DeviceFile.dat");
    EXPECT_EQ(ReadBytes(DevicePath()), DeviceImageBuilder{}.Build());
    EXPECT_EQ(ReadBytes(ReadmePath()), readme);
}

TEST_F(RestoreRunTest, PutsBackADeviceFileThatIsMissingOrOfAnotherLayout) {
    DeviceImageBuilder level5;
    level5.layoutLevel = 5;
    std::filesystem::create_directory(folder_ / "Saved");
    WriteBytes(SavedPath("PK2DeviceFile.dat"), level5.Build());
    Restore();
    ASSERT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
    EXPECT_EQ(host_.StatusLines()[0], "PK2DeviceFile.dat: (missing) back to 1.62.00");
    EXPECT_EQ(ReadBytes(DevicePath()), level5.Build());
}

struct RestoreRefusal {
    const char* name;
    std::function<void(RestoreRunTest&)> prepare;  // after a patch of the builder's folder
    const char* error;                             // a part of the message
};

void PrintTo(const RestoreRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class RestoreRefusalTest : public RestoreRunTest,
                           public ::testing::WithParamInterface<RestoreRefusal> {};

TEST_P(RestoreRefusalTest, StopsWithItsMessageAndChangesNothing) {
    PatchFolder();
    GetParam().prepare(*this);
    const auto before = Snapshot();
    Restore();
    EXPECT_EQ(Snapshot(), before);
    ASSERT_EQ(host_.calls.size(), 2u);
    EXPECT_EQ(host_.calls.back(), "close");
    const std::string error = host_.ErrorText();
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with("\rNothing was changed.")) << error;
}

const RestoreRefusal RestoreRefusals[] = {
    {"NoSavedFolder", [](RestoreRunTest& t) { std::filesystem::remove_all(t.folder_ / "Saved"); },
     "There is no saved device file"},
    {"NoSavedDeviceFile",
     [](RestoreRunTest& t) { std::filesystem::remove(t.SavedPath("PK2DeviceFile.dat")); },
     "PK2DeviceFile.dat to put back"},
    {"SavedDeviceFileCutShort",
     [](RestoreRunTest& t) {
         const std::string saved = ReadBytes(t.SavedPath("PK2DeviceFile.dat"));
         WriteBytes(t.SavedPath("PK2DeviceFile.dat"), saved.substr(0, saved.size() - 10));
     },
     "is not a readable device file (damaged at offset"},
    {"SavedDeviceFileWithoutAHeader",
     [](RestoreRunTest& t) { WriteBytes(t.SavedPath("PK2DeviceFile.dat"), "\x01\x00\x00\x00"s); },
     "is not a readable device file"},
    {"DeviceFileSinceReplaced",
     [](RestoreRunTest& t) {
         DeviceImageBuilder newer;
         newer.minor = 63;
         WriteBytes(t.DevicePath(), newer.Build());
     },
     "holds another device file"},
    {"ReadmeSinceEdited", [](RestoreRunTest& t) { WriteBytes(t.ReadmePath(), "my own notes\r\n"); },
     "holds another readme"},
    {"AnotherRunHoldsTheFolder",
     [](RestoreRunTest& t) {
         FileError error;
         ASSERT_EQ(t.files_->LockFolder(t.Prefix(), t.otherRun_, error), LockOutcome::Held);
     },
     "Another run of the patch is using the folder"},
    {"RunInsideSaved", [](RestoreRunTest& t) { t.restoreIn_ = t.folder_ / "Saved"; },
     "is the backup folder Saved"},
    {"ReadOnlyDeviceFile", [](RestoreRunTest& t) { MakeReadOnly(t.DevicePath()); },
     "PK2DeviceFile.dat is read-only. Clear its read-only attribute and restore again."},
    {"ReadOnlyReadme", [](RestoreRunTest& t) { MakeReadOnly(t.ReadmePath()); },
     "Readme.txt is read-only"},
};

INSTANTIATE_TEST_SUITE_P(Gates, RestoreRefusalTest, ::testing::ValuesIn(RestoreRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreRunTest, DeclinedChangesNothing) {
    PatchFolder();
    const auto before = Snapshot();
    host_.agree = false;
    Restore();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(host_.calls.back(), "close");
}

}  // namespace
}  // namespace pk2::test
