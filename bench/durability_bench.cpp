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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "file_jobs.h"
#include "japanese_text.h"

namespace tavik::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSmallFileCount = 10'000;
constexpr std::size_t kSmallFileBytes = 4096;
constexpr std::uint64_t kLargeFileBytes = std::uint64_t{64} << 20;

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        const char* env = std::getenv("TAVIK_BENCH_DIR");
        fs::path d = env != nullptr && *env != '\0' ? fs::path(env)
                                                    : fs::temp_directory_path() / "tavik-bench";
        d /= "durability-" + std::to_string(::getpid());
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

void SyncAll() {
    const int fd = ::open(WorkDir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

struct SmallFiles {
    std::vector<std::vector<std::uint8_t>> Texts;
    std::vector<TargetEntry> Entries;
};

const SmallFiles& SmallFileSet() {
    static const SmallFiles files = [] {
        SmallFiles f;
        const fs::path dir = WorkDir() / "small";
        fs::create_directories(dir);
        for (std::size_t i = 0; i < kSmallFileCount; ++i) {
            f.Texts.push_back(
                MakeJapaneseText(TextEncoding::EucJp, kSmallFileBytes, kTextSeed + i));
            char name[32];
            std::snprintf(name, sizeof name, "%05zu.txt", i);
            f.Entries.push_back({(dir / name).string(), true});
        }
        return f;
    }();
    return files;
}

void LaySmallFiles() {
    const SmallFiles& files = SmallFileSet();
    for (std::size_t i = 0; i < files.Entries.size(); ++i) {
        const std::string& path = files.Entries[i].Path;
        fs::remove(path + ".bak");
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(files.Texts[i].data()),
                  static_cast<std::streamsize>(files.Texts[i].size()));
        if (!out) {
            throw std::runtime_error("cannot write " + path);
        }
    }
    SyncAll();
}

template <class SetUp, class Job>
void TimeEach(benchmark::State& state, std::uint64_t bytes, SetUp&& setUp, Job&& job) {
    try {
        for (auto _ : state) {
            setUp();
            const auto start = std::chrono::steady_clock::now();
            job();
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void ConvertSmallFiles(benchmark::State& state, bool durable) {
    TimeEach(state, kSmallFileCount * kSmallFileBytes, LaySmallFiles, [durable] {
        SilentStatus status;
        BatchControl control;
        control.Durable = durable;
        ConvertBatch(SmallFileSet().Entries, 0, 0, 0, status, control);
    });
}

void SmallFilesFloor(benchmark::State& state, bool sync) {
    TimeEach(state, kSmallFileCount * kSmallFileBytes, LaySmallFiles, [sync] {
        for (const TargetEntry& entry : SmallFileSet().Entries) {
            WriteBesideAndSwitch(entry.Path, sync);
        }
    });
}

void ConvertLargeFile(benchmark::State& state, bool durable) {
    const std::string source = (WorkDir() / "large.euc").string();
    const std::string work = (WorkDir() / "large.txt").string();
    if (!fs::exists(source)) {
        WriteJapaneseTextFile(source, TextEncoding::EucJp, kLargeFileBytes);
    }
    TimeEach(
        state, kLargeFileBytes,
        [&] {
            fs::remove(work + ".bak");
            fs::remove(work);
            fs::copy_file(source, work);
            SyncAll();
        },
        [&] { ConvertInPlace(work, 0, 0, 0, durable); });
    fs::remove(work + ".bak");
    fs::remove(work);
}

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                seconds_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                               static_cast<double>(run.iterations));
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::optional<double> Seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        if (found == seconds_.end() || found->second.empty()) {
            return std::nullopt;
        }
        std::vector<double> s = found->second;
        std::sort(s.begin(), s.end());
        const std::size_t mid = s.size() / 2;
        return s.size() % 2 == 1 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
};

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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    tavik::bench::Register();
    tavik::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    tavik::bench::PrintSummary(reporter);
    std::error_code ignored;
    std::filesystem::remove_all(tavik::bench::WorkDir(), ignored);
    return 0;
}
