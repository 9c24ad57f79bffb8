// Today's vector kernels against the four hand-written kernels they replaced, in one process, so
// that the machine's load meets both alike: for each corpus, direction and line-ending setting,
// rounds in random order, each timing both kernels over the same 256 KiB on the thread's processor
// clock. Prints the best speed of each and the median of the rounds' ratios (today / hand-written).
//
// Built by tools/run-hand-kernels-bench, which takes the hand-written kernels from the last commit
// that had them, renames their namespace to tavik_hand and links them with today's engine.
//   hand_kernels_bench [ROUNDS]   (the corpora of tools/run-corpus-bench, in TAVIK_CORPUS_DIR)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "convert/kernels.h"

namespace tavik_hand::kernels {

// As the hand-written kernels' own kernels.h has it (the same members as today's).
struct LineEnds {
    struct Output {
        std::uint8_t Count = 1;
        std::uint8_t Bytes[2] = {};
    };
    bool Translating = false;
    Output Cr;
    Output Lf;
};

using Run = std::size_t (*)(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                            std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol);

#define TAVIK_HAND_KERNEL(name)                                                                    \
    std::size_t name(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,      \
                     std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol);
TAVIK_HAND_KERNEL(EucToSjisSse2)
TAVIK_HAND_KERNEL(SjisToEucSse2)
TAVIK_HAND_KERNEL(EucToSjisAvx2)
TAVIK_HAND_KERNEL(SjisToEucAvx2)
TAVIK_HAND_KERNEL(EucToSjisAvx512)
TAVIK_HAND_KERNEL(SjisToEucAvx512)
TAVIK_HAND_KERNEL(EucToSjisAvx512Vbmi2)
TAVIK_HAND_KERNEL(SjisToEucAvx512Vbmi2)
#undef TAVIK_HAND_KERNEL

} // namespace tavik_hand::kernels

namespace {

namespace hand = tavik_hand::kernels;
namespace kernels = tavik::kernels;

constexpr std::size_t kTextBytes = 256 * 1024;
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr int kPasses = 8; // over the text in one timing

// The text with room before and after it, as the kernels read.
struct Text {
    std::vector<std::uint8_t> Bytes = std::vector<std::uint8_t>(64 + kTextBytes + 256, 0x20);
    const std::uint8_t* Data() const { return Bytes.data() + 64; }
};

// The kernel over the text block by block as the converters call it, a stop skipped by one byte.
template <class Kernel, class Eol> double SecondsOf(Kernel run, const Text& text, const Eol& eol) {
    std::vector<std::uint8_t> out(kBlockBytes + 4096);
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (int pass = 0; pass < kPasses; ++pass) {
        std::int32_t count = 0;
        for (std::size_t from = 0; from < kTextBytes; from += kBlockBytes) {
            std::size_t i = 0;
            while (i < kBlockBytes) {
                const std::size_t at = run(text.Data() + from, i, kBlockBytes, out.data(), count,
                                           static_cast<std::int32_t>(kBlockBytes), eol);
                i = at == i ? i + 1 : at;
                count = count > static_cast<std::int32_t>(kBlockBytes / 2) ? 0 : count;
            }
        }
        asm volatile("" : : "r"(out.data()) : "memory");
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) +
           static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

struct Pair {
    const char* Today;
    const char* Hand;
    bool RunsHere;
    hand::Run Runs[2]; // EUC->SJIS, SJIS->EUC
};

template <class E> E LineEndsFor(bool crLf) {
    E eol;
    eol.Translating = crLf;
    eol.Cr.Bytes[0] = 0x0D;
    eol.Lf.Bytes[0] = crLf ? 0x0D : 0x0A;
    eol.Lf.Bytes[1] = 0x0A;
    eol.Lf.Count = crLf ? 2 : 1;
    return eol;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
    const char* dir = std::getenv("TAVIK_CORPUS_DIR");
    const std::string corpora = dir != nullptr ? dir : "/dev/shm/tavik-corpus-bench";
    const Pair pairs[] = {
        {"avx2",
         "avx2_hand",
         __builtin_cpu_supports("avx2") != 0,
         {hand::EucToSjisAvx2, hand::SjisToEucAvx2}},
        {"avx3_dl",
         "avx512vbmi2_hand",
         __builtin_cpu_supports("avx512vbmi2") != 0,
         {hand::EucToSjisAvx512Vbmi2, hand::SjisToEucAvx512Vbmi2}},
        {"avx3",
         "avx512_hand",
         __builtin_cpu_supports("avx512bw") != 0,
         {hand::EucToSjisAvx512, hand::SjisToEucAvx512}},
        {"ssse3", "sse2_hand", true, {hand::EucToSjisSse2, hand::SjisToEucSse2}},
    };
    std::printf("GB/s at best, hand-written -> today, and the median of %d rounds' ratios\n",
                rounds);
    std::printf("| text, direction, line ends |");
    for (const Pair& pair : pairs) {
        std::printf(" %s -> %s |", pair.Hand, pair.Today);
    }
    std::printf("\n|---|---|---|---|---|\n");
    std::mt19937 random(1);
    for (const char* corpus : {"man", "dic", "gen"}) {
        for (int type = 0; type < 2; ++type) {
            Text text;
            std::ifstream file(corpora + "/" + corpus + (type == 0 ? ".euc" : ".sjis"),
                               std::ios::binary);
            file.read(reinterpret_cast<char*>(text.Bytes.data() + 64), kTextBytes);
            if (file.gcount() != static_cast<std::streamsize>(kTextBytes)) {
                std::fprintf(stderr, "%s: no corpus (run tools/run-corpus-bench first)\n", corpus);
                return 1;
            }
            for (const bool crLf : {false, true}) {
                std::printf("| %s %s %s |", corpus, type == 0 ? "EUC->SJIS" : "SJIS->EUC",
                            crLf ? "LF->CR+LF" : "as is");
                for (const Pair& pair : pairs) {
                    const kernels::Kernel& today = kernels::Use(pair.Today);
                    if (today.Name != pair.Today || !pair.RunsHere) {
                        std::printf(" not run here |");
                        continue;
                    }
                    const kernels::Run run = type == 0 ? today.EucToSjis : today.SjisToEuc;
                    const auto eol = LineEndsFor<kernels::LineEnds>(crLf);
                    const auto handEol = LineEndsFor<hand::LineEnds>(crLf);
                    std::vector<double> ratios;
                    double bestToday = 1e9;
                    double bestHand = 1e9;
                    for (int round = 0; round < rounds; ++round) {
                        const bool handFirst = (random() & 1) != 0;
                        double handSeconds =
                            handFirst ? SecondsOf(pair.Runs[type], text, handEol) : 0;
                        const double todaySeconds = SecondsOf(run, text, eol);
                        handSeconds =
                            handFirst ? handSeconds : SecondsOf(pair.Runs[type], text, handEol);
                        ratios.push_back(handSeconds / todaySeconds);
                        bestToday = std::min(bestToday, todaySeconds);
                        bestHand = std::min(bestHand, handSeconds);
                    }
                    std::sort(ratios.begin(), ratios.end());
                    const double bytes = static_cast<double>(kPasses * kTextBytes);
                    std::printf(" %.2f -> %.2f (%.2f) |", bytes / bestHand / 1e9,
                                bytes / bestToday / 1e9, ratios[ratios.size() / 2]);
                }
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
