// The two stream converters over real files, through the 512-byte block frame.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/validate.h"
#include "memory_runner.h"
#include "test_support.h"
#include "tests/model/reference_converters.h"

namespace tavik {
namespace {

using test::Bytes;
using test::Hex;
using test::Printed;
using test::PrintTo;
using test::RunConverter;

struct StreamRow {
    const char* Name;
    Bytes Input;
    EolKind SrcEol;
    EolKind DstEol;
    Bytes Expected;
};

class EucToSjisCase : public testing::TestWithParam<StreamRow> {};
class SjisToEucCase : public testing::TestWithParam<StreamRow> {};

TEST_P(EucToSjisCase, converts) {
    const StreamRow& row = GetParam();
    EXPECT_BYTES_EQ(row.Expected, RunConverter(0, row.Input, row.SrcEol, row.DstEol));
}

TEST_P(SjisToEucCase, converts) {
    const StreamRow& row = GetParam();
    EXPECT_BYTES_EQ(row.Expected, RunConverter(1, row.Input, row.SrcEol, row.DstEol));
}

// The same rows after 511 plain bytes, so that every row crosses the first block boundary and the
// first flush point.
Bytes AfterPlainPrefix(const Bytes& bytes) {
    Bytes prefixed(511 + bytes.size(), 'x');
    std::copy(bytes.begin(), bytes.end(), prefixed.begin() + 511);
    return prefixed;
}

TEST_P(EucToSjisCase, convertsAfter511PlainBytes) {
    const StreamRow& row = GetParam();
    EXPECT_BYTES_EQ(AfterPlainPrefix(row.Expected),
                    RunConverter(0, AfterPlainPrefix(row.Input), row.SrcEol, row.DstEol));
}

TEST_P(SjisToEucCase, convertsAfter511PlainBytes) {
    const StreamRow& row = GetParam();
    EXPECT_BYTES_EQ(AfterPlainPrefix(row.Expected),
                    RunConverter(1, AfterPlainPrefix(row.Input), row.SrcEol, row.DstEol));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EucToSjisCase,
    testing::Values(
        StreamRow{"hiragana_lf_ends_with_eof_mark", Hex("A4 A2 0A"), 0, 0, Hex("82 A0 0A 1A")},
        StreamRow{"ss2_half_width_kana", Hex("8E B1"), 0, 0, Hex("B1 1A")},
        StreamRow{"lone_lead_at_end_dropped", Hex("41 B0"), 0, 0, Hex("41 1A")},
        StreamRow{"pending_shift_at_end_dropped", Hex("41 8E"), 0, 0, Hex("41 1A")},
        StreamRow{"empty_gives_eof_mark", Hex(""), 0, 0, Hex("1A")},
        StreamRow{"byte_after_shift_not_translated", Hex("8E 0A"), 3, 1, Hex("0A 1A")},
        StreamRow{"invalid_partner_combined", Hex("A4 0A"), 3, 1, Hex("82 88 1A")},
        StreamRow{"existing_eof_mark_kept", Hex("41 1A"), 0, 0, Hex("41 1A 1A")},
        // SS3 and two bytes A1-FE are one character, taken whole: a JIS X 0212 character that
        // Shift_JIS lacks becomes the geta mark, and the next pair converts as it is.
        StreamRow{"ss3_taken_whole", Hex("8F B0 A1 A4 A2"), 0, 0, Hex("81 AC 82 A0 1A")},
        // After SS3, a byte that is not A1-FE is copied as after SS2; so is the first byte when
        // the second is not A1-FE, which then starts afresh.
        StreamRow{"ss3_then_no_character", Hex("8F 41 8F B0 41 8F B0 0A"), 3, 1,
                  Hex("41 B0 41 B0 0D 0A 1A")},
        StreamRow{"lf_to_crlf", Hex("61 0A 62 0A"), 3, 1, Hex("61 0D 0A 62 0D 0A 1A")},
        StreamRow{"crlf_removed", Hex("61 0D 0A 62"), 1, 0, Hex("61 62 1A")},
        StreamRow{"cr_source_really_crlf", Hex("61 0D 0A"), 2, 1, Hex("61 0D 0A 0A 1A")},
        StreamRow{"lf_removed_cr_kept", Hex("0D 0A 0A"), 3, 0, Hex("0D 1A")},
        StreamRow{"src_none_ignores_dst", Hex("0D 0A 0D"), 0, 3, Hex("0D 0A 0D 1A")},
        StreamRow{"high_bytes_outside_classes_pass", Hex("80 A0 FF"), 0, 0, Hex("80 A0 FF 1A")}),
    test::RowName());

INSTANTIATE_TEST_SUITE_P(
    Cases, SjisToEucCase,
    testing::Values(
        StreamRow{"kana_alone_is_kept", Hex("B1"), 0, 0, Hex("8E B1")},
        StreamRow{"kana_then_eof_mark", Hex("B1 1A"), 0, 0, Hex("8E B1")},
        StreamRow{"pair_then_eof_mark", Hex("82 A0 1A"), 0, 0, Hex("A4 A2")},
        StreamRow{"pair_without_eof_mark_is_whole", Hex("82 A0"), 0, 0, Hex("A4 A2")},
        StreamRow{"final_newline_kept", Hex("61 0A"), 0, 0, Hex("61 0A")},
        StreamRow{"empty_gives_empty", Hex(""), 0, 0, Hex("")},
        StreamRow{"lone_lead_at_end_dropped", Hex("41 82"), 0, 0, Hex("41")},
        StreamRow{"lone_lead_after_eof_mark", Hex("41 1A 82"), 0, 0, Hex("41")},
        StreamRow{"lead_then_lf_copied_untranslated", Hex("82 0A 1A"), 3, 1, Hex("82 0A")},
        StreamRow{"lead_then_non_trail_copied", Hex("82 31 41"), 0, 0, Hex("82 31 41")},
        StreamRow{"lead_then_7F_copied", Hex("82 7F 0A"), 3, 1, Hex("82 7F 0D 0A")},
        StreamRow{"lead_then_lead_byte_pairs", Hex("82 82 A0"), 0, 0, Hex("A3 E2 8E A0")},
        StreamRow{"eof_mark_inside_kept", Hex("1A 41"), 0, 0, Hex("1A 41")},
        StreamRow{"only_one_final_mark_dropped", Hex("41 1A 1A"), 0, 0, Hex("41 1A")},
        StreamRow{"crlf_to_lf", Hex("61 0D 0A 62 0D 0A"), 1, 3, Hex("61 0A 62 0A")},
        StreamRow{"src_none_ignores_dst", Hex("61 0D 0A"), 0, 2, Hex("61 0D 0A")},
        StreamRow{"lf_to_cr", Hex("61 0A"), 3, 2, Hex("61 0D")},
        // Lead byte 80 goes through the arithmetic; user-defined F0 40 and F0 9F are eucJP-ms's
        // F5 A1 and F6 A1.
        StreamRow{"lead_80_and_user_defined", Hex("80 40 F0 40 F0 9F"), 0, 0,
                  Hex("9F A1 F5 A1 F6 A1")},
        StreamRow{"bytes_outside_classes_pass", Hex("FD FE FF 7F"), 0, 0, Hex("FD FE FF 7F")}),
    test::RowName());

// Many blocks whose last one is short: everything arrives, wherever the flushes fell; only a
// final end-of-file mark is left out.
TEST(SjisToEuc, severalBlocksShortLastBlockLoseNothing) {
    for (const std::size_t size : {511u, 512u, 513u, 1023u, 1024u, 1025u, 1537u, 5000u}) {
        Bytes input;
        for (std::size_t i = 0; i < size; ++i) {
            input.push_back(static_cast<std::uint8_t>('a' + i % 26));
        }
        EXPECT_BYTES_EQ(input, RunConverter(1, input, 0, 0)) << size << " bytes";
        Bytes marked = input;
        marked.push_back(0x1A);
        EXPECT_BYTES_EQ(input, RunConverter(1, marked, 0, 0)) << size << " bytes + 1A";
    }
}

// 513 letters and one lead byte: the lead byte has no partner and goes; every letter stays.
TEST(SjisToEuc, leadByteAfterFullBlockDropped) {
    Bytes input(513, 0x41);
    input.push_back(0x82);
    EXPECT_BYTES_EQ(Bytes(513, 0x41), RunConverter(1, input, 0, 0));
}

// The same character at every position around the first block boundaries and the flush points:
// a pair split between two blocks, or between two output chunks, converts like any other.
struct SplitRow {
    const char* Name;
    ConvertType Type;
    Bytes Unit;     // bytes placed after the filler
    Bytes Expected; // what the unit becomes
    EolKind SrcEol;
    EolKind DstEol;
};

class SplitAtEveryPosition : public testing::TestWithParam<SplitRow> {};

TEST_P(SplitAtEveryPosition, convertsTheSame) {
    const SplitRow& row = GetParam();
    for (std::size_t filler = 500; filler <= 1040; ++filler) {
        Bytes input(filler, 'x');
        input.insert(input.end(), row.Unit.begin(), row.Unit.end());
        input.insert(input.end(), row.Unit.begin(), row.Unit.end());
        input.push_back('y');
        Bytes expected(filler, 'x');
        expected.insert(expected.end(), row.Expected.begin(), row.Expected.end());
        expected.insert(expected.end(), row.Expected.begin(), row.Expected.end());
        expected.push_back('y');
        if (row.Type == 0) {
            expected.push_back(0x1A);
        }
        const Bytes actual = RunConverter(row.Type, input, row.SrcEol, row.DstEol);
        ASSERT_PRED_FORMAT2(test::BytesEqual, expected, actual) << "filler " << filler;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Units, SplitAtEveryPosition,
    testing::Values(SplitRow{"euc_pair", 0, Hex("B0 A1"), Hex("88 9F"), 0, 0},
                    SplitRow{"euc_ss2_kana", 0, Hex("8E B1"), Hex("B1"), 0, 0},
                    SplitRow{"euc_lf_to_crlf", 0, Hex("A4 A2 0A"), Hex("82 A0 0D 0A"), 3, 1},
                    SplitRow{"sjis_pair", 1, Hex("88 9F"), Hex("B0 A1"), 0, 0},
                    SplitRow{"sjis_kana", 1, Hex("B1"), Hex("8E B1"), 0, 0},
                    SplitRow{"sjis_crlf_to_lf", 1, Hex("82 A0 0D 0A"), Hex("A4 A2 0A"), 1, 3},
                    SplitRow{"sjis_cr_to_crlf", 1, Hex("0D"), Hex("0D 0A"), 2, 1}),
    test::RowName());

// Every two-byte input, each a file of its own, through both converters, against the model, with
// line endings as they are; those holding CR or LF also with CR made CR+LF and with LF removed.
struct DirectionRow {
    const char* Name;
    ConvertType Type;
};

class EveryTwoByteInput : public testing::TestWithParam<DirectionRow> {};

TEST_P(EveryTwoByteInput, matchesTheModel) {
    const ConvertType type = GetParam().Type;
    test::MemoryRunner runner;
    for (int sequence = 0; sequence < 65536; ++sequence) {
        const Bytes input{static_cast<std::uint8_t>(sequence >> 8),
                          static_cast<std::uint8_t>(sequence & 0xFF)};
        const bool hasLineEnd =
            std::ranges::any_of(input, [](auto b) { return b == kCr || b == kLf; });
        for (const auto& [srcEol, dstEol] : {std::pair{0, 0}, std::pair{2, 1}, std::pair{3, 0}}) {
            if (srcEol != 0 && !hasLineEnd) {
                continue;
            }
            model::ModelCheck check;
            ASSERT_PRED_FORMAT2(test::BytesEqual,
                                model::ModelConvert(type, input, srcEol, dstEol, &check),
                                runner.Run(type, input, srcEol, dstEol))
                << "SrcEol " << srcEol << ", DstEol " << dstEol;
            ASSERT_EQ(check.Found, runner.Fidelity().Found) << Printed(input);
            if (check.Found) {
                ASSERT_EQ(check.TargetLacks, runner.Fidelity().TargetLacks) << Printed(input);
                ASSERT_EQ(check.Offset, runner.Fidelity().Offset) << Printed(input);
            }
        }
    }
}

// Every three-byte input that starts with a byte that takes the next (EUC-JP lead bytes and
// shifts, Shift_JIS lead bytes), against the model: output and the check's note.
TEST_P(EveryTwoByteInput, everyThreeByteInputAfterATakerMatchesTheModel) {
    const ConvertType type = GetParam().Type;
    test::MemoryRunner runner;
    for (int first = 0x80; first <= 0xFF; ++first) {
        const bool taker = type == 0
                               ? (first >= 0xA1 && first <= 0xFE) || first == 0x8E || first == 0x8F
                               : IsSjisLead(static_cast<std::uint8_t>(first));
        if (!taker) {
            continue;
        }
        // A third of the second and third bytes after SS3, every 13th after the other takers.
        for (int rest = 0; rest < 65536; rest += type == 0 && first == 0x8F ? 3 : 13) {
            const Bytes input{static_cast<std::uint8_t>(first),
                              static_cast<std::uint8_t>(rest >> 8),
                              static_cast<std::uint8_t>(rest & 0xFF)};
            model::ModelCheck check;
            ASSERT_PRED_FORMAT2(test::BytesEqual, model::ModelConvert(type, input, 3, 1, &check),
                                runner.Run(type, input, 3, 1));
            ASSERT_EQ(check.Found, runner.Fidelity().Found) << Printed(input);
            if (check.Found) {
                ASSERT_EQ(check.TargetLacks, runner.Fidelity().TargetLacks) << Printed(input);
                ASSERT_EQ(check.Offset, runner.Fidelity().Offset) << Printed(input);
            }
        }
    }
}

// The converters' note and the validity check agree: a text with a problem has its first one
// where the check notes it, invalid text or a character the target lacks alike.
TEST_P(EveryTwoByteInput, noteAgreesWithTheValidityCheck) {
    const ConvertType type = GetParam().Type;
    test::MemoryRunner runner;
    std::mt19937 random(20261220);
    const std::vector<Bytes> pieces{Hex("B0 A1"),    Hex("88 9F"), Hex("8F B0 A1"), Hex("8F A2 B7"),
                                    Hex("8F A1 A1"), Hex("FA 40"), Hex("F2 40"),    Hex("F5 A1"),
                                    Hex("8E B1"),    Hex("EB 40"), Hex("41"),       Hex("0A"),
                                    Hex("00"),       Hex("80"),    Hex("FF")};
    for (int round = 0; round < 3000; ++round) {
        Bytes input;
        for (auto count = random() % 12; count > 0; --count) {
            const Bytes& piece = pieces[random() % pieces.size()];
            input.insert(input.end(), piece.begin(), piece.end());
        }
        runner.Run(type, input, 0, 0);
        const Validity validity = ValidityOf(input, type);
        std::optional<std::uint64_t> first = validity.bFirstInvalid;
        bool lacks = false;
        if (validity.bFirstLacking && (!first || *validity.bFirstLacking < *first)) {
            first = validity.bFirstLacking;
            lacks = true;
        }
        ASSERT_EQ(first.has_value(), runner.Fidelity().Found) << Printed(input);
        if (first) {
            ASSERT_EQ(*first, runner.Fidelity().Offset) << Printed(input);
            ASSERT_EQ(lacks, runner.Fidelity().TargetLacks) << Printed(input);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, EveryTwoByteInput,
                         testing::Values(DirectionRow{"EucToSjis", 0},
                                         DirectionRow{"SjisToEuc", 1}),
                         test::RowName());

} // namespace
} // namespace tavik
