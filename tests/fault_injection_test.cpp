// Every file operation of a run, and of a restore, made to fail in turn: the
// folder must hold either the originals or the complete patched files, never
// a partial one, and the run must say which file failed.
#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "faulty_file_system.h"
#include "folder_check.h"
#include "patch_run.h"
#include "restore_run.h"
#include "run_words.h"
#include "test_support.h"

namespace pk2::test {
namespace {

// How often a run asked the file layer about each path before its first
// write, by what it asked: what stands there (inspect, exists), whether it is
// read-only, and its bytes (read whole, open).
std::map<std::string, int> LooksBeforeFirstWrite(const std::vector<std::string>& trace) {
    const std::pair<std::string, std::string> kinds[] = {{"inspect ", "entry of "},
                                                         {"exists ", "entry of "},
                                                         {"read-only ", "read-only of "},
                                                         {"read whole ", "bytes of "},
                                                         {"open ", "bytes of "}};
    std::map<std::string, int> looks;
    for (const std::string& call : trace) {
        const auto kind = std::find_if(std::begin(kinds), std::end(kinds),
                                       [&](const auto& k) { return call.starts_with(k.first); });
        if (kind == std::end(kinds)) break;
        ++looks[kind->second + call.substr(kind->first.size())];
    }
    return looks;
}

class FaultInjectionTest : public FolderTest {
public:
    // A clean run, once, for the files a good patch writes.
    FaultInjectionTest() {
        Prepare();
        RecordingHost host;
        FaultyFileSystem counting(*files_, {});
        PatchRun(host, counting, Folder());
        callCount_ = counting.calls();
        cleanRunLog_ = counting.log();
        patchedDevice_ = ReadBytes(DevicePath());
        patchedReadme_ = ReadBytes(ReadmePath());
        Prepare();
    }

    void Prepare() {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directory(folder_);
        WriteBytes(DevicePath(), original_);
        WriteBytes(ReadmePath(), ShortReadme);
    }

    void ExpectWholeFiles(const std::string& context) {
        test::ExpectWholeFiles(folder_, {original_, ShortReadme}, {patchedDevice_, patchedReadme_},
                               context);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_)) {
            EXPECT_NE(entry.path().extension(), ".tmp") << context << " " << entry.path();
        }
        if (std::filesystem::exists(folder_ / "Saved")) {
            EXPECT_FALSE(std::filesystem::is_empty(folder_ / "Saved"))
                << context << ": a failed backup leaves no empty Saved";
        }
    }

    // A folder patched by a good run.
    void PreparePatched() {
        Prepare();
        RecordingHost host;
        PatchRun(host, *files_, Folder());
        ASSERT_EQ(host.calls.back(), "enable");
    }

    // The file operations of a good restore of a patched folder, in order.
    std::vector<std::string> CleanRestoreLog() {
        PreparePatched();
        RecordingHost host;
        FaultyFileSystem counting(*files_, {});
        RestoreRun(host, counting, Folder());
        EXPECT_EQ(host.calls.back(), "enable");
        return counting.log();
    }

    // Calls check once for each fault kind, once and from then on, at each of
    // calls operations; returns the number of runs.
    static int ForEachFault(int calls,
                            const std::function<void(FaultPlan, const std::string&)>& check) {
        int runs = 0;
        for (Fault fault : {Fault::Refused, Fault::DiskFull, Fault::ShortWrite}) {
            for (bool persistent : {false, true}) {
                for (int n = 1; n <= calls; ++n, ++runs) {
                    check({n, persistent, fault},
                          "call " + std::to_string(n) + (persistent ? " from on" : " once") +
                              " fault " + std::to_string(static_cast<int>(fault)));
                }
            }
        }
        return runs;
    }

    const std::string original_ = DeviceImageBuilder{}.Build();
    std::string patchedDevice_;
    std::string patchedReadme_;
    int callCount_ = 0;
    std::vector<std::string> cleanRunLog_;
};

// Expects the first of each call in order to come in log in that order.
void ExpectInOrder(const std::vector<std::string>& log, const std::vector<std::string>& order) {
    const auto first = [&](const std::string& call) {
        const auto found = std::find(log.begin(), log.end(), call);
        EXPECT_NE(found, log.end()) << call;
        return found - log.begin();
    };
    for (std::size_t i = 1; i < order.size(); ++i) {
        EXPECT_LT(first(order[i - 1]), first(order[i])) << order[i - 1] << " before " << order[i];
    }
}

// Each new file is flushed before the next is written, so unflushed data never
// piles up; both are on the disk before either is put in place, the readme
// first, so that a run cut short can be completed.
TEST_F(FaultInjectionTest, EachNewFileIsOnTheDiskBeforeTheNextIsWrittenOrEitherIsPlaced) {
    const std::string device = TemporaryPathFor(Prefix() + "PK2DeviceFile.dat");
    const std::string readme = TemporaryPathFor(Prefix() + "PicKit 2 Readme.txt");
    ExpectInOrder(cleanRunLog_, {
                                    "write " + device,
                                    "flush " + device,
                                    "create " + readme,
                                    "write " + readme,
                                    "flush " + readme,
                                    "rename " + readme,
                                    "rename " + device,
                                });
}

// A restore puts the device file back first, and both restored files are on
// the disk before either is put in place.
TEST_F(FaultInjectionTest, ARestoreFlushesBothFilesBeforeItPlacesEither) {
    const std::string device = TemporaryPathFor(Prefix() + "PK2DeviceFile.dat");
    const std::string readme = TemporaryPathFor(Prefix() + "PicKit 2 Readme.txt");
    ExpectInOrder(CleanRestoreLog(), {
                                         "write " + device,
                                         "flush " + device,
                                         "create " + readme,
                                         "write " + readme,
                                         "flush " + readme,
                                         "rename " + device,
                                         "rename " + readme,
                                     });
}

TEST_F(FaultInjectionTest, EveryFailureOfARestoreLeavesWholeFilesAndSavedAsItWas) {
    const int calls = static_cast<int>(CleanRestoreLog().size());
    ASSERT_GT(calls, 5);
    const int runs = ForEachFault(calls, [&](FaultPlan plan, const std::string& context) {
        PreparePatched();
        RecordingHost host;
        FaultyFileSystem faulty(*files_, plan);
        RestoreRun(host, faulty, Folder());

        ExpectWholeFiles(context);
        ASSERT_FALSE(faulty.failedPath().empty()) << context;
        if (host.calls.back() == "enable") {
            // A read for the lines that show what will change only makes one
            // of them less telling; the restore goes on and completes.
            EXPECT_EQ(ReadBytes(DevicePath()), original_) << context;
            EXPECT_EQ(ReadBytes(ReadmePath()), ShortReadme) << context;
        } else {
            // Named: a call made to fail. The look reads every file before
            // the gates judge, so the one named is the first the gates need.
            const auto& failed = faulty.failedPaths();
            EXPECT_TRUE(std::any_of(failed.begin(), failed.end(),
                                    [&](const std::string& path) {
                                        return host.ErrorText().find(path) != std::string::npos;
                                    }))
                << context << ": " << host.ErrorText();
        }
        RecordingHost again;
        RestoreRun(again, *files_, Folder());
        EXPECT_TRUE(again.EndedWell()) << context;
        EXPECT_EQ(ReadBytes(DevicePath()), original_) << context;
        EXPECT_EQ(ReadBytes(ReadmePath()), ShortReadme) << context;
    });
    std::cout << "Injected a fault at each of " << calls << " file operations of a restore, "
              << runs << " runs in all\n";
}

TEST_F(FaultInjectionTest, EveryFailureLeavesWholeFilesAndNamesTheFailingFile) {
    ASSERT_GT(callCount_, 5);
    const int runs = ForEachFault(callCount_, [&](FaultPlan plan, const std::string& context) {
        Prepare();
        RecordingHost host;
        FaultyFileSystem faulty(*files_, plan);
        PatchRun(host, faulty, Folder());

        ExpectWholeFiles(context);
        ASSERT_FALSE(faulty.failedPath().empty()) << context;
        EXPECT_EQ(host.calls.back(), "close") << context;
        EXPECT_NE(host.ErrorText().find(faulty.failedPath()), std::string::npos)
            << context << ": " << host.ErrorText();

        // The device file goes in last, so a stopped run never leaves it
        // patched, and a later good run patches the folder completely.
        EXPECT_EQ(ReadBytes(DevicePath()), original_) << context;
        RecordingHost again;
        PatchRun(again, *files_, Folder());
        EXPECT_EQ(again.calls.back(), "enable") << context;
        EXPECT_EQ(ReadBytes(DevicePath()), patchedDevice_) << context;
        EXPECT_EQ(ReadBytes(ReadmePath()), patchedReadme_) << context;
    });
    std::cout << "Injected a fault at each of " << callCount_ << " file operations, " << runs
              << " runs in all\n";
}

// A second run after one cut short between its renames: Saved holds both
// originals and the readme is already rebuilt, so the run first reads Saved
// to know its copies. A failure there stops the run before it writes.
TEST_F(FaultInjectionTest, AFailureWhileSavedIsComparedStopsBeforeAnyWrite) {
    const auto prepareCutShort = [&] {
        Prepare();
        std::filesystem::create_directory(folder_ / "Saved");
        WriteBytes(SavedPath("PK2DeviceFile.dat"), original_);
        WriteBytes(SavedPath("PicKit 2 Readme.txt"), ShortReadme);
        WriteBytes(ReadmePath(), patchedReadme_);
    };
    prepareCutShort();
    RecordingHost clean;
    FaultyFileSystem counting(*files_, {});
    PatchRun(clean, counting, Folder());
    ASSERT_EQ(clean.calls.back(), "enable") << clean.ErrorText();
    std::set<std::string> compared;
    for (int n = 1; n <= counting.calls(); ++n) {
        const std::string context = "call " + std::to_string(n);
        prepareCutShort();
        const auto before = Snapshot();
        RecordingHost host;
        FaultyFileSystem faulty(*files_, {n, false, Fault::Refused});
        PatchRun(host, faulty, Folder());
        ExpectWholeFiles(context);
        EXPECT_EQ(host.calls.back(), "close") << context;
        EXPECT_NE(host.ErrorText().find(faulty.failedPath()), std::string::npos)
            << context << ": " << host.ErrorText();
        if (const auto* uncompared = host.RefusalAs<BackupUncompared>()) {
            compared.insert(faulty.failedPath());
            EXPECT_EQ(uncompared->error.path, faulty.failedPath()) << context;
            EXPECT_EQ(Snapshot(), before) << context;
        }
    }
    // Both copies in Saved, and the readme they are compared with, are read
    // before anything is written.
    const std::string saved = Prefix() + "Saved" + files_->PathSeparator();
    const std::set<std::string> read = {saved + "PK2DeviceFile.dat", saved + "PicKit 2 Readme.txt",
                                        Prefix() + "PicKit 2 Readme.txt"};
    EXPECT_EQ(compared, read);
}

// The patch, --check and --restore decide from one look at the folder: no
// path is asked about twice, nor read twice, before the run writes. A patch
// that stops at its own patch judges the restore's offer on that look too.
TEST_F(FaultInjectionTest, EachRunLooksAtEachPathOnceBeforeItWrites) {
    std::string device = "bytes of " + Prefix() + "PK2DeviceFile.dat";
    const auto expectOnce = [&](const FaultyFileSystem& counting, const char* run) {
        const std::map<std::string, int> looks = LooksBeforeFirstWrite(counting.trace());
        EXPECT_TRUE(looks.contains(device)) << run;
        for (const auto& [look, times] : looks) EXPECT_EQ(times, 1) << run << ": " << look;
    };
    for (bool patched : {false, true}) {
        if (patched) PreparePatched();
        FaultyFileSystem checking(*files_, {});
        CheckDeviceFolder(checking, Folder());
        expectOnce(checking, patched ? "check of a patched folder" : "check");
        RecordingHost host;
        FaultyFileSystem patching(*files_, {});
        PatchRun(host, patching, Folder());
        if (patched) {
            // Stopped at its own patch, having judged the restore's offer.
            ASSERT_EQ(host.stop, RunStop::AlreadyDone) << host.ErrorText();
            EXPECT_TRUE(host.restoreWouldPutBack);
        } else {
            ASSERT_EQ(host.calls.back(), "enable") << host.ErrorText();
        }
        expectOnce(patching, patched ? "patch of a patched folder" : "patch");
    }
    RecordingHost host;
    FaultyFileSystem restoring(*files_, {});
    RestoreRun(host, restoring, Folder());
    ASSERT_EQ(host.calls.back(), "enable") << host.ErrorText();
    expectOnce(restoring, "restore");

    // Without a folder, a run that finds the device file in the working
    // folder decides to work there from the look it then works from.
    Prepare();
    struct WorkingFolder {
        std::filesystem::path previous = std::filesystem::current_path();
        ~WorkingFolder() { std::filesystem::current_path(previous); }
    } restored;
    std::filesystem::current_path(folder_);
    device = "bytes of PK2DeviceFile.dat";
    RecordingHost inPlace;
    FaultyFileSystem patchingInPlace(*files_, {});
    PatchRun(inPlace, patchingInPlace);
    ASSERT_EQ(inPlace.calls.back(), "enable") << inPlace.ErrorText();
    expectOnce(patchingInPlace, "patch in the working folder");
    RecordingHost restoreInPlace;
    FaultyFileSystem restoringInPlace(*files_, {});
    RestoreRun(restoreInPlace, restoringInPlace, std::nullopt);
    ASSERT_EQ(restoreInPlace.calls.back(), "enable") << restoreInPlace.ErrorText();
    expectOnce(restoringInPlace, "restore in the working folder");
}

// --check says that another run holds the folder in the words the patch
// refuses it with, and the restore refuses it before it writes anything.
TEST_F(FaultInjectionTest, ALockHeldByAnotherRunRefusesEveryRunAlike) {
    // The real layer cannot yet tell from outside that the lock is taken.
    const auto peekingBusy = [&] {
        auto peeking = std::make_unique<FaultyFileSystem>(*files_, FaultPlan{});
        peeking->peekedLock = LockOutcome::Busy;
        return peeking;
    };
    std::unique_ptr<FolderLock> held;
    FileError error;
    ASSERT_EQ(files_->LockFolder(Prefix(), held, error), LockOutcome::Held) << error.reason;
    RecordingHost patch;
    PatchRun(patch, *files_, Folder());
    ASSERT_EQ(patch.stop, RunStop::Refused);
    const FolderCheck check = CheckDeviceFolder(*peekingBusy(), Folder());
    ASSERT_TRUE(check.refusal);
    EXPECT_EQ(RefusalText(*check.refusal), patch.ErrorText());

    held.reset();
    PreparePatched();
    // Windows' lock is a file in the folder, there before either restore.
    ASSERT_EQ(files_->LockFolder(Prefix(), held, error), LockOutcome::Held) << error.reason;
    const auto before = Snapshot();
    RecordingHost restore;
    RestoreRun(restore, *files_, Folder());
    ASSERT_EQ(restore.stop, RunStop::Refused);
    RecordingHost peeked;
    RestoreRun(peeked, *peekingBusy(), Folder());
    EXPECT_EQ(peeked.stop, RunStop::Refused);
    EXPECT_EQ(peeked.ErrorText(), restore.ErrorText());
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
}  // namespace pk2::test
