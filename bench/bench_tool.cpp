// One job of the conversion benchmark on the files named, run alone in its own process, so that
// its peak resident memory and its instruction count can be measured:
//   tavik_bench_tool make-text euc|sjis BYTES PATH     writes generated Japanese text
//   tavik_bench_tool convert PATH 0|1 [SRCEOL DSTEOL]  ConvertBatch on PATH, in place
//   tavik_bench_tool convert-file SRC DST TYPE [SRCEOL DSTEOL]
//                                                      the stream converter of that conversion
//                                                      (0-5, convert/job.h) alone, SRC into a
//                                                      new file DST (no backup, no sync)
//   tavik_bench_tool iconv euc|sjis SRC DST            glibc iconv from that encoding
//   tavik_bench_tool copy SRC DST                      a plain copy
//   tavik_bench_tool kernels                           the kernels this processor runs, best first,
//                                                      then "-" and those it does not run
// Each job but the last prints its peak resident memory (getrusage) as "peak_rss_kib N".

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/resource.h>

#include "convert/convert.h"
#include "convert/kernels.h"

#include "file_jobs.h"
#include "japanese_text.h"

namespace {

using namespace tavik::bench;

int Usage() {
    std::fprintf(stderr, "usage: tavik_bench_tool make-text euc|sjis BYTES PATH\n"
                         "       tavik_bench_tool convert PATH 0|1 [SRCEOL DSTEOL]\n"
                         "       tavik_bench_tool convert-file SRC DST TYPE [SRCEOL DSTEOL]\n"
                         "       tavik_bench_tool iconv euc|sjis SRC DST\n"
                         "       tavik_bench_tool copy SRC DST\n"
                         "       tavik_bench_tool kernels\n");
    return 2;
}

bool IsEuc(const std::string& name) {
    return name == "euc";
}

void ConvertFile(const std::string& src, const std::string& dst, tavik::ConvertType convertType,
                 tavik::EolKind srcEol, tavik::EolKind dstEol) {
    tavik::ConvertJob job;
    job.SrcFile.Open(src, tavik::rtl::FileAccess::Read);
    job.DstFile.Create(dst);
    job.SrcEol = srcEol;
    job.DstEol = dstEol;
    tavik::ConvertStream(job, convertType);
    job.DstFile.Close();
    job.SrcFile.Close();
}

void PrintKernels() {
    for (const tavik::kernels::Kernel& kernel : tavik::kernels::Available()) {
        std::printf("%s ", kernel.Name.c_str());
    }
    std::printf("-");
    for (const std::string& name : tavik::kernels::NotRunHere()) {
        std::printf(" %s", name.c_str());
    }
    std::printf("\n");
}

int Run(int argc, char** argv) {
    const std::string job = argc > 1 ? argv[1] : "";
    if (job == "kernels" && argc == 2) {
        PrintKernels();
        return 0;
    }
    if (job == "make-text" && argc == 5) {
        WriteJapaneseTextFile(argv[4],
                              IsEuc(argv[2]) ? TextEncoding::EucJp : TextEncoding::ShiftJis,
                              std::stoull(argv[3]));
    } else if (job == "convert" && (argc == 4 || argc == 6)) {
        ConvertInPlace(argv[2], std::atoi(argv[3]), argc == 6 ? std::atoi(argv[4]) : 0,
                       argc == 6 ? std::atoi(argv[5]) : 0);
    } else if (job == "convert-file" && (argc == 5 || argc == 7)) {
        ConvertFile(argv[2], argv[3], std::atoi(argv[4]), argc == 7 ? std::atoi(argv[5]) : 0,
                    argc == 7 ? std::atoi(argv[6]) : 0);
    } else if (job == "iconv" && argc == 5) {
        const bool euc = IsEuc(argv[2]);
        IconvFile(euc ? "EUC-JP" : "SHIFT_JIS", euc ? "SHIFT_JIS" : "EUC-JP", argv[3], argv[4]);
    } else if (job == "copy" && argc == 4) {
        CopyFile(argv[2], argv[3]);
    } else {
        return Usage();
    }
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavik_bench_tool: %s\n", e.what());
        return 1;
    }
}
