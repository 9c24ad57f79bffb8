// Speed of conversion, measured beside what a user would otherwise run and beside the floor that
// any in-place converter pays, on the same machine and the same generated text:
//   ConvertBatch/...        the batch converting one 64 MiB file in place (each direction, line
//                           endings as they are and LF -> CR+LF)
//   Iconv/...               glibc iconv(3), the same file to a new file, 64 KiB buffers
//   Copy                    read and write of the same file to a new file, 64 KiB buffers
//   SmallFiles/ConvertBatch the batch over 10,000 files of 4 KiB
//   SmallFiles/Floor        the same files through the same file-system calls, unconverted
// Every iteration starts from the same unconverted files, laid out again outside the timing
// (manual time). After the runs a summary gives MB/s for each row and the ratios.
//
// The files live in $TAVIK_BENCH_DIR (default: the system's temporary folder) and are removed
// at the end.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

constexpr std::uint64_t kBigFileBytes = std::uint64_t{64} << 20;
constexpr std::size_t kSmallFileCount = 10'000;
constexpr std::size_t kSmallFileBytes = 4096;

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        const char* env = std::getenv("TAVIK_BENCH_DIR");
        fs::path d = env != nullptr && *env != '\0' ? fs::path(env)
                                                    : fs::temp_directory_path() / "tavik-bench";
        d /= "work-" + std::to_string(::getpid());
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The 64 MiB text in each encoding, written once per run.
const std::string& BigSource(TextEncoding encoding) {
    static std::map<TextEncoding, std::string> sources;
    auto found = sources.find(encoding);
    if (found == sources.end()) {
        const auto path =
            (WorkDir() / (encoding == TextEncoding::EucJp ? "source.euc" : "source.sjis")).string();
        WriteJapaneseTextFile(path, encoding, kBigFileBytes);
        found = sources.emplace(encoding, path).first;
    }
    return found->second;
}

template <class Job> double SecondsOf(Job&& job) {
    const auto start = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `job` once per iteration after `setUp`, timing the job alone.
template <class SetUp, class Job>
void TimeEach(benchmark::State& state, std::uint64_t bytes, SetUp&& setUp, Job&& job) {
    try {
        for (auto _ : state) {
            setUp();
            state.SetIterationTime(SecondsOf(job));
        }
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

void ConvertBigFile(benchmark::State& state, TextEncoding from, EolKind srcEol, EolKind dstEol) {
    const std::string work = (WorkDir() / "work.txt").string();
    const std::string& source = BigSource(from);
    const ConvertType type = from == TextEncoding::EucJp ? 0 : 1;
    TimeEach(
        state, kBigFileBytes,
        [&] {
            fs::remove(work + ".bak");
            fs::remove(work);
            fs::copy_file(source, work);
        },
        [&] { ConvertInPlace(work, type, srcEol, dstEol); });
    fs::remove(work + ".bak");
    fs::remove(work);
}

void IconvBigFile(benchmark::State& state, TextEncoding from) {
    const std::string out = (WorkDir() / "iconv.out").string();
    const std::string& source = BigSource(from);
    const bool euc = from == TextEncoding::EucJp;
    TimeEach(
        state, kBigFileBytes, [&] { fs::remove(out); },
        [&] {
            IconvFile(euc ? "EUC-JP" : "SHIFT_JIS", euc ? "SHIFT_JIS" : "EUC-JP", source, out);
        });
    fs::remove(out);
}

void CopyBigFile(benchmark::State& state) {
    const std::string out = (WorkDir() / "copy.out").string();
    const std::string& source = BigSource(TextEncoding::EucJp);
    TimeEach(
        state, kBigFileBytes, [&] { fs::remove(out); }, [&] { CopyFile(source, out); });
    fs::remove(out);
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

// Every small file back to its unconverted text, with no backup beside it.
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
}

void ConvertSmallFiles(benchmark::State& state) {
    TimeEach(state, kSmallFileCount * kSmallFileBytes, LaySmallFiles, [] {
        SilentStatus status;
        ConvertBatch(SmallFileSet().Entries, 0, 0, 0, status);
    });
}

void SmallFilesFloor(benchmark::State& state) {
    TimeEach(state, kSmallFileCount * kSmallFileBytes, LaySmallFiles, [] {
        for (const TargetEntry& entry : SmallFileSet().Entries) {
            MoveAsideAndCopy(entry.Path);
        }
    });
}

// Keeps the time per iteration of every run, by benchmark name, for the summary.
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

    // Median seconds per iteration over the repetitions.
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

    std::size_t Repetitions(const std::string& name) const {
        const auto found = seconds_.find(name);
        return found == seconds_.end() ? 0 : found->second.size();
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
};

double MegabytesPerSecond(std::uint64_t bytes, double seconds) {
    return bytes / 1e6 / seconds;
}

const char* Verdict(bool met) {
    return met ? "met" : "MISSED";
}

void PrintBigFileRow(const SummaryReporter& r, const char* label, const std::string& name,
                     const std::string& iconvName) {
    const auto t = r.Seconds(name);
    if (!t) {
        return;
    }
    std::printf("%-34s %9.1f %9.1f", label, *t * 1e3, MegabytesPerSecond(kBigFileBytes, *t));
    if (const auto ti = r.Seconds(iconvName)) {
        std::printf("   x%6.2f faster than iconv (%s)", *ti / *t, Verdict(*ti / *t >= 3.0));
    }
    if (const auto tc = r.Seconds("Copy")) {
        std::printf("   x%5.2f the copy's time (%s)", *t / *tc, Verdict(*t / *tc <= 2.0));
    }
    std::printf("\n");
}

void PrintPlainRow(const SummaryReporter& r, const char* label, const std::string& name,
                   std::uint64_t bytes) {
    if (const auto t = r.Seconds(name)) {
        std::printf("%-34s %9.1f %9.1f\n", label, *t * 1e3, MegabytesPerSecond(bytes, *t));
    }
}

void PrintSummary(const SummaryReporter& r) {
    std::printf("\nSummary: median time per iteration over %zu repetition(s); MB = 10^6 bytes\n",
                r.Repetitions("Copy"));
    std::printf("%-34s %9s %9s\n", "64 MiB file", "ms", "MB/s");
    PrintBigFileRow(r, "ConvertBatch EUC->SJIS  eol as is", "ConvertBatch/EucToSjis/Eol0",
                    "Iconv/EucToSjis");
    PrintBigFileRow(r, "ConvertBatch EUC->SJIS  LF->CR+LF", "ConvertBatch/EucToSjis/LfToCrLf",
                    "Iconv/EucToSjis");
    PrintBigFileRow(r, "ConvertBatch SJIS->EUC  eol as is", "ConvertBatch/SjisToEuc/Eol0",
                    "Iconv/SjisToEuc");
    PrintBigFileRow(r, "ConvertBatch SJIS->EUC  LF->CR+LF", "ConvertBatch/SjisToEuc/LfToCrLf",
                    "Iconv/SjisToEuc");
    PrintPlainRow(r, "iconv EUC-JP -> SHIFT_JIS", "Iconv/EucToSjis", kBigFileBytes);
    PrintPlainRow(r, "iconv SHIFT_JIS -> EUC-JP", "Iconv/SjisToEuc", kBigFileBytes);
    PrintPlainRow(r, "copy", "Copy", kBigFileBytes);

    const std::uint64_t smallBytes = kSmallFileCount * kSmallFileBytes;
    std::printf("%-34s %9s %9s\n", "10,000 files of 4 KiB", "ms", "MB/s");
    PrintPlainRow(r, "ConvertBatch EUC->SJIS", "SmallFiles/ConvertBatch", smallBytes);
    PrintPlainRow(r, "file-system calls alone (floor)", "SmallFiles/Floor", smallBytes);
    const auto tb = r.Seconds("SmallFiles/ConvertBatch");
    const auto tf = r.Seconds("SmallFiles/Floor");
    if (tb && tf) {
        std::printf("per file: %.1f us, floor %.1f us: x%.2f the floor's time (%s)\n",
                    *tb / kSmallFileCount * 1e6, *tf / kSmallFileCount * 1e6, *tb / *tf,
                    Verdict(*tb / *tf <= 1.5));
    }
}

void Register() {
    const auto manual = [](benchmark::internal::Benchmark* b) {
        b->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    manual(benchmark::RegisterBenchmark("ConvertBatch/EucToSjis/Eol0", ConvertBigFile,
                                        TextEncoding::EucJp, 0, 0));
    manual(benchmark::RegisterBenchmark("ConvertBatch/EucToSjis/LfToCrLf", ConvertBigFile,
                                        TextEncoding::EucJp, 3, 1));
    manual(benchmark::RegisterBenchmark("ConvertBatch/SjisToEuc/Eol0", ConvertBigFile,
                                        TextEncoding::ShiftJis, 0, 0));
    manual(benchmark::RegisterBenchmark("ConvertBatch/SjisToEuc/LfToCrLf", ConvertBigFile,
                                        TextEncoding::ShiftJis, 3, 1));
    manual(benchmark::RegisterBenchmark("Iconv/EucToSjis", IconvBigFile, TextEncoding::EucJp));
    manual(benchmark::RegisterBenchmark("Iconv/SjisToEuc", IconvBigFile, TextEncoding::ShiftJis));
    manual(benchmark::RegisterBenchmark("Copy", CopyBigFile));
    manual(benchmark::RegisterBenchmark("SmallFiles/ConvertBatch", ConvertSmallFiles));
    manual(benchmark::RegisterBenchmark("SmallFiles/Floor", SmallFilesFloor));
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
