// Every vector kernel against the portable byte-by-byte converters: the same input through the
// kernel and through the scalar path must give the same bytes and the same note of the check
// (where the first sequence that is not source text, or that the target lacks, begins), under
// every line-ending setting.
// The inputs are built to put every kind of byte at every offset of a 64-byte chunk, of the
// 512-byte block and around the 512-byte flush point, with pairs of both parities before them.
//
// The kernel is checked for each instruction set of the build that the processor runs, each
// Highway target, not only the best; one it does not run is skipped as untested, naming it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/kernels.h"
#include "convert/wide_buffers.h"
#include "memory_runner.h"
#include "test_support.h"

namespace tavik {
namespace {

using test::Bytes;
using test::Hex;
using test::PrintTo;

// The frame with a kernel reads its input in wide blocks and flushes above as many bytes.
constexpr std::size_t kWide = frame::kWideBlockBytes;

struct KernelRow {
    std::string Name;
    bool RunsHere;
};

// Every kernel of the build but the scalar path: those the processor runs, then the others.
std::vector<KernelRow> EveryKernel() {
    std::vector<KernelRow> rows;
    for (const kernels::Kernel& kernel : kernels::Available()) {
        if (kernel.EucToSjis != nullptr) {
            rows.push_back({kernel.Name, true});
        }
    }
    for (const std::string& name : kernels::NotRunHere()) {
        rows.push_back({name, false});
    }
    return rows;
}

struct EolSetting {
    EolKind Src;
    EolKind Dst;
};

// Every pair of settings 0-4, 4 standing for one outside the known ones.
std::vector<EolSetting> EveryEolSetting() {
    std::vector<EolSetting> settings;
    for (EolKind src = 0; src <= 4; ++src) {
        for (EolKind dst = 0; dst <= 4; ++dst) {
            settings.push_back({src, dst});
        }
    }
    return settings;
}

// Every setting that gives the kernels other line ends: each source setting that translates
// with each destination, and one that does not translate (the others give the kernels the same).
std::vector<EolSetting> EveryTranslationOfLineEnds() {
    std::vector<EolSetting> settings{{0, 0}};
    for (EolKind src = 1; src <= 3; ++src) {
        for (EolKind dst = 0; dst <= 4; ++dst) {
            settings.push_back({src, dst});
        }
    }
    return settings;
}

// The settings that matter most to the kernels: as they are, a line end made longer, one made
// shorter, and one removed.
const std::vector<EolSetting> kMainEolSettings{{0, 0}, {3, 1}, {1, 3}, {2, 0}};

// Where two outputs first differ, with the input around it.
std::string FirstDifference(const Bytes& input, const Bytes& expected, const Bytes& actual) {
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    std::ostringstream text;
    text << "outputs of " << expected.size() << " (scalar) and " << actual.size()
         << " (kernel) bytes first differ at output offset " << at << "; input of " << input.size()
         << " bytes";
    const auto window = [&text](const char* label, const Bytes& bytes, std::size_t from) {
        text << "\n  " << label << " from " << from << ":";
        for (std::size_t i = from; i < bytes.size() && i < from + 24; ++i) {
            text << ' ' << std::hex << static_cast<int>(bytes[i]) << std::dec;
        }
    };
    const std::size_t from = at >= 8 ? at - 8 : 0;
    window("scalar", expected, from);
    window("kernel", actual, from);
    return text.str();
}

class KernelAgainstScalar : public testing::TestWithParam<KernelRow> {
protected:
    void SetUp() override {
        if (!GetParam().RunsHere) {
            GTEST_SKIP() << "untested: this processor does not run the " << GetParam().Name
                         << " kernel";
        }
    }
    void TearDown() override { kernels::Use(""); }

    // The input through the scalar path and through the row's kernel: the same bytes and the same
    // note.
    testing::AssertionResult SameAsScalar(ConvertType type, const Bytes& input, EolSetting eol) {
        const Outcome& expected = ScalarOutput(type, input, eol);
        if (kernels::Use(GetParam().Name).Name != GetParam().Name) {
            return testing::AssertionFailure() << "the kernel could not be chosen";
        }
        const Outcome actual = Run(type, input, eol);
        const char* const direction = type == 0 ? "EUC->SJIS" : "SJIS->EUC";
        if (expected.Output != actual.Output) {
            return testing::AssertionFailure()
                   << direction << ", SrcEol " << eol.Src << ", DstEol " << eol.Dst << ": "
                   << FirstDifference(input, expected.Output, actual.Output);
        }
        if (expected.Note != actual.Note) {
            return testing::AssertionFailure()
                   << direction << ", SrcEol " << eol.Src << ", DstEol " << eol.Dst
                   << ": the check noted (found, lacks, offset) " << std::get<0>(expected.Note)
                   << " " << std::get<1>(expected.Note) << " " << std::get<2>(expected.Note)
                   << " on the scalar path, " << std::get<0>(actual.Note) << " "
                   << std::get<1>(actual.Note) << " " << std::get<2>(actual.Note)
                   << " with the kernel; input of " << input.size() << " bytes";
        }
        return testing::AssertionSuccess();
    }

private:
    struct Outcome {
        Bytes Output;
        std::tuple<bool, bool, std::uint64_t, Bytes> Note;
    };

    Outcome Run(ConvertType type, const Bytes& input, EolSetting eol) {
        Outcome outcome{runner_.Run(type, input, eol.Src, eol.Dst), {}};
        const FidelityCheck& check = runner_.Fidelity();
        outcome.Note = {check.Found, check.TargetLacks, check.Found ? check.Offset : 0,
                        Bytes(check.Bytes, check.Bytes + check.ByteCount)};
        return outcome;
    }

    // The scalar path's outcome, kept for the other kernels' runs of the same input.
    const Outcome& ScalarOutput(ConvertType type, const Bytes& input, EolSetting eol) {
        static std::map<std::tuple<ConvertType, EolKind, EolKind, Bytes>, Outcome> outputs;
        auto key = std::make_tuple(type, eol.Src, eol.Dst, input);
        const auto found = outputs.find(key);
        if (found != outputs.end()) {
            return found->second;
        }
        kernels::Use("scalar");
        return outputs[std::move(key)] = Run(type, input, eol);
    }

    test::MemoryRunner runner_;
};

// Every two-byte sequence, one after another with 0-6 plain bytes between them, so that each falls
// at many offsets of a chunk and the pair parity before it changes all the time.
TEST_P(KernelAgainstScalar, everyTwoByteSequence) {
    Bytes input;
    for (int sequence = 0; sequence < 65536; ++sequence) {
        input.push_back(static_cast<std::uint8_t>(sequence >> 8));
        input.push_back(static_cast<std::uint8_t>(sequence & 0xFF));
        input.insert(input.end(), static_cast<std::size_t>(sequence % 7), 'a');
    }
    for (const ConvertType type : {0, 1}) {
        for (const EolSetting eol : kMainEolSettings) {
            ASSERT_TRUE(SameAsScalar(type, input, eol));
        }
    }
}

// Units of bytes placed after backgrounds of plain text or of pairs of either direction, so that
// each unit meets every chunk offset, block boundaries and flush points, after runs of high bytes
// of both parities.
struct UnitRow {
    const char* Name;
    Bytes Unit;
};

const std::vector<UnitRow> kUnits{
    {"euc_pair", Hex("B0 A1")},
    {"sjis_pair", Hex("88 9F")},
    {"sjis_lead_then_plain", Hex("88 41 88 0A")},
    {"half_width_kana", Hex("B1 DF A0")},
    {"euc_single_shifts", Hex("8E B1 8F A2 B7")},
    {"shift_at_the_end", Hex("8E")},
    {"lead_at_the_end", Hex("B0")},
    {"line_ends", Hex("0D 0A 0A 0D")},
    {"lead_before_line_end", Hex("B0 0A 88 0D")},
    {"end_mark", Hex("1A")},
    {"no_class_bytes", Hex("FD FE FF 7F 80 A0")},
    {"sjis_vendor_and_user_defined", Hex("FA 40 FB FC F0 40 F5 40 F9 FC ED 40")},
    {"sjis_user_defined_eucjp_lacks", Hex("F2 40")},
    {"sjis_not_text", Hex("EB 40 FC 4C 80 40")},
    {"euc_ss3_taken_whole", Hex("8F A2 B7 41 8F F3 F3 0A 8F F5 A1")},
    {"euc_ss3_lacking", Hex("8F B0 A1 0D")},
    {"euc_ss3_not_a_character", Hex("8F A1 A1 8F B0 41 8F 41")},
    {"euc_user_defined_rows", Hex("F5 A1 FE FE")},
    {"euc_not_text", Hex("B0 41 8E E0")},
    {"nul", Hex("00")},
};

const std::vector<Bytes> kBackgrounds{Hex("61"), Hex("B0 A1"), Hex("88 9F"), Hex("A4 A2 61")};

Bytes Background(const Bytes& pattern, std::size_t length) {
    Bytes bytes;
    while (bytes.size() < length) {
        bytes.push_back(pattern[bytes.size() % pattern.size()]);
    }
    return bytes;
}

bool HoldsLineEnd(const Bytes& bytes) {
    return std::ranges::any_of(bytes, [](std::uint8_t b) { return b == kCr || b == kLf; });
}

// The units whose first sequence the check notes, each in a file of its own after 0-130 bytes of
// each background: the kernel must hand every such sequence to the steps at every chunk offset,
// and the note must name the same offset as on the scalar path.
TEST_P(KernelAgainstScalar, unitNotedAtEveryOffset) {
    for (const UnitRow& unit : kUnits) {
        for (const Bytes& pattern : kBackgrounds) {
            for (std::size_t offset = 0; offset <= 130; ++offset) {
                Bytes input = Background(pattern, offset);
                input.insert(input.end(), unit.Unit.begin(), unit.Unit.end());
                const Bytes after = Background(pattern, 70);
                input.insert(input.end(), after.begin(), after.end());
                for (const ConvertType type : {0, 1}) {
                    ASSERT_TRUE(SameAsScalar(type, input, EolSetting{3, 1}))
                        << unit.Name << " after " << offset << " bytes";
                }
            }
        }
    }
}

// A sequence the check notes near the end of a wide block, across it, and in the block after:
// the kernel's stops meet the block ends.
TEST_P(KernelAgainstScalar, notedSequenceAcrossWideBlockEnds) {
    for (const Bytes& unit :
         {Hex("8F B0 A1"), Hex("FA 40"), Hex("F2 40"), Hex("B0 41"), Hex("00")}) {
        for (std::size_t offset = kWide - 70; offset <= kWide + 3; ++offset) {
            Bytes input = Background(Hex("B0 A1 61"), offset);
            input.insert(input.end(), unit.begin(), unit.end());
            input.insert(input.end(), 40, 'a');
            for (const ConvertType type : {0, 1}) {
                ASSERT_TRUE(SameAsScalar(type, input, EolSetting{0, 0})) << "after " << offset;
            }
        }
    }
}

// One input per unit and background: the unit after 0, 1, 2 ... 130 bytes of the background (every
// offset of a chunk, twice), each followed by 90 more, so that its place in the stream goes
// through every chunk offset and through the block boundaries and flush points.
TEST_P(KernelAgainstScalar, unitAfterEveryOffset) {
    for (const UnitRow& unit : kUnits) {
        const std::vector<EolSetting> settings = HoldsLineEnd(unit.Unit)
                                                     ? std::vector<EolSetting>{{0, 0}, {3, 1}}
                                                     : std::vector<EolSetting>{{0, 0}};
        for (const Bytes& pattern : kBackgrounds) {
            Bytes input;
            for (std::size_t offset = 0; offset <= 130; ++offset) {
                const Bytes before = Background(pattern, offset);
                input.insert(input.end(), before.begin(), before.end());
                input.insert(input.end(), unit.Unit.begin(), unit.Unit.end());
                const Bytes after = Background(pattern, 90);
                input.insert(input.end(), after.begin(), after.end());
            }
            for (const ConvertType type : {0, 1}) {
                for (const EolSetting eol : settings) {
                    ASSERT_TRUE(SameAsScalar(type, input, eol)) << unit.Name;
                }
            }
        }
    }
}

// The endings that leave the rules in each state (a lead byte or a shift open, a pair closed, a
// Shift_JIS lead with a partner that is no trail byte, the end-of-file mark) after 64 to 127
// bytes, each in a file of its own, so that the end rule meets the kernel's last chunk at every
// offset, after a whole chunk.
TEST_P(KernelAgainstScalar, unitEndingTheInput) {
    const std::vector<UnitRow> endings{
        {"open_lead", Hex("B0")},      {"open_shift", Hex("8E")},
        {"closed_pair", Hex("B0 A1")}, {"sjis_lead_without_trail", Hex("88 41 88")},
        {"end_mark", Hex("1A")},       {"plain_then_end_mark", Hex("61 1A")},
    };
    for (const auto& [name, ending] : endings) {
        for (const Bytes& pattern : {Hex("61"), Hex("B0 A1"), Hex("88 9F")}) {
            for (std::size_t offset = 64; offset < 128; ++offset) {
                Bytes input = Background(pattern, offset);
                input.insert(input.end(), ending.begin(), ending.end());
                for (const ConvertType type : {0, 1}) {
                    ASSERT_TRUE(SameAsScalar(type, input, EolSetting{0, 0}))
                        << name << " after " << offset << " bytes";
                }
            }
        }
    }
}

// Random text made of every kind of unit in runs of every length, several blocks long, under all
// line-ending settings.
Bytes RandomText(std::mt19937& random, std::size_t length) {
    static const std::vector<Bytes> kPieces{
        Hex("B0 A1"),    Hex("A4 A2"), Hex("88 9F"), Hex("E0 40"), Hex("81 7F"),    Hex("8E B1"),
        Hex("8F A2 B7"), Hex("B1"),    Hex("0D 0A"), Hex("0D"),    Hex("0A"),       Hex("1A"),
        Hex("FF"),       Hex("80"),    Hex("A0"),    Hex("FD"),    Hex("7F"),       Hex("20"),
        Hex("FA 40"),    Hex("F0 40"), Hex("F2 40"), Hex("EB 40"), Hex("8F B0 A1"), Hex("8F A1 A1"),
        Hex("F5 A1"),    Hex("00"),
    };
    Bytes bytes;
    while (bytes.size() < length) {
        const auto choice = random() % 4;
        if (choice == 0) { // a run of plain text
            bytes.insert(bytes.end(), random() % 100,
                         static_cast<std::uint8_t>('A' + random() % 26));
        } else if (choice == 1) { // a run of one kind of piece
            const Bytes& piece = kPieces[random() % kPieces.size()];
            for (auto count = random() % 40; count > 0; --count) {
                bytes.insert(bytes.end(), piece.begin(), piece.end());
            }
        } else if (choice == 2) { // a run of any bytes at all
            for (auto count = random() % 80; count > 0; --count) {
                bytes.push_back(static_cast<std::uint8_t>(random()));
            }
        } else { // a run of high bytes, of either parity
            for (auto count = random() % 130; count > 0; --count) {
                bytes.push_back(static_cast<std::uint8_t>(0xA1 + random() % 0x5E));
            }
        }
    }
    bytes.resize(length);
    return bytes;
}

TEST_P(KernelAgainstScalar, randomTextUnderEveryLineEndingSetting) {
    std::mt19937 random(20261216);
    for (int round = 0; round < 20; ++round) {
        const Bytes input = RandomText(random, random() % 3000);
        for (const ConvertType type : {0, 1}) {
            for (const EolSetting eol : EveryEolSetting()) {
                ASSERT_TRUE(SameAsScalar(type, input, eol)) << "round " << round;
            }
        }
    }
}

// Random text longer than one wide block of the frame with a kernel, so that its block ends and
// flush points fall anywhere.
TEST_P(KernelAgainstScalar, randomTextOverSeveralWideBlocks) {
    std::mt19937 random(20261217);
    for (int round = 0; round < 3; ++round) {
        const Bytes input = RandomText(random, kWide + 600 + random() % (kWide * 5 / 4));
        for (const ConvertType type : {0, 1}) {
            for (const EolSetting eol : kMainEolSettings) {
                ASSERT_TRUE(SameAsScalar(type, input, eol)) << "round " << round;
            }
        }
    }
}

// Text thick with half-width katakana and single shifts, in runs of every length among pairs and
// plain text, so that the bytes whose output is longer or shorter than themselves fall at every
// chunk offset, in chunks of every mix.
Bytes KanaDenseText(std::mt19937& random, std::size_t length) {
    static const std::vector<Bytes> kPieces{
        Hex("8E B1"), Hex("8E DF"), Hex("8E 8E"), Hex("8E 0A"),    Hex("8E"),
        Hex("B1"),    Hex("A0"),    Hex("DF"),    Hex("B0 A1"),    Hex("88 9F"),
        Hex("88 B1"), Hex("61"),    Hex("0D 0A"), Hex("8F A2 B7"),
    };
    Bytes bytes;
    while (bytes.size() < length) {
        const Bytes& piece = kPieces[random() % kPieces.size()];
        for (auto count = 1 + random() % (random() % 4 == 0 ? 70 : 3); count > 0; --count) {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
    }
    bytes.resize(length);
    return bytes;
}

TEST_P(KernelAgainstScalar, kanaDenseTextUnderEveryLineEndingSetting) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 20; ++round) {
        const Bytes input = KanaDenseText(random, random() % 3000);
        for (const ConvertType type : {0, 1}) {
            for (const EolSetting eol : EveryEolSetting()) {
                ASSERT_TRUE(SameAsScalar(type, input, eol)) << "round " << round;
            }
        }
    }
}

// Kana-dense text over several wide blocks: output that grows to twice the input or shrinks to
// half of it meets the flush point and the block ends at every offset.
TEST_P(KernelAgainstScalar, kanaDenseTextOverSeveralWideBlocks) {
    std::mt19937 random(20261219);
    for (int round = 0; round < 4; ++round) {
        const Bytes input = KanaDenseText(random, kWide + 600 + random() % (kWide * 5 / 2));
        for (const ConvertType type : {0, 1}) {
            for (const EolSetting eol : kMainEolSettings) {
                ASSERT_TRUE(SameAsScalar(type, input, eol)) << "round " << round;
            }
        }
    }
}

// Long runs that only change length: half-width katakana alone (Shift_JIS, twice as long in
// EUC-JP) and shifted katakana alone (EUC-JP, half as long in Shift_JIS), starting after 0-130
// bytes of plain text, so the run's output fills the flush point's room at every offset.
TEST_P(KernelAgainstScalar, kanaRunsFillingTheFlushPoint) {
    for (const std::size_t lead : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64},
                                   std::size_t{65}, std::size_t{130}}) {
        Bytes sjis(lead, 'a');
        Bytes euc(lead, 'a');
        for (std::size_t k = 0; k < kWide * 5 / 4; ++k) {
            const auto kana = static_cast<std::uint8_t>(0xA1 + k % 63);
            sjis.push_back(kana);
            euc.push_back(0x8E);
            euc.push_back(kana);
        }
        ASSERT_TRUE(SameAsScalar(1, sjis, EolSetting{0, 0})) << lead << " bytes before";
        ASSERT_TRUE(SameAsScalar(0, euc, EolSetting{0, 0})) << lead << " bytes before";
    }
}

// Long runs of line endings among kana and pairs, under every setting: translated, the output
// grows to twice the input or shrinks to nothing, and fills the flush point's room at every
// offset.
TEST_P(KernelAgainstScalar, lineEndRunsUnderEveryLineEndingSetting) {
    const std::vector<UnitRow> runs{
        {"lf", Hex("0A")},
        {"crlf", Hex("0D 0A")},
        {"cr", Hex("0D")},
        {"lf_after_pair", Hex("B0 A1 0A")},
        {"crlf_after_kana", Hex("8E B1 B1 0D 0A")},
        {"lead_taking_lf", Hex("88 0A 0A")},
    };
    for (const auto& [name, unit] : runs) {
        for (const std::size_t lead : {std::size_t{0}, std::size_t{1}, std::size_t{63}}) {
            Bytes input(lead, 'a');
            while (input.size() < kWide * 5 / 4) {
                input.insert(input.end(), unit.begin(), unit.end());
            }
            for (const ConvertType type : {0, 1}) {
                for (const EolSetting eol : EveryTranslationOfLineEnds()) {
                    ASSERT_TRUE(SameAsScalar(type, input, eol)) << name << " after " << lead;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelAgainstScalar, testing::ValuesIn(EveryKernel()),
                         test::RowName());

// The choice of kernel: the best first, each by its name, the scalar path always, and an unknown
// name or one the processor does not run leaves the best.
TEST(KernelChoice, eachByItsNameAndTheBestOtherwise) {
    const std::vector<kernels::Kernel>& available = kernels::Available();
    ASSERT_FALSE(available.empty());
    EXPECT_EQ("scalar", available.back().Name);
    EXPECT_EQ(nullptr, available.back().EucToSjis);
    for (const kernels::Kernel& kernel : available) {
        EXPECT_EQ(kernel.Name, kernels::Use(kernel.Name).Name);
        EXPECT_EQ(kernel.Name, kernels::Current().Name);
    }
    for (const std::string& name : kernels::NotRunHere()) {
        EXPECT_EQ(available.front().Name, kernels::Use(name).Name) << name;
    }
    EXPECT_EQ(available.front().Name, kernels::Use("no such kernel").Name);
    kernels::Use("");
}

// The kernels offered on x86-64 are those whose instruction sets the system reports in
// /proc/cpuinfo: one offered without them would stop the program on an illegal instruction, one
// left out would leave its speed behind.
TEST(KernelChoice, offersWhatTheSystemReportsTheProcessorRuns) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the instruction sets are read from /proc/cpuinfo on x86-64 only";
#else
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line) && line.rfind("flags", 0) != 0) {
    }
    std::istringstream words(line.substr(std::min(line.size(), line.find(':') + 1)));
    const std::vector<std::string> flags{std::istream_iterator<std::string>(words), {}};
    ASSERT_FALSE(flags.empty()) << "no flags line in /proc/cpuinfo";
    // Each kernel needs its own sets and those of every kernel before it (AVX2 needs LZCNT too,
    // which some virtual machines leave out of the list: "abm").
    const std::vector<std::pair<std::string, std::vector<std::string>>> kernelsNeeding{
        {"ssse3", {"pni", "ssse3"}},
        {"sse4", {"sse4_1", "sse4_2", "pclmulqdq", "aes"}},
        {"avx2", {"avx", "avx2", "bmi1", "bmi2", "fma", "f16c"}},
        {"avx3", {"avx512f", "avx512vl", "avx512dq", "avx512bw", "avx512cd"}},
        {"avx3_dl",
         {"avx512_vnni", "vpclmulqdq", "avx512vbmi", "avx512_vbmi2", "vaes", "avx512_vpopcntdq",
          "avx512_bitalg", "gfni"}},
    };
    bool runs = true;
    for (const auto& [name, needs] : kernelsNeeding) {
        for (const std::string& set : needs) {
            runs = runs && std::find(flags.begin(), flags.end(), set) != flags.end();
        }
        const std::vector<kernels::Kernel>& offered = kernels::Available();
        EXPECT_EQ(runs, std::any_of(offered.begin(), offered.end(),
                                    [&](const kernels::Kernel& k) { return k.Name == name; }))
            << name;
    }
#endif
}

// Under TAVIK_KERNEL (the converters' tests run again under each kernel): the kernel named is the
// one in use, or the run says that it leaves that kernel untested.
TEST(KernelChoice, environmentNamesTheKernelInUse) {
    const char* named = std::getenv("TAVIK_KERNEL");
    if (named == nullptr) {
        GTEST_SKIP() << "TAVIK_KERNEL is not set";
    }
    if (kernels::Current().Name != named) {
        GTEST_SKIP() << "untested: this processor does not run the " << named << " kernel ("
                     << kernels::Current().Name << " runs)";
    }
}

} // namespace
} // namespace tavik
