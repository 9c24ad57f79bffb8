// Byte classes, pair arithmetic and line-ending translation.

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/pair_lanes.h"
#include "test_support.h"

namespace tavik {
namespace {

using test::Bytes;
using test::Hex;
using test::PrintTo;

// ---- Byte classes: every byte value against the ranges written out by hand.

struct ClassRow {
    const char* Name;
    bool (*Test)(std::uint8_t);
    std::vector<std::pair<int, int>> Ranges;
};

class ByteClass : public testing::TestWithParam<ClassRow> {};

// Every one of the 256 byte values is checked, and the expected answer is the union of the row's
// inclusive ranges. For example, with IsSjisLead's ranges 80..9F and E0..FC, byte A0 must test
// false and E0 true.
TEST_P(ByteClass, holdsExactlyItsRanges) {
    const ClassRow& row = GetParam();
    for (int b = 0; b < 256; ++b) {
        bool expected = false;
        for (const auto& [lo, hi] : row.Ranges) {
            expected = expected || (b >= lo && b <= hi);
        }
        // The byte is printed in hex next to the class name, so a failure names the exact value
        // that disagrees.
        EXPECT_EQ(row.Test(static_cast<std::uint8_t>(b)), expected)
            << row.Name << " of 0x" << std::hex << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ByteClass,
    testing::Values(ClassRow{"IsSjisKana", IsSjisKana, {{0xA0, 0xDF}}},
                    ClassRow{"IsSjisLead", IsSjisLead, {{0x80, 0x9F}, {0xE0, 0xFC}}},
                    ClassRow{"IsSjisTrail", IsSjisTrail, {{0x40, 0x7E}, {0x80, 0xFC}}},
                    ClassRow{"IsEucLead", IsEucLead, {{0xA1, 0xFE}}},
                    ClassRow{"IsEucShift", IsEucShift, {{0x8E, 0x8F}}}),
    test::RowName());

// ---- Pair arithmetic.

struct PairRow {
    const char* Name;
    Bytes Input;
    Bytes Expected;
};

class EucPair : public testing::TestWithParam<PairRow> {};
class SjisPair : public testing::TestWithParam<PairRow> {};

// EucPairToSjis rewrites both bytes in place through its reference parameters, so the test reads
// the result back out of first and second.
TEST_P(EucPair, toSjis) {
    const PairRow& row = GetParam();
    std::uint8_t first = row.Input[0];
    std::uint8_t second = row.Input[1];
    EucPairToSjis(first, second);
    EXPECT_BYTES_EQ(row.Expected, (Bytes{first, second}));
}

// Shift_JIS to EUC-JP: the JIS result with bit 7 set, as the converter writes it.
TEST_P(SjisPair, toEuc) {
    // SjisPairToJis leaves a pair with bit 7 clear; the round-trip test below compares it against
    // the bare row and cell. ORing 0x80 here turns that pair into its EUC-JP form, so 88 9F must
    // come out as B0 A1.
    const PairRow& row = GetParam();
    std::uint8_t first = row.Input[0];
    std::uint8_t second = row.Input[1];
    SjisPairToJis(first, second);
    EXPECT_BYTES_EQ(row.Expected, (Bytes{static_cast<std::uint8_t>(first | 0x80),
                                         static_cast<std::uint8_t>(second | 0x80)}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EucPair,
    testing::Values(PairRow{"kanji_row_16", Hex("B0 A1"), Hex("88 9F")},
                    PairRow{"hiragana_a", Hex("A4 A2"), Hex("82 A0")},
                    PairRow{"ideographic_space", Hex("A1 A1"), Hex("81 40")},
                    PairRow{"lead_above_9F_moves_over_kana", Hex("E0 A1"), Hex("E0 9F")},
                    PairRow{"second_byte_skips_7F", Hex("A1 E0"), Hex("81 80")},
                    PairRow{"second_byte_just_below_7F", Hex("A1 DF"), Hex("81 7E")},
                    PairRow{"last_cell_of_last_row", Hex("FE FE"), Hex("EF FC")},
                    PairRow{"invalid_partner_still_combined", Hex("A4 0A"), Hex("82 88")}),
    test::RowName());

INSTANTIATE_TEST_SUITE_P(
    Cases, SjisPair,
    testing::Values(PairRow{"kanji_row_16", Hex("88 9F"), Hex("B0 A1")},
                    PairRow{"hiragana_a", Hex("82 A0"), Hex("A4 A2")},
                    PairRow{"ideographic_space", Hex("81 40"), Hex("A1 A1")},
                    PairRow{"trail_below_7F", Hex("81 7E"), Hex("A1 DF")},
                    PairRow{"trail_above_7F", Hex("81 80"), Hex("A1 E0")},
                    PairRow{"lead_E0", Hex("E0 9F"), Hex("E0 A1")},
                    PairRow{"lead_80_outside_jis_rows", Hex("80 40"), Hex("9F A1")},
                    PairRow{"lead_F0_outside_jis_rows", Hex("F0 40"), Hex("FF A1")},
                    PairRow{"lead_F0_even_row", Hex("F0 9F"), Hex("80 A1")}),
    test::RowName());

// Every JIS X 0208 row and cell goes to Shift_JIS and back unchanged, and lands in the ranges
// Shift_JIS uses for double-byte characters.
TEST(PairArithmetic, everyJisCodeRoundTrips) {
    // This covers all 94 by 94 = 8836 JIS codes, from 21 to 7E in each byte.
    for (int row = 0x21; row <= 0x7E; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            std::uint8_t first = static_cast<std::uint8_t>(row | 0x80);
            std::uint8_t second = static_cast<std::uint8_t>(cell | 0x80);
            EucPairToSjis(first, second);
            // The lead must fall in 81..EF, which is tighter than IsSjisLead. The JIS rows never
            // reach leads F0..FC, and never reach 80.
            ASSERT_TRUE(IsSjisLead(first) && first >= 0x81 && first <= 0xEF)
                << std::hex << row << " " << cell;
            ASSERT_TRUE(IsSjisTrail(second)) << std::hex << row << " " << cell;
            // The round trip runs on the very bytes EucPairToSjis produced. The expected values
            // are row and cell without bit 7, because SjisPairToJis yields seven-bit JIS.
            SjisPairToJis(first, second);
            ASSERT_EQ(first, row) << std::hex << row << " " << cell;
            ASSERT_EQ(second, cell) << std::hex << row << " " << cell;
        }
    }
}

// ---- The eight-pair lanes against the one-pair arithmetic and the byte classes, over all 65,536
// pairs: pair k of the 65,536 goes to lane k % 8, so every pair meets every lane position.

// The pairs p * 8 .. p * 8 + 7, first byte high: 16 bytes.
std::array<std::uint8_t, kBytesPerLanes> EightPairs(int p) {
    // Each pair number is written high byte first. For p = 16 the block holds pairs 80..87, so the
    // bytes read 00 80, 00 81, up to 00 87.
    std::array<std::uint8_t, kBytesPerLanes> in{};
    for (std::size_t lane = 0; lane < kPairsPerLanes; ++lane) {
        const int pair = p * 8 + static_cast<int>(lane);
        in[2 * lane] = static_cast<std::uint8_t>(pair >> 8);
        in[2 * lane + 1] = static_cast<std::uint8_t>(pair & 0xFF);
    }
    return in;
}

struct LaneRow {
    const char* Name;
    // Lanes converts one block of kBytesPerLanes bytes from in to out. It returns how many leading
    // pairs it counted as convertible.
    std::size_t (*Lanes)(const std::uint8_t*, std::uint8_t*);
    bool (*StartsPair)(std::uint8_t, std::uint8_t);
    void (*OnePair)(std::uint8_t&, std::uint8_t&);
};

class PairLaneFunctions : public testing::TestWithParam<LaneRow> {};

TEST_P(PairLaneFunctions, matchOnePairAtATimeForEveryPair) {
    // When kPairLanes is false, GTEST_SKIP ends the test before any lane function is called.
    if constexpr (!kPairLanes) {
        GTEST_SKIP() << "the pair lanes are used on little-endian machines only";
    }
    const LaneRow& row = GetParam();
    // 65536 / 8 = 8192 blocks, so every two-byte value appears exactly once across all the blocks.
    for (int p = 0; p < 65536 / 8; ++p) {
        const auto in = EightPairs(p);
        std::array<std::uint8_t, kBytesPerLanes> out{};
        const std::size_t counted = row.Lanes(in.data(), out.data());
        std::size_t leading = 0;
        // leading is the run of pairs, starting at lane 0, that StartsPair accepts, stopping at
        // the first rejected pair. The lane function's return value must equal this run length.
        while (leading < kPairsPerLanes && row.StartsPair(in[2 * leading], in[2 * leading + 1])) {
            ++leading;
        }
        ASSERT_EQ(counted, leading) << "pairs from " << std::hex << p * 8;
        // All eight lanes are compared with the one-pair result, including lanes past the counted
        // run. The lane output must therefore match OnePair for every pair, not just the accepted
        // ones.
        for (std::size_t lane = 0; lane < kPairsPerLanes; ++lane) {
            std::uint8_t first = in[2 * lane];
            std::uint8_t second = in[2 * lane + 1];
            row.OnePair(first, second);
            ASSERT_PRED_FORMAT2(test::BytesEqual, (Bytes{first, second}),
                                (Bytes{out[2 * lane], out[2 * lane + 1]}))
                << "pair " << std::hex << int{in[2 * lane]} << " " << int{in[2 * lane + 1]};
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPair, PairLaneFunctions,
                         testing::Values(LaneRow{"EucPairsToSjis", EucPairsToSjis,
                                                 [](std::uint8_t first, std::uint8_t second) {
                                                     // An EUC pair starts a lane run only when both bytes
                                                     // are EUC leads, and the first byte lies outside
                                                     // F5..F8 and below FD.
                                                     return IsEucLead(first) && IsEucLead(second) &&
                                                            !(first >= 0xF5 && first <= 0xF8) &&
                                                            first < 0xFD;
                                                 },
                                                 EucPairToSjis},
                                         LaneRow{"SjisPairsToEuc", SjisPairsToEuc,
                                                 [](std::uint8_t first, std::uint8_t second) {
                                                     // A Shift_JIS pair starts a run only when its lead
                                                     // is in 81..9F, E0..EA, ED or EE, and its second
                                                     // byte passes IsSjisTrail.
                                                     return ((first >= 0x81 && first <= 0x9F) ||
                                                             (first >= 0xE0 && first <= 0xEA) ||
                                                             first == 0xED || first == 0xEE) &&
                                                            IsSjisTrail(second);
                                                 },
                                                 [](std::uint8_t& first, std::uint8_t& second) {
                                                     SjisPairToJis(first, second);
                                                     // Bit 7 is set on both bytes so that the one-pair
                                                     // result matches SjisPairsToEuc, which writes EUC-JP
                                                     // bytes.
                                                     first =
                                                         static_cast<std::uint8_t>(first | 0x80);
                                                     second =
                                                         static_cast<std::uint8_t>(second | 0x80);
                                                 }}),
                         test::RowName());

// ---- Line endings: the whole table, every SrcEol and DstEol against CR, LF and a letter.

struct EolRow {
    const char* Name;
    EolKind SrcEol;
    std::uint8_t Input;
    // What comes out for DstEol 0, 1, 2, 3; "" is nothing.
    std::array<const char*, 4> Expected;
};

class Eol : public testing::TestWithParam<EolRow> {};

TEST_P(Eol, translatesByTheTable) {
    const EolRow& row = GetParam();
    // Each row is run against all four DstEol values, 0 to 3, and each result is checked against
    // the matching Expected entry.
    for (EolKind dst = 0; dst <= 3; ++dst) {
        ConvertJob job;
        job.SrcEol = row.SrcEol;
        job.DstEol = dst;
        // Only the first n output bytes are collected, so a return of 0 yields an empty result,
        // and that matches an "" entry.
        std::uint8_t out1 = 0xEE;
        std::uint8_t out2 = 0xEE;
        // TranslateEol returns how many bytes to emit. For example, cr_cr with DstEol 1 returns 2,
        // with out1 = 0D and out2 = 0A.
        const int n = TranslateEol(row.Input, out1, out2, job);
        Bytes actual;
        if (n >= 1) {
            actual.push_back(out1);
        }
        if (n == 2) {
            actual.push_back(out2);
        }
        EXPECT_BYTES_EQ(Hex(row.Expected[static_cast<std::size_t>(dst)]), actual)
            << "DstEol " << dst;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Eol,
    testing::Values(EolRow{"none_cr", 0, kCr, {"0D", "0D", "0D", "0D"}},
                    EolRow{"none_lf", 0, kLf, {"0A", "0A", "0A", "0A"}},
                    EolRow{"crlf_cr", 1, kCr, {"", "0D", "0D", ""}},
                    EolRow{"crlf_lf", 1, kLf, {"", "0A", "", "0A"}},
                    EolRow{"crlf_letter", 1, 'a', {"61", "61", "61", "61"}},
                    EolRow{"cr_cr", 2, kCr, {"", "0D 0A", "0D", "0A"}},
                    EolRow{"cr_lf_passes", 2, kLf, {"0A", "0A", "0A", "0A"}},
                    EolRow{"lf_cr_passes", 3, kCr, {"0D", "0D", "0D", "0D"}},
                    EolRow{"lf_lf", 3, kLf, {"", "0D 0A", "0D", "0A"}},
                    EolRow{"lf_letter", 3, 'a', {"61", "61", "61", "61"}},
                    EolRow{"src_out_of_range_is_off", 7, kLf, {"0A", "0A", "0A", "0A"}},
                    EolRow{"src_negative_is_off", -1, kCr, {"0D", "0D", "0D", "0D"}}),
    test::RowName());

// For SrcEol 1 to 3, a DstEol of 9 lies outside 0..3. TranslateEol then returns 1 and hands back
// CR or LF unchanged, even where an in-range DstEol would drop or expand it.
TEST(Eol, destinationOutOfRangeLeavesTheByte) {
    for (EolKind src = 1; src <= 3; ++src) {
        for (const std::uint8_t ch : {kCr, kLf}) {
            ConvertJob job;
            job.SrcEol = src;
            job.DstEol = 9;
            std::uint8_t out1 = 0;
            std::uint8_t out2 = 0;
            ASSERT_EQ(TranslateEol(ch, out1, out2, job), 1);
            EXPECT_EQ(out1, ch) << "SrcEol " << src;
        }
    }
}

} // namespace
} // namespace tavik
