// The UTF-8 conversions with each vector kernel against the scalar path: the kernel copies their
// ASCII runs in the wide frame, and the character runs and the steps do the rest. The same input
// through each must give the same bytes and the same note of the check, with every kind of
// character, and every sequence the check notes, at every offset of a 64-byte chunk, around the
// 512-byte block and the wide block's end, under the line-ending settings; and for UTF-8 sources,
// every edge of the windows in which the character runs take the text.
//
// Each kernel of the build that the processor runs is checked; one it does not run is skipped as
// untested, naming it.

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/kernels.h"
#include "convert/run_table.h"
#include "convert/unicode_chars.h"
#include "convert/wide_buffers.h"
#include "memory_runner.h"
#include "test_support.h"

namespace tavik {
namespace {

using test::Bytes;
using test::Hex;

constexpr std::size_t kWide = frame::kWideBlockBytes;
constexpr ConvertType kUtf8Types[] = {kEucToUtf8, kSjisToUtf8, kUtf8ToEuc, kUtf8ToSjis};

struct KernelRow {
    std::string Name;
    bool RunsHere;
};

std::vector<KernelRow> EveryKernel() {
    std::vector<KernelRow> rows;
    for (const kernels::Kernel& kernel : kernels::Available()) {
        if (kernel.Ascii != nullptr) {
            rows.push_back({kernel.Name, true});
        }
    }
    for (const std::string& name : kernels::NotRunHere()) {
        rows.push_back({name, false});
    }
    return rows;
}

void PrintTo(const KernelRow& row, std::ostream* os) {
    *os << row.Name;
}

// Characters of each source, and sequences the check notes there.
struct SourceUnits {
    std::vector<Bytes> Text;
    std::vector<Bytes> Noted;
};

SourceUnits UnitsOf(ConvertType type) {
    switch (SourceOf(type)) {
    case TextEncoding::EucJp:
        return {{Hex("A4 A2"), Hex("8E B1"), Hex("8F B0 A1"), Hex("F9 A1"), Hex("F5 A1")},
                {Hex("A9 A1"), Hex("B0 41"), Hex("8F B0 0A"), Hex("85"), Hex("8E 0D"), Hex("00")}};
    case TextEncoding::ShiftJis:
        return {{Hex("82 A0"), Hex("B1"), Hex("FA 40"), Hex("F0 40"), Hex("88 9F")},
                {Hex("85 40"), Hex("82 0D"), Hex("80"), Hex("A0"), Hex("FD"), Hex("00")}};
    case TextEncoding::Utf8:
        break;
    }
    return {{Hex("E3 81 82"), Hex("EF BD B1"), Hex("C2 A5"), Hex("E2 85 B0"), Hex("E4 BF A0")},
            {Hex("F0 9F 98 80"), Hex("EF BB BF"), Hex("ED A0 80"), Hex("C0 AF"), Hex("E3 81 0A"),
             Hex("80"), Hex("00"), Hex("EE 85 B8")}};
}

class Utf8KernelAgainstScalar : public testing::TestWithParam<KernelRow> {
protected:
    void SetUp() override {
        if (!GetParam().RunsHere) {
            GTEST_SKIP() << "untested: this processor does not run the " << GetParam().Name
                         << " kernel";
        }
    }
    void TearDown() override { kernels::Use(""); }

    testing::AssertionResult SameAsScalar(ConvertType type, const Bytes& input, EolKind src,
                                          EolKind dst) {
        kernels::Use("scalar");
        const Bytes expected = runner_.Run(type, input, src, dst);
        const FidelityCheck scalar = runner_.Fidelity();
        if (kernels::Use(GetParam().Name).Name != GetParam().Name) {
            return testing::AssertionFailure() << "the " << GetParam().Name << " kernel";
        }
        const Bytes actual = runner_.Run(type, input, src, dst);
        const FidelityCheck& kernel = runner_.Fidelity();
        if (expected != actual) {
            std::size_t at = 0;
            while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
                ++at;
            }
            return testing::AssertionFailure()
                   << "type " << type << ": outputs of " << expected.size() << " (scalar) and "
                   << actual.size() << " (kernel) bytes first differ at " << at;
        }
        if (scalar.Found != kernel.Found || scalar.TargetLacks != kernel.TargetLacks ||
            scalar.Offset != kernel.Offset || scalar.CodePoint != kernel.CodePoint) {
            return testing::AssertionFailure()
                   << "type " << type << ": the notes differ (scalar at " << scalar.Offset
                   << ", kernel at " << kernel.Offset << ")";
        }
        return testing::AssertionSuccess();
    }

private:
    test::MemoryRunner runner_;
};

Bytes Background(const Bytes& pattern, std::size_t length) {
    Bytes bytes;
    while (bytes.size() < length) {
        bytes.push_back(pattern[bytes.size() % pattern.size()]);
    }
    return bytes;
}

// Each unit after 0-130 bytes of ASCII (with and without line ends), then 70 more: every chunk
// offset, twice.
TEST_P(Utf8KernelAgainstScalar, unitAtEveryOffset) {
    for (const ConvertType type : kUtf8Types) {
        const SourceUnits units = UnitsOf(type);
        std::vector<Bytes> all = units.Text;
        all.insert(all.end(), units.Noted.begin(), units.Noted.end());
        for (const Bytes& unit : all) {
            for (const Bytes& pattern : {Hex("61"), Hex("61 62 0D 0A")}) {
                for (std::size_t offset = 0; offset <= 130; ++offset) {
                    Bytes input = Background(pattern, offset);
                    input.insert(input.end(), unit.begin(), unit.end());
                    const Bytes after = Background(pattern, 70);
                    input.insert(input.end(), after.begin(), after.end());
                    ASSERT_TRUE(SameAsScalar(type, input, 3, 1)) << "after " << offset;
                    ASSERT_TRUE(SameAsScalar(type, input, 0, 0)) << "after " << offset;
                }
            }
        }
    }
}

// Each unit just before, across and after the end of the first wide block, after ASCII and after
// characters, so that the ASCII runs and the character runs meet the block's end.
TEST_P(Utf8KernelAgainstScalar, unitAcrossTheWideBlockEnd) {
    for (const ConvertType type : kUtf8Types) {
        const SourceUnits units = UnitsOf(type);
        std::vector<Bytes> all = units.Text;
        all.insert(all.end(), units.Noted.begin(), units.Noted.end());
        for (const Bytes& unit : all) {
            for (const Bytes& pattern : {Hex("61"), units.Text[0]}) {
                for (std::size_t offset = kWide - 6; offset <= kWide + 2; ++offset) {
                    Bytes input = Background(pattern, offset);
                    input.insert(input.end(), unit.begin(), unit.end());
                    input.insert(input.end(), 40, 'a');
                    ASSERT_TRUE(SameAsScalar(type, input, 0, 0)) << "after " << offset;
                }
            }
        }
    }
}

// Backgrounds of characters for EUC-JP and Shift_JIS sources, before a unit: two-byte characters
// alone, then with a byte of ASCII or a kana of one byte between (so the unit meets every parity),
// then with line ends, so that the character runs' 64-byte windows meet the unit at every offset,
// a lead byte at a window's last byte among them.
std::vector<Bytes> CharacterBackgrounds(ConvertType type) {
    if (SourceOf(type) == TextEncoding::EucJp) {
        return {Hex("A4 A2"), Hex("B0 A1 61"), Hex("8E B1 A4 A2 2C"), Hex("A4 A2 0D 0A"),
                Hex("A4 A2 0A")};
    }
    return {Hex("82 A0"), Hex("88 9F B1"), Hex("82 A0 2C"), Hex("82 A0 0D 0A"), Hex("95 5C 0D")};
}

constexpr ConvertType kToUtf8Types[] = {kEucToUtf8, kSjisToUtf8};

// Each unit after 0-70 bytes of characters, then characters again: every offset of the runs'
// windows, under line endings that translate and that do not.
TEST_P(Utf8KernelAgainstScalar, unitAfterCharactersAtEveryOffset) {
    for (const ConvertType type : kToUtf8Types) {
        const SourceUnits units = UnitsOf(type);
        std::vector<Bytes> all = units.Text;
        all.insert(all.end(), units.Noted.begin(), units.Noted.end());
        for (const Bytes& unit : all) {
            for (const Bytes& pattern : CharacterBackgrounds(type)) {
                for (std::size_t offset = 0; offset <= 70; ++offset) {
                    Bytes input = Background(pattern, offset);
                    input.insert(input.end(), unit.begin(), unit.end());
                    const Bytes after = Background(pattern, 70);
                    input.insert(input.end(), after.begin(), after.end());
                    for (const auto& [src, dst] : {std::pair<EolKind, EolKind>{0, 0}, {1, 3}}) {
                        ASSERT_TRUE(SameAsScalar(type, input, src, dst))
                            << "after " << offset << ", SrcEol " << src << " DstEol " << dst;
                    }
                }
            }
        }
    }
}

// Characters of one and two bytes mixed at random without long ASCII, so that the runs' windows
// end on every kind of byte and the character after a window starts on either: a fault at a
// window's edge shows in a few kilobytes.
TEST_P(Utf8KernelAgainstScalar, mixedCharactersOverManyWindows) {
    std::mt19937 random(64);
    for (const ConvertType type : kToUtf8Types) {
        const bool euc = SourceOf(type) == TextEncoding::EucJp;
        const std::vector<Bytes> units =
            euc ? std::vector<Bytes>{Hex("A4 A2"), Hex("B0 A1"), Hex("8E B1"), Hex("61"),
                                     Hex("2C"),    Hex("0A"),    Hex("0D")}
                : std::vector<Bytes>{Hex("82 A0"), Hex("88 9F"), Hex("B1"), Hex("DF"),
                                     Hex("95 5C"), Hex("61"),    Hex("0A"), Hex("0D")};
        for (int round = 0; round < 6; ++round) {
            Bytes input;
            while (input.size() < 4000) {
                const Bytes& unit = units[random() % units.size()];
                input.insert(input.end(), unit.begin(), unit.end());
            }
            ASSERT_TRUE(SameAsScalar(type, input, 0, 0)) << "round " << round;
            ASSERT_TRUE(SameAsScalar(type, input, 3, 1)) << "round " << round;
        }
    }
}

// ASCII of 1-40 bytes between characters, at every offset: the runs stop for the vector copy of
// ASCII at the 17th ASCII byte in a row and take short ASCII themselves.
TEST_P(Utf8KernelAgainstScalar, asciiOfEveryLengthBetweenCharacters) {
    for (const ConvertType type : kToUtf8Types) {
        const Bytes character = UnitsOf(type).Text[0];
        for (std::size_t length = 1; length <= 40; ++length) {
            for (std::size_t offset = 0; offset < 8; ++offset) {
                Bytes input(offset, 'x');
                for (int k = 0; k < 12; ++k) {
                    input.insert(input.end(), character.begin(), character.end());
                    input.insert(input.end(), length, k % 3 == 0 ? '\n' : '7');
                }
                ASSERT_TRUE(SameAsScalar(type, input, 0, 0)) << length << " after " << offset;
                ASSERT_TRUE(SameAsScalar(type, input, 3, 1)) << length << " after " << offset;
            }
        }
    }
}

// Random text of characters, ASCII runs of every length, line ends and noted sequences, over
// several wide blocks, under every line-ending setting.
TEST_P(Utf8KernelAgainstScalar, randomTextUnderEveryLineEndingSetting) {
    std::mt19937 random(2026);
    for (const ConvertType type : kUtf8Types) {
        const SourceUnits units = UnitsOf(type);
        for (int round = 0; round < 4; ++round) {
            Bytes input;
            const std::size_t length = round < 2 ? 3000 : 2 * kWide + 777;
            while (input.size() < length) {
                const unsigned pick = random() % 16;
                if (pick < 6) {
                    input.insert(input.end(), random() % 80,
                                 'a' + static_cast<char>(random() % 26));
                } else if (pick < 8) {
                    input.push_back(random() % 2 ? kCr : kLf);
                } else if (pick < 15 || round % 2 == 1) {
                    const Bytes& unit = units.Text[random() % units.Text.size()];
                    input.insert(input.end(), unit.begin(), unit.end());
                } else {
                    const Bytes& unit = units.Noted[random() % units.Noted.size()];
                    input.insert(input.end(), unit.begin(), unit.end());
                }
            }
            for (EolKind src = 0; src <= 4; ++src) {
                for (EolKind dst = 0; dst <= 4; ++dst) {
                    ASSERT_TRUE(SameAsScalar(type, input, src, dst))
                        << "round " << round << " SrcEol " << src << " DstEol " << dst;
                }
            }
        }
    }
}

// The lead-class bits of each kernel against their definition, every byte value at every position
// of the 64 bytes.
TEST_P(Utf8KernelAgainstScalar, leadBitsOfEveryByteAtEveryPosition) {
    const kernels::Kernel& kernel = kernels::Use(GetParam().Name);
    ASSERT_EQ(kernel.Name, GetParam().Name);
    if (kernel.EucLeadBits == nullptr || kernel.SjisLeadBits == nullptr) {
        GTEST_SKIP() << "untested: the " << kernel.Name << " kernel walks the runs by bytes";
    }
    const auto sjisLead = [](unsigned b) {
        return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    };
    std::mt19937 random(7);
    for (unsigned value = 0; value < 256; ++value) {
        for (std::size_t at = 0; at < 64; ++at) {
            std::uint8_t bytes[64];
            for (std::uint8_t& b : bytes) {
                b = static_cast<std::uint8_t>(random());
            }
            bytes[at] = static_cast<std::uint8_t>(value);
            std::uint64_t lead = 0;
            std::uint64_t high = 0;
            for (std::size_t k = 0; k < 64; ++k) {
                lead |= std::uint64_t{sjisLead(bytes[k])} << k;
                high |= std::uint64_t{bytes[k] >= 0x80} << k;
            }
            const kernels::ByteBits euc = kernel.EucLeadBits(bytes);
            const kernels::ByteBits sjis = kernel.SjisLeadBits(bytes);
            ASSERT_EQ(euc.Lead, high) << value << " at " << at;
            ASSERT_EQ(euc.High, high) << value << " at " << at;
            ASSERT_EQ(sjis.Lead, lead) << value << " at " << at;
            ASSERT_EQ(sjis.High, high) << value << " at " << at;
        }
    }
}

// The edges of the UTF-8 character runs' 64-byte windows: sequences that are not UTF-8 (overlong,
// among them those of characters the targets hold, U+0041 and U+00A7; surrogate, above U+10FFFF,
// C0, C1, F5-FF, lone and extra continuation bytes, characters cut short), the limits of the valid
// forms beside them, CR and LF, NUL and U+FEFF.
const std::vector<Bytes>& WindowEdges() {
    static const std::vector<Bytes> edges = {
        Hex("E0 81 81"),    Hex("E0 82 A7"), Hex("C1 81"),       Hex("E0 80 80"),
        Hex("E0 9F BF"),    Hex("E0 A0 80"), Hex("ED A0 80"),    Hex("ED BF BF"),
        Hex("ED 9F BF"),    Hex("EF BF BF"), Hex("F4 90 80 80"), Hex("F0 80 80 80"),
        Hex("F0 90 80 80"), Hex("C0 80"),    Hex("C1 BF"),       Hex("C2 80"),
        Hex("DF BF"),       Hex("80"),       Hex("BF 80"),       Hex("E3 81"),
        Hex("E3"),          Hex("C2"),       Hex("E3 81 82 82"), Hex("F5 80"),
        Hex("FF"),          Hex("0D 0A"),    Hex("0D"),          Hex("0A"),
        Hex("00"),          Hex("EF BB BF"), Hex("E3 81 0A")};
    return edges;
}

// Each edge among characters of one, two and three bytes, at every offset of a window and more:
// the windows start where the characters before fall, so an edge lands at each place of one,
// cut by a window's end, or as a window's first byte; then at the very end of the input, where
// the end of the block stands for a start.
TEST_P(Utf8KernelAgainstScalar, edgeAmongCharactersAtEveryOffset) {
    const std::vector<Bytes> backgrounds = {Hex("E3 81 82"), Hex("C2 A5 E3 81 82 61"),
                                            Hex("E4 BF A0 2C 31 32 2C"), Hex("E3 81 82 0D 0A")};
    for (const ConvertType type : {kUtf8ToEuc, kUtf8ToSjis}) {
        for (const Bytes& edge : WindowEdges()) {
            for (const Bytes& background : backgrounds) {
                for (std::size_t offset = 0; offset <= 72; ++offset) {
                    Bytes input = Background(background, offset);
                    input.insert(input.end(), edge.begin(), edge.end());
                    ASSERT_TRUE(SameAsScalar(type, input, 0, 0)) << "at the end, " << offset;
                    const Bytes after = Background(background, 70);
                    input.insert(input.end(), after.begin(), after.end());
                    ASSERT_TRUE(SameAsScalar(type, input, 0, 0)) << "after " << offset;
                    ASSERT_TRUE(SameAsScalar(type, input, 3, 1)) << "after " << offset;
                }
            }
        }
    }
}

// Each edge just before, across and after the end of the first wide block, among characters.
TEST_P(Utf8KernelAgainstScalar, edgeAcrossTheWideBlockEnd) {
    for (const ConvertType type : {kUtf8ToEuc, kUtf8ToSjis}) {
        for (const Bytes& edge : WindowEdges()) {
            for (std::size_t offset = kWide - 6; offset <= kWide + 2; ++offset) {
                Bytes input = Background(Hex("E3 81 82 C2 A5"), offset);
                input.insert(input.end(), edge.begin(), edge.end());
                const Bytes after = Background(Hex("E4 BF A0"), 40);
                input.insert(input.end(), after.begin(), after.end());
                ASSERT_TRUE(SameAsScalar(type, input, 0, 0)) << "after " << offset;
            }
        }
    }
}

// Every character U+0001-U+FFFF but the surrogates, in order and then among ASCII, so that each
// goes through the runs' table of the target's bytes and the steps' table alike.
TEST_P(Utf8KernelAgainstScalar, everyCharacterOfTheBasicPlane) {
    Bytes inOrder;
    Bytes amongAscii;
    for (char32_t u = 1; u <= 0xFFFF; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) {
            continue;
        }
        std::uint8_t bytes[4] = {};
        const int count = unicode::Utf8BytesOf(u, bytes);
        inOrder.insert(inOrder.end(), bytes, bytes + count);
        amongAscii.insert(amongAscii.end(), bytes, bytes + count);
        amongAscii.push_back(static_cast<std::uint8_t>('a' + u % 26));
    }
    for (const ConvertType type : {kUtf8ToEuc, kUtf8ToSjis}) {
        ASSERT_TRUE(SameAsScalar(type, inOrder, 0, 0));
        ASSERT_TRUE(SameAsScalar(type, amongAscii, 0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Utf8KernelAgainstScalar, testing::ValuesIn(EveryKernel()),
                         [](const testing::TestParamInfo<KernelRow>& row) {
                             return row.param.Name;
                         });

// Where the runs stop for long ASCII, against counting the bytes one by one: single bits, runs of
// 15-18 ASCII bytes at every position and random masks.
TEST(LongAscii, stopsAtTheSeventeenthAsciiByteInARow) {
    const auto counted = [](std::uint64_t ascii) {
        int row = 0;
        for (std::size_t k = 0; k < 64; ++k) {
            row = (ascii >> k & 1) != 0 ? row + 1 : 0;
            if (row == kernels::kAsciiInRun + 1) {
                return k;
            }
        }
        return std::size_t{64};
    };
    std::vector<std::uint64_t> masks = {0,
                                        ~std::uint64_t{0},
                                        0x1FFFF,
                                        0xFFFF,
                                        std::uint64_t{0x1FFFF} << 47,
                                        std::uint64_t{0xFFFF} << 48};
    for (int length = 15; length <= 18; ++length) {
        for (int at = 0; at + length <= 64; ++at) {
            masks.push_back(((std::uint64_t{1} << length) - 1) << at);
        }
    }
    std::mt19937_64 random(17);
    for (int k = 0; k < 2000; ++k) {
        masks.push_back(random() | random() | random());
    }
    for (const std::uint64_t ascii : masks) {
        ASSERT_EQ(unicode::LongAsciiAt(ascii), counted(ascii)) << std::hex << ascii;
    }
}

// The second bytes of a window's characters, against walking them one by one: runs of lead-class
// bytes of every length at every position, and random masks, sparse and dense.
TEST(WindowStarts, secondBytesAsWalkedOneByOne) {
    const auto walked = [](std::uint64_t leads) {
        std::uint64_t second = 0;
        for (std::size_t k = 0; k < 64; ++k) {
            if ((leads >> k & 1) != 0) {
                second |= k + 1 < 64 ? std::uint64_t{1} << (k + 1) : 0;
                ++k;
            }
        }
        return second;
    };
    std::vector<std::uint64_t> masks = {0, ~std::uint64_t{0}, std::uint64_t{1} << 63, 1};
    for (int length = 1; length <= 64; ++length) {
        for (int at = 0; at + length <= 64; ++at) {
            masks.push_back((length == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length) - 1)
                            << at);
        }
    }
    std::mt19937_64 random(63);
    for (int k = 0; k < 3000; ++k) {
        masks.push_back(random());
        masks.push_back(random() | random());
        masks.push_back(random() & random());
    }
    for (const std::uint64_t leads : masks) {
        ASSERT_EQ(unicode::SecondBytes(leads), walked(leads)) << std::hex << leads;
    }
}

} // namespace
} // namespace tavik
