// Whole patch runs on real folders: the bytes written, the lines shown, the
// gates that refuse a file, and the backups.
#include "patch_run.h"

#include <algorithm>
#include <functional>
#include <variant>

#include "device_version.h"
#include "faulty_file_system.h"
#include "patch_description.h"
#include "per_user_copies.h"
#include "readme_rewrite.h"
#include "restore_run.h"
#include "run_words.h"
#include "test_support.h"

namespace pk2::test {
namespace {

using namespace std::string_literals;

const std::string Readme =
    "Programmer readme\r\n\r\nDevice File Version 1.62.00\r\nDevices:\r\n"
    "PIC16F1829      PIC16F1933\r\nEnd\r\n";
const std::string PatchedReadme =
    "Programmer readme\r\n\r\nDevice File Version 1.62.01\r\nDevices:\r\n" +
    std::string(DeviceListLine) + "\r\n \r\nPIC16F1829      PIC16F1933\r\nEnd\r\n";

const std::string OldSavedReadme = "a\r\nb\r\nold 1.60.00\r\nPIC16F1933\r\n";
const std::string OldSavedReadmePatched =
    "a\r\nb\r\nold 1.60.01\r\n" + std::string(DeviceListLine) + "\r\n \r\nPIC16F1933\r\n";

// The patched file built from the builder's own parts: the header with the
// new revision and count, the four records, then the anchor record onward.
std::string ExpectedPatchedImage(const DeviceImageBuilder& original) {
    DeviceImageBuilder builder = original;
    builder.revision = 1;
    builder.partsCount = original.StoredPartsCount() + PartRecordCount;
    std::string image = builder.Header() + builder.Families();
    std::size_t anchor = 0;
    while (builder.partNames[anchor] != "PIC16F1933") image += builder.PartRecord(anchor++);
    image += BuiltInRecordBytes();
    for (; anchor < builder.partNames.size(); ++anchor) image += builder.PartRecord(anchor);
    return image + builder.Scripts() + builder.trailer;
}

class PatchRunTest : public FolderTest {
public:
    void WriteFolder(const DeviceImageBuilder& builder, const std::string& readme = Readme) {
        WriteBytes(DevicePath(), builder.Build());
        WriteBytes(ReadmePath(), readme);
    }

    void Run() { PatchRun(host_, *files_, Folder()); }

    std::string Saved(const char* name) const { return Prefix() + "Saved" + Sep() + name; }
    std::string Sep() const { return std::string(1, files_->PathSeparator()); }

    std::vector<std::string> CompleteRunLines(const std::string& deviceBackupLine,
                                              const std::string& readmeBackupLine) const {
        return test::CompleteRunLines(Prefix(), deviceBackupLine, readmeBackupLine);
    }

    RecordingHost host_;
};

TEST_F(PatchRunTest, CompleteRunWritesExactlyThePatchedFilesAndKeepsTheOriginals) {
    const DeviceImageBuilder builder;
    WriteFolder(builder);
    Run();

    EXPECT_EQ(ReadBytes(DevicePath()), ExpectedPatchedImage(builder));
    EXPECT_EQ(ReadBytes(DevicePath()).size(), builder.Build().size() + BuiltInRecordBytes().size());
    EXPECT_EQ(ReadBytes(ReadmePath()), PatchedReadme);
    EXPECT_EQ(ReadBytes(SavedPath("PK2DeviceFile.dat")), builder.Build());
    EXPECT_EQ(ReadBytes(SavedPath("PicKit 2 Readme.txt")), Readme);
    EXPECT_EQ(Snapshot().size(), 5u) << "no temporary file is left";

    std::vector<std::string> expected = {
        "agree Agree: This utility is provided 'as is' for the PIC community\n"
        "and is used without warranties at your own risk."};
    for (const std::string& line :
         CompleteRunLines("Copied file: " + Saved("PK2DeviceFile.dat"),
                          "Copied file: " + Saved("PicKit 2 Readme.txt"))) {
        expected.push_back("status " + std::string(line.starts_with("PicKit2") ? "500" : "100") +
                           ": " + line);
    }
    expected.push_back("enable");
    EXPECT_EQ(host_.calls, expected);
}

TEST_F(PatchRunTest, AcceptsTheEdgesOfTheGates) {
    struct Case {
        const char* name;
        std::uint32_t major, minor, revision;
        const char* closing;
    };
    const Case cases[] = {
        {"minor 60", 1, 60, 0, "1.60.01"},
        {"minor 69", 1, 69, 0, "1.69.01"},
        {"revision -1", 1, 61, 0xFFFFFFFF, "1.61.01"},
        {"any major", 7, 62, 0, "7.62.01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_ / "Saved");
        DeviceImageBuilder builder;
        builder.major = c.major;
        builder.minor = c.minor;
        builder.revision = c.revision;
        WriteFolder(builder);
        host_.calls.clear();
        Run();
        ASSERT_EQ(host_.calls.back(), "enable");
        EXPECT_EQ(host_.StatusLines().back(),
                  "PicKit2 'About' box should now display device file version "s + c.closing);
        EXPECT_EQ(ReadBytes(DevicePath()), ExpectedPatchedImage(builder));
    }
}

TEST_F(PatchRunTest, PatchesThePartsCountBehindALongNotesField) {
    DeviceImageBuilder builder;
    builder.notes = std::string(300, 'n');
    for (int i = builder.partNames.size(); i < 300; ++i) {
        builder.partNames.push_back("PIC18F" + std::to_string(1000 + i));
    }
    WriteFolder(builder);
    Run();
    const std::string patched = ReadBytes(DevicePath());
    EXPECT_EQ(patched, ExpectedPatchedImage(builder));
    // Two length bytes, 300 bytes of notes and the families count come first.
    EXPECT_EQ(patched.substr(12 + 2 + 300 + 4, 4), "\x30\x01\x00\x00"s);
}

TEST_F(PatchRunTest, SplitsAtThePartRecordWhateverElseNamesTheAnchor) {
    DeviceImageBuilder builder;
    builder.notes = "Adds PIC16F1933 and friends";
    builder.familyNames = {"PIC16F1933 and others"};
    builder.partNames = {"PIC16F1933A", "PIC16F1829", "PIC16F1933", "PIC16F1934"};
    builder.scriptComments[0] = "for PIC16F1933 only";
    builder.scriptComments[1] = "PIC16F1933";
    WriteFolder(builder);
    Run();
    ASSERT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
    EXPECT_EQ(ReadBytes(DevicePath()), ExpectedPatchedImage(builder));
}

TEST_F(PatchRunTest, ASecondRunFindsTheFilePatchedAndChangesNothing) {
    WriteFolder(DeviceImageBuilder{});
    Run();
    ASSERT_EQ(host_.calls.back(), "enable");
    const auto patched = Snapshot();
    host_.calls.clear();
    Run();
    EXPECT_NE(host_.RefusalAs<AlreadyPatched>(), nullptr) << host_.ErrorText();
    EXPECT_EQ(host_.calls.back(), "close");
    EXPECT_EQ(Snapshot(), patched);
}

struct OwnPatchCase {
    const char* name;
    std::function<void(PatchRunTest&)> prepare;
    bool own;         // whether the host is told of the patch as this program's own
    bool restorable;  // and that the restore would put the originals back
};

void PrintTo(const OwnPatchCase& c, std::ostream* out) { *out << c.name; }

class OwnPatchTest : public PatchRunTest, public ::testing::WithParamInterface<OwnPatchCase> {};

// The host hears of a patch in place only where the restore can undo it:
// this program's records, not another's, nor a file the patch just patched;
// and whether the restore would, which it cannot without Saved.
TEST_P(OwnPatchTest, TellsTheHostOnlyOfItsOwnPatch) {
    GetParam().prepare(*this);
    Run();
    EXPECT_EQ(host_.ownPatchFolder, GetParam().own ? std::optional(Prefix()) : std::nullopt);
    EXPECT_EQ(host_.restoreWouldPutBack, GetParam().restorable);
}

void PatchedByThisProgram(PatchRunTest& t) {
    t.WriteFolder(DeviceImageBuilder{});
    RecordingHost first;
    PatchRun(first, *t.files_, t.Folder());
}

DeviceImageBuilder ListingTheNewParts(std::uint32_t revision) {
    DeviceImageBuilder builder;
    builder.revision = revision;
    builder.partNames = {"PIC16F1826", "PIC16LF1826", "PIC16F1827", "PIC16LF1827", "PIC16F1933"};
    return builder;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OwnPatchTest,
    ::testing::Values(
        OwnPatchCase{"PatchedByThisProgram", PatchedByThisProgram, true, true},
        // The device file in place is not the saved one patched: the restore
        // would not put that one back over it.
        OwnPatchCase{"PatchedWithAnotherDeviceFileSaved",
                     [](PatchRunTest& t) {
                         PatchedByThisProgram(t);
                         DeviceImageBuilder other;
                         other.minor = 63;
                         WriteBytes(t.SavedPath("PK2DeviceFile.dat"), other.Build());
                     },
                     true, false},
        OwnPatchCase{"ListingTheNewPartsAtRevision0",
                     [](PatchRunTest& t) { t.WriteFolder(ListingTheNewParts(0)); }, true, false},
        OwnPatchCase{"ListingThemWithRecordsOfItsOwn",
                     [](PatchRunTest& t) { t.WriteFolder(ListingTheNewParts(1)); }, false, false},
        OwnPatchCase{"Unpatched", [](PatchRunTest& t) { t.WriteFolder(DeviceImageBuilder{}); },
                     false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatchRunTest, KeepsTheEarliestBackups) {
    struct Case {
        const char* name;
        std::function<void(PatchRunTest&)> prepare;
        bool deviceSkipped, readmeSkipped;
        std::string readme;         // the readme in the folder when the run starts
        std::string patchedReadme;  // the readme after it
    };
    const auto makeSaved = [](PatchRunTest& t) {
        std::filesystem::create_directory(t.folder_ / "Saved");
    };
    const Case cases[] = {
        {"no backup folder", [](PatchRunTest&) {}, false, false, Readme, PatchedReadme},
        {"empty backup folder", makeSaved, false, false, Readme, PatchedReadme},
        {"only the readme saved",
         [&](PatchRunTest& t) {
             makeSaved(t);
             WriteBytes(t.SavedPath("PicKit 2 Readme.txt"), Readme);
         },
         false, true, Readme, PatchedReadme},
        {"only the readme saved, and rebuilt by a run cut short",
         [&](PatchRunTest& t) {
             makeSaved(t);
             WriteBytes(t.SavedPath("PicKit 2 Readme.txt"), OldSavedReadme);
         },
         false, true, OldSavedReadmePatched, OldSavedReadmePatched},
        {"both saved, the device backup read-only",
         [&](PatchRunTest& t) {
             makeSaved(t);
             WriteBytes(t.SavedPath("PK2DeviceFile.dat"), DeviceImageBuilder{}.Build());
             MakeReadOnly(t.SavedPath("PK2DeviceFile.dat"));
             WriteBytes(t.SavedPath("PicKit 2 Readme.txt"), OldSavedReadme);
         },
         true, true, OldSavedReadmePatched, OldSavedReadmePatched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directory(folder_);
        c.prepare(*this);
        const std::string savedDevice = std::filesystem::exists(SavedPath("PK2DeviceFile.dat"))
                                            ? ReadBytes(SavedPath("PK2DeviceFile.dat"))
                                            : "";
        const std::string savedReadme = std::filesystem::exists(SavedPath("PicKit 2 Readme.txt"))
                                            ? ReadBytes(SavedPath("PicKit 2 Readme.txt"))
                                            : "";
        const DeviceImageBuilder builder;
        WriteFolder(builder, c.readme);
        host_.calls.clear();
        Run();
        ASSERT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
        const auto line = [&](const char* name, bool skipped) {
            return skipped ? "Skipping copying of: " + Saved(name) + " (already present)"
                           : "Copied file: " + Saved(name);
        };
        EXPECT_EQ(host_.StatusLines(),
                  CompleteRunLines(line("PK2DeviceFile.dat", c.deviceSkipped),
                                   line("PicKit 2 Readme.txt", c.readmeSkipped)));
        EXPECT_EQ(ReadBytes(SavedPath("PK2DeviceFile.dat")),
                  c.deviceSkipped ? savedDevice : builder.Build());
        EXPECT_EQ(ReadBytes(SavedPath("PicKit 2 Readme.txt")),
                  c.readmeSkipped ? savedReadme : c.readme);
        // The readme is always rebuilt from its saved copy.
        EXPECT_EQ(ReadBytes(ReadmePath()), c.patchedReadme);
    }
}

TEST_F(PatchRunTest, WorksWithoutAReadme) {
    WriteBytes(DevicePath(), DeviceImageBuilder{}.Build());
    Run();
    ASSERT_EQ(host_.calls.back(), "enable");
    const std::vector<std::string> lines = host_.StatusLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "Copied file: " + Saved("PK2DeviceFile.dat"));
    EXPECT_EQ(lines[3], "Deleting devicefile...");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Deleting readme file..."), 0);
    EXPECT_FALSE(std::filesystem::exists(SavedPath("PicKit 2 Readme.txt")));
    EXPECT_EQ(ReadBytes(ReadmePath()), "");
}

// Another program writes the device file while the run has it open: the
// patch made from what was read is not put in place over the newer content.
TEST_F(PatchRunTest, ADeviceFileWrittenDuringTheRunIsNotReplaced) {
    const DeviceImageBuilder builder;
    WriteFolder(builder);
    FileContent probe;
    ASSERT_TRUE(files_->ReadWholeFile(DevicePath().string(), 1 << 20, probe).ok);
    if (probe.mapping() == nullptr) GTEST_SKIP() << "a copy in memory cannot change";
    probe = {};

    // Writes the device file once both backups are made.
    class WritingHost final : public PatchHost {
    public:
        WritingHost(RecordingHost& host, std::function<void()> write)
            : host_(host), write_(std::move(write)) {}
        void ShowStatus(const StatusLine& line, int pauseMs) override {
            host_.ShowStatus(line, pauseMs);
            if (line.path.find("Readme") != std::string::npos && write_)
                std::exchange(write_, {})();
        }
        bool AskAgreement(Question question) override { return host_.AskAgreement(question); }
        void ShowError(const RunError& error) override { host_.ShowError(error); }
        bool AskToMovePerUserCopies(const std::string& store) override {
            return host_.AskToMovePerUserCopies(store);
        }
        std::string LocateDeviceFile() override { return host_.LocateDeviceFile(); }
        bool AsksAgainAfter(const std::string& picked, RunKind run) override {
            return host_.AsksAgainAfter(picked, run);
        }
        void RunStopped(RunStop why) override { host_.RunStopped(why); }
        void RunCompleted() override { host_.RunCompleted(); }

    private:
        RecordingHost& host_;
        std::function<void()> write_;
    };
    std::string newer = builder.Build();
    newer[newer.size() / 2] ^= 1;
    WritingHost host(host_, [&] { WriteBytes(DevicePath(), newer); });
    PatchRun(host, *files_, Folder());

    EXPECT_NE(host_.ErrorText().find("the file changed while it was read"), std::string::npos)
        << host_.ErrorText();
    EXPECT_EQ(ReadBytes(DevicePath()), newer);
    EXPECT_EQ(ReadBytes(ReadmePath()), Readme);
    EXPECT_EQ(Snapshot().size(), 5u) << "no temporary file is left";
}

// The same for the saved readme, written once the rebuild has read it and
// before the rebuild is written: neither file is replaced.
TEST_F(PatchRunTest, ASavedReadmeWrittenDuringItsRebuildReplacesNothing) {
    const DeviceImageBuilder builder;
    WriteFolder(builder);
    FileContent probe;
    ASSERT_TRUE(files_->ReadWholeFile(ReadmePath().string(), 1 << 20, probe).ok);
    if (probe.mapping() == nullptr) GTEST_SKIP() << "a copy in memory cannot change";
    probe = {};

    FaultyFileSystem files(*files_, {});
    const std::string readmeCreated = "create " + TemporaryPathFor(ReadmePath().string());
    files.beforeCall = [&](const std::string& call) {
        if (call == readmeCreated) WriteBytes(SavedPath("PicKit 2 Readme.txt"), Readme + "x");
    };
    PatchRun(host_, files, Folder());

    EXPECT_NE(host_.ErrorText().find("the file changed while it was read"), std::string::npos)
        << host_.ErrorText();
    EXPECT_EQ(ReadBytes(DevicePath()), builder.Build());
    EXPECT_EQ(ReadBytes(ReadmePath()), Readme);
    EXPECT_EQ(Snapshot().size(), 5u) << "no temporary file is left";
}

// Windows gives a program that runs without administrator rights and without
// a manifest its own copy of the device file, which it then reads instead:
// the patch says which copy such programs read, and leaves it when the user
// does not want it moved; the restore says where it is.
TEST_F(PatchRunTest, NamesAPerUserCopyOfItsFilesAndLeavesItUnlessAskedToMoveIt) {
    const std::string store = files_->PerUserFolderOf(Prefix());
    if (store.empty()) GTEST_SKIP() << "this system keeps no per-user copies";
    std::filesystem::create_directories(store);
    const std::string copy = store + "PK2DeviceFile.dat";
    WriteBytes(copy, "an older copy");
    WriteFolder(DeviceImageBuilder{});
    const std::string note = "Note: " + copy +
                             " is a per-user copy, which programs that run "
                             "without administrator rights and without a manifest read instead; ";
    Run();
    const std::vector<std::string> lines = host_.StatusLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3],
              "PicKit2 'About' box should now display device file version 1.62.01 when PicKit2 "
              "runs as administrator; run without administrator rights, it reads the per-user "
              "copy " +
                  copy + " instead, which the patch left as it was.");
    EXPECT_EQ(lines[lines.size() - 2], note + "delete it, or patch its folder too.");
    EXPECT_EQ(lines.back(),
              "The per-user copies are left as they are. To have every program read the patched "
              "files, move them into " +
                  store + "Saved yourself.");
    EXPECT_EQ(host_.calls[host_.calls.size() - 3],
              "ask Move: Move the per-user copies into " + store +
                  "Saved, so that every program reads the patched files?\nThey can be moved "
                  "back from there.");
    RestoreRun(host_, *files_, Folder());
    EXPECT_EQ(host_.StatusLines().back(), note + "delete it, or restore its folder too.");
    EXPECT_EQ(ReadBytes(copy), "an older copy");
    EXPECT_EQ(ReadBytes(DevicePath()), DeviceImageBuilder{}.Build());

    host_ = RecordingHost{};
    host_.moveCopies = true;
    Run();
    EXPECT_EQ(host_.StatusLines().back(),
              "Moved: " + copy + " to " + store + "Saved\\PK2DeviceFile.dat");
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(ReadBytes(store + "Saved\\PK2DeviceFile.dat"), "an older copy");
    std::filesystem::remove_all(store);
}

// The copies are moved aside into the store's Saved with the file layer's
// rename that replaces nothing: a copy already there is kept, and so is the
// per-user copy that would have replaced it.
TEST_F(PatchRunTest, MovesPerUserCopiesAsideButNeverOverASavedOne) {
    struct Case {
        const char* name;
        bool savedBefore;
    };
    for (const Case c : {Case{"nothing in Saved", false}, Case{"a copy in Saved", true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_ / "Saved");
        WriteBytes(DevicePath(), "per-user device file");
        WriteBytes(ReadmePath(), "per-user readme");
        if (c.savedBefore) {
            std::filesystem::create_directory(folder_ / "Saved");
            WriteBytes(SavedPath("PK2DeviceFile.dat"), "saved before");
        }
        const std::vector<PerUserMove> moves =
            MovePerUserCopiesAside(DeviceFolder::Named(Prefix(), files_->PathSeparator()), *files_);
        ASSERT_EQ(moves.size(), 2u);
        EXPECT_EQ(moves[0].savedBefore, c.savedBefore);
        EXPECT_TRUE(moves[0].result.ok && moves[1].result.ok);
        EXPECT_EQ(ReadBytes(SavedPath("PK2DeviceFile.dat")),
                  c.savedBefore ? "saved before" : "per-user device file");
        EXPECT_EQ(std::filesystem::exists(DevicePath()), c.savedBefore);
        EXPECT_EQ(ReadBytes(SavedPath("PicKit 2 Readme.txt")), "per-user readme");
        EXPECT_FALSE(std::filesystem::exists(ReadmePath()));
    }
}

// The rename itself refuses a taken name, whoever took it after the look.
TEST_F(PatchRunTest, TheFileLayersMoveNeverReplacesAFile) {
    WriteBytes(folder_ / "from", "moved");
    WriteBytes(folder_ / "to", "kept");
    EXPECT_FALSE(files_->MoveWithoutReplacing(Prefix() + "from", Prefix() + "to").ok);
    EXPECT_EQ(ReadBytes(folder_ / "to"), "kept");
    EXPECT_EQ(ReadBytes(folder_ / "from"), "moved");
    ASSERT_TRUE(files_->MoveWithoutReplacing(Prefix() + "from", Prefix() + "new").ok);
    EXPECT_EQ(ReadBytes(folder_ / "new"), "moved");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "from"));
}

// A readme made in a store of per-user copies would hide the real one.
TEST_F(PatchRunTest, MakesNoReadmeInAPerUserFolder) {
    const std::string store = files_->PerUserFolderOf(Prefix());
    if (store.empty()) GTEST_SKIP() << "this system keeps no per-user copies";
    EXPECT_FALSE(files_->IsPerUserFolder(Prefix()));
    std::filesystem::create_directories(store);
    WriteBytes(std::filesystem::path(store) / "PK2DeviceFile.dat", DeviceImageBuilder{}.Build());
    EXPECT_TRUE(files_->IsPerUserFolder(store));
    PatchRun(host_, *files_, DeviceFolderFor(store, *files_));
    EXPECT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(store) / "PicKit 2 Readme.txt"));
    std::filesystem::remove_all(store);
}

// Runs the patch with a working folder of the test's choosing.
class WorkingFolderTest : public PatchRunTest {
public:
    WorkingFolderTest() : previous_(std::filesystem::current_path()) {}
    ~WorkingFolderTest() override { std::filesystem::current_path(previous_); }

    void RunIn(const std::filesystem::path& workingFolder) {
        std::filesystem::current_path(workingFolder);
        PatchRun(host_, *files_);
    }

private:
    std::filesystem::path previous_;
};

TEST_F(WorkingFolderTest, UsesRelativePathsForAFileInTheWorkingFolder) {
    WriteFolder(DeviceImageBuilder{});
    RunIn(folder_);
    ASSERT_EQ(host_.calls.back(), "enable");
    EXPECT_EQ(std::count(host_.calls.begin(), host_.calls.end(), "locate"), 0);
    const std::vector<std::string> lines = host_.StatusLines();
    EXPECT_EQ(lines[2], "Copied file: Saved" + Sep() + "PK2DeviceFile.dat");
    EXPECT_EQ(lines[5], "Creating: PK2DeviceFile.dat");
    EXPECT_EQ(ReadBytes(DevicePath()), ExpectedPatchedImage(DeviceImageBuilder{}));
}

TEST_F(WorkingFolderTest, PatchesTheFolderTheUserPointsTo) {
    WriteFolder(DeviceImageBuilder{});
    std::filesystem::create_directory(folder_ / "elsewhere");
    host_.locatedFolders = {Prefix()};
    RunIn(folder_ / "elsewhere");
    EXPECT_EQ(host_.calls[1], "locate");
    EXPECT_EQ(host_.calls.back(), "enable");
    EXPECT_EQ(ReadBytes(DevicePath()), ExpectedPatchedImage(DeviceImageBuilder{}));
}

// A host that can ask again shows why a picked file is not the device file
// and asks again; the folder of the next pick is patched.
TEST_F(WorkingFolderTest, AsksAgainAfterAPickOfAnotherFileWhereTheHostCan) {
    WriteFolder(DeviceImageBuilder{});
    WriteBytes(folder_ / "notes.txt", "not the device file");
    std::filesystem::create_directory(folder_ / "elsewhere");
    host_.asksAgain = true;
    host_.locatedFolders = {Prefix() + "notes.txt" + Sep(), Prefix()};
    RunIn(folder_ / "elsewhere");
    EXPECT_EQ(host_.calls[1], "locate");
    EXPECT_EQ(host_.calls[2], "again " + Prefix() +
                                  "notes.txt is not the device file: only a file named "
                                  "PK2DeviceFile.dat can be patched. Pick that file.");
    EXPECT_EQ(host_.calls[3], "locate");
    EXPECT_EQ(host_.calls.back(), "enable");
    EXPECT_EQ(ReadBytes(DevicePath()), ExpectedPatchedImage(DeviceImageBuilder{}));
}

TEST_F(WorkingFolderTest, StopsWithoutAStatusLineWhenTheUserCancelsTheSearch) {
    host_.locatedFolders = {""};
    RunIn(folder_);
    ASSERT_EQ(host_.calls.size(), 4u);
    EXPECT_EQ(host_.calls[1], "locate");
    EXPECT_EQ(host_.calls[2], "error Error: No devicefile found, exiting now...");
    EXPECT_EQ(host_.calls[3], "close");
}

// Refusals about the working folder name it by its path, and a file that is
// not the device file is refused by its own name.
TEST_F(WorkingFolderTest, NamesTheWorkingFolderAndThePickedFileByTheirPaths) {
    struct Case {
        const char* name;
        // Prepares the folder; returns the working folder for the run.
        std::function<std::filesystem::path(WorkingFolderTest&)> prepare;
        Found found;            // of the test's folder
        bool locates;           // whether the run asks the user for the device file
        bool otherRun = false;  // whether another run holds the folder's lock
    };
    const Case cases[] = {
        {"another run holds the working folder",
         [](WorkingFolderTest& t) {
             t.WriteFolder(DeviceImageBuilder{});
             return t.folder_;
         },
         {typeid(LockBusy), ""},
         false,
         true},
        {"a folder at the device file's name is reported at once",
         [](WorkingFolderTest& t) {
             std::filesystem::create_directory(t.DevicePath());
             return t.folder_;
         },
         {typeid(NotAnOrdinaryFile), "PK2DeviceFile.dat", "device file: it is a folder"},
         false},
        {"the working folder is the Saved of a device folder",
         [](WorkingFolderTest& t) {
             t.WriteFolder(DeviceImageBuilder{});
             std::filesystem::create_directory(t.folder_ / "Saved");
             std::filesystem::copy(t.DevicePath(), t.SavedPath("PK2DeviceFile.dat"));
             return t.folder_ / "Saved";
         },
         {typeid(FolderIsSaved), "Saved" + Sep(), ".." + Sep()},
         false},
        {"a picked file of another name beside the device file",
         [](WorkingFolderTest& t) {
             t.WriteFolder(DeviceImageBuilder{});
             WriteBytes(t.folder_ / "PK2DeviceFile 1.50.dat", "old");
             t.host_.locatedFolders = {t.Prefix() + "PK2DeviceFile 1.50.dat" + t.Sep()};
             std::filesystem::create_directory(t.folder_ / "elsewhere");
             return t.folder_ / "elsewhere";
         },
         {typeid(NotTheDeviceFile), "PK2DeviceFile 1.50.dat"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::current_path(folder_ / "..");
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directory(folder_);
        host_ = RecordingHost{};
        const std::filesystem::path workingFolder = c.prepare(*this);
        const auto before = Snapshot();
        std::unique_ptr<FolderLock> otherRun;
        FileError error;
        if (c.otherRun) {
            ASSERT_EQ(files_->LockFolder(Prefix(), otherRun, error), LockOutcome::Held);
        }
        RunIn(workingFolder);
        otherRun.reset();
        EXPECT_EQ(Snapshot(), before);
        ExpectFound(host_, c.found, Prefix());
        EXPECT_EQ(std::count(host_.calls.begin(), host_.calls.end(), "locate"), c.locates ? 1 : 0);
    }
}

struct Refusal {
    const char* name;
    // Sets up the case; a folder it leaves empty gets the builder's files.
    std::function<void(PatchRunTest&, DeviceImageBuilder&, RecordingHost&)> prepare;
    // What refuses the run; none for no message.
    std::optional<Found> found;
    bool versionShown;
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.name; }

class RefusalTest : public PatchRunTest, public ::testing::WithParamInterface<Refusal> {};

// The refusals' texts are held in run_words_test; here each gate is held to
// what it finds.
TEST_P(RefusalTest, StopsWithWhatItFoundAndChangesNothing) {
    const Refusal& refusal = GetParam();
    DeviceImageBuilder builder;
    refusal.prepare(*this, builder, host_);
    if (std::filesystem::is_empty(folder_)) WriteFolder(builder);
    const auto before = Snapshot();
    Run();
    EXPECT_EQ(Snapshot(), before);
    ASSERT_GE(host_.calls.size(), 2u);
    EXPECT_EQ(host_.calls.back(), "close");
    const std::vector<std::string> lines = host_.StatusLines();
    if (refusal.versionShown) {
        EXPECT_EQ(lines, std::vector<std::string>{"Found device file version: " +
                                                  ReadVersion(builder.Build()).text});
    } else {
        EXPECT_TRUE(lines.empty());
    }
    if (!refusal.found) {
        EXPECT_EQ(host_.calls.size(), 2u) << "nothing but the question and the close";
        return;
    }
    ExpectFound(host_, *refusal.found, Prefix());
}

// A damaged device file's refusal names the copy in Saved that can replace it.
TEST_F(PatchRunTest, ADamagedDeviceFileIsToldOfItsSavedCopy) {
    DeviceImageBuilder builder;
    WriteFolder(builder);
    std::filesystem::create_directory(folder_ / "Saved");
    WriteBytes(SavedPath("PK2DeviceFile.dat"), builder.Build());
    WriteBytes(DevicePath(), builder.Build().substr(0, 15));
    const auto before = Snapshot();
    Run();
    EXPECT_EQ(Snapshot(), before);
    const DamagedDeviceFile* shown = host_.RefusalAs<DamagedDeviceFile>();
    ASSERT_NE(shown, nullptr) << host_.ErrorText();
    EXPECT_EQ(shown->savedCopy, Saved("PK2DeviceFile.dat"));
}

void SetNotesLength(std::string& image, const std::string& prefix) { image.replace(12, 1, prefix); }

const Refusal Refusals[] = {
    {"Declined",
     [](PatchRunTest&, DeviceImageBuilder&, RecordingHost& host) { host.agree = false; },
     std::nullopt, false},
    {"NoDeviceFile",
     [](PatchRunTest& t, DeviceImageBuilder&, RecordingHost&) {
         WriteBytes(t.ReadmePath(), Readme);
     },
     Found{typeid(DeviceFileNotThere)}, false},
    {"DeviceFileIsAFolder",
     [](PatchRunTest& t, DeviceImageBuilder&, RecordingHost&) {
         std::filesystem::create_directory(t.DevicePath());
     },
     Found{typeid(NotAnOrdinaryFile), "PK2DeviceFile.dat", "device file: it is a folder"}, false},
    {"Minor59", [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) { b.minor = 59; },
     Found{typeid(UnsupportedVersion), std::nullopt, "older 1.59.00"}, true},
    {"Minor70", [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) { b.minor = 70; },
     Found{typeid(UnsupportedVersion), std::nullopt, "newer 1.70.00"}, true},
    {"Revision1ListingTheParts",
     [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) {
         b.revision = 1;
         b.partNames = {"PIC16F1826", "PIC16LF1826", "PIC16F1827", "PIC16LF1827", "PIC16F1933"};
     },
     Found{typeid(PatchedByOthers), "PK2DeviceFile.dat",
           "1.62.01 PIC16F1826 PIC16LF1826 PIC16F1827 PIC16LF1827"},
     true},
    {"Revision1", [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) { b.revision = 1; },
     Found{typeid(LaterRevision), "PK2DeviceFile.dat", "1.62.01"}, true},
    {"AnchorMissing",
     [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) {
         b.partNames = {"PIC16F1829", "pic16f1933"};
     },
     Found{typeid(NoAnchor)}, true},
    {"AnchorNamedOnlyOutsidePartRecords",
     [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) {
         b.notes = "see PIC16F1933";
         b.scriptComments = {"PIC16F1933"};
         b.partNames = {"PIC16F1829", "PIC16F19330"};
     },
     Found{typeid(NoAnchor)}, true},
    {"ListsAllFourParts",
     [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) {
         b.partNames = {"PIC16F1826", "PIC16LF1826", "PIC16F1827", "PIC16LF1827", "PIC16F1933"};
     },
     Found{typeid(ListsNewParts), std::nullopt, "PIC16F1826 PIC16LF1826 PIC16F1827 PIC16LF1827"},
     true},
    {"ListsTwoOfTheParts",
     [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) {
         b.partNames = {"PIC16F1933", "PIC16LF1827", "PIC16F1934", "PIC16F1826"};
     },
     Found{typeid(ListsNewParts), std::nullopt, "PIC16F1826 PIC16LF1827"}, true},
    {"LayoutLevel5",
     [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) { b.layoutLevel = 5; },
     Found{typeid(OtherLayout), "PK2DeviceFile.dat", "5"}, true},
    {"CutShortInTheNotes",
     [](PatchRunTest& t, DeviceImageBuilder& b, RecordingHost&) {
         t.WriteFolder(b);
         WriteBytes(t.DevicePath(), b.Build().substr(0, 15));
     },
     Found{typeid(DamagedDeviceFile), "PK2DeviceFile.dat",
           "damaged at offset 12: the notes field runs past the end of the file"},
     false},
    {"CutShortInTheFamilies",
     [](PatchRunTest& t, DeviceImageBuilder& b, RecordingHost&) {
         t.WriteFolder(b);
         WriteBytes(t.DevicePath(), (b.Header() + b.Families()).substr(0, b.Header().size() + 60));
     },
     Found{typeid(DamagedDeviceFile), "PK2DeviceFile.dat",
           "damaged at offset 91: family 2 of 15 runs past the end of the file"},
     true},
    {"CutShortInTheParts",
     [](PatchRunTest& t, DeviceImageBuilder& b, RecordingHost&) {
         t.WriteFolder(b);
         WriteBytes(t.DevicePath(), b.Build().substr(0, (b.Header() + b.Families()).size() + 300));
     },
     Found{typeid(DamagedDeviceFile), "PK2DeviceFile.dat",
           "damaged at offset 1051: part 2 of 3 runs past the end of the file"},
     true},
    {"CutShortInTheScripts",
     [](PatchRunTest& t, DeviceImageBuilder& b, RecordingHost&) {
         t.WriteFolder(b);
         WriteBytes(t.DevicePath(), b.Build().substr(0, b.Build().size() - 3));
     },
     Found{typeid(DamagedDeviceFile), "PK2DeviceFile.dat",
           "damaged at offset 10469: script 261 of 261 runs past the end of the file"},
     true},
    {"PartsCountOneTooHigh",
     [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) { b.partsCount = 4; },
     Found{typeid(DamagedDeviceFile), "PK2DeviceFile.dat",
           "damaged at offset 1477: part 4 of 4 (\\x00) names family 21256, but only 15 families "
           "are listed"},
     true},
    {"PartsCountOneTooLow",
     [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) { b.partsCount = 2; },
     Found{typeid(DamagedDeviceFile), "PK2DeviceFile.dat",
           "damaged at offset 1264: script 1 of 261 runs past the end of the file"},
     true},
    {"PartOfAFamilyNotListed",
     [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) {
         b.partFamilies = {14, 14, 99};
     },
     Found{typeid(DamagedDeviceFile), "PK2DeviceFile.dat",
           "damaged at offset 1264: part 3 of 3 (PIC16F1934) names family 99, but only 15 families "
           "are listed"},
     true},
    {"NegativeScriptsCount",
     [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) { b.scriptsCount = -1; },
     Found{typeid(DamagedDeviceFile), "PK2DeviceFile.dat",
           "damaged at offset 26: the scripts count is negative (-1)"},
     true},
    {"NoFamilyForTheNewParts",
     [](PatchRunTest&, DeviceImageBuilder& b, RecordingHost&) {
         b.familyIds = {2};
         b.partFamilies = {0, 0, 0};
     },
     Found{typeid(NumberMisfit), "PK2DeviceFile.dat", "PIC16F1826: family 0 for 14 at 0"}, true},
    {"NotesLengthTooLong",
     [](PatchRunTest& t, DeviceImageBuilder& b, RecordingHost&) {
         std::string image = b.Build();
         SetNotesLength(image, "\x85\x80\x80\x80\x80\x01"s);
         WriteBytes(t.DevicePath(), image);
         WriteBytes(t.ReadmePath(), Readme);
     },
     Found{typeid(DamagedDeviceFile), "PK2DeviceFile.dat",
           "damaged at offset 12: the notes field has a length of more than five bytes"},
     false},
    {"HeaderCutShort",
     [](PatchRunTest& t, DeviceImageBuilder& b, RecordingHost&) {
         WriteBytes(t.DevicePath(), b.Build().substr(0, 12) + "\x80"s);
     },
     Found{typeid(DamagedDeviceFile), "PK2DeviceFile.dat",
           "damaged at offset 12: the notes field runs past the end of the file"},
     false},
    {"ReadOnlyDeviceFile",
     [](PatchRunTest& t, DeviceImageBuilder& b, RecordingHost&) {
         t.WriteFolder(b);
         MakeReadOnly(t.DevicePath());
     },
     Found{typeid(ReadOnly), "PK2DeviceFile.dat", ReadOnlyFacts}, true},
    {"ReadOnlyReadme",
     [](PatchRunTest& t, DeviceImageBuilder& b, RecordingHost&) {
         t.WriteFolder(b);
         MakeReadOnly(t.ReadmePath());
     },
     Found{typeid(ReadOnly), "PicKit 2 Readme.txt", ReadOnlyFacts}, true},
};

INSTANTIATE_TEST_SUITE_P(Gates, RefusalTest, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Device files and readmes as users have them beyond the published install:
// community editions of the device file, and readmes that other editors
// saved. Each either patches to exactly the expected bytes or is refused
// with the folder as it was and a message that says what was found.
struct UserFile {
    const char* name;
    std::function<void(DeviceImageBuilder&)> device;  // changes to the default file
    std::string readme = Readme;
    // The readme the patch writes; the device file is then the builder's
    // own patched image. Empty when the patch refuses.
    std::string patchedReadme = PatchedReadme;
    std::optional<Found> refusal = std::nullopt;  // what refuses the patch
};

void PrintTo(const UserFile& file, std::ostream* out) { *out << file.name; }

class UserFileTest : public PatchRunTest, public ::testing::WithParamInterface<UserFile> {};

TEST_P(UserFileTest, PatchesToTheExpectedBytesOrRefusesWithTheFolderAsItWas) {
    const UserFile& file = GetParam();
    DeviceImageBuilder builder;
    file.device(builder);
    WriteFolder(builder, file.readme);
    const auto before = Snapshot();
    Run();
    if (file.refusal) {
        EXPECT_EQ(host_.calls.back(), "close");
        ExpectFound(host_, *file.refusal, Prefix());
        EXPECT_EQ(Snapshot(), before);
        return;
    }
    ASSERT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
    EXPECT_EQ(ReadBytes(DevicePath()), ExpectedPatchedImage(builder));
    EXPECT_EQ(ReadBytes(ReadmePath()), file.patchedReadme);
}

std::string WithLf(std::string text) {
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
    return text;
}

const auto Unchanged = [](DeviceImageBuilder&) {};

// Every family keeps its id, one is inserted at position 14, and every part's
// family number is raised to point at its own family by position.
void InsertFamilyAt14(DeviceImageBuilder& b) {
    b.familyIds.insert(b.familyIds.begin() + 14, 40);
    b.partFamilies = {15, 15, 15};
}

const UserFile UserFiles[] = {
    {"FamilyInsertedOutOfOrder", InsertFamilyAt14, Readme, "",
     Found{typeid(NumberMisfit), "PK2DeviceFile.dat", "PIC16F1826: family 15 for 14 at 0"}},
    {"FamilyIdThatIsNotItsPosition", [](DeviceImageBuilder& b) { b.familyIds[14] = 40; }},
    {"AnchorNamesAnotherScript",
     [](DeviceImageBuilder& b) {
         b.anchorNumbers = {{85, 231}};
     },
     Readme, "",
     Found{typeid(NumberMisfit), "PK2DeviceFile.dat", "PIC16F1826: script 231 for 230 at 85"}},
    {"AnchorNamesNoScriptWhereTheNewPartsNameOne",
     [](DeviceImageBuilder& b) {
         b.anchorNumbers = {{186, 0}};
     },
     Readme, "",
     Found{typeid(NumberMisfit), "PK2DeviceFile.dat", "PIC16F1826: script 0 for 74 at 186"}},
    {"AnchorNamesAScriptWhereTheNewPartsNameNone",
     [](DeviceImageBuilder& b) {
         b.scriptComments.resize(262, "a script");
         b.anchorNumbers = {{200, 262}};
     }},
    {"LastScriptTheNewPartsNameIsMissing",
     [](DeviceImageBuilder& b) { b.scriptComments.resize(260); }, Readme, "",
     Found{typeid(MissingScript), "PK2DeviceFile.dat", "PIC16F1826: script 261 at 184 of 260"}},
    {"BytesAfterTheLastScript", [](DeviceImageBuilder& b) { b.trailer = "\0\0\0\0"s; }},
    {"LaterRevisionWithoutTheNewParts",
     [](DeviceImageBuilder& b) {
         b.minor = 63;
         b.revision = 123;
     },
     Readme, "", Found{typeid(LaterRevision), "PK2DeviceFile.dat", "1.63.123"}},
    {"LaterRevisionWithTheNewParts",
     [](DeviceImageBuilder& b) {
         b.revision = 1;
         b.partNames.insert(b.partNames.begin() + 1, "PIC16LF1827");
     },
     Readme, "", Found{typeid(PatchedByOthers), "PK2DeviceFile.dat", "1.62.01 PIC16LF1827"}},
    {"NewerVersion", [](DeviceImageBuilder& b) { b.minor = 70; }, Readme, "",
     Found{typeid(UnsupportedVersion), std::nullopt, "newer 1.70.00"}},
    {"ReadmeWithLfLineEnds", Unchanged, WithLf(Readme), WithLf(PatchedReadme)},
    {"ReadmeWithOneLfLineEndAmongCrLf", Unchanged, "Programmer readme\n" + Readme.substr(19),
     PatchedReadme},
    {"ReadmeInUtf16LittleEndian", Unchanged, Utf16(Readme, false), Utf16(PatchedReadme, false)},
    {"ReadmeInUtf16BigEndian", Unchanged, Utf16(Readme, true), Utf16(PatchedReadme, true)},
    {"ReadmeOfAUtf16MarkAlone", Unchanged, Utf16("", false), Utf16("", false)},
    {"ReadmeInUtf16CutShort", Unchanged, Utf16(Readme, false) + "\r", "",
     Found{typeid(ReadmeUneditable), "PicKit 2 Readme.txt",
           "it is UTF-16 text (little-endian, with byte-order mark) of 189 bytes, an odd number, "
           "so its last character is cut in half"}},
    {"ReadmeWithCtrlZ", Unchanged, Readme + "\x1A" + "after it\r\n",
     PatchedReadme + "\x1A" + "after it\r\n"},
    {"VersionLineWithATrailingBlank", Unchanged,
     "Programmer readme\r\n\r\nDevice File v1.62.00 \r\n",
     "Programmer readme\r\n\r\nDevice File v1.62.01 \r\n"},
};

INSTANTIATE_TEST_SUITE_P(AsUsersHaveThem, UserFileTest, ::testing::ValuesIn(UserFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pk2::test
