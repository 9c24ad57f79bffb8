// The vendor characters of CP932 and eucJP-ms against glibc iconv(3): the generated tables derived
// again, every two-byte CP932 code and every two- and three-byte EUC-JP code that glibc reads,
// each followed by an ASCII byte, a CR or a LF, in both directions, the round trip, named rows with
// the literal bytes of real text, and the check's notes (where, what, why), also after the first
// 64 KiB and under every vector kernel.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/kernels.h"
#include "convert/vendor_tables.h"
#include "memory_runner.h"
#include "test_support.h"
#include "tools/vendor-tables/derive_vendor_tables.h"

namespace tavik {
namespace {

using test::Bytes;
using test::Hex;
using test::Joined;
using test::Printed;
using test::PrintTo;
using vendor_gen::IconvOne;

constexpr ConvertType kEucToSjis = 0;
constexpr ConvertType kSjisToEuc = 1;

// ---- The tables, derived again from iconv.

TEST(VendorTables, matchWhatIconvDerivesNow) {
    const vendor_gen::DerivedTables derived = vendor_gen::DeriveVendorTables();
    ASSERT_EQ(vendor::kIbmCodes, derived.IbmToNec.size());
    for (std::size_t k = 0; k < vendor::kIbmCodes; ++k) {
        EXPECT_EQ(derived.IbmToNec[k], vendor::kIbmToNec[k]) << "IBM extension " << k;
        EXPECT_NE(0, vendor::kIbmToNec[k]) << "every IBM extension has a NEC or JIS code";
    }
    ASSERT_EQ(vendor::kSs3KnownWords, derived.Ss3Known.size());
    for (std::size_t k = 0; k < vendor::kSs3KnownWords; ++k) {
        EXPECT_EQ(derived.Ss3Known[k], vendor::kSs3Known[k]) << "word " << k;
    }
    ASSERT_EQ(vendor::kSs3Cp932Codes, derived.Ss3ToCp932.size());
    for (std::size_t k = 0; k < vendor::kSs3Cp932Codes; ++k) {
        EXPECT_EQ(derived.Ss3ToCp932[k].Euc, vendor::kSs3ToCp932[k].Euc) << "entry " << k;
        EXPECT_EQ(derived.Ss3ToCp932[k].Sjis, vendor::kSs3ToCp932[k].Sjis) << "entry " << k;
    }
}

// ---- The oracle.

// The character of one code, as UCS-4; nothing when iconv does not read it.
std::optional<Bytes> CharacterOf(const char* encoding, const Bytes& code) {
    return IconvOne(encoding, "UCS-4BE", code);
}

// The character of an EUC-JP code as the converters write it: two-byte rows 89-92 hold CP932's
// NEC-selected characters, as Windows writes them; everything else is eucJP-ms.
std::optional<Bytes> TavikEucCharacter(const Bytes& euc) {
    if (euc.size() == 2 && euc[0] >= 0xF9 && euc[0] <= 0xFC) {
        std::uint8_t first = euc[0];
        std::uint8_t second = euc[1];
        EucPairToSjis(first, second);
        return CharacterOf("CP932", Bytes{first, second});
    }
    return CharacterOf("EUC-JP-MS", euc);
}

// A neighbour after a code, and what it becomes: an ASCII byte that changes with the code, a CR
// or a LF translated to CR LF.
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
            {{kLf}, 3, 1, {kCr, kLf}},
            {{kLf}, 0, 0, {kLf}}};
}

// Every two-byte code glibc's CP932 reads.
std::vector<Bytes> Cp932Codes() {
    std::vector<Bytes> codes;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const Bytes code{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
            if (CharacterOf("CP932", code)) {
                codes.push_back(code);
            }
        }
    }
    return codes;
}

// Every two-byte and three-byte code glibc's EUC-JP-MS reads (SS2 kana aside).
std::vector<Bytes> EucJpMsCodes() {
    std::vector<Bytes> codes;
    for (const bool three : {false, true}) {
        for (int first = 0xA1; first <= 0xFE; ++first) {
            for (int second = 0xA1; second <= 0xFE; ++second) {
                Bytes code{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
                if (three) {
                    code.insert(code.begin(), 0x8F);
                }
                if (CharacterOf("EUC-JP-MS", code)) {
                    codes.push_back(code);
                }
            }
        }
    }
    return codes;
}

bool IsUserDefinedEucLacks(const Bytes& sjis) {
    return sjis[0] == 0xF2 || sjis[0] == 0xF3;
}

TEST(VendorOracle, everyCp932CodeArrivesWithItsNeighbour) {
    test::MemoryRunner runner;
    const std::vector<Bytes> codes = Cp932Codes();
    EXPECT_GE(codes.size(), 7915u); // 7,915 CP932 characters and 1,880 user-defined
    std::size_t ibm = 0;
    std::size_t userDefined = 0;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const Bytes& code = codes[k];
        const Bytes first = runner.Run(kSjisToEuc, Joined(code, {'A'}), 0, 0);
        ASSERT_GE(first.size(), 3u) << Printed(code);
        const Bytes euc(first.begin(), first.end() - 1);
        const bool lacks = IsUserDefinedEucLacks(code);
        if (lacks) {
            EXPECT_BYTES_EQ(Hex("A2 AE"), euc) << Printed(code);
            EXPECT_TRUE(runner.Fidelity().Found && runner.Fidelity().TargetLacks) << Printed(code);
        } else {
            EXPECT_EQ(CharacterOf("CP932", code), TavikEucCharacter(euc))
                << Printed(code) << "-> " << Printed(euc);
            EXPECT_FALSE(runner.Fidelity().Found) << Printed(code);
            // Outside NEC row 13 (whose characters that JIS X 0208 also has iconv writes in JIS
            // rows) and the NEC-selected and IBM rows, the code is the one iconv writes.
            if (code[0] != 0x87 && code[0] != 0xED && code[0] != 0xEE && code[0] < 0xFA) {
                EXPECT_EQ(IconvOne("CP932", "EUC-JP-MS", code), euc) << Printed(code);
            }
        }
        ibm += code[0] >= 0xFA && !lacks && !runner.Fidelity().Found ? 1 : 0;
        userDefined += code[0] >= 0xF0 && code[0] <= 0xF9 && !lacks ? 1 : 0;
        for (const Neighbour& next : NeighboursOf(k)) {
            ASSERT_PRED_FORMAT2(
                test::BytesEqual, Joined(euc, next.Becomes),
                runner.Run(kSjisToEuc, Joined(code, next.After), next.SrcEol, next.DstEol))
                << Printed(code) << "then " << Printed(next.After);
        }
    }
    EXPECT_EQ(388u, ibm);
    EXPECT_EQ(1880u - 376u, userDefined); // F2-F3 are the rows eucJP-ms shares with NEC
}

TEST(VendorOracle, everyEucJpMsCodeArrivesWithItsNeighbour) {
    test::MemoryRunner runner;
    const std::vector<Bytes> codes = EucJpMsCodes();
    std::size_t threeByte = 0;
    std::size_t threeByteHeld = 0;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const Bytes& code = codes[k];
        const bool three = code.size() == 3;
        std::optional<Bytes> expected = IconvOne("EUC-JP-MS", "CP932", code);
        if (!three) {
            // Two-byte codes keep the pair arithmetic (the user-defined rows moved to CP932's
            // F0-F1 and F4): NEC row 13's characters that JIS X 0208 also has stay in row 13, and
            // rows 89-92 hold the NEC-selected characters, as Windows reads EUC-JP.
            std::uint8_t first = code[0];
            std::uint8_t second = code[1];
            EucPairToSjis(first, second);
            const bool userRow = (code[0] >= 0xF5 && code[0] <= 0xF8) || code[0] >= 0xFD;
            const Bytes made{static_cast<std::uint8_t>(first + (userRow ? 5 : 0)), second};
            EXPECT_EQ(TavikEucCharacter(code), CharacterOf("CP932", made)) << Printed(code);
            expected = made;
        }
        const bool lacks = !expected;
        ASSERT_TRUE(three || !lacks) << "every two-byte code has a CP932 code: " << Printed(code);
        const Bytes sjis = lacks ? Hex("81 AC") : *expected;
        threeByte += three ? 1 : 0;
        threeByteHeld += three && !lacks ? 1 : 0;
        const Bytes first = runner.Run(kEucToSjis, Joined(code, {'A'}), 0, 0);
        EXPECT_EQ(lacks, runner.Fidelity().Found) << Printed(code);
        EXPECT_EQ(lacks, runner.Fidelity().TargetLacks) << Printed(code);
        for (const Neighbour& next : NeighboursOf(k)) {
            ASSERT_PRED_FORMAT2(
                test::BytesEqual, Joined(Joined(sjis, next.Becomes), {0x1A}),
                runner.Run(kEucToSjis, Joined(code, next.After), next.SrcEol, next.DstEol))
                << Printed(code) << "then " << Printed(next.After);
        }
    }
    EXPECT_EQ(7113u, threeByte);
    EXPECT_EQ(1328u, threeByteHeld); // 282 of JIS X 0212, 106 IBM extensions, 940 user-defined
}

// Shift_JIS to EUC-JP and back: the same character for every CP932 code that EUC-JP holds, and
// the same bytes but for the IBM extensions, which come back as their NEC-selected or JIS codes.
TEST(VendorOracle, roundTripKeepsEveryCharacter) {
    test::MemoryRunner runner;
    for (const Bytes& code : Cp932Codes()) {
        if (IsUserDefinedEucLacks(code)) {
            continue;
        }
        const Bytes euc = runner.Run(kSjisToEuc, Joined(code, {0x1A}), 0, 0);
        const Bytes back = runner.Run(kEucToSjis, euc, 0, 0);
        ASSERT_EQ(3u, back.size()) << Printed(code);
        const Bytes sjis(back.begin(), back.begin() + 2);
        if (code[0] >= 0xFA) {
            EXPECT_EQ(CharacterOf("CP932", code), CharacterOf("CP932", sjis)) << Printed(code);
        } else {
            EXPECT_BYTES_EQ(code, sjis);
        }
    }
}

// ---- Named rows with the literal bytes of real text.

struct VendorRow {
    const char* Name;
    ConvertType Type;
    Bytes Input;
    Bytes Expected;
};

class VendorCase : public testing::TestWithParam<VendorRow> {};

TEST_P(VendorCase, converts) {
    const VendorRow& row = GetParam();
    test::MemoryRunner runner;
    EXPECT_BYTES_EQ(row.Expected, runner.Run(row.Type, row.Input, 0, 0));
    EXPECT_FALSE(runner.Fidelity().Found);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VendorCase,
    testing::Values(
        // "10時～12時 ⅰ 髙橋 ①" as eucJP-ms writes it: ⅰ and 髙 three-byte, ① NEC row 13.
        VendorRow{"eucjp_ms_times_and_names", kEucToSjis,
                  Hex("31 30 BB FE A1 C1 31 32 BB FE 20 8F F3 F3 20 8F F4 FB B6 B6 20 AD A1"),
                  Hex("31 30 8E 9E 81 60 31 32 8E 9E 20 FA 40 20 FB FC 8B B4 20 87 40 1A")},
        // glibc's EUC-JP writes U+FF5E as JIS X 0212's 8F A2 B7: CP932's 81 60, and the A stays.
        VendorRow{"fullwidth_tilde_then_a", kEucToSjis, Hex("8F A2 B7 41"), Hex("81 60 41 1A")},
        VendorRow{"ibm_small_roman_one", kSjisToEuc, Hex("FA 40"), Hex("FC F1")},
        VendorRow{"ibm_taka", kSjisToEuc, Hex("FB FC 8B B4"), Hex("FC E2 B6 B6")},
        VendorRow{"ibm_kanji_with_nec_selected_code", kSjisToEuc, Hex("FA 5C"), Hex("F9 A1")},
        VendorRow{"ibm_not_sign_has_a_jis_code", kSjisToEuc, Hex("FA 54"), Hex("A2 CC")},
        VendorRow{"user_defined_two_byte_rows", kSjisToEuc, Hex("F0 40 F1 FC F4 40 F4 FC"),
                  Hex("F5 A1 F8 FE FD A1 FE FE")},
        VendorRow{"user_defined_three_byte_rows", kSjisToEuc, Hex("F5 40 F9 FC"),
                  Hex("8F F5 A1 8F FE FE")},
        VendorRow{"user_defined_back", kEucToSjis, Hex("F5 A1 FE FE 8F F5 A1 8F FE FE"),
                  Hex("F0 40 F4 FC F5 40 F9 FC 1A")},
        VendorRow{"nec_rows_unchanged", kSjisToEuc, Hex("87 40 ED 40 EE FC"),
                  Hex("AD A1 F9 A1 FC FE")}),
    test::RowName());

// ---- The check: the first sequence that does not convert faithfully, where and why.

struct FidelityRow {
    const char* Name;
    ConvertType Type;
    Bytes Input;
    Bytes Output; // with or without Force
    bool Found;
    bool TargetLacks;
    std::uint64_t Offset;
    Bytes Sequence;
};

const std::vector<FidelityRow> kFidelityRows{
    {"euc_jis_x_0212_cp932_lacks", kEucToSjis, Hex("41 8F B0 A1 42"), Hex("41 81 AC 42 1A"), true,
     true, 1, Hex("8F B0 A1")},
    {"euc_ss3_no_character", kEucToSjis, Hex("41 8F A1 A1 42"), Hex("41 81 AC 42 1A"), true, false,
     1, Hex("8F A1 A1")},
    {"euc_ss3_then_ascii", kEucToSjis, Hex("41 8F B0 41"), Hex("41 B0 41 1A"), true, false, 1,
     Hex("8F B0 41")},
    {"euc_ss3_cut_by_the_end", kEucToSjis, Hex("41 8F B0"), Hex("41 B0 1A"), true, false, 1,
     Hex("8F B0")},
    {"euc_lead_with_ascii_partner", kEucToSjis, Hex("41 B0 41"), Hex("41 88 BF 1A"), true, false, 1,
     Hex("B0 41")},
    {"euc_lead_cut_by_the_end", kEucToSjis, Hex("41 B0"), Hex("41 1A"), true, false, 1, Hex("B0")},
    {"euc_ss2_with_a_kanji_byte", kEucToSjis, Hex("8E E0 41"), Hex("E0 41 1A"), true, false, 0,
     Hex("8E E0")},
    {"euc_nul", kEucToSjis, Hex("41 00"), Hex("41 00 1A"), true, false, 1, Hex("00")},
    {"euc_lone_80", kEucToSjis, Hex("B0 A1 80"), Hex("88 9F 80 1A"), true, false, 2, Hex("80")},
    {"euc_first_of_two", kEucToSjis, Hex("8F B0 A1 80"), Hex("81 AC 80 1A"), true, true, 0,
     Hex("8F B0 A1")},
    {"euc_faithful",
     kEucToSjis,
     Hex("8F A2 B7 41 B0 A1 8E B1"),
     Hex("81 60 41 88 9F B1 1A"),
     false,
     false,
     0,
     {}},
    {"sjis_user_defined_eucjp_lacks", kSjisToEuc, Hex("41 F2 40 42"), Hex("41 A2 AE 42"), true,
     true, 1, Hex("F2 40")},
    {"sjis_after_the_ibm_extensions", kSjisToEuc, Hex("FC 4C"), Hex("97 AD"), true, false, 0,
     Hex("FC 4C")},
    {"sjis_lead_without_characters", kSjisToEuc, Hex("88 9F EF 40"), Hex("B0 A1 FD A1"), true,
     false, 2, Hex("EF 40")},
    {"sjis_lone_a0", kSjisToEuc, Hex("41 A0"), Hex("41 8E A0"), true, false, 1, Hex("A0")},
    {"sjis_fd", kSjisToEuc, Hex("FD 41"), Hex("FD 41"), true, false, 0, Hex("FD")},
    {"sjis_lead_with_lf", kSjisToEuc, Hex("82 0A 41"), Hex("82 0A 41"), true, false, 0,
     Hex("82 0A")},
    {"sjis_lead_cut_by_the_end", kSjisToEuc, Hex("41 82"), Hex("41"), true, false, 1, Hex("82")},
    {"sjis_faithful",
     kSjisToEuc,
     Hex("FA 40 FB FC 87 40 B1"),
     Hex("FC F1 FC E2 AD A1 8E B1"),
     false,
     false,
     0,
     {}},
};

// The rows, after `prefix` plain bytes.
void ExpectRow(test::MemoryRunner& runner, const FidelityRow& row, std::size_t prefix,
               const std::string& where) {
    const Bytes plain(prefix, 'a');
    EXPECT_BYTES_EQ(Joined(plain, row.Output), runner.Run(row.Type, Joined(plain, row.Input), 0, 0))
        << where;
    const FidelityCheck& check = runner.Fidelity();
    EXPECT_EQ(row.Found, check.Found) << where;
    if (row.Found) {
        EXPECT_EQ(row.TargetLacks, check.TargetLacks) << where;
        EXPECT_EQ(prefix + row.Offset, check.Offset) << where;
        EXPECT_BYTES_EQ(row.Sequence, Bytes(check.Bytes, check.Bytes + check.ByteCount)) << where;
    }
}

TEST(Fidelity, notedWhereAndWhyUnderEveryKernel) {
    test::MemoryRunner runner;
    std::vector<std::string> ran;
    for (const kernels::Kernel& kernel : kernels::Available()) {
        kernels::Use(kernel.Name);
        ran.push_back(kernel.Name);
        for (const FidelityRow& row : kFidelityRows) {
            for (const std::size_t prefix : {std::size_t{0}, std::size_t{63}, std::size_t{511},
                                             std::size_t{65'535}, std::size_t{70'001}}) {
                ExpectRow(runner, row, prefix,
                          std::string(row.Name) + " after " + std::to_string(prefix) +
                              " bytes, kernel " + kernel.Name);
            }
        }
    }
    kernels::Use("");
    EXPECT_FALSE(ran.empty());
}

// The force flag changes nothing of the output, and stays for the next file; each file through the
// same job starts with a clean check.
TEST(Fidelity, forceStaysAndEachFileStartsClean) {
    test::MemoryRunner runner;
    runner.SetForce(true);
    EXPECT_BYTES_EQ(Hex("41 81 AC 1A"), runner.Run(kEucToSjis, Hex("41 8F B0 A1"), 0, 0));
    EXPECT_TRUE(runner.Fidelity().Found);
    EXPECT_TRUE(runner.Fidelity().Force);
    EXPECT_BYTES_EQ(Hex("88 9F 1A"), runner.Run(kEucToSjis, Hex("B0 A1"), 0, 0));
    EXPECT_FALSE(runner.Fidelity().Found);
    EXPECT_EQ(0u, runner.Fidelity().ByteCount);
    EXPECT_TRUE(runner.Fidelity().Force);
}

} // namespace
} // namespace tavik
