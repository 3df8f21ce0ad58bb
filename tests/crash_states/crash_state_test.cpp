// Power cuts at every call of a real run of the console program: its calls
// are recorded, every state that the disk may hold after each of them is
// rebuilt under a strict persistence model, and in each state the files must
// be whole and a rerun must complete the patch exactly once.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "crash_model.h"
#include "patch_run.h"
#include "test_support.h"

extern char** environ;

namespace pk2::test {
namespace {

struct Scenario {
    const char* name;
    void (*setUp)(const std::filesystem::path& folder);
    std::vector<std::string> arguments;  // the folder follows them
};

// Names a row in the test's name and in its failures.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

void CopySample(const std::filesystem::path& folder) {
    std::filesystem::copy(SAMPLE_FOLDER, folder);
}

void WriteFilesOfAFewMiB(const std::filesystem::path& folder) {
    DeviceImageBuilder builder;
    builder.notes = std::string(2 << 20, 'n');
    builder.scriptComments.push_back(std::string(2 << 20, 't'));
    std::string readme = "Readme\r\n";
    for (int line = 0; readme.size() < (3 << 20); ++line) {
        readme += "A line of the readme, number " + std::to_string(line) + "\r\n";
    }
    readme += "Device File Version 1.62.00\r\nPIC16F1933\r\nThe end.\r\n";
    std::filesystem::create_directory(folder);
    WriteBytes(folder / "PK2DeviceFile.dat", builder.Build());
    WriteBytes(folder / "PicKit 2 Readme.txt", readme);
}

// A folder whose backups an earlier, interrupted run has already saved.
void CopySampleWithBackups(const std::filesystem::path& folder) {
    CopySample(folder);
    std::filesystem::copy(SAMPLE_FOLDER, folder / "Saved");
}

// With the readme's backup kept, the device file's is the last change in "Saved".
void CopySampleWithReadmeBackup(const std::filesystem::path& folder) {
    CopySample(folder);
    std::filesystem::create_directory(folder / "Saved");
    std::filesystem::copy(folder / "PicKit 2 Readme.txt", folder / "Saved");
}

// A device folder that has no readme: the patch writes an empty one.
void CopySampleWithoutReadme(const std::filesystem::path& folder) {
    CopySample(folder);
    std::filesystem::remove(folder / "PicKit 2 Readme.txt");
}

// A folder as a complete patch leaves it, for the restore.
void Patch(const std::filesystem::path& folder) {
    RecordingHost host;
    const std::unique_ptr<FileSystem> files = NewPlatformFileSystem();
    PatchRun(host, *files, DeviceFolderFor(folder.string() + "/", *files));
}

void PatchedSample(const std::filesystem::path& folder) {
    CopySample(folder);
    Patch(folder);
}

void PatchedFilesOfAFewMiB(const std::filesystem::path& folder) {
    WriteFilesOfAFewMiB(folder);
    Patch(folder);
}

const Scenario Scenarios[] = {
    {"Sample", CopySample, {"--yes", "--no-wait"}},
    {"FilesOfAFewMiB", WriteFilesOfAFewMiB, {"--yes", "--no-wait"}},
    {"BackupsAlreadySaved", CopySampleWithBackups, {"--yes", "--no-wait"}},
    {"ReadmeBackupAlreadySaved", CopySampleWithReadmeBackup, {"--yes", "--no-wait"}},
    {"NoReadme", CopySampleWithoutReadme, {"--yes", "--no-wait"}},
    {"Restore", PatchedSample, {"--restore", "--yes"}},
    {"RestoreFilesOfAFewMiB", PatchedFilesOfAFewMiB, {"--restore", "--yes"}},
};

// This process's environment, with the recorder preloaded when log is set.
std::vector<std::string> Environment(const std::filesystem::path& folder,
                                     const std::filesystem::path& log) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) environment.push_back(*variable);
    if (log.empty()) return environment;
    // A sanitizer build insists on coming first; the recorder only passes calls on.
    const auto asan = std::find_if(environment.begin(), environment.end(),
                                   [](auto& v) { return v.starts_with("ASAN_OPTIONS="); });
    if (asan == environment.end()) {
        environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    } else {
        *asan += ":verify_asan_link_order=0";
    }
    environment.push_back("LD_PRELOAD=" CALL_RECORDER);
    environment.push_back("CALL_RECORDER_ROOT=" + folder.string());
    environment.push_back("CALL_RECORDER_LOG=" + log.string());
    return environment;
}

// Runs a program, the first of arguments; with a log, records its calls
// below folder there. Returns the exit status.
int RunRecorded(std::vector<std::string> arguments, const std::filesystem::path& folder,
                const std::filesystem::path& log) {
    std::vector<std::string> environment = Environment(folder, log);
    const auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (std::string& text : texts) list.push_back(text.data());
        list.push_back(nullptr);
        return list;
    };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int failed = posix_spawn(&child, arguments[0].c_str(), &actions, nullptr,
                                   pointers(arguments).data(), pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (failed || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the console program on folder as the scenario says.
int RunProgram(const Scenario& scenario, const std::filesystem::path& folder,
               const std::filesystem::path& log = {}) {
    std::vector<std::string> arguments = {CONSOLE_PROGRAM};
    arguments.insert(arguments.end(), scenario.arguments.begin(), scenario.arguments.end());
    arguments.push_back(folder.string());
    return RunRecorded(arguments, folder, log);
}

FolderContent ContentOf(const std::filesystem::path& folder) {
    FolderContent content;
    for (const auto& [path, bytes] : FolderSnapshot(folder)) content[path] = bytes;
    return content;
}

// The first difference between two folders, or empty.
std::string Difference(const FolderContent& found, const FolderContent& expected) {
    for (const auto& [path, bytes] : expected) {
        const auto there = found.find(path);
        if (there == found.end()) return path + " is missing";
        if (there->second != bytes) {
            return path + " holds " + std::to_string(there->second.size()) +
                   " bytes that differ from a complete run's " + std::to_string(bytes.size());
        }
    }
    for (const auto& [path, bytes] : found) {
        if (!expected.contains(path)) return path + " is left over";
    }
    return {};
}

// Every file and folder must be as it was before the run or as a complete
// run leaves it; a temporary file may hold anything.
std::string BrokenWholeness(const FolderContent& state, const FolderContent& before,
                            const FolderContent& after) {
    for (const auto& [path, bytes] : state) {
        if (path.ends_with(".tmp")) continue;
        const auto old = before.find(path);
        const auto complete = after.find(path);
        if ((old == before.end() || old->second != bytes) &&
            (complete == after.end() || complete->second != bytes)) {
            return path + " is neither as before the run nor as after it (" +
                   std::to_string(bytes.size()) + " bytes)";
        }
    }
    for (const auto& [path, bytes] : before) {
        if (after.contains(path) && !state.contains(path)) return path + " is missing";
    }
    return {};
}

// The distinct states a power cut may leave after each call, in the order of
// the run; a call that does not fit the model stops it, with problem set.
std::vector<CrashState> StatesAfterEachCall(CrashModel& model,
                                            const std::vector<RecordedCall>& calls,
                                            std::string& problem) {
    std::set<std::string> seen;
    std::vector<CrashState> states;
    for (std::size_t i = 0; i < calls.size() && model.Apply(calls[i], problem); ++i) {
        const std::string point = "power cut after call " + std::to_string(i + 1) + " of " +
                                  std::to_string(calls.size()) + " (" + model.Describe(calls[i]) +
                                  ")";
        for (CrashState& state : model.PossibleStates(point)) {
            if (seen.insert(state.Key()).second) states.push_back(std::move(state));
        }
    }
    return states;
}

std::filesystem::path FreshFolder(const std::filesystem::path& base) {
    std::random_device random;
    std::filesystem::path folder = base / ("pk2-crash-states-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    return folder;
}

class CrashStateTest : public ::testing::TestWithParam<Scenario> {
public:
    ~CrashStateTest() override {
        std::filesystem::remove_all(work_);
        std::filesystem::remove_all(scratch_);
    }

    // Rebuilds one state in a folder, checks it and reruns the program there.
    std::string Check(const CrashModel& model, const CrashState& state, std::size_t number) {
        const FolderContent content = model.ContentOf(state);
        if (std::string broken = BrokenWholeness(content, before_, after_); !broken.empty()) {
            return broken;
        }
        const std::filesystem::path folder = scratch_ / ("state" + std::to_string(number));
        std::filesystem::create_directory(folder);
        for (const auto& [path, bytes] : content) {
            if (bytes == "<folder>") {
                std::filesystem::create_directories(folder / path);
            } else {
                WriteBytes(folder / path, bytes);
            }
        }
        RunProgram(GetParam(), folder);
        const std::string difference = Difference(ContentOf(folder), after_);
        std::filesystem::remove_all(folder);
        return difference.empty() ? "" : "after a rerun, " + difference;
    }

    // Checks every state, several at a time; returns what broke where.
    std::vector<std::string> CheckAll(const CrashModel& model,
                                      const std::vector<CrashState>& states) {
        std::vector<std::pair<std::size_t, std::string>> broken;
        std::mutex guard;
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            for (std::size_t i; (i = next++) < states.size();) {
                const std::string rule = Check(model, states[i], i);
                const std::lock_guard<std::mutex> lock(guard);
                if (!rule.empty()) broken.emplace_back(i, states[i].description + ": " + rule);
            }
        };
        std::vector<std::future<void>> workers;
        for (int i = 0; i < 6; ++i) workers.push_back(std::async(std::launch::async, work));
        for (auto& worker : workers) worker.get();
        // In the order of the run.
        std::sort(broken.begin(), broken.end());
        std::vector<std::string> texts;
        for (auto& [index, text] : broken) texts.push_back(std::move(text));
        return texts;
    }

    // The recorded run on the disk a user has; the states in memory when
    // there is a memory-backed folder, as the reruns flush hundreds of them.
    std::filesystem::path work_ = FreshFolder(std::filesystem::temp_directory_path());
    std::filesystem::path scratch_ = FreshFolder(
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : work_);
    FolderContent before_;
    FolderContent after_;
};

TEST_P(CrashStateTest, EveryStateAPowerCutMayLeaveHoldsWholeFilesAndARerunCompletesIt) {
    const Scenario& scenario = GetParam();
    scenario.setUp(work_ / "reference");
    before_ = ContentOf(work_ / "reference");
    ASSERT_EQ(RunProgram(scenario, work_ / "reference"), 0);
    after_ = ContentOf(work_ / "reference");

    const std::filesystem::path run = work_ / "recorded";
    scenario.setUp(run);
    CrashModel model(run);
    ASSERT_EQ(RunProgram(scenario, run, work_ / "calls"), 0);
    ASSERT_EQ(Difference(ContentOf(run), after_), "") << "the recorded run went another way";
    std::string problem;
    const std::vector<RecordedCall> calls = ReadCallLog(work_ / "calls", problem);
    ASSERT_EQ(problem, "");
    const std::vector<CrashState> states = StatesAfterEachCall(model, calls, problem);
    ASSERT_EQ(problem, "");
    // What the recorder saw must add up to what the run really did.
    ASSERT_EQ(Difference(model.ContentOf(model.CurrentState("")), after_), "")
        << "the recorder missed a change";
    EXPECT_EQ(Difference(model.ContentOf(model.DurableState("")), after_), "")
        << "the run reported success, but a power cut after it loses this";

    const std::vector<std::string> broken = CheckAll(model, states);
    std::string shown;
    for (std::size_t i = 0; i < broken.size() && i < 12; ++i) shown += broken[i] + "\n";
    EXPECT_TRUE(broken.empty()) << broken.size() << " of " << states.size()
                                << " crash states break a rule:\n"
                                << shown;
    std::cout << calls.size() << " calls recorded, " << states.size()
              << " distinct crash states checked\n";
}

// Every kind of call the recorder follows, made by a small program: the log
// must add up to what the calls did, and the model must keep exactly what
// was flushed.
TEST(CallRecorderTest, FollowsEveryKindOfCallThatChangesAFile) {
    const std::filesystem::path work = FreshFolder(std::filesystem::temp_directory_path());
    const std::filesystem::path folder = work / "folder";
    std::filesystem::create_directories(folder / "empty");
    WriteBytes(folder / "stale", "stale");
    WriteBytes(folder / "old", "old");
    CrashModel model(folder);
    ASSERT_EQ(RunRecorded({CALL_EXERCISER, folder.string()}, folder, work / "calls"), 0);
    std::string problem;
    const std::vector<RecordedCall> calls = ReadCallLog(work / "calls", problem);
    for (std::size_t i = 0; i < calls.size() && problem.empty(); ++i) {
        model.Apply(calls[i], problem);
    }
    EXPECT_EQ(problem, "");
    EXPECT_EQ(model.ContentOf(model.CurrentState("")), ContentOf(folder));
    const FolderContent flushed = {{"b", "Hello world!"},
                                   {"d", ""},
                                   {"moved", "old"},
                                   {"sub", "<folder>"},
                                   {"sub/a", "Hello world!"}};
    EXPECT_EQ(model.ContentOf(model.DurableState("")), flushed);
    std::filesystem::remove_all(work);
}

INSTANTIATE_TEST_SUITE_P(Runs, CrashStateTest, ::testing::ValuesIn(Scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pk2::test
