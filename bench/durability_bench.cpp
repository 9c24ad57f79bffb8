// The cost of durability, on whatever file system $TAVIK_BENCH_DIR is on (tools/run-bench runs
// it on tmpfs and on an ext4 image on a loop device):
//   SmallFiles/Durable          ConvertBatch over 10,000 files of 4 KiB, syncing (the default)
//   SmallFiles/NotDurable       the same with BatchControl::Durable = false
//   SmallFiles/Floor            the calls of writing beside each file and switching names,
//                               unconverted, without syncs
//   SmallFiles/FloorSynced      the same with an fdatasync of each new file and an fsync of the
//                               folder after each switch
//   LargeFile/Durable, LargeFile/NotDurable   ConvertBatch on one 64 MiB file
// Every iteration starts from the same unconverted files, laid out again outside the timing
// (manual time), and synced, so that no iteration pays for the writes of the one before. After
// the runs a summary gives each row's median and the ratios durable / not durable.

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "file_jobs.h"
#include "summary_run.h"
#include "work_files.h"

namespace tavik::bench {
namespace {

constexpr std::size_t kSmallFileCount = 10'000;
constexpr std::size_t kSmallFileBytes = 4096;
constexpr std::uint64_t kLargeFileBytes = std::uint64_t{64} << 20;

// The files laid out again and synced.
void LaySynced(const FileSet& files) {
    Lay(files);
    SyncFileSystem(WorkDir());
}

const FileSet& SmallFiles() {
    static const FileSet files =
        MakeSmallFiles(WorkDir() / "small", kSmallFileCount, kSmallFileBytes);
    return files;
}

void ConvertSmallFiles(benchmark::State& state, bool durable) {
    TimeEach(
        state, kSmallFileCount * kSmallFileBytes, [] { LaySynced(SmallFiles()); },
        [durable] {
            SilentStatus status;
            BatchControl control;
            control.Durable = durable;
            ConvertBatch(SmallFiles().Entries, 0, 0, 0, status, control);
        });
}

void SmallFilesFloor(benchmark::State& state, bool sync) {
    TimeEach(
        state, kSmallFileCount * kSmallFileBytes, [] { LaySynced(SmallFiles()); },
        [sync] {
            for (const TargetEntry& entry : SmallFiles().Entries) {
                WriteBesideAndSwitch(entry.Path, sync);
            }
        });
}

void ConvertLargeFile(benchmark::State& state, bool durable) {
    static const FileSet file = MakeLargeFile(WorkDir() / "large", kLargeFileBytes);
    TimeEach(
        state, kLargeFileBytes, [] { LaySynced(file); },
        [&] { ConvertInPlace(file.Entries.front().Path, 0, 0, 0, durable); });
    Clear(file);
}

void PrintRow(const SummaryReporter& r, const char* label, const std::string& name,
              std::size_t files) {
    if (const auto t = r.Seconds(name)) {
        std::printf("%-40s %10.1f ms %9.1f us a file\n", label, *t * 1e3, *t / files * 1e6);
    }
}

void PrintRatio(const SummaryReporter& r, const char* label, const std::string& slow,
                const std::string& fast, double goal) {
    const auto ts = r.Seconds(slow);
    const auto tf = r.Seconds(fast);
    if (ts && tf) {
        std::printf("%-40s x%.2f", label, *ts / *tf);
        if (goal > 0) {
            std::printf(" (goal <= %.1fx: %s)", goal, *ts / *tf <= goal ? "met" : "MISSED");
        }
        std::printf("\n");
    }
}

void PrintSummary(const SummaryReporter& r) {
    std::printf("\nSummary (median per iteration) in %s\n", WorkDir().parent_path().c_str());
    PrintRow(r, "10,000 x 4 KiB ConvertBatch durable", "SmallFiles/Durable", kSmallFileCount);
    PrintRow(r, "10,000 x 4 KiB ConvertBatch not durable", "SmallFiles/NotDurable",
             kSmallFileCount);
    PrintRow(r, "10,000 x 4 KiB floor, no syncs", "SmallFiles/Floor", kSmallFileCount);
    PrintRow(r, "10,000 x 4 KiB floor, synced file by file", "SmallFiles/FloorSynced",
             kSmallFileCount);
    PrintRatio(r, "durable / not durable", "SmallFiles/Durable", "SmallFiles/NotDurable", 2.0);
    PrintRatio(r, "durable / synced floor", "SmallFiles/Durable", "SmallFiles/FloorSynced", 0);
    PrintRatio(r, "not durable / floor", "SmallFiles/NotDurable", "SmallFiles/Floor", 0);
    PrintRow(r, "64 MiB ConvertBatch durable", "LargeFile/Durable", 1);
    PrintRow(r, "64 MiB ConvertBatch not durable", "LargeFile/NotDurable", 1);
    PrintRatio(r, "64 MiB durable / not durable", "LargeFile/Durable", "LargeFile/NotDurable", 0);
}

void Register() {
    const auto manual = [](benchmark::internal::Benchmark* b) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
    };
    manual(benchmark::RegisterBenchmark("SmallFiles/Durable", ConvertSmallFiles, true));
    manual(benchmark::RegisterBenchmark("SmallFiles/NotDurable", ConvertSmallFiles, false));
    manual(benchmark::RegisterBenchmark("SmallFiles/Floor", SmallFilesFloor, false));
    manual(benchmark::RegisterBenchmark("SmallFiles/FloorSynced", SmallFilesFloor, true));
    manual(benchmark::RegisterBenchmark("LargeFile/Durable", ConvertLargeFile, true));
    manual(benchmark::RegisterBenchmark("LargeFile/NotDurable", ConvertLargeFile, false));
}

} // namespace
} // namespace tavik::bench

int main(int argc, char** argv) {
    tavik::bench::Register();
    const int status = tavik::bench::RunWithSummary(argc, argv, tavik::bench::PrintSummary);
    tavik::bench::RemoveWorkDir();
    return status;
}
