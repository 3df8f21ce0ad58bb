// Times the whole patch of a device folder against its floor, four fsynced
// copies of the same files as cp makes them, and measures the patch's peak
// heap use and the console program's peak resident size on the same folder;
// and the console program's patch of the sample as a whole process against
// a C program that makes only its copies, flushes and renames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "bench_files.h"
#include "device_database.h"
#include "file_system.h"
#include "heap_counter.h"
#include "patch_places.h"
#include "patch_run.h"
#include "patched_image.h"

namespace {

using bench::fs::path;
using Clock = std::chrono::steady_clock;

constexpr std::size_t MiB = 1024 * 1024;

// Agrees, never pauses, and remembers whether the run completed.
class QuietHost final : public pk2::PatchHost {
public:
    void ShowStatus(const pk2::StatusLine&, int) override {}
    bool AskAgreement(pk2::Question) override { return true; }
    void ShowError(const pk2::RunError&) override {}
    bool AskToMovePerUserCopies(const std::string&) override { return false; }
    std::string LocateDeviceFile() override { return {}; }
    bool AsksAgainAfter(const std::string&, pk2::RunKind) override { return false; }
    void RunStopped(pk2::RunStop) override {}
    void RunCompleted() override { completed = true; }

    bool completed = false;
};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The least the patch must do: copy each file into a new backup folder and
// back over itself as cp does, flushing each file as sync FILE does and each
// folder whose names changed, as the patch flushes its own.
double TimeFloor(const path& folder) {
    const path saved = folder / "floor-saved";
    const Clock::time_point start = Clock::now();
    bench::fs::create_directory(saved);
    bench::SyncFolder(folder);
    for (const char* name : {bench::DeviceName, bench::ReadmeName}) {
        bench::CopyAsCp(folder / name, saved / name);
        bench::SyncFolder(saved);
    }
    for (const char* name : {bench::ReadmeName, bench::DeviceName}) {
        bench::CopyAsCp(saved / name, folder / name);
        bench::SyncFolder(folder);
    }
    return SecondsSince(start);
}

double TimePatch(const path& folder, pk2::FileSystem& files, bool& completed) {
    QuietHost host;
    const Clock::time_point start = Clock::now();
    pk2::PatchRun(host, files, pk2::DeviceFolderFor(folder.string() + "/", files));
    const double seconds = SecondsSince(start);
    completed = host.completed;
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void ReportPairs(benchmark::State& state, const std::vector<double>& patch,
                 const std::vector<double>& floor) {
    state.counters["patch_ms"] = Median(patch) * 1e3;
    state.counters["floor_ms"] = Median(floor) * 1e3;
    // Each patch against the floor measured just before it, so that a slow
    // spell of the shared disk weighs on both sides of a ratio alike.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < patch.size(); ++i) ratios.push_back(patch[i] / floor[i]);
    state.counters["ratio_to_floor"] = Median(ratios);
}

void Report(benchmark::State& state, const std::vector<double>& patch,
            const std::vector<double>& floor, std::size_t heap, std::size_t resident,
            std::uintmax_t deviceBytes) {
    using benchmark::Counter;
    const auto bytes = [](double n) { return Counter(n, Counter::kDefaults, Counter::kIs1024); };
    ReportPairs(state, patch, floor);
    state.counters["device_bytes"] = bytes(double(deviceBytes));
    state.counters["peak_heap"] = bytes(double(heap));
    state.counters["peak_resident"] = bytes(double(resident));
    state.counters["resident_over_device"] = bytes(double(resident) - double(deviceBytes));
}

// Each iteration measures the floor and then the patch, each on a fresh
// copy of the folder that writeSource made.
void PatchAgainstFloor(benchmark::State& state,
                       const std::function<void(const path&)>& writeSource) {
    bench::TempFolder temp;
    const path source = temp.path() / "source";
    const path work = temp.path() / "work";
    bench::fs::create_directory(source);
    writeSource(source);
    const std::unique_ptr<pk2::FileSystem> files = pk2::NewPlatformFileSystem();
    std::vector<double> patch, floor;
    std::size_t heap = 0;
    for (auto _ : state) {
        bench::PrepareFolder(source, work);
        floor.push_back(TimeFloor(work));
        bench::PrepareFolder(source, work);
        bool completed = false;
        bench::ResetHeapPeak();
        patch.push_back(TimePatch(work, *files, completed));
        heap = std::max(heap, bench::HeapPeakSinceReset());
        if (!completed) return state.SkipWithError("the patch run did not complete");
        state.SetIterationTime(patch.back());
    }
    bench::PrepareFolder(source, work);
    const std::size_t resident = bench::PeakResidentBytesOfRun(CONSOLE_PROGRAM, work);
    Report(state, patch, floor, heap, resident, bench::fs::file_size(source / bench::DeviceName));
}

void CopySample(const path& source) {
    for (const char* name : {bench::DeviceName, bench::ReadmeName}) {
        bench::fs::copy_file(path(SAMPLE_FOLDER) / name, source / name);
    }
}

// A device file of the given size with its anchor near the end, beside a
// readme of the same size in many short lines or in one line.
std::function<void(const path&)> Synthetic(std::size_t bytes, bool oneLine) {
    return [=](const path& source) {
        bench::WriteFile(source / bench::DeviceName, bench::SyntheticDeviceFile(bytes, 0.999));
        bench::WriteFile(source / bench::ReadmeName,
                         oneLine ? bench::OneLineReadme(bytes) : bench::ManyLineReadme(bytes));
    };
}

void Register(const std::string& name, std::function<void(const path&)> writeSource) {
    benchmark::RegisterBenchmark(
        name.c_str(),
        [writeSource](benchmark::State& state) { PatchAgainstFloor(state, writeSource); })
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
}

// The console program's patch of the sample as a whole process, its start
// included, against process_floor: the same copies, flushes and renames in a
// C program that does nothing else. Pairs alternate, each on a fresh copy.
void WholeProcessAgainstFloor(benchmark::State& state) {
    bench::TempFolder temp;
    const path source = temp.path() / "source";
    const path work = temp.path() / "work";
    bench::fs::create_directory(source);
    CopySample(source);
    std::vector<double> patch, floor;
    for (auto _ : state) {
        bench::PrepareFolder(source, work);
        floor.push_back(bench::CostOfRun({FLOOR_PROGRAM, work.string()}).seconds);
        bench::PrepareFolder(source, work);
        patch.push_back(
            bench::CostOfRun({CONSOLE_PROGRAM, "--yes", "--no-wait", work.string()}).seconds);
        state.SetIterationTime(patch.back());
    }
    ReportPairs(state, patch, floor);
}

// The walk of a 100 MB device image against its floor: one pass that reads
// every byte of the same image. The walk reads only the names and the family
// ids of the part records and steps over their bodies. Also timed: building
// the patched image and checking it, which the patch does once more.
void WalkAgainstScan(benchmark::State& state) {
    const std::string image = bench::SyntheticDeviceFile(100 * MiB, 0.999);
    const pk2::BuiltInRecords records = pk2::DecodeBuiltInRecords();
    std::vector<double> walk, scan, check;
    std::size_t peak = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(std::count(image.begin(), image.end(), '\x0E'));
        scan.push_back(SecondsSince(start));
        bench::ResetHeapPeak();
        start = Clock::now();
        pk2::PatchPlaces places;
        const pk2::DeviceDatabase database =
            pk2::WalkDeviceDatabase(image, pk2::NotePatchPlaces(places));
        walk.push_back(SecondsSince(start));
        peak = std::max(peak, bench::HeapPeakSinceReset());
        if (database.outcome != pk2::WalkOutcome::Sound) {
            return state.SkipWithError("the walk did not read the image");
        }
        start = Clock::now();
        const pk2::PatchedPieces pieces =
            pk2::PatchedImage(image, database, *places.anchorOffset, records);
        const pk2::ByteRope patched = pieces.Rope();
        if (pk2::PatchedImageDefect(image, database, *places.anchorOffset, patched, records).kind !=
            pk2::ImageDefect::Kind::None) {
            return state.SkipWithError("the patched image did not pass its check");
        }
        check.push_back(SecondsSince(start));
        state.SetIterationTime(walk.back());
    }
    state.counters["walk_ms"] = Median(walk) * 1e3;
    state.counters["scan_ms"] = Median(scan) * 1e3;
    state.counters["ratio_to_scan"] = Median(walk) / Median(scan);
    state.counters["build_and_check_ms"] = Median(check) * 1e3;
    state.counters["walk_heap"] = benchmark::Counter(double(peak), benchmark::Counter::kDefaults,
                                                     benchmark::Counter::kIs1024);
}

}  // namespace

BENCHMARK(WalkAgainstScan)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeProcessAgainstFloor)->UseManualTime()->Iterations(41)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Register("sample_folder", CopySample);
    for (std::size_t mib : {1, 10, 100}) {
        for (bool oneLine : {false, true}) {
            Register("device_" + std::to_string(mib) + "MiB_readme_" +
                         (oneLine ? "one_line" : "many_lines"),
                     Synthetic(mib * MiB, oneLine));
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
