// Putting the saved copies back on real folders: the bytes restored, the
// lines shown, and the refusals that leave the folder as it was.
#include "restore_run.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "faulty_file_system.h"
#include "patch_run.h"
#include "shared_by_runs.h"
#include "test_support.h"

namespace pk2::test {
namespace {

using namespace std::string_literals;

// Patches a folder of real files with a good run, changes one thing in it, runs the restore and
// checks the bytes left behind and the calls its host received. PatchFolder() comes first where a
// test uses it, because it makes the copies in Saved that the later steps read. The tables give
// each row a prepare function that takes the fixture, so the fixture's members are public.
// WouldPutBack() is asked before Restore(), since its answer is about what the run is yet to do.
// Tests of refusals compare a snapshot taken just before the run with one taken after it.
class RestoreRunTest : public FolderTest {
public:
    // Writes the builder's folder and patches it with a good run.
    void PatchFolder(const DeviceImageBuilder& builder = {}) {
        WriteBytes(DevicePath(), builder.Build());
        WriteBytes(ReadmePath(), ShortReadme);
        // A host of its own, so the patch's calls do not stand among those the test expects of the
        // restore in host_.
        RecordingHost host;
        PatchRun(host, *files_, Folder());
        // A good run ends with enable, one that stopped with close. A failed assertion leaves only
        // this function, not the test that called it.
        ASSERT_EQ(host.calls.back(), "enable");
    }

    // The test's folder, or restoreIn_ when a case sets it.
    std::string RestoreFolder() const {
        // A folder is handed over with its separator at the end, as Prefix() is; restoreIn_ is a
        // plain path and gets it here.
        return restoreIn_.empty() ? Prefix() : restoreIn_.string() + files_->PathSeparator();
    }
    void Restore() { RestoreRun(host_, *files_, DeviceFolderFor(RestoreFolder(), *files_)); }
    // What the offer of the restore is told, which must agree with the run.
    bool WouldPutBack() {
        FolderLook look = LookAtFolder(*files_, DeviceFolderAt(RestoreFolder(), *files_));
        return RestoreWouldPutBack(look);
    }

    // The copies in Saved put back by hand, as a finished restore leaves them.
    void PutSavedCopiesBack() {
        WriteBytes(DevicePath(), ReadBytes(SavedPath("PK2DeviceFile.dat")));
        WriteBytes(ReadmePath(), ReadBytes(SavedPath("PicKit 2 Readme.txt")));
    }

    // A link at folder_ / at to target, or a skip where the system cannot
    // make one (Windows without the right to).
    void Link(const std::string& at, const std::filesystem::path& target) {
        std::error_code error;
        // A relative target counts from the folder the link is in: for Saved/PK2DeviceFile.dat and
        // copy.dat that is Saved/copy.dat. The target must be there by now, since what it is
        // decides the kind of link, and Windows keeps links to folders and to files apart.
        if (std::filesystem::is_directory((folder_ / at).parent_path() / target)) {
            std::filesystem::create_directory_symlink(target, folder_ / at, error);
        } else {
            std::filesystem::create_symlink(target, folder_ / at, error);
        }
        // The skip returns from Link() only, so a test that calls it must ask IsSkipped() before
        // it goes on.
        if (error) GTEST_SKIP() << "links cannot be made here";
    }

    // The time of every entry below the folder, each set an hour back first so
    // that any write shows. The folder's own time counts where the lock
    // leaves no file in it (POSIX locks the folder itself).
    std::vector<std::pair<std::string, std::filesystem::file_time_type>> AgedTimes() {
        const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        std::vector<std::filesystem::path> entries;
        if (files_->PathSeparator() == '/') entries.push_back(folder_);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            entries.push_back(entry.path());
        }
        std::vector<std::pair<std::string, std::filesystem::file_time_type>> times;
        for (const auto& entry : entries) {
            // Windows sets no time on a folder or a read-only file; theirs
            // are compared as they are.
            std::error_code unaged;
            std::filesystem::last_write_time(entry, hourAgo, unaged);
            // Read back rather than taken from hourAgo: the file system may round the time, and an
            // entry that could not be aged has another.
            times.emplace_back(entry.string(), std::filesystem::last_write_time(entry));
        }
        return times;
    }

    // Lists the entries as AgedTimes() does, the folder first where it counts and then the same
    // walk, because the two lists are compared element by element. It sets no times.
    std::vector<std::pair<std::string, std::filesystem::file_time_type>> Times() const {
        std::vector<std::pair<std::string, std::filesystem::file_time_type>> times;
        if (files_->PathSeparator() == '/') {
            times.emplace_back(folder_.string(), std::filesystem::last_write_time(folder_));
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            times.emplace_back(entry.path().string(), entry.last_write_time());
        }
        return times;
    }

    RecordingHost host_;
    std::filesystem::path restoreIn_;
    // The lock of a pretended other run. It lives in the fixture because a local in prepare would
    // be gone before the restore starts.
    std::unique_ptr<FolderLock> otherRun_;
};

// A device file whose scripts count, at offset 26, is negative.
std::string NegativeScriptsCount() {
    DeviceImageBuilder builder;
    builder.scriptsCount = -1;
    return builder.Build();
}

// Another program writes the saved device file as the restore begins to put
// it back: what was read of it is not put in place.
TEST_F(RestoreRunTest, ASavedDeviceFileWrittenDuringTheRestoreReplacesNothing) {
    PatchFolder();
    FileContent probe;
    ASSERT_TRUE(files_->ReadWholeFile(DevicePath().string(), 1 << 20, probe).ok);
    // The test needs content that is a view of the file, so that a later write can show through
    // it.
    if (probe.mapping() == nullptr) GTEST_SKIP() << "a copy in memory cannot change";
    // Ends the mapping before the run, because Windows does not let a file be replaced while it is
    // mapped.
    probe = {};
    const std::string device = ReadBytes(DevicePath());
    const std::string readme = ReadBytes(ReadmePath());

    FaultyFileSystem files(*files_, {});
    // The moment the temporary file for the device file is about to be created: the restore has
    // begun, and nothing has been put in place yet.
    const std::string deviceCreated = "create " + TemporaryPathFor(DevicePath().string());
    std::string newer = ReadBytes(SavedPath("PK2DeviceFile.dat"));
    // One bit in the middle changes and the length stays, so a comparison of sizes would not
    // notice.
    newer[newer.size() / 2] ^= 1;
    files.beforeCall = [&](const std::string& call) {
        if (call == deviceCreated) WriteBytes(SavedPath("PK2DeviceFile.dat"), newer);
    };
    RestoreRun(host_, files, Folder());

    EXPECT_NE(host_.ErrorText().find("the file changed while it was read"), std::string::npos)
        << host_.ErrorText();
    EXPECT_EQ(ReadBytes(DevicePath()), device);
    EXPECT_EQ(ReadBytes(ReadmePath()), readme);
    // The device file, the readme, Saved and the two copies in it make five; a temporary file
    // would be a sixth.
    EXPECT_EQ(Snapshot().size(), 5u) << "no temporary file is left";
}

TEST_F(RestoreRunTest, PutsTheOriginalsBackAndKeepsSavedForAnotherPatch) {
    PatchFolder();
    // Kept for the end of the test: patching the restored folder again must give the same bytes.
    const std::string patched = ReadBytes(DevicePath());
    const std::string savedDevice = ReadBytes(SavedPath("PK2DeviceFile.dat"));
    EXPECT_TRUE(WouldPutBack());
    // Asking whether there is something to put back must not itself put it back.
    EXPECT_EQ(ReadBytes(DevicePath()), patched);
    Restore();
    // The order is part of the rule: the whole plan is shown before the question, and each file is
    // reported as restored only after it.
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
    EXPECT_EQ(ReadBytes(ReadmePath()), ShortReadme);
    // Saved is copied from, not moved, so it can serve another patch or restore.
    EXPECT_EQ(ReadBytes(SavedPath("PK2DeviceFile.dat")), savedDevice);
    EXPECT_EQ(ReadBytes(SavedPath("PicKit 2 Readme.txt")), ShortReadme);
    EXPECT_EQ(Snapshot().size(), 5u) << "no temporary file is left";

    RecordingHost again;
    PatchRun(again, *files_, Folder());
    EXPECT_EQ(again.calls.back(), "enable");
    EXPECT_EQ(ReadBytes(DevicePath()), patched);
}

// Without a folder the restore looks where the patch looks: in the working
// folder, else where the user points; a search cancelled changes nothing.
TEST_F(RestoreRunTest, WithoutAFolderRestoresWhereTheUserPoints) {
    PatchFolder();
    // Windows removes no working folder: the run's is in every snapshot.
    std::filesystem::create_directory(folder_ / "elsewhere");
    const auto patched = Snapshot();
    struct WorkingFolder {
        // Read when the object is made, so the object must be declared before the working folder
        // is changed. Its destructor goes back however the test ends, and later tests do not start
        // in this test's folder.
        std::filesystem::path previous = std::filesystem::current_path();
        ~WorkingFolder() { std::filesystem::current_path(previous); }
    } restored;
    std::filesystem::current_path(folder_ / "elsewhere");

    host_.locatedFolders = {""};
    // No folder is given and the working folder has no device file, so the host is asked to locate
    // one. The search cancelled ends the run as declined, although an error line is shown.
    RestoreRun(host_, *files_, std::nullopt);
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{
                  "locate", "error Error: No devicefile found, exiting now...", "close"}));
    EXPECT_EQ(host_.stop, RunStop::Declined);
    EXPECT_EQ(Snapshot(), patched);

    RecordingHost pointed;
    // The answer is the device file's path with a separator after it, not the folder's; the run
    // has to come to the folder that holds the file.
    pointed.locatedFolders = {Prefix() + "PK2DeviceFile.dat" + files_->PathSeparator()};
    RestoreRun(pointed, *files_, std::nullopt);
    EXPECT_EQ(pointed.calls.front(), "locate");
    EXPECT_EQ(pointed.calls.back(), "enable") << pointed.ErrorText();
    EXPECT_EQ(ReadBytes(DevicePath()), DeviceImageBuilder{}.Build());
    EXPECT_EQ(ReadBytes(ReadmePath()), ShortReadme);
}

TEST_F(RestoreRunTest, LeavesAReadmeWithoutASavedCopyAloneAndSaysSo) {
    PatchFolder();
    std::filesystem::remove(SavedPath("PicKit 2 Readme.txt"));
    const std::string readme = ReadBytes(ReadmePath());
    Restore();
    ASSERT_EQ(host_.calls.back(), "enable");
    // The plan shows the device file at 0 and the readme at 1. The last line is the device file's,
    // since no Restored line follows for a readme that was left.
    EXPECT_EQ(host_.StatusLines()[1], "PicKit 2 Readme.txt: no saved copy, so it is left as it is");
    EXPECT_EQ(host_.StatusLines().back(), "Restored: " + Prefix() + "PK2DeviceFile.dat");
    EXPECT_EQ(ReadBytes(DevicePath()), DeviceImageBuilder{}.Build());
    EXPECT_EQ(ReadBytes(ReadmePath()), readme);
}

// The empty readme the patch writes where there was none is removed, and
// the folder ends as it began, but for Saved; an empty readme holding
// anything by then is kept.
TEST_F(RestoreRunTest, RemovesTheEmptyReadmeThePatchMadeWhereThereWasNone) {
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "written to since" : "as the patch made it");
        // Both passes share one fixture, so the folder and the recorded calls are cleared by hand.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directory(folder_);
        host_ = {};
        WriteBytes(DevicePath(), DeviceImageBuilder{}.Build());
        const auto before = Snapshot();
        RecordingHost patch;
        PatchRun(patch, *files_, Folder());
        ASSERT_EQ(patch.calls.back(), "enable") << patch.ErrorText();
        ASSERT_EQ(ReadBytes(ReadmePath()), "");
        if (written) WriteBytes(ReadmePath(), "my notes");
        Restore();
        ASSERT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
        // A restore keeps Saved, so it is taken away before the folder is compared with how it
        // began.
        std::filesystem::remove_all(folder_ / "Saved");
        if (written) {
            EXPECT_EQ(host_.StatusLines()[1],
                      "PicKit 2 Readme.txt: no saved copy, so it is left as it is");
            EXPECT_EQ(ReadBytes(ReadmePath()), "my notes");
        } else {
            EXPECT_EQ(host_.StatusLines()[1],
                      "PicKit 2 Readme.txt: empty and with no saved copy, as the patch makes it "
                      "where there was none, so it will be removed");
            EXPECT_EQ(host_.StatusLines().back(), "Removed: " + Prefix() + "PicKit 2 Readme.txt");
            EXPECT_EQ(Snapshot(), before);
        }
    }
}

TEST_F(RestoreRunTest, PutsBackADeviceFileThatIsMissingOrOfAnotherLayout) {
    DeviceImageBuilder level5;
    level5.layoutLevel = 5;
    // Saved is made by hand here, without a patch. The copy of layout level 5 is put back because
    // there is no device file it could fail to belong to; beside one of another layout the same
    // copy is refused, as SavedOfAnotherLayoutAndAnotherDeviceFile shows.
    std::filesystem::create_directory(folder_ / "Saved");
    WriteBytes(SavedPath("PK2DeviceFile.dat"), level5.Build());
    Restore();
    ASSERT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
    EXPECT_EQ(host_.StatusLines()[0], "PK2DeviceFile.dat: (missing) back to 1.62.00");
    EXPECT_EQ(ReadBytes(DevicePath()), level5.Build());
}

// Must stand before RestoreCases, which copies it while the constants are built in order.
const std::string PatchedReadmeLine =
    "PicKit 2 Readme.txt: \"Device File Version 1.62.01\" back to \"Device File Version 1.62.00\"";

// One change after a good patch, and what the restore makes of each of the two files. The plan
// gives the lines without their "status 0: ", the device file's first.
struct RestoreCase {
    const char* name;
    std::function<void(RestoreRunTest&)> prepare;  // after a patch of the builder's folder
    std::vector<std::string> plan;                 // the plan's lines
    bool deviceRestored;                           // else it is left as prepared
    bool readmeRestored;
};

// Found by googletest through the type's namespace; without it a failing case would be printed as
// raw bytes.
void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

class RestoreCaseTest : public RestoreRunTest, public ::testing::WithParamInterface<RestoreCase> {};

// Each file is put back or kept on its own; what is kept is never written.
TEST_P(RestoreCaseTest, PutsBackWhatHoldsNothingToKeep) {
    const RestoreCase& c = GetParam();
    PatchFolder();
    c.prepare(*this);
    // Read after prepare, since a file that is kept must stay as prepare left it, not as the patch
    // did.
    const std::string device = ReadBytes(DevicePath());
    const std::string readme = ReadBytes(ReadmePath());
    // True as soon as one of the two files is to be put back, even if the other is kept.
    EXPECT_TRUE(WouldPutBack());
    Restore();
    std::vector<std::string> expected;
    for (const std::string& line : c.plan) expected.push_back("status 0: " + line);
    expected.push_back("agree Restore: Put the saved copies back over these files?");
    if (c.deviceRestored)
        expected.push_back("status 0: Restored: " + Prefix() + "PK2DeviceFile.dat");
    if (c.readmeRestored) {
        expected.push_back("status 0: Restored: " + Prefix() + "PicKit 2 Readme.txt");
    }
    expected.push_back("enable");
    EXPECT_EQ(host_.calls, expected);
    // EXPECT_TRUE keeps a mismatch from printing two whole binary files.
    EXPECT_TRUE(ReadBytes(DevicePath()) ==
                (c.deviceRestored ? DeviceImageBuilder{}.Build() : device));
    EXPECT_EQ(ReadBytes(ReadmePath()), c.readmeRestored ? ShortReadme : readme);
    EXPECT_EQ(Snapshot().size(), 5u) << "no temporary file is left";
}

// A device file that is empty or damaged holds nothing to keep and is replaced, while an intact
// one of another version stops the run, as RestoreRefusals shows. Cut to 20 bytes, the file has
// only bytes 18 and 19 left for the families count that starts at 18, so the damage is told there.
// A readme that is there is held against two texts, its saved copy and that copy as rewritten, and
// is kept when it is neither.
const RestoreCase RestoreCases[] = {
    {"DeviceFileEmpty",
     [](RestoreRunTest& t) { WriteBytes(t.DevicePath(), ""); },
     {"PK2DeviceFile.dat: empty; it will be replaced by its saved copy, 1.62.00",
      PatchedReadmeLine},
     true,
     true},
    {"DeviceFileCutShort",
     [](RestoreRunTest& t) { WriteBytes(t.DevicePath(), ReadBytes(t.DevicePath()).substr(0, 20)); },
     {"PK2DeviceFile.dat: damaged at offset 18: the header ends before its families count; it "
      "will be replaced by its saved copy, 1.62.00",
      PatchedReadmeLine},
     true,
     true},
    {"DeviceFileDamaged",
     [](RestoreRunTest& t) { WriteBytes(t.DevicePath(), NegativeScriptsCount()); },
     {"PK2DeviceFile.dat: damaged at offset 26: the scripts count is negative (-1); it will be "
      "replaced by its saved copy, 1.62.00",
      PatchedReadmeLine},
     true,
     true},
    {"ReadmeChangedByHand",
     [](RestoreRunTest& t) { WriteBytes(t.ReadmePath(), ReadBytes(t.ReadmePath()) + "mine\r\n"); },
     {"PK2DeviceFile.dat: 1.62.01 back to 1.62.00",
      "PicKit 2 Readme.txt: changed since the patch (it is neither its saved copy nor that copy as "
      "the patch rewrites it), so it is kept as it is"},
     true,
     false},
    {"ReadmeMissing",
     [](RestoreRunTest& t) { std::filesystem::remove(t.ReadmePath()); },
     {"PK2DeviceFile.dat: 1.62.01 back to 1.62.00",
      "PicKit 2 Readme.txt: (missing) back to \"Device File Version 1.62.00\""},
     true,
     true},
    {"DeviceFilePutBackBefore",
     [](RestoreRunTest& t) {
         // The same bytes as the copy, so the file is not written again and gets no Restored line.
         WriteBytes(t.DevicePath(), ReadBytes(t.SavedPath("PK2DeviceFile.dat")));
     },
     {"PK2DeviceFile.dat: already as its copy in Saved", PatchedReadmeLine},
     false,
     true},
};

// Takes the row's name as it is, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, RestoreCaseTest, ::testing::ValuesIn(RestoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct NothingCase {
    const char* name;
    std::function<void(RestoreRunTest&)> prepare;  // after the saved copies were put back
    const char* readmeLine;
};

void PrintTo(const NothingCase& c, std::ostream* out) { *out << c.name; }

class NothingToRestoreTest : public RestoreRunTest,
                             public ::testing::WithParamInterface<NothingCase> {};

TEST_P(NothingToRestoreTest, SaysSoAndAsksAndWritesNothing) {
    PatchFolder();
    PutSavedCopiesBack();
    // Comes after the copies are put back, so the row's own change is not overwritten.
    GetParam().prepare(*this);
    const auto before = Snapshot();
    // Last before the run, since a write after it would renew a time.
    const auto times = AgedTimes();
    EXPECT_FALSE(WouldPutBack());
    Restore();
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{
                  "status 0: PK2DeviceFile.dat: already as its copy in Saved",
                  "status 0: " + std::string(GetParam().readmeLine),
                  "status 0: Nothing to restore: the files are already as the restore would leave "
                  "them.",
                  "close",
              }));
    // Having nothing to do is an outcome of its own: no question is asked, no error is shown, and
    // the run still ends with close.
    EXPECT_EQ(host_.stop, RunStop::AlreadyDone);
    EXPECT_TRUE(Snapshot() == before);
    // Writing the same bytes again would pass the snapshot, but not the times.
    EXPECT_EQ(Times(), times);
}

const NothingCase NothingCases[] = {
    {"BothAsSaved", [](RestoreRunTest&) {}, "PicKit 2 Readme.txt: already as its copy in Saved"},
    {"NoSavedReadme",
     [](RestoreRunTest& t) { std::filesystem::remove(t.SavedPath("PicKit 2 Readme.txt")); },
     "PicKit 2 Readme.txt: no saved copy, so it is left as it is"},
    {"ReadmeChangedByHandAndReadOnly",
     [](RestoreRunTest& t) {
         // Written first, while the file still takes a write. A readme that is kept needs no
         // write, so its being read-only does not stop the run; in RestoreRefusals it does,
         // because there the readme is to be replaced.
         WriteBytes(t.ReadmePath(), "my own notes\r\n");
         MakeReadOnly(t.ReadmePath());
     },
     "PicKit 2 Readme.txt: changed since the patch (it is neither its saved copy nor that copy as "
     "the patch rewrites it), so it is kept as it is"},
};

INSTANTIATE_TEST_SUITE_P(Files, NothingToRestoreTest, ::testing::ValuesIn(NothingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder that was never patched has nothing to restore: a line that says
// so, no error, and nothing to do.
TEST_F(RestoreRunTest, SaysThereIsNothingToRestoreWithoutSaved) {
    WriteBytes(DevicePath(), DeviceImageBuilder{}.Build());
    const auto before = Snapshot();
    EXPECT_FALSE(WouldPutBack());
    Restore();
    EXPECT_EQ(host_.calls,
              (std::vector<std::string>{
                  "status 0: Nothing to restore: there is no backup folder " + Prefix() + "Saved.",
                  "close",
              }));
    EXPECT_EQ(host_.stop, RunStop::AlreadyDone);
    EXPECT_TRUE(Snapshot() == before);
}

struct LineCase {
    const char* name;
    std::string savedReadme;
    const char* readmeLine;  // the plan's readme line; nullptr where only printable is asked
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class PlanLineTest : public RestoreRunTest, public ::testing::WithParamInterface<LineCase> {};

bool IsPrintable(const std::string& line) {
    return std::none_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // The cast matters where char is signed: the byte C5 of a UTF-8 letter would be negative,
        // hence less than 0x20, and fail. Only ASCII controls are looked for here, not U+0080 to
        // U+009F.
        return byte < 0x20 || byte == 0x7F;
    });
}

// The readme is missing, so the plan quotes the saved copy's version line.
TEST_P(PlanLineTest, ShowsEachLineAsPrintableText) {
    const LineCase& c = GetParam();
    std::filesystem::create_directory(folder_ / "Saved");
    WriteBytes(SavedPath("PK2DeviceFile.dat"), DeviceImageBuilder{}.Build());
    // Equal to its saved copy, so only the readme is restored and three lines are expected: the
    // plan's two and the readme's Restored line.
    WriteBytes(DevicePath(), DeviceImageBuilder{}.Build());
    WriteBytes(SavedPath("PicKit 2 Readme.txt"), c.savedReadme);
    Restore();
    ASSERT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
    const std::vector<std::string> lines = host_.StatusLines();
    ASSERT_EQ(lines.size(), 3u);
    if (c.readmeLine != nullptr) {
        EXPECT_EQ(lines[1], c.readmeLine);
    }
    for (const std::string& line : lines) EXPECT_TRUE(IsPrintable(line)) << line;
    // Escapes are for show only: the readme itself gets the saved bytes as they are.
    EXPECT_EQ(ReadBytes(ReadmePath()), c.savedReadme);
}

// C2 9B is well-formed UTF-8 for the control U+009B and is escaped byte by byte, as are the lone
// FF, the surrogate ED A0 80, the overlong C0 AF and the five-byte sequence from F8. The bell
// becomes \x07, while the tab has its short form \t. The literals break before the letter d, which
// the \x escape ahead of it would otherwise take as a hex digit.
const LineCase LineCases[] = {
    {"ControlAndInvalidBytes",
     "Readme\r\n\r\nVersion 1.62.00 "
     "\x1B[2J\a\t\x7F\xFF\xC2\x9B\xED\xA0\x80\xC0\xAF\xF8\x88\x80\x80\x80 "
     "\xC5\x81\xC3\xB3"
     "d\xC5\xBA \xE7\xBC\x96 \xF0\x9F\x94\x8C\r\nPIC16F1933\r\n",
     "PicKit 2 Readme.txt: (missing) back to \"Version 1.62.00 \\x1B[2J\\x07\\t\\x7F\\xFF\\xC2\\x9B"
     "\\xED\\xA0\\x80\\xC0\\xAF\\xF8\\x88\\x80\\x80\\x80 \xC5\x81\xC3\xB3"
     "d\xC5\xBA \xE7\xBC\x96 "
     "\xF0\x9F\x94\x8C\""},
    {"LfLineEnds", "Readme\n\nDevice File Version 1.62.00\nPIC16F1933\n", nullptr},
    {"Utf16", Utf16(ShortReadme), nullptr},
};

INSTANTIATE_TEST_SUITE_P(Readmes, PlanLineTest, ::testing::ValuesIn(LineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreRunTest, ShowsAFolderNameWithControlBytesEscaped) {
    const std::filesystem::path named = folder_ / "a\x1B[2Jb\nc";
    std::error_code error;
    // False for a new folder means it could not be made, as where a system takes no control
    // characters in names.
    if (!std::filesystem::create_directories(named / "Saved", error)) {
        GTEST_SKIP() << "no such name here";
    }
    // The folder gets a saved device file and nothing else, so the restore has one file to create,
    // and the line about it is the last.
    WriteBytes(named / "Saved" / "PK2DeviceFile.dat", DeviceImageBuilder{}.Build());
    restoreIn_ = named;
    Restore();
    ASSERT_EQ(host_.calls.back(), "enable") << host_.ErrorText();
    EXPECT_EQ(host_.StatusLines().back(), "Restored: " + Prefix() + "a\\x1B[2Jb\\nc" +
                                              files_->PathSeparator() + "PK2DeviceFile.dat");
}

struct RestoreRefusal {
    const char* name;
    std::function<void(RestoreRunTest&)> prepare;  // after a patch of the builder's folder
    Found found;                                   // of the test's folder
};

void PrintTo(const RestoreRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class RestoreRefusalTest : public RestoreRunTest,
                           public ::testing::WithParamInterface<RestoreRefusal> {};

// The refusals' texts are held in run_words_test; here each gate is held to
// what it finds, and a refusal of the folder to the run it refuses, by
// which its words say how to go on.
TEST_P(RestoreRefusalTest, StopsWithWhatItFoundAndChangesNothing) {
    PatchFolder();
    GetParam().prepare(*this);
    // A row whose link could not be made has marked the test as skipped, but prepare returned
    // normally, so the test has to stop here itself.
    if (IsSkipped()) return;
    const auto before = Snapshot();
    EXPECT_FALSE(WouldPutBack());
    Restore();
    EXPECT_TRUE(Snapshot() == before);
    // What was found and the close, and nothing else: no plan was shown and no question asked.
    ASSERT_EQ(host_.calls.size(), 2u);
    EXPECT_EQ(host_.calls.back(), "close");
    ExpectFound(host_, GetParam().found, Prefix());
    const Refusal* refusal = host_.RefusalShown();
    // What was found need not be a refusal that names a run, hence the optional; where a run is
    // named, it must be the restore and not the patch.
    if (const std::optional<RunKind> run = refusal ? RunOf(*refusal) : std::nullopt) {
        EXPECT_EQ(*run, RunKind::Restore);
    }
}

// A name in Saved, below the device folder.
std::string SavedName(const char* name) {
    // Asks a file system of its own for the separator, because the table is built before any
    // fixture exists.
    return "Saved" + std::string(1, NewPlatformFileSystem()->PathSeparator()) + name;
}

// Damage in the saved device file stops the run, while damage in the folder's own device file is
// made good, because the copy is the only source. Another version or layout on either side gives
// SavedNotTheOriginal: both files are intact, but the copy is not the one this device file was
// patched from.
const RestoreRefusal RestoreRefusals[] = {
    {"NoSavedDeviceFile",
     [](RestoreRunTest& t) { std::filesystem::remove(t.SavedPath("PK2DeviceFile.dat")); },
     Found{typeid(SavedMissing), SavedName("PK2DeviceFile.dat")}},
    {"SavedDeviceFileCutShort",
     [](RestoreRunTest& t) {
         const std::string saved = ReadBytes(t.SavedPath("PK2DeviceFile.dat"));
         // Ten bytes off the end leave the header and its counts whole, so the damage shows only
         // at the last script, 261 of 261.
         WriteBytes(t.SavedPath("PK2DeviceFile.dat"), saved.substr(0, saved.size() - 10));
     },
     Found{typeid(SavedDamaged), SavedName("PK2DeviceFile.dat"),
           "damaged at offset 10469: script 261 of 261 runs past the end of the file"}},
    {"SavedDeviceFileDamaged",
     [](RestoreRunTest& t) {
         WriteBytes(t.SavedPath("PK2DeviceFile.dat"), NegativeScriptsCount());
     },
     Found{typeid(SavedDamaged), SavedName("PK2DeviceFile.dat"),
           "damaged at offset 26: the scripts count is negative (-1)"}},
    {"SavedDeviceFileWithoutAHeader",
     [](RestoreRunTest& t) { WriteBytes(t.SavedPath("PK2DeviceFile.dat"), "\x01\x00\x00\x00"s); },
     Found{typeid(SavedDamaged), SavedName("PK2DeviceFile.dat"),
           "damaged at offset 0: the header ends before its notes field"}},
    {"DeviceFileSinceReplaced",
     [](RestoreRunTest& t) {
         DeviceImageBuilder newer;
         // Minor 63 where the builder's own is 62: an intact file whose original Saved does not
         // hold. Putting 1.62.00 over it would lose the newer one.
         newer.minor = 63;
         WriteBytes(t.DevicePath(), newer.Build());
     },
     Found{typeid(SavedNotTheOriginal)}},
    {"DeviceFileOfAnotherLayout",
     [](RestoreRunTest& t) {
         DeviceImageBuilder level5;
         level5.layoutLevel = 5;
         WriteBytes(t.DevicePath(), level5.Build());
     },
     Found{typeid(SavedNotTheOriginal)}},
    {"SavedOfAnotherLayoutAndAnotherDeviceFile",
     [](RestoreRunTest& t) {
         DeviceImageBuilder level5;
         level5.layoutLevel = 5;
         WriteBytes(t.SavedPath("PK2DeviceFile.dat"), level5.Build());
     },
     Found{typeid(SavedNotTheOriginal)}},
    {"AnotherRunHoldsTheFolder",
     [](RestoreRunTest& t) {
         FileError error;
         ASSERT_EQ(t.files_->LockFolder(t.Prefix(), t.otherRun_, error), LockOutcome::Held);
     },
     Found{typeid(LockBusy), ""}},
    {"AnotherRunHoldsTheFolderSaysToRunTheRestoreAgain",
     [](RestoreRunTest& t) {
         FileError error;
         ASSERT_EQ(t.files_->LockFolder(t.Prefix(), t.otherRun_, error), LockOutcome::Held);
     },
     Found{typeid(LockBusy), ""}},
    {"SavedIsALink",
     [](RestoreRunTest& t) {
         // Everything the restore needs is still there behind the link, so the refusal is for the
         // link itself, not for what it leads to. The rename comes first, since the link takes the
         // old name.
         std::filesystem::rename(t.folder_ / "Saved", t.folder_ / "elsewhere");
         t.Link("Saved", "elsewhere");
     },
     Found{typeid(SavedInTheWay), "Saved", "it is a link to elsewhere"}},
    {"SavedDeviceFileIsALink",
     [](RestoreRunTest& t) {
         std::filesystem::rename(t.SavedPath("PK2DeviceFile.dat"), t.SavedPath("copy.dat"));
         t.Link("Saved/PK2DeviceFile.dat", "copy.dat");
     },
     Found{typeid(BackupInTheWay), SavedName("PK2DeviceFile.dat"), "it is a link to copy.dat"}},
    {"SavedReadmeIsALink",
     [](RestoreRunTest& t) {
         std::filesystem::rename(t.SavedPath("PicKit 2 Readme.txt"), t.SavedPath("copy.txt"));
         t.Link("Saved/PicKit 2 Readme.txt", "copy.txt");
     },
     Found{typeid(BackupInTheWay), SavedName("PicKit 2 Readme.txt"), "it is a link to copy.txt"}},
    {"RunInsideSaved", [](RestoreRunTest& t) { t.restoreIn_ = t.folder_ / "Saved"; },
     Found{typeid(FolderIsSaved), SavedName(""), "<folder>"}},
    {"ReadOnlyDeviceFile", [](RestoreRunTest& t) { MakeReadOnly(t.DevicePath()); },
     Found{typeid(ReadOnly), "PK2DeviceFile.dat", ReadOnlyFacts}},
    {"ReadOnlyReadme", [](RestoreRunTest& t) { MakeReadOnly(t.ReadmePath()); },
     Found{typeid(ReadOnly), "PicKit 2 Readme.txt", ReadOnlyFacts}},
};

INSTANTIATE_TEST_SUITE_P(Gates, RestoreRefusalTest, ::testing::ValuesIn(RestoreRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreRunTest, DeclinedChangesNothing) {
    PatchFolder();
    const auto before = Snapshot();
    // The host answers no to the question. Unlike the refusals above, the run gets as far as its
    // plan, but it too has to end with close and an unchanged folder.
    host_.agree = false;
    Restore();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(host_.calls.back(), "close");
}

}  // namespace
}  // namespace pk2::test
