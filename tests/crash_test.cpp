// The console program killed at many points of a run, and of a restore: the
// folder must still hold whole files, and a second run must complete the
// patch exactly once, or the restore.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "patch_run.h"
#include "restore_run.h"
#include "test_support.h"

namespace pk2::test {
namespace {

using namespace std::chrono_literals;

struct KillPoint {
    int linesSeen;
    std::chrono::milliseconds delay;
};

// Starts the program on folder with the command (empty for the patch, with
// its pauses), waits for linesSeen lines and the delay, then kills it.
void RunAndKill(const std::filesystem::path& folder, KillPoint point, const char* command) {
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        if (*command) {
            ::execl(CONSOLE_PROGRAM, CONSOLE_PROGRAM, command, "--yes", folder.c_str(), nullptr);
        } else {
            ::execl(CONSOLE_PROGRAM, CONSOLE_PROGRAM, "--yes", folder.c_str(), nullptr);
        }
        ::_exit(127);
    }
    ::close(output[1]);
    for (int lines = 0; lines < point.linesSeen;) {
        char c;
        if (::read(output[0], &c, 1) != 1) break;
        if (c == '\n') ++lines;
    }
    std::this_thread::sleep_for(point.delay);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(output[0]);
}

class CrashTest : public FolderTest {
public:
    CrashTest() {
        // Large enough that copying and writing take a while.
        DeviceImageBuilder builder;
        builder.notes = std::string(12 << 20, 'n');
        builder.scriptComments.push_back(std::string(12 << 20, 't'));
        original_ = builder.Build();
        const std::filesystem::path reference = folder_ / "reference";
        Prepare(reference);
        RecordingHost host;
        PatchRun(host, *files_, DeviceFolderFor(reference.string() + "/", *files_));
        patchedDevice_ = ReadBytes(reference / "PK2DeviceFile.dat");
        patchedReadme_ = ReadBytes(reference / "PicKit 2 Readme.txt");
    }

    void Prepare(const std::filesystem::path& folder) const {
        std::filesystem::create_directories(folder);
        WriteBytes(folder / "PK2DeviceFile.dat", original_);
        WriteBytes(folder / "PicKit 2 Readme.txt", ShortReadme);
    }

    // What must hold wherever the run was killed.
    // The readme goes in first, so a patched device file has a patched readme.
    void ExpectWholeFiles(const std::filesystem::path& folder, const std::string& context) const {
        test::ExpectWholeFiles(folder, {original_, ShortReadme}, {patchedDevice_, patchedReadme_},
                               context);
        EXPECT_TRUE(ReadBytes(folder / "PK2DeviceFile.dat") == original_ ||
                    ReadBytes(folder / "PicKit 2 Readme.txt") == patchedReadme_)
            << context;
    }

    // No line runs ahead of the files: up to the readme's edits (line 12) the
    // device file is the original, as it is replaced only after line 15 and
    // its pause, and once "Done... " (line 16) is shown both are in place.
    void ExpectFilesAsTheLinesSay(const std::filesystem::path& folder, KillPoint point,
                                  const std::string& context) const {
        const bool deviceOriginal = ReadBytes(folder / "PK2DeviceFile.dat") == original_;
        if (point.linesSeen <= 12 && point.delay == 0ms) {
            EXPECT_TRUE(deviceOriginal) << context;
        }
        if (point.linesSeen >= 16) {
            EXPECT_FALSE(deviceOriginal) << context;
            EXPECT_EQ(ReadBytes(folder / "PicKit 2 Readme.txt"), patchedReadme_) << context;
        }
    }

    std::string original_;
    std::string patchedDevice_;
    std::string patchedReadme_;
};

TEST_F(CrashTest, AKilledRunLeavesWholeFilesAndASecondRunCompletesThePatch) {
    // A complete run shows 18 lines, each followed by a pause of 100 ms. The
    // backups are copied after the pause of line 2, the new device file is
    // written after that of line 6 ("Creating: ...") and the new readme after
    // that of line 12, so kills then land in the middle of the writes.
    std::vector<KillPoint> points;
    for (int lines = 0; lines <= 18; ++lines) points.push_back({lines, 0ms});
    for (int delay : {100, 101, 102, 104, 107, 110, 114, 118, 122, 126, 130, 140}) {
        for (int lines : {2, 6, 12}) points.push_back({lines, std::chrono::milliseconds(delay)});
    }
    std::vector<std::future<void>> runs;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::filesystem::path folder = folder_ / ("run" + std::to_string(i));
        Prepare(folder);
        runs.push_back(std::async(std::launch::async, RunAndKill, folder, points[i], ""));
    }
    for (auto& run : runs) run.get();

    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::filesystem::path folder = folder_ / ("run" + std::to_string(i));
        const std::string context = "killed after " + std::to_string(points[i].linesSeen) +
                                    " lines and " + std::to_string(points[i].delay.count()) + " ms";
        ExpectWholeFiles(folder, context);
        ExpectFilesAsTheLinesSay(folder, points[i], context);
        RecordingHost host;
        PatchRun(host, *files_, DeviceFolderFor(folder.string() + "/", *files_));
        EXPECT_EQ(ReadBytes(folder / "PK2DeviceFile.dat"), patchedDevice_) << context;
        EXPECT_EQ(ReadBytes(folder / "PicKit 2 Readme.txt"), patchedReadme_) << context;
        EXPECT_EQ(ReadBytes(folder / "Saved" / "PK2DeviceFile.dat"), original_) << context;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            EXPECT_NE(entry.path().extension(), ".tmp") << context << " " << entry.path();
        }
        std::filesystem::remove_all(folder);
    }
    std::cout << "Killed " << points.size() << " runs at different points\n";
}

TEST_F(CrashTest, AKilledRestoreLeavesWholeFilesAndASecondRestoreCompletesIt) {
    // A restore shows its two plan lines, then writes both files with no pause.
    std::vector<KillPoint> points;
    for (int lines = 0; lines <= 4; ++lines) points.push_back({lines, 0ms});
    for (int delay : {1, 2, 4, 8, 15, 25, 40, 60, 85, 115, 150, 190, 240, 300, 380, 480}) {
        points.push_back({2, std::chrono::milliseconds(delay)});
    }
    std::vector<std::future<void>> runs;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::filesystem::path folder = folder_ / ("restore" + std::to_string(i));
        std::filesystem::copy(folder_ / "reference", folder,
                              std::filesystem::copy_options::recursive);
        runs.push_back(std::async(std::launch::async, RunAndKill, folder, points[i], "--restore"));
    }
    for (auto& run : runs) run.get();

    int states[3] = {};  // by the number of files already put back
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::filesystem::path folder = folder_ / ("restore" + std::to_string(i));
        const std::string context = "restore killed after " + std::to_string(points[i].linesSeen) +
                                    " lines and " + std::to_string(points[i].delay.count()) + " ms";
        ExpectWholeFiles(folder, context);
        const bool deviceBack = ReadBytes(folder / "PK2DeviceFile.dat") == original_;
        ++states[deviceBack + (ReadBytes(folder / "PicKit 2 Readme.txt") == ShortReadme)];
        RecordingHost host;
        RestoreRun(host, *files_, DeviceFolderFor(folder.string() + "/", *files_));
        EXPECT_TRUE(host.EndedWell()) << context << ": " << host.ErrorText();
        EXPECT_TRUE(ReadBytes(folder / "PK2DeviceFile.dat") == original_) << context;
        EXPECT_EQ(ReadBytes(folder / "PicKit 2 Readme.txt"), ShortReadme) << context;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            EXPECT_NE(entry.path().extension(), ".tmp") << context << " " << entry.path();
        }
        std::filesystem::remove_all(folder);
    }
    std::cout << "Killed " << points.size() << " restores at different points: " << states[0]
              << " had put back no file, " << states[1] << " one, " << states[2] << " both\n";
}

}  // namespace
}  // namespace pk2::test
