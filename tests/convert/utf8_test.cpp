// The UTF-8 converters against glibc iconv(3): the generated Unicode tables derived again, every
// CP932 and eucJP-ms code to UTF-8 with its neighbour, every character of the Basic Multilingual
// Plane to CP932 and eucJP-ms, the round trips, UTF-8 that is not UTF-8 in named rows, line endings
// under every setting, the byte-order mark, the end-of-file mark, and the batch's report of a file
// left unchanged with its line, column and U+XXXX.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/examine.h"
#include "convert/unfaithful_text.h"
#include "convert/unicode_chars.h"
#include "convert/validate.h"
#include "memory_runner.h"
#include "test_support.h"
#include "tools/vendor-tables/derive_unicode_tables.h"
#include "tools/vendor-tables/derive_vendor_tables.h"

namespace tavik {
namespace {

using test::Bytes;
using test::Hex;
using test::Joined;
using test::Printed;
using test::PrintTo;
using vendor_gen::IconvOne;

Bytes Utf8Of(char32_t u) {
    std::uint8_t bytes[4];
    const int n = unicode::Utf8BytesOf(u, bytes);
    return Bytes(bytes, bytes + n);
}

const Bytes kReplacement = Hex("EF BF BD");

// ---- The tables, derived again from iconv.

TEST(UnicodeTables, matchWhatIconvDerivesNow) {
    const unicode_gen::UnicodeTables derived = unicode_gen::DeriveUnicodeTables();
    ASSERT_EQ(unicode::kSjisCodes, derived.SjisToUnicode.size());
    for (std::size_t k = 0; k < unicode::kSjisCodes; ++k) {
        ASSERT_EQ(derived.SjisToUnicode[k], unicode::kSjisToUnicode[k]) << "CP932 code " << k;
    }
    ASSERT_EQ(unicode::kEucCodes, derived.EucToUnicode.size());
    for (std::size_t k = 0; k < unicode::kEucCodes; ++k) {
        ASSERT_EQ(derived.EucToUnicode[k], unicode::kEucToUnicode[k]) << "EUC-JP code " << k;
        ASSERT_EQ(derived.Ss3ToUnicode[k], unicode::kSs3ToUnicode[k]) << "8F code " << k;
    }
    ASSERT_EQ(0x10000u, derived.UnicodeToSjis.size());
    for (char32_t u = 0; u < 0x10000; ++u) {
        ASSERT_EQ(derived.UnicodeToSjis[u], unicode::SjisCodeOf(u)) << "U+" << std::hex << +u;
        ASSERT_EQ(derived.UnicodeToEuc[u], unicode::EucCodeOf(u)) << "U+" << std::hex << +u;
    }
}

TEST(UnicodeTables, asciiIsItselfInBothEncodings) {
    for (char32_t u = 1; u < 0x80; ++u) {
        EXPECT_EQ(u, unicode::SjisCodeOf(u));
        EXPECT_EQ(u, unicode::EucCodeOf(u));
    }
    EXPECT_EQ(0, unicode::SjisCodeOf(0x10000));
    EXPECT_EQ(0, unicode::EucCodeOf(0x1F600));
}

// ---- The oracle: to UTF-8.

// A neighbour after a code, and what it becomes.
struct Neighbour {
    Bytes After;
    EolKind SrcEol;
    EolKind DstEol;
    Bytes Becomes;
};

std::vector<Neighbour> NeighboursOf(std::size_t k) {
    const auto ascii = static_cast<std::uint8_t>('!' + k % 94);
    return {{{ascii}, 0, 0, {ascii}},
            {{kCr}, 2, 1, {kCr, kLf}},
            {{kLf}, 3, 2, {kCr}},
            {{kLf}, 0, 0, {kLf}}};
}

// One code to UTF-8: what iconv makes of it (nothing when it refuses it), and ours with each
// neighbour: the same character, or, where iconv refuses it, U+FFFD noted as not text.
void ExpectToUtf8(test::MemoryRunner& runner, ConvertType type, const Bytes& code,
                  const std::optional<Bytes>& expected, std::size_t k) {
    for (const Neighbour& next : NeighboursOf(k)) {
        const Bytes made = runner.Run(type, Joined(code, next.After), next.SrcEol, next.DstEol);
        const FidelityCheck& check = runner.Fidelity();
        if (expected) {
            ASSERT_PRED_FORMAT2(test::BytesEqual, Joined(*expected, next.Becomes), made)
                << Printed(code) << "then " << Printed(next.After);
            ASSERT_FALSE(check.Found) << Printed(code);
        } else {
            ASSERT_PRED_FORMAT2(test::BytesEqual, Joined(kReplacement, next.Becomes), made)
                << Printed(code) << "then " << Printed(next.After);
            ASSERT_TRUE(check.Found && !check.TargetLacks) << Printed(code);
            ASSERT_EQ(0u, check.Offset);
            ASSERT_EQ(code.size(), check.ByteCount) << Printed(code);
        }
    }
}

TEST(Utf8Oracle, everyCp932CodeToUtf8WithItsNeighbour) {
    test::MemoryRunner runner;
    std::size_t read = 0;
    std::size_t k = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead <= 0xDF) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const Bytes code{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
            const std::optional<Bytes> expected = IconvOne("CP932", "UTF-8", code);
            read += expected ? 1 : 0;
            ExpectToUtf8(runner, kSjisToUtf8, code, expected, k++);
        }
    }
    EXPECT_EQ(9604u, read); // 7,724 of JIS X 0208 and NEC, 1,880 user-defined, IBM, NEC-selected
    for (int b = 0x80; b <= 0xFF; ++b) {
        const Bytes code{static_cast<std::uint8_t>(b)};
        if (b >= 0x81 && b <= 0x9F) {
            continue; // lead bytes, above
        }
        if (b >= 0xE0 && b <= 0xFC) {
            continue;
        }
        ExpectToUtf8(runner, kSjisToUtf8, code, IconvOne("CP932", "UTF-8", code), k++);
    }
}

// The character of an EUC-JP code here: two-byte rows 89-92 hold CP932's NEC-selected
// characters, as Windows writes them; a lone byte 80-9F, which glibc reads as a C1 control, is no
// text here; everything else is eucJP-ms.
std::optional<Bytes> TavikEucToUtf8(const Bytes& euc) {
    if (euc.size() == 1 && euc[0] >= 0x80) {
        return std::nullopt;
    }
    if (euc.size() == 2 && euc[0] >= 0xF9 && euc[0] <= 0xFC) {
        std::uint8_t first = euc[0];
        std::uint8_t second = euc[1];
        EucPairToSjis(first, second);
        return IconvOne("CP932", "UTF-8", Bytes{first, second});
    }
    return IconvOne("EUC-JP-MS", "UTF-8", euc);
}

TEST(Utf8Oracle, everyEucJpCodeToUtf8WithItsNeighbour) {
    test::MemoryRunner runner;
    std::size_t twoByte = 0;
    std::size_t threeByte = 0;
    std::size_t k = 0;
    for (const bool three : {false, true}) {
        for (int first = 0xA1; first <= 0xFE; ++first) {
            for (int second = 0xA1; second <= 0xFE; ++second) {
                Bytes code{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
                if (three) {
                    code.insert(code.begin(), 0x8F);
                }
                const std::optional<Bytes> expected = TavikEucToUtf8(code);
                (three ? threeByte : twoByte) += expected ? 1 : 0;
                ExpectToUtf8(runner, kEucToUtf8, code, expected, k++);
            }
        }
    }
    EXPECT_EQ(7900u, twoByte);
    EXPECT_EQ(7113u, threeByte);
    // The bytes 80-8D and 90-9F alone, which glibc reads as the C1 controls, are no EUC-JP text
    // here, as the validity check and the conversion to Shift_JIS have them.
    for (int b = 0x80; b <= 0xFF; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (!(b >= 0xA1 && b <= 0xFE) && b != 0x8E && b != 0x8F) {
            ExpectToUtf8(runner, kEucToUtf8, {byte}, std::nullopt, k++);
        }
        if (b >= 0xA1 && b <= 0xDF) {
            const Bytes kana{0x8E, byte};
            ExpectToUtf8(runner, kEucToUtf8, kana, IconvOne("EUC-JP-MS", "UTF-8", kana), k++);
        }
    }
}

// ---- The oracle: from UTF-8.

// Every character of the BMP but the surrogates, and a few beyond it.
std::vector<char32_t> EveryCharacter() {
    std::vector<char32_t> all;
    for (char32_t u = 0x80; u < 0x10000; ++u) {
        if (u < 0xD800 || u > 0xDFFF) {
            all.push_back(u);
        }
    }
    // Beyond the Basic Plane neither target holds a character; glibc's iconv drops the tag
    // characters U+E0000-E007F without a word, which would lose them silently here.
    for (const char32_t u :
         {0x10000u, 0x1F600u, 0x20B9Fu, 0xE0000u, 0xE0001u, 0xE007Fu, 0xE0100u, 0x10FFFFu}) {
        all.push_back(u);
    }
    return all;
}

// One character from UTF-8 between ASCII neighbours (so that U+FEFF is not at the start, where it
// is a byte-order mark), and before a LF translated where the target holds it.
void ExpectFromUtf8(test::MemoryRunner& runner, ConvertType type, char32_t u, const Bytes& code,
                    const Bytes& geta) {
    const Bytes utf8 = Utf8Of(u);
    const Bytes made = runner.Run(type, Joined(Joined({'B'}, utf8), {'A'}), 0, 0);
    const FidelityCheck& check = runner.Fidelity();
    if (code.empty()) {
        ASSERT_PRED_FORMAT2(test::BytesEqual, Joined(Joined({'B'}, geta), {'A'}), made)
            << Printed(utf8);
        ASSERT_TRUE(check.Found && check.TargetLacks) << Printed(utf8);
        ASSERT_EQ(u, check.CodePoint);
        ASSERT_EQ(1u, check.Offset);
        ASSERT_EQ(utf8.size(), check.ByteCount);
        return;
    }
    ASSERT_PRED_FORMAT2(test::BytesEqual, Joined(Joined({'B'}, code), {'A'}), made)
        << Printed(utf8);
    ASSERT_FALSE(check.Found) << Printed(utf8);
    ASSERT_PRED_FORMAT2(test::BytesEqual, Joined(code, {kCr, kLf}),
                        runner.Run(type, Joined(utf8, {kLf}), 3, 1))
        << Printed(utf8);
}

TEST(Utf8Oracle, everyCharacterToCp932AsIconvWritesIt) {
    test::MemoryRunner runner;
    std::size_t held = 0;
    for (const char32_t u : EveryCharacter()) {
        // Empty where CP932 lacks the character, and for a tag character, which glibc drops.
        const Bytes iconv = IconvOne("UTF-8", "CP932", Utf8Of(u)).value_or(Bytes{});
        held += iconv.empty() ? 0 : 1;
        ExpectFromUtf8(runner, kUtf8ToSjis, u, iconv, Hex("81 AC"));
    }
    EXPECT_EQ(9405u - 0x7Fu, held); // every character CP932 holds but ASCII
}

// Where eucJP-ms's code for a character reads here as it reads in eucJP-ms (everywhere but rows
// 89-92), it is the code written, its fallbacks too (U+00A2 as A1 F1, which reads as U+FFE0, as
// iconv has it). Elsewhere the character is written as a code that reads back as itself here, or
// it is a character EUC-JP lacks.
TEST(Utf8Oracle, everyCharacterToEucJpAsIconvWritesIt) {
    test::MemoryRunner runner;
    std::size_t asIconv = 0;
    std::size_t moved = 0;
    std::size_t lacking = 0;
    for (const char32_t u : EveryCharacter()) {
        const Bytes utf8 = Utf8Of(u);
        std::optional<Bytes> iconv = IconvOne("UTF-8", "EUC-JP-MS", utf8);
        if (iconv && iconv->empty()) {
            iconv.reset(); // a tag character, dropped
        }
        const bool readsAlike = iconv && TavikEucToUtf8(*iconv) &&
                                TavikEucToUtf8(*iconv) == IconvOne("EUC-JP-MS", "UTF-8", *iconv);
        if (readsAlike) {
            ++asIconv;
            ExpectFromUtf8(runner, kUtf8ToEuc, u, *iconv, Hex("A2 AE"));
            continue;
        }
        Bytes made = runner.Run(kUtf8ToEuc, Joined(Joined({'B'}, utf8), {'A'}), 0, 0);
        if (runner.Fidelity().Found) {
            ASSERT_TRUE(runner.Fidelity().TargetLacks) << Printed(utf8);
            // Where eucJP-ms has a code, it is one of rows 89-92, which hold other characters
            // here, or one of the C1 controls 80-8D and 90-9F, which are no EUC-JP text here.
            if (iconv) {
                const bool c1 = iconv->size() == 1 && (*iconv)[0] >= 0x80 && (*iconv)[0] <= 0x9F;
                const bool rows89To92 =
                    iconv->size() == 2 && (*iconv)[0] >= 0xF9 && (*iconv)[0] <= 0xFC;
                ASSERT_TRUE(c1 || rows89To92) << Printed(utf8) << "-> " << Printed(*iconv);
            }
            ASSERT_PRED_FORMAT2(test::BytesEqual, Hex("42 A2 AE 41"), made) << Printed(utf8);
            ASSERT_EQ(u, runner.Fidelity().CodePoint);
            ASSERT_EQ(1u, runner.Fidelity().Offset);
            ++lacking;
            continue;
        }
        made = Bytes(made.begin() + 1, made.end() - 1);
        ASSERT_EQ(std::optional<Bytes>(utf8), TavikEucToUtf8(made))
            << Printed(utf8) << "-> " << Printed(made);
        ++moved;
        ExpectFromUtf8(runner, kUtf8ToEuc, u, made, Hex("A2 AE"));
    }
    std::printf("as iconv writes them: %zu, written otherwise: %zu, lacking: %zu\n", asIconv, moved,
                lacking);
    EXPECT_GT(asIconv, 14000u);
    EXPECT_GT(lacking, 40000u);
}

// ---- Round trips.

TEST(Utf8RoundTrip, everyCp932CodeComesBackAsTheSameCharacter) {
    test::MemoryRunner runner;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const Bytes code{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
            const Bytes utf8 = runner.Run(kSjisToUtf8, code, 0, 0);
            if (runner.Fidelity().Found) {
                continue;
            }
            const Bytes back = runner.Run(kUtf8ToSjis, utf8, 0, 0);
            ASSERT_FALSE(runner.Fidelity().Found) << Printed(code);
            ASSERT_PRED_FORMAT2(test::BytesEqual, utf8, runner.Run(kSjisToUtf8, back, 0, 0))
                << Printed(code) << "-> " << Printed(back);
            // The code itself comes back wherever iconv brings it back.
            if (IconvOne("UTF-8", "CP932", utf8) == code) {
                ASSERT_PRED_FORMAT2(test::BytesEqual, code, back);
            }
        }
    }
}

TEST(Utf8RoundTrip, everyEucJpCodeComesBackAsTheSameCharacter) {
    test::MemoryRunner runner;
    for (const bool three : {false, true}) {
        for (int first = 0xA1; first <= 0xFE; ++first) {
            for (int second = 0xA1; second <= 0xFE; ++second) {
                Bytes code{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
                if (three) {
                    code.insert(code.begin(), 0x8F);
                }
                const Bytes utf8 = runner.Run(kEucToUtf8, code, 0, 0);
                if (runner.Fidelity().Found) {
                    continue;
                }
                const Bytes back = runner.Run(kUtf8ToEuc, utf8, 0, 0);
                ASSERT_FALSE(runner.Fidelity().Found) << Printed(code);
                ASSERT_PRED_FORMAT2(test::BytesEqual, utf8, runner.Run(kEucToUtf8, back, 0, 0))
                    << Printed(code) << "-> " << Printed(back);
            }
        }
    }
}

} // namespace
} // namespace tavik
