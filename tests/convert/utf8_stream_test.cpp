// The UTF-8 converters as streams: UTF-8 that is not UTF-8 in named rows, characters across the
// ends of blocks, line endings under every setting, the byte-order mark, the end-of-file mark, the
// validity check beside the converters, the batch's guard with its report (line, column, U+XXXX)
// and Force, and the engine against the reference model.

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/examine.h"
#include "convert/unfaithful_text.h"
#include "convert/validate.h"
#include "memory_runner.h"
#include "test_support.h"
#include "tests/model/reference_converters.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Hex;
using test::Joined;
using test::PrintTo;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

// ---- UTF-8 that is not UTF-8, and the byte-order mark in it.

struct Utf8Row {
    const char* Name;
    Bytes Input;
    bool TargetLacks; // else not UTF-8
    std::uint64_t Offset;
    Bytes There;        // the bytes the check notes
    char32_t CodePoint; // for TargetLacks
    Bytes ToSjis;       // what is written all the same (Force keeps it)
};

const Bytes kGeta = Hex("81 AC");

const Utf8Row kUtf8Rows[] = {
    {"valid_text_converts", Hex("41 E3 81 82 0A"), false, 0, {}, 0, Hex("41 82 A0 0A")},
    {"bom_at_the_start_is_dropped", Hex("EF BB BF E3 81 82"), false, 0, {}, 0, Hex("82 A0")},
    {"bom_in_the_middle_is_a_character_no_target_holds", Hex("41 EF BB BF 42"), true, 1,
     Hex("EF BB BF"), 0xFEFF, Hex("41 81 AC 42")},
    {"second_bom_at_the_start", Hex("EF BB BF EF BB BF 41"), true, 3, Hex("EF BB BF"), 0xFEFF,
     Hex("81 AC 41")},
    {"overlong_slash_two_bytes", Hex("41 C0 AF 42"), false, 1, Hex("C0"), 0,
     Hex("41 81 AC 81 AC 42")},
    {"overlong_c1", Hex("C1 BF"), false, 0, Hex("C1"), 0, Hex("81 AC 81 AC")},
    {"overlong_three_bytes", Hex("E0 80 AF"), false, 0, Hex("E0"), 0, Hex("81 AC 81 AC 81 AC")},
    {"overlong_four_bytes", Hex("F0 80 80 AF"), false, 0, Hex("F0"), 0,
     Hex("81 AC 81 AC 81 AC 81 AC")},
    {"surrogate_high", Hex("41 ED A0 80"), false, 1, Hex("ED"), 0, Hex("41 81 AC 81 AC 81 AC")},
    {"surrogate_low", Hex("ED BF BF 41"), false, 0, Hex("ED"), 0, Hex("81 AC 81 AC 81 AC 41")},
    {"above_10ffff", Hex("F4 90 80 80"), false, 0, Hex("F4"), 0, Hex("81 AC 81 AC 81 AC 81 AC")},
    {"f5_and_beyond", Hex("F5 80 80 80 FF"), false, 0, Hex("F5"), 0,
     Hex("81 AC 81 AC 81 AC 81 AC 81 AC")},
    {"lone_continuation_byte", Hex("41 80 42"), false, 1, Hex("80"), 0, Hex("41 81 AC 42")},
    {"cut_short_by_ascii", Hex("E3 81 41"), false, 0, Hex("E3 81"), 0, Hex("81 AC 41")},
    {"cut_short_by_a_line_end", Hex("E3 0A"), false, 0, Hex("E3"), 0, Hex("81 AC 0A")},
    {"cut_short_by_another_start", Hex("E3 81 E3 81 82"), false, 0, Hex("E3 81"), 0,
     Hex("81 AC 82 A0")},
    {"cut_short_by_the_end_of_the_file", Hex("41 F0 9F 98"), false, 1, Hex("F0 9F 98"), 0,
     Hex("41 81 AC")},
    {"nul_is_no_text", Hex("41 00 42"), false, 1, Hex("00"), 0, Hex("41 00 42")},
    {"largest_character_lacks", Hex("F4 8F BF BF"), true, 0, Hex("F4 8F BF BF"), 0x10FFFF,
     Hex("81 AC")},
    {"emoji_lacks", Hex("30 0A 31 F0 9F 98 80"), true, 3, Hex("F0 9F 98 80"), 0x1F600,
     Hex("30 0A 31 81 AC")},
    {"jis_x_0212_lacks_in_cp932", Hex("E4 BF A0"), true, 0, Hex("E4 BF A0"), 0x4FE0, Hex("81 AC")},
};

class Utf8Case : public testing::TestWithParam<Utf8Row> {};

TEST_P(Utf8Case, toShiftJis) {
    const Utf8Row& row = GetParam();
    test::MemoryRunner runner;
    EXPECT_BYTES_EQ(row.ToSjis, runner.Run(kUtf8ToSjis, row.Input, 0, 0));
    const FidelityCheck& check = runner.Fidelity();
    const bool clean = row.There.empty();
    ASSERT_EQ(!clean, check.Found);
    if (clean) {
        return;
    }
    EXPECT_EQ(row.TargetLacks, check.TargetLacks);
    EXPECT_EQ(row.Offset, check.Offset);
    EXPECT_BYTES_EQ(row.There, Bytes(check.Bytes, check.Bytes + check.ByteCount));
    EXPECT_EQ(row.CodePoint, check.CodePoint);
}

// The validity check finds the same first place.
TEST_P(Utf8Case, validityCheckAgrees) {
    const Utf8Row& row = GetParam();
    const Validity validity = ValidityOf(row.Input, kUtf8ToSjis);
    if (row.There.empty()) {
        EXPECT_FALSE(validity.bFirstInvalid);
        EXPECT_FALSE(validity.bFirstLacking);
    } else if (row.TargetLacks) {
        EXPECT_FALSE(validity.bFirstInvalid);
        EXPECT_EQ(std::optional<std::uint64_t>(row.Offset), validity.bFirstLacking);
    } else {
        EXPECT_EQ(std::optional<std::uint64_t>(row.Offset), validity.bFirstInvalid);
    }
}

// Everything the same at the end of the first 512-byte block: the row's bytes start at 509, so
// each sequence is cut by the block's end at one place or another, and read whole.
TEST_P(Utf8Case, acrossTheFirstBlockEnd) {
    const Utf8Row& row = GetParam();
    for (const std::size_t pad : {508u, 509u, 510u, 511u}) {
        test::MemoryRunner runner;
        const Bytes input = Joined(Bytes(pad, 'x'), row.Input);
        const Bytes expected = Joined(Bytes(pad, 'x'), row.ToSjis);
        if (row.Input.size() >= 3 && row.Input[0] == 0xEF && row.Input[1] == 0xBB) {
            continue; // a byte-order mark only at the start
        }
        EXPECT_BYTES_EQ(expected, runner.Run(kUtf8ToSjis, input, 0, 0)) << pad;
        if (!row.There.empty()) {
            EXPECT_EQ(pad + row.Offset, runner.Fidelity().Offset) << pad;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Utf8Case, testing::ValuesIn(kUtf8Rows), test::RowName{});

TEST(Utf8ToEuc, writesTheEucGetaAndReadsTheSameRows) {
    test::MemoryRunner runner;
    EXPECT_BYTES_EQ(Hex("41 A2 AE A2 AE 42"), runner.Run(kUtf8ToEuc, Hex("41 C0 AF 42"), 0, 0));
    EXPECT_TRUE(runner.Fidelity().Found && !runner.Fidelity().TargetLacks);
    // U+4FE0 is JIS X 0212 (8F B1 C2 in EUC-JP); U+E178 is CP932's user-defined F2 40, in the
    // rows that hold the NEC-selected characters here.
    EXPECT_BYTES_EQ(Hex("8F B1 C2"), runner.Run(kUtf8ToEuc, Hex("E4 BF A0"), 0, 0));
    EXPECT_FALSE(runner.Fidelity().Found);
    EXPECT_BYTES_EQ(Hex("A2 AE"), runner.Run(kUtf8ToEuc, Hex("EE 85 B8"), 0, 0));
    EXPECT_TRUE(runner.Fidelity().TargetLacks);
    EXPECT_EQ(0xE178u, runner.Fidelity().CodePoint);
    // The line: "10時～12時 ⅰ 髙橋 ①" (U+FF5E, U+2170, U+9AD9).
    const Bytes line =
        Hex("31 30 E6 99 82 EF BD 9E 31 32 E6 99 82 20 E2 85 B0 20 E9 AB 99 E6 A9 8B "
            "20 E2 91 A0");
    const Bytes euc = runner.Run(kUtf8ToEuc, line, 0, 0);
    EXPECT_FALSE(runner.Fidelity().Found);
    EXPECT_BYTES_EQ(line, runner.Run(kEucToUtf8, euc, 0, 0));
    const Bytes sjis = runner.Run(kUtf8ToSjis, line, 0, 0);
    EXPECT_BYTES_EQ(Hex("31 30 8E 9E 81 60 31 32 8E 9E 20 FA 40 20 FB FC 8B B4 20 87 40"), sjis);
    EXPECT_BYTES_EQ(line, runner.Run(kSjisToUtf8, sjis, 0, 0));
}

// ---- Legacy sources that are not text.

struct SourceRow {
    const char* Name;
    ConvertType Type;
    Bytes Input;
    std::uint64_t Offset;
    Bytes There;
    Bytes Expected;
};

const SourceRow kSourceRows[] = {
    {"sjis_lone_lead_then_lf", kSjisToUtf8, Hex("41 82 0A"), 1, Hex("82"), Hex("41 EF BF BD 0A")},
    {"sjis_lead_at_the_end", kSjisToUtf8, Hex("41 82"), 1, Hex("82"), Hex("41 EF BF BD")},
    {"sjis_no_character_there", kSjisToUtf8, Hex("85 40 41"), 0, Hex("85 40"), Hex("EF BF BD 41")},
    {"sjis_a0", kSjisToUtf8, Hex("A0"), 0, Hex("A0"), Hex("EF BF BD")},
    {"euc_lead_then_ascii", kEucToUtf8, Hex("B0 41"), 0, Hex("B0"), Hex("EF BF BD 41")},
    {"euc_ss3_cut_short", kEucToUtf8, Hex("8F B0 0D"), 0, Hex("8F B0"), Hex("EF BF BD 0D")},
    {"euc_ss3_at_the_end", kEucToUtf8, Hex("41 8F"), 1, Hex("8F"), Hex("41 EF BF BD")},
    {"euc_ss2_not_kana", kEucToUtf8, Hex("8E 41"), 0, Hex("8E"), Hex("EF BF BD 41")},
    {"euc_c1_byte", kEucToUtf8, Hex("41 85 42"), 1, Hex("85"), Hex("41 EF BF BD 42")},
    {"euc_no_character_there", kEucToUtf8, Hex("A9 A1"), 0, Hex("A9 A1"), Hex("EF BF BD")},
};

class SourceCase : public testing::TestWithParam<SourceRow> {};

TEST_P(SourceCase, isNotedAndWrittenAsTheReplacementCharacter) {
    const SourceRow& row = GetParam();
    test::MemoryRunner runner;
    EXPECT_BYTES_EQ(row.Expected, runner.Run(row.Type, row.Input, 0, 0));
    const FidelityCheck& check = runner.Fidelity();
    ASSERT_TRUE(check.Found);
    EXPECT_FALSE(check.TargetLacks);
    EXPECT_EQ(row.Offset, check.Offset);
    EXPECT_BYTES_EQ(row.There, Bytes(check.Bytes, check.Bytes + check.ByteCount));
    EXPECT_EQ(std::optional<std::uint64_t>(row.Offset),
              ValidityOf(row.Input, row.Type).bFirstInvalid);
}

INSTANTIATE_TEST_SUITE_P(Rows, SourceCase, testing::ValuesIn(kSourceRows), test::RowName{});

// ---- Line endings.

// What a line-end setting makes of one CR or LF, by itself (the table of eol.h), written out
// here again: the bytes for SrcEol 0-3 and DstEol 0-3.
Bytes LineEndOf(std::uint8_t b, EolKind src, EolKind dst) {
    const bool isEnd = (src == 1) || (src == 2 && b == kCr) || (src == 3 && b == kLf);
    if (!isEnd) {
        return {b};
    }
    if (src == 1) {
        if (dst == 0 || (dst == 2 && b == kLf) || (dst == 3 && b == kCr)) {
            return {};
        }
        return {b};
    }
    switch (dst) {
    case 0:
        return {};
    case 1:
        return {kCr, kLf};
    case 2:
        return {kCr};
    default:
        return {kLf};
    }
}

// In every encoding here CR and LF are never part of another character, so the output with
// translation is the output without it, each CR and LF translated alone.
Bytes Translated(const Bytes& untranslated, EolKind src, EolKind dst) {
    Bytes out;
    for (const std::uint8_t b : untranslated) {
        const Bytes made = b == kCr || b == kLf ? LineEndOf(b, src, dst) : Bytes{b};
        out.insert(out.end(), made.begin(), made.end());
    }
    return out;
}

struct EolRow {
    const char* Name;
    ConvertType Type;
    Bytes Text;
};

const EolRow kEolRows[] = {
    {"euc_to_utf8", kEucToUtf8, Hex("A4 A2 0D 0A 8E B1 0D 8F B0 A1 0A 0A 41 0D 0D A4 A4")},
    {"sjis_to_utf8", kSjisToUtf8, Hex("82 A0 0D 0A B1 0D FA 40 0A 0A 41 0D 0D 82 A2 1A")},
    {"utf8_to_euc", kUtf8ToEuc, Hex("E3 81 82 0D 0A EF BD B1 0D E4 BF A0 0A 0A 41 0D 0D")},
    {"utf8_to_sjis", kUtf8ToSjis, Hex("E3 81 82 0D 0A EF BD B1 0D E2 85 B0 0A 0A 41 0D")},
    {"utf8_lacking_before_a_line_end", kUtf8ToSjis, Hex("F0 9F 98 80 0D 0A E3 81 0A")},
};

class Utf8LineEnds : public testing::TestWithParam<EolRow> {};

TEST_P(Utf8LineEnds, translateUnderEverySetting) {
    const EolRow& row = GetParam();
    test::MemoryRunner runner;
    const Bytes untranslated = runner.Run(row.Type, row.Text, 0, 0);
    for (EolKind src = 0; src <= 3; ++src) {
        for (EolKind dst = 0; dst <= 3; ++dst) {
            // After 509 bytes too, so that the line ends meet the end of the first block.
            for (const std::size_t pad : {0u, 509u}) {
                const Bytes padding(pad, 'p');
                EXPECT_BYTES_EQ(Joined(padding, Translated(untranslated, src, dst)),
                                runner.Run(row.Type, Joined(padding, row.Text), src, dst))
                    << "SrcEol " << src << " DstEol " << dst << " after " << pad;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Utf8LineEnds, testing::ValuesIn(kEolRows), test::RowName{});

// ---- The byte-order mark and the end-of-file mark.

TEST(Utf8Marks, bomIsWrittenFirstToUtf8OnlyWhenAsked) {
    test::MemoryRunner runner;
    EXPECT_BYTES_EQ(Hex("E3 81 82"), runner.Run(kSjisToUtf8, Hex("82 A0"), 0, 0));
    runner.SetBom(true);
    EXPECT_BYTES_EQ(Hex("EF BB BF E3 81 82"), runner.Run(kSjisToUtf8, Hex("82 A0"), 0, 0));
    EXPECT_BYTES_EQ(Hex("EF BB BF E3 81 82"), runner.Run(kEucToUtf8, Hex("A4 A2"), 0, 0));
    EXPECT_BYTES_EQ(Hex("EF BB BF"), runner.Run(kEucToUtf8, {}, 0, 0));
    // Never into Shift_JIS or EUC-JP; a source's own mark is dropped either way.
    EXPECT_BYTES_EQ(Hex("82 A0"), runner.Run(kUtf8ToSjis, Hex("EF BB BF E3 81 82"), 0, 0));
    EXPECT_BYTES_EQ(Hex("A4 A2"), runner.Run(kUtf8ToEuc, Hex("E3 81 82"), 0, 0));
}

TEST(Utf8Marks, finalEndOfFileMarkOfShiftJisIsDropped) {
    test::MemoryRunner runner;
    EXPECT_BYTES_EQ(Hex("41"), runner.Run(kSjisToUtf8, Hex("41 1A"), 0, 0));
    EXPECT_BYTES_EQ(Hex("1A 41"), runner.Run(kSjisToUtf8, Hex("1A 41"), 0, 0));
    EXPECT_BYTES_EQ(Hex("41 1A"), runner.Run(kSjisToUtf8, Hex("41 1A 1A"), 0, 0));
    EXPECT_BYTES_EQ(Hex("E3 81 82"), runner.Run(kSjisToUtf8, Hex("82 A0 1A"), 0, 0));
    // A mark that ends the file after the first flush, and one at every offset near it.
    for (std::size_t n = 505; n <= 520; ++n) {
        Bytes input(n, 'x');
        input.push_back(0x1A);
        EXPECT_BYTES_EQ(Bytes(n, 'x'), runner.Run(kSjisToUtf8, input, 0, 0)) << n;
    }
    // EUC-JP keeps its bytes; UTF-8 to Shift_JIS writes no mark and keeps a source's own.
    EXPECT_BYTES_EQ(Hex("41 1A"), runner.Run(kEucToUtf8, Hex("41 1A"), 0, 0));
    EXPECT_BYTES_EQ(Hex("41"), runner.Run(kUtf8ToSjis, Hex("41"), 0, 0));
    EXPECT_BYTES_EQ(Hex("41 1A"), runner.Run(kUtf8ToSjis, Hex("41 1A"), 0, 0));
    EXPECT_BYTES_EQ(Hex(""), runner.Run(kUtf8ToSjis, {}, 0, 0));
}

// ---- The batch: the guard, the report, Force.

std::vector<FileReport> RunBatch(const std::vector<TargetEntry>& entries, ConvertType type,
                                 bool force, bool bom = false) {
    std::vector<FileReport> reports;
    BatchControl control;
    control.Force = force;
    control.Bom = bom;
    control.OnFile = [&](const FileReport& r) { reports.push_back(r); };
    test::RecordingSink sink;
    ConvertBatch(entries, type, 0, 0, sink, control);
    return reports;
}

struct GuardRow {
    const char* Name;
    ConvertType Type;
    Bytes Text;
    Unfaithful Why;
    std::uint64_t Line;
    std::uint64_t Column;
    std::string Said; // UnfaithfulText without the reading
    Bytes Forced;     // the file after Force
};

const GuardRow kGuardRows[] = {
    {"emoji_to_sjis", kUtf8ToSjis, Hex("E8 A1 8C 0A 32 20 F0 9F 98 80 0A"), Unfaithful::TargetLacks,
     2, 3, "a character Shift_JIS lacks: U+1F600 (bytes F0 9F 98 80)",
     Hex("8D 73 0A 32 20 81 AC 0A")},
    {"jis_x_0212_to_sjis", kUtf8ToSjis, Hex("41 0D 0A E4 BF A0"), Unfaithful::TargetLacks, 2, 1,
     "a character Shift_JIS lacks: U+4FE0 (bytes E4 BF A0)", Hex("41 0D 0A 81 AC")},
    {"user_defined_f2_to_euc", kUtf8ToEuc, Hex("41 EE 85 B8"), Unfaithful::TargetLacks, 1, 2,
     "a character EUC-JP lacks: U+E178 (bytes EE 85 B8)", Hex("41 A2 AE")},
    {"surrogate_to_euc", kUtf8ToEuc, Hex("0A 0A 41 ED A0 80"), Unfaithful::NotSourceText, 3, 2,
     "not UTF-8 text: byte ED", Hex("0A 0A 41 A2 AE A2 AE A2 AE")},
    {"utf8_given_as_sjis", kSjisToUtf8, Hex("E3 81 82 0A"), Unfaithful::NotSourceText, 1, 3,
     "not Shift_JIS text: byte 82", Hex("E7 B8 BA EF BF BD 0A")},
    {"jis_x_0212_from_euc_to_sjis", kEucToSjis, Hex("41 8F B0 A1"), Unfaithful::TargetLacks, 1, 2,
     "a character Shift_JIS lacks: U+4E02 (bytes 8F B0 A1)", Hex("41 81 AC 1A")},
};

class Utf8Guard : public testing::TestWithParam<GuardRow> {};

TEST_P(Utf8Guard, leavesTheFileAndSaysWhereAndWhat) {
    const GuardRow& row = GetParam();
    TempDir dir;
    const fs::path file = dir / "a.txt";
    WriteAll(file, row.Text);
    const auto reports = RunBatch({{file.string(), true}}, row.Type, false);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(FileOutcome::LeftUnchanged, reports[0].Outcome);
    EXPECT_BYTES_EQ(row.Text, ReadAll(file));
    EXPECT_FALSE(fs::exists(dir / "a.txt.bak"));
    const Faithfulness& check = reports[0].Check;
    EXPECT_EQ(row.Why, check.Why);
    EXPECT_EQ(row.Line, check.Where.Line);
    EXPECT_EQ(row.Column, check.Where.Column);
    Faithfulness unread = check;
    unread.ReadsAs = TextReading::Unknown;
    EXPECT_EQ(row.Said, UnfaithfulText(row.Type, unread));
    // The dry run's look says the same.
    const Faithfulness looked = ExamineFile(file.string(), row.Type);
    EXPECT_EQ(row.Why, looked.Why);
    EXPECT_EQ(row.Line, looked.Where.Line);
    EXPECT_EQ(row.Column, looked.Where.Column);
    unread = looked;
    unread.ReadsAs = TextReading::Unknown;
    EXPECT_EQ(row.Said, UnfaithfulText(row.Type, unread));
}

TEST_P(Utf8Guard, forceConvertsWithTheGetaMark) {
    const GuardRow& row = GetParam();
    TempDir dir;
    const fs::path file = dir / "a.txt";
    WriteAll(file, row.Text);
    const auto reports = RunBatch({{file.string(), true}}, row.Type, true);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(FileOutcome::Converted, reports[0].Outcome);
    EXPECT_BYTES_EQ(row.Forced, ReadAll(file));
    EXPECT_BYTES_EQ(row.Text, ReadAll(dir / "a.txt.bak"));
}

INSTANTIATE_TEST_SUITE_P(Rows, Utf8Guard, testing::ValuesIn(kGuardRows), test::RowName{});

TEST(Utf8Batch, bomControlReachesTheConverter) {
    TempDir dir;
    const fs::path file = dir / "a.txt";
    WriteAll(file, Hex("82 A0 0A 1A"));
    const auto reports = RunBatch({{file.string(), true}}, kSjisToUtf8, false, true);
    ASSERT_EQ(1u, reports.size());
    EXPECT_EQ(FileOutcome::Converted, reports[0].Outcome);
    EXPECT_BYTES_EQ(Hex("EF BB BF E3 81 82 0A"), ReadAll(file));
    // Run again: the repeat check sees the conversion is already there.
    const auto again = RunBatch({{file.string(), true}}, kSjisToUtf8, false, true);
    ASSERT_EQ(1u, again.size());
    EXPECT_EQ(FileOutcome::AlreadyConverted, again[0].Outcome);
}

} // namespace
} // namespace tavik

namespace tavik {
namespace {

// ---- The engine against the reference model, on random text of each source.

// Random pieces of text: ASCII, CR and LF, characters of the source, bytes that are not text.
test::Bytes RandomText(std::mt19937& random, TextEncoding source, std::size_t pieces) {
    static const std::vector<test::Bytes> kPieces[3] = {
        {test::Hex("A4 A2"), test::Hex("8E B1"), test::Hex("8F B0 A1"), test::Hex("8F F3 F3"),
         test::Hex("F9 A1"), test::Hex("F5 A1"), test::Hex("A9 A1"), test::Hex("8F"),
         test::Hex("A4"), test::Hex("85"), test::Hex("FF"), test::Hex("8E")},
        {test::Hex("82 A0"), test::Hex("B1"), test::Hex("FA 40"), test::Hex("F2 40"),
         test::Hex("ED 40"), test::Hex("85 40"), test::Hex("82"), test::Hex("80"), test::Hex("A0"),
         test::Hex("FD"), test::Hex("1A")},
        {test::Hex("E3 81 82"), test::Hex("EF BD B1"), test::Hex("E4 BF A0"),
         test::Hex("F0 9F 98 80"), test::Hex("EF BB BF"), test::Hex("C2 A5"), test::Hex("E3 81"),
         test::Hex("ED A0 80"), test::Hex("C0 AF"), test::Hex("80"), test::Hex("F4 90 80 80"),
         test::Hex("EE 85 B8")},
    };
    const std::vector<test::Bytes>& mine = kPieces[static_cast<int>(source)];
    test::Bytes text;
    for (std::size_t k = 0; k < pieces; ++k) {
        const unsigned pick = random() % 10;
        if (pick < 4) {
            text.push_back(static_cast<std::uint8_t>('a' + random() % 26));
        } else if (pick < 6) {
            text.push_back(random() % 2 ? kCr : kLf);
        } else if (pick < 7) {
            text.push_back(static_cast<std::uint8_t>(random() % 256));
        } else {
            const test::Bytes& piece = mine[random() % mine.size()];
            text.insert(text.end(), piece.begin(), piece.end());
        }
    }
    return text;
}

TEST(Utf8Model, engineAgreesWithTheModelOnRandomText) {
    std::mt19937 random(26);
    test::MemoryRunner runner;
    for (const ConvertType type : {kEucToUtf8, kSjisToUtf8, kUtf8ToEuc, kUtf8ToSjis}) {
        for (int round = 0; round < 400; ++round) {
            const test::Bytes text =
                RandomText(random, SourceOf(type), round < 300 ? 40 : 400 + random() % 400);
            const EolKind src = static_cast<EolKind>(random() % 5);
            const EolKind dst = static_cast<EolKind>(random() % 5);
            model::ModelCheck check;
            const test::Bytes expected = model::ModelConvert(type, text, src, dst, &check);
            ASSERT_PRED_FORMAT2(test::BytesEqual, expected, runner.Run(type, text, src, dst))
                << "type " << type << " SrcEol " << src << " DstEol " << dst;
            const FidelityCheck& note = runner.Fidelity();
            ASSERT_EQ(check.Found, note.Found) << "type " << type;
            if (check.Found) {
                ASSERT_EQ(check.TargetLacks, note.TargetLacks) << "type " << type;
                ASSERT_EQ(check.Offset, note.Offset) << "type " << type;
            }
        }
    }
}

} // namespace
} // namespace tavik
