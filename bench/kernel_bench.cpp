// Speed of the vector kernel alone, in memory, without the file layer and without the frame's
// byte-by-byte steps: its build for each instruction set this processor runs, each direction, line
// endings as they are and LF -> CR+LF, over 256 KiB of text in 64 KiB blocks that stay in the
// processor's caches. Nothing here waits for the system, so the figures move far less with the
// machine's load than those of whole conversions do; they tell the kernels apart, not the program's
// speed.
//
// The text is the generator's, once as it is and once with a vendor character at the start of each
// line (about 1% of the characters: EUC-JP 8F A2 B7 and 8F F3 F3, Shift_JIS FA 40 and FB FC, which
// the kernels leave to the byte-by-byte steps); with $TAVIK_CORPUS_DIR naming the folder
// tools/run-corpus-bench fills, the first 256 KiB of each of its corpora (man, dic, gen; .euc and
// .sjis) too.
//
// A byte the kernel stops before (a single shift SS3, the byte-by-byte steps' work) is stepped
// over, and the output starts again from its beginning whenever half of it is used: the output is
// not the conversion, only its cost.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "convert/kernels.h"
#include "convert/stream_frame.h"
#include "japanese_text.h"

namespace tavik::bench {
namespace {

constexpr std::size_t kTextBytes = 256 * 1024;
constexpr std::size_t kBlockBytes = frame::kWideBlockBytes;

// Text with the room around it that the kernels read: a byte before, 64 after.
struct PaddedText {
    static constexpr std::size_t kBefore = 64;
    std::vector<std::uint8_t> Bytes;
    std::size_t Size = 0;
    const std::uint8_t* Data() const { return Bytes.data() + kBefore; }
};

PaddedText Padded(std::vector<std::uint8_t> text) {
    text.resize(std::min(text.size(), kTextBytes));
    PaddedText padded;
    padded.Size = text.size();
    padded.Bytes.assign(PaddedText::kBefore, 0);
    padded.Bytes.insert(padded.Bytes.end(), text.begin(), text.end());
    padded.Bytes.resize(padded.Bytes.size() + 128, 0);
    return padded;
}

// What a line-ending setting makes of the ordinary CR and LF bytes.
kernels::LineEnds LineEndsFor(EolKind srcEol, EolKind dstEol) {
    ConvertJob job;
    job.SrcEol = srcEol;
    job.DstEol = dstEol;
    return frame::LineEndsOf(job);
}

void RunKernel(benchmark::State& state, const kernels::Kernel* kernelOf, ConvertType type,
               const PaddedText* text, kernels::LineEnds eol) {
    const kernels::Kernel& kernel = *kernelOf;
    const kernels::Run run = type == 0 ? kernel.EucToSjis : kernel.SjisToEuc;
    std::vector<std::uint8_t> out(kBlockBytes + frame::kOutputSlackBytes);
    constexpr auto kFlushAbove = static_cast<std::int32_t>(kBlockBytes);
    for (auto _ : state) {
        std::int32_t count = 0;
        for (std::size_t from = 0; from < text->Size; from += kBlockBytes) {
            const std::uint8_t* const block = text->Data() + from;
            const std::size_t n = std::min(kBlockBytes, text->Size - from);
            std::size_t i = 0;
            while (i < n) {
                const std::size_t at = run(block, i, n, out.data(), count, kFlushAbove, eol);
                i = at == i ? i + 1 : at;
                if (count > kFlushAbove / 2) {
                    count = 0;
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text->Size));
}

std::vector<std::uint8_t> ReadStart(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(kTextBytes);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

struct NamedText {
    std::string Name;
    ConvertType Type;
    PaddedText Text;
};

std::vector<NamedText>& Texts() {
    static std::vector<NamedText> texts;
    return texts;
}

// The text with a vendor character after each LF, two kinds in turn.
std::vector<std::uint8_t> WithVendorCharacters(const std::vector<std::uint8_t>& text,
                                               ConvertType type) {
    const std::vector<std::vector<std::uint8_t>> kinds =
        type == 0 ? std::vector<std::vector<std::uint8_t>>{{0x8F, 0xA2, 0xB7}, {0x8F, 0xF3, 0xF3}}
                  : std::vector<std::vector<std::uint8_t>>{{0xFA, 0x40}, {0xFB, 0xFC}};
    std::vector<std::uint8_t> mixed;
    std::size_t line = 0;
    for (const std::uint8_t b : text) {
        mixed.push_back(b);
        if (b == 0x0A) {
            const auto& kind = kinds[line++ % kinds.size()];
            mixed.insert(mixed.end(), kind.begin(), kind.end());
        }
    }
    return mixed;
}

void Register() {
    auto& texts = Texts();
    texts.push_back({"generated", 0, Padded(MakeJapaneseText(TextEncoding::EucJp, kTextBytes))});
    texts.push_back({"generated", 1, Padded(MakeJapaneseText(TextEncoding::ShiftJis, kTextBytes))});
    texts.push_back(
        {"vendor1pct", 0,
         Padded(WithVendorCharacters(MakeJapaneseText(TextEncoding::EucJp, kTextBytes), 0))});
    texts.push_back(
        {"vendor1pct", 1,
         Padded(WithVendorCharacters(MakeJapaneseText(TextEncoding::ShiftJis, kTextBytes), 1))});
    if (const char* dir = std::getenv("TAVIK_CORPUS_DIR"); dir != nullptr) {
        for (const char* corpus : {"man", "dic", "gen"}) {
            for (const ConvertType type : {0, 1}) {
                const std::string path =
                    std::string(dir) + "/" + corpus + (type == 0 ? ".euc" : ".sjis");
                std::vector<std::uint8_t> bytes = ReadStart(path);
                if (!bytes.empty()) {
                    texts.push_back({corpus, type, Padded(std::move(bytes))});
                }
            }
        }
    }
    for (const NamedText& text : texts) {
        for (const kernels::Kernel& kernel : kernels::Available()) {
            if (kernel.EucToSjis == nullptr) {
                continue;
            }
            const std::string name =
                text.Name + (text.Type == 0 ? "/EucToSjis/" : "/SjisToEuc/") + kernel.Name;
            benchmark::RegisterBenchmark((name + "/Eol0").c_str(), RunKernel, &kernel, text.Type,
                                         &text.Text, LineEndsFor(0, 0));
            benchmark::RegisterBenchmark((name + "/LfToCrLf").c_str(), RunKernel, &kernel,
                                         text.Type, &text.Text, LineEndsFor(3, 1));
        }
    }
}

} // namespace
} // namespace tavik::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    tavik::bench::Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
