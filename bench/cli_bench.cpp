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

#include <cstdio>
#include <filesystem>
#include <sstream>

#include <benchmark/benchmark.h>

#include "cli/convert_command.h"
#include "file_jobs.h"
#include "summary_run.h"
#include "work_files.h"

namespace tavik::bench {
namespace {

constexpr std::size_t kSmallFileCount = 10'000;
constexpr std::size_t kSmallFileBytes = 4096;
constexpr std::uint64_t kLargeFileBytes = std::uint64_t{64} << 20;

// The files laid out once: each iteration restores them.
const FileSet& LaidOut(const FileSet& files) {
    Lay(files);
    return files;
}

const FileSet& SmallFiles() {
    static const FileSet files =
        LaidOut(MakeSmallFiles(WorkDir() / "small", kSmallFileCount, kSmallFileBytes));
    return files;
}

const FileSet& LargeFile() {
    static const FileSet file = LaidOut(MakeLargeFile(WorkDir() / "large", kLargeFileBytes));
    return file;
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

void PrintSummary(const SummaryReporter& r) {
    std::printf("\nCommand / Engine (real time; goal: under 1.05):\n");
    for (const char* pair : {"SmallFiles", "LargeFile"}) {
        const auto engine = r.Seconds(std::string(pair) + "/Engine");
        const auto command = r.Seconds(std::string(pair) + "/Command");
        if (engine && command) {
            std::printf("  %-10s  engine %9.1f ms  command %9.1f ms  ratio %.3f\n", pair,
                        *engine * 1e3, *command * 1e3, *command / *engine);
        }
    }
}

} // namespace
} // namespace tavik::bench

int main(int argc, char** argv) {
    const int status = tavik::bench::RunWithSummary(argc, argv, tavik::bench::PrintSummary);
    tavik::bench::RemoveWorkDir();
    return status;
}
