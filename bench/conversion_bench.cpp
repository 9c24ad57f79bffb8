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

#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "file_jobs.h"
#include "japanese_text.h"
#include "summary_run.h"
#include "work_files.h"

namespace tavik::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kBigFileBytes = std::uint64_t{64} << 20;
constexpr std::size_t kSmallFileCount = 10'000;
constexpr std::size_t kSmallFileBytes = 4096;

// The 64 MiB text in each encoding, written once per run.
const FileSet& BigFile(TextEncoding encoding) {
    static const FileSet euc = MakeLargeFile(WorkDir() / "euc", kBigFileBytes, TextEncoding::EucJp);
    static const FileSet sjis =
        MakeLargeFile(WorkDir() / "sjis", kBigFileBytes, TextEncoding::ShiftJis);
    return encoding == TextEncoding::EucJp ? euc : sjis;
}

void ConvertBigFile(benchmark::State& state, TextEncoding from, EolKind srcEol, EolKind dstEol) {
    const FileSet& file = BigFile(from);
    const ConvertType type = from == TextEncoding::EucJp ? 0 : 1;
    TimeEach(
        state, kBigFileBytes, [&] { Lay(file); },
        [&] { ConvertInPlace(file.Entries.front().Path, type, srcEol, dstEol); });
    Clear(file);
}

void IconvBigFile(benchmark::State& state, TextEncoding from) {
    const std::string out = (WorkDir() / "iconv.out").string();
    const std::string& source = BigFile(from).Sources.front();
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
    const std::string& source = BigFile(TextEncoding::EucJp).Sources.front();
    TimeEach(
        state, kBigFileBytes, [&] { fs::remove(out); }, [&] { CopyFile(source, out); });
    fs::remove(out);
}

const FileSet& SmallFiles() {
    static const FileSet files =
        MakeSmallFiles(WorkDir() / "small", kSmallFileCount, kSmallFileBytes);
    return files;
}

void ConvertSmallFiles(benchmark::State& state) {
    TimeEach(
        state, kSmallFileCount * kSmallFileBytes, [] { Lay(SmallFiles()); },
        [] {
            SilentStatus status;
            ConvertBatch(SmallFiles().Entries, 0, 0, 0, status);
        });
}

void SmallFilesFloor(benchmark::State& state) {
    TimeEach(
        state, kSmallFileCount * kSmallFileBytes, [] { Lay(SmallFiles()); },
        [] {
            for (const TargetEntry& entry : SmallFiles().Entries) {
                MoveAsideAndCopy(entry.Path);
            }
        });
}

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
    tavik::bench::Register();
    const int status = tavik::bench::RunWithSummary(argc, argv, tavik::bench::PrintSummary);
    tavik::bench::RemoveWorkDir();
    return status;
}
