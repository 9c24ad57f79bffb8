// What the command line adds to the engine: tavik-convert -r over a folder beside ConvertBatch
// over the same files, listed beforehand.
//   SmallFiles/Engine   ConvertBatch on 10,000 files of 4 KiB, the sorted list given
//   SmallFiles/Command  RunConvertCommand "-q -r FOLDER" on the same folder: options, the walk,
//                       the sort, the reports and the summary on top
//   LargeFile/Engine    ConvertBatch on one 64 MiB file
//   LargeFile/Command   RunConvertCommand "-q FILE"
// Each iteration converts EUC-JP to Shift_JIS and back again, which restores the files (the
// end-of-file mark the first step adds, the second leaves out), so no set-up is needed between
// iterations. After the runs, a summary gives Command / Engine for each pair.
//
// The files live in $TAVIK_BENCH_DIR (default: the system's temporary folder) and are removed
// at the end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "cli/convert_command.h"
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
        d /= "cli-" + std::to_string(::getpid());
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

struct FileSet {
    std::string Folder;
    std::vector<TargetEntry> Entries;
};

const FileSet& SmallFiles() {
    static const FileSet set = [] {
        FileSet s{(WorkDir() / "small").string(), {}};
        fs::create_directories(s.Folder);
        for (std::size_t i = 0; i < kSmallFileCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/%05zu.txt", i);
            WriteJapaneseTextFile(s.Folder + name, TextEncoding::EucJp, kSmallFileBytes,
                                  kTextSeed + i);
            s.Entries.push_back({s.Folder + name, true});
        }
        return s;
    }();
    return set;
}

const FileSet& LargeFile() {
    static const FileSet set = [] {
        FileSet s{(WorkDir() / "large").string(), {}};
        fs::create_directories(s.Folder);
        const std::string path = s.Folder + "/large.txt";
        WriteJapaneseTextFile(path, TextEncoding::EucJp, kLargeFileBytes);
        s.Entries.push_back({path, true});
        return s;
    }();
    return set;
}

void EngineThereAndBack(benchmark::State& state, const FileSet& files, std::uint64_t bytes) {
    SilentStatus status;
    for (auto _ : state) {
        ConvertBatch(files.Entries, 0, 0, 0, status);
        ConvertBatch(files.Entries, 1, 0, 0, status);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes * 2));
}

void CommandThereAndBack(benchmark::State& state, const std::string& target, bool recursive,
                         std::uint64_t bytes) {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    const cli::Console console{out, err, in, false};
    std::vector<std::string> there = {"--euc-to-sjis", "-q", target};
    std::vector<std::string> back = {"--sjis-to-euc", "-q", target};
    if (recursive) {
        there.push_back("-r");
        back.push_back("-r");
    }
    for (auto _ : state) {
        if (cli::RunConvertCommand(there, console) != 0 ||
            cli::RunConvertCommand(back, console) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes * 2));
}

void SmallFilesEngine(benchmark::State& state) {
    EngineThereAndBack(state, SmallFiles(), kSmallFileCount * kSmallFileBytes);
}
void SmallFilesCommand(benchmark::State& state) {
    CommandThereAndBack(state, SmallFiles().Folder, true, kSmallFileCount * kSmallFileBytes);
}
void LargeFileEngine(benchmark::State& state) {
    EngineThereAndBack(state, LargeFile(), kLargeFileBytes);
}
void LargeFileCommand(benchmark::State& state) {
    CommandThereAndBack(state, LargeFile().Entries.front().Path, false, kLargeFileBytes);
}

BENCHMARK(SmallFilesEngine)->Name("SmallFiles/Engine")->Unit(benchmark::kMillisecond);
BENCHMARK(SmallFilesCommand)->Name("SmallFiles/Command")->Unit(benchmark::kMillisecond);
BENCHMARK(LargeFileEngine)->Name("LargeFile/Engine")->Unit(benchmark::kMillisecond);
BENCHMARK(LargeFileCommand)->Name("LargeFile/Command")->Unit(benchmark::kMillisecond);

// Keeps each row's median (or only) real time, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration && !medians_.contains(name)) {
                times_[name].push_back(run.GetAdjustedRealTime());
            } else if (run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedRealTime();
            }
        }
    }
    double Time(const std::string& name) const {
        if (const auto m = medians_.find(name); m != medians_.end()) {
            return m->second;
        }
        const auto t = times_.find(name);
        return t == times_.end() || t->second.empty() ? 0 : t->second.back();
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> times_;
};

} // namespace
} // namespace tavik::bench

int main(int argc, char** argv) {
    using namespace tavik::bench;
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCommand / Engine (real time; goal: under 1.05):\n");
    for (const char* pair : {"SmallFiles", "LargeFile"}) {
        const double engine = reporter.Time(std::string(pair) + "/Engine");
        const double command = reporter.Time(std::string(pair) + "/Command");
        if (engine > 0) {
            std::printf("  %-10s  engine %9.1f ms  command %9.1f ms  ratio %.3f\n", pair, engine,
                        command, command / engine);
        }
    }
    std::error_code ignored;
    fs::remove_all(WorkDir(), ignored);
    benchmark::Shutdown();
    return 0;
}
