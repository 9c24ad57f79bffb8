// What a text reads as: named rows for each encoding, each kind of invalid sequence and each
// near miss, the same rows fed in two pieces split at every position, sentences taken to each
// encoding by glibc iconv(3), and the look at a file that the dry run and a file left unchanged
// get (reading, reason, line and column).

#include <cstdio>
#include <fstream>
#include <iconv.h>
#include <string>

#include <gtest/gtest.h>

#include "convert/detect.h"
#include "convert/examine.h"
#include "test_support.h"

namespace tavik {
namespace {

using test::Bytes;
using test::Hex;
using test::PrintTo;

} // namespace

// Gives gtest a printer for readings in failure messages: Unknown is printed as the word
// "unknown", and every other reading as its ReadingName.
void PrintTo(TextReading reading, std::ostream* os) {
    *os << (reading == TextReading::Unknown ? "unknown" : ReadingName(reading));
}

namespace {

// One named detection case: Text is spaced hex for Hex, and Expected is the single reading that
// DetectText must return.
struct ReadingRow {
    const char* Name;
    const char* Text; // hex
    TextReading Expected;
};

// Each row must read the same whole and split (see SplitAtEveryPosition), so adding a row tests
// both paths.
const ReadingRow kReadingRows[] = {
    {"empty", "", TextReading::Ascii},
    {"ascii_with_tab_crlf_eof_mark", "41 09 42 0D 0A 1A", TextReading::Ascii},
    {"ascii_escape_sequence", "1B 24 42 30 21 1B 28 42", TextReading::Ascii},
    {"nul_in_ascii", "41 00 42", TextReading::Binary},
    {"png_header", "89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52", TextReading::Binary},
    {"elf_header", "7F 45 4C 46 02 01 01 00", TextReading::Binary},
    {"control_bytes", "41 01 02 03 42", TextReading::Binary},
    {"euc_nihongo_no_bunsho", "C6 FC CB DC B8 EC A4 CE CA B8 BE CF A4 C7 A4 B9 A1 A3",
     TextReading::EucJp},
    {"euc_hiragana_only", "A4 B3 A4 F3 A4 CB A4 C1 A4 CF", TextReading::EucJp},
    {"euc_jis_x_0212_among_kana", "A4 A2 A4 A4 8F B0 A1 A4 A6 A4 A8 A4 AA", TextReading::EucJp},
    {"sjis_nihongo_no_bunsho", "93 FA 96 7B 8C EA 82 CC 95 B6 8F CD 82 C5 82 B7 81 42",
     TextReading::ShiftJis},
    {"sjis_hiragana_only", "82 B1 82 F1 82 C9 82 BF 82 CD", TextReading::ShiftJis},
    {"sjis_nec_row_13_circled_digits", "87 40 87 41 82 CC 93 FA", TextReading::ShiftJis},
    {"utf8_nihongo_no_bunsho",
     "E6 97 A5 E6 9C AC E8 AA 9E E3 81 AE E6 96 87 E7 AB A0 E3 81 A7 E3 81 99 E3 80 82",
     TextReading::Utf8},
    {"utf8_with_bom", "EF BB BF E3 81 82 E3 81 84", TextReading::Utf8Bom},
    {"utf8_bom_alone", "EF BB BF", TextReading::Utf8Bom},
    {"utf8_latin_accents",
     "63 61 66 C3 A9 20 6E 61 C3 AF 76 65 20 C3 A0 20 6C 61 20 63 61 72 74 65", TextReading::Utf8},
    // Valid in more than one encoding and too short for the score to tell.
    {"two_bytes_hiragana_a_or_two_half_width_kana", "A4 A2", TextReading::Ambiguous},
    {"one_utf8_kanji_or_shift_jis", "E6 97 A5", TextReading::Ambiguous},
    // Invalid UTF-8 that is valid nowhere else either.
    {"utf8_surrogate", "41 ED A0 80 41 42 43 44 45 46", TextReading::Other},
    {"latin1_cafe", "63 61 66 E9 20 61 6E 64 20 6D 6F 72 65 20 74 65 78 74 20 68 65 72 65",
     TextReading::Other},
    // Mostly one encoding, broken late: reads as that encoding.
    {"euc_broken_at_the_end", "C6 FC CB DC B8 EC A4 CE CA B8 BE CF A4 C7 A4 B9 A1 A3 FF",
     TextReading::EucJp},
};

class Reading : public testing::TestWithParam<ReadingRow> {};

TEST_P(Reading, ReadsAsExpected) {
    // The whole buffer goes to DetectText in one call, without the split path.
    EXPECT_EQ(DetectText(Hex(GetParam().Text)), GetParam().Expected);
}

// Fed in two pieces cut at every position, the reading is the same.
TEST_P(Reading, SplitAtEveryPosition) {
    const Bytes text = Hex(GetParam().Text);
    // Cut runs from 0 to size inclusive, so an empty first piece and an empty second piece are
    // both fed. For "A4 A2", cut 1 leaves the lead byte alone in the first feed, and the detector
    // has to carry it into the second.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        // A fresh detector for each cut, so no state from the previous cut leaks into this one.
        TextDetector detector;
        DetectFeed(detector, std::span(text).first(cut));
        DetectFeed(detector, std::span(text).subspan(cut));
        EXPECT_EQ(DetectEnd(detector), GetParam().Expected) << "cut at " << cut;
    }
}

// RowName gives each instance the row's Name, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Detect, Reading, testing::ValuesIn(kReadingRows), test::RowName());

// The UTF-8 rules alone: where the UTF-8 candidate finds its first invalid sequence.
struct Utf8Row {
    const char* Name;
    const char* Text;
    // The offset where the first invalid sequence starts, not the byte that exposed it.
    // "cut_by_ascii" E3 81 41 gives 0, since the sequence began at 0 and 41 only ended it.
    // "c0_overlong_slash" 41 C0 AF gives 1, past the valid ASCII byte.
    std::int64_t bInvalid; // or -1 for valid
};

const Utf8Row kUtf8Rows[] = {
    {"two_three_four_bytes", "C3 A9 E3 81 82 F0 9F 98 80", -1},
    {"last_code_point", "F4 8F BF BF", -1},
    {"before_the_surrogates", "ED 9F BF", -1},
    {"c0_overlong_slash", "41 C0 AF", 1},
    {"c1_overlong", "C1 BF", 0},
    {"e0_overlong", "41 42 E0 80 AF", 2},
    {"f0_overlong", "F0 8F BF BF", 0},
    {"high_surrogate", "ED A0 80", 0},
    {"low_surrogate", "41 ED BF BF", 1},
    {"above_10ffff", "F4 90 80 80", 0},
    {"f5", "F5 80 80 80", 0},
    {"lone_continuation", "41 80", 1},
    {"cut_by_ascii", "E3 81 41", 0},
};

class Utf8Rules : public testing::TestWithParam<Utf8Row> {};

TEST_P(Utf8Rules, FirstInvalidSequence) {
    TextDetector detector;
    DetectFeed(detector, Hex(GetParam().Text));
    // Only the UTF-8 candidate is inspected here; the other encodings' verdicts do not matter for
    // these rows.
    const detect::Candidate& utf8 = detector.Utf8;
    if (GetParam().bInvalid < 0) {
        EXPECT_FALSE(utf8.Invalid);
        // Valid rows must also leave Have at 0 after their last byte.
        EXPECT_EQ(utf8.Have, 0);
    } else {
        EXPECT_TRUE(utf8.Invalid);
        EXPECT_EQ(utf8.bInvalid, static_cast<std::uint64_t>(GetParam().bInvalid));
    }
}

INSTANTIATE_TEST_SUITE_P(Detect, Utf8Rules, testing::ValuesIn(kUtf8Rows), test::RowName());

// Sentences taken to each encoding by glibc: each reads as the encoding it was taken to.
std::optional<Bytes> Iconv(const char* to, const std::string& utf8) {
    // A target name glibc does not know gives -1 here, so the function returns nullopt and the
    // caller skips.
    iconv_t cd = iconv_open(to, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // Output room of twice the input plus 8 bytes.
    Bytes out(utf8.size() * 2 + 8);
    // iconv takes char** for its input, hence the const_cast; the input bytes are only read.
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size();
    // iconv advances in and o and lowers inLeft and outLeft. Any failure returns -1, including a
    // character the target lacks or output room running out, and ends in nullopt.
    const std::size_t done = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    // outLeft is the unused tail, so this keeps exactly the bytes written. Room 56 with 20 left
    // keeps 36.
    out.resize(out.size() - outLeft);
    return out;
}

TEST(Detect, SentencesTakenToEachEncodingByIconv) {
    const std::string sentences[] = {
        "吾輩は猫である。名前はまだ無い。",
        "どこで生れたかとんと見当がつかぬ。",
        "カタカナのテキスト、ファイル。",
        "第1章 はじめに\n本書では、文字コードの変換について説明します。\n",
        "ｶﾀｶﾅは半角でも書けます。",
    };
    // Pairs of an iconv target name and the reading its output must get.
    const std::pair<const char*, TextReading> encodings[] = {
        {"EUC-JP-MS", TextReading::EucJp},
        {"CP932", TextReading::ShiftJis},
        {"UTF-8", TextReading::Utf8},
    };
    for (const std::string& sentence : sentences) {
        for (const auto& [name, reading] : encodings) {
            const auto text = Iconv(name, sentence);
            if (!text) {
                // GTEST_SKIP leaves the whole test, so the sentences after this one are not tried
                // either.
                GTEST_SKIP() << "glibc iconv lacks " << name;
            }
            EXPECT_EQ(DetectText(*text), reading) << name << ": " << sentence;
        }
    }
}

// Offset goes to PlaceIn; Line and Column are the expected places, both counted from 1.
struct PlaceRow {
    const char* Name;
    const char* Text;
    std::uint64_t Offset;
    std::uint64_t Line;
    std::uint64_t Column;
};

const PlaceRow kPlaceRows[] = {
    {"first_byte", "FF", 0, 1, 1},
    {"after_lf", "41 0A 42 43 FF", 4, 2, 3},
    {"after_crlf", "41 0D 0A 42 FF", 4, 2, 2},
    {"after_lone_cr", "41 0D 42 FF", 3, 2, 2},
    {"right_after_lone_cr", "41 0D FF", 2, 2, 1},
    {"after_two_lfs", "0A 0A FF", 2, 3, 1},
    {"cr_cr_lf", "0D 0D 0A FF", 3, 3, 1},
};

class Place : public testing::TestWithParam<PlaceRow> {};

TEST_P(Place, LineAndColumn) {
    const PlaceRow& row = GetParam();
    // The returned place must echo the offset it was asked about.
    const TextPlace place = PlaceIn(Hex(row.Text), row.Offset);
    EXPECT_EQ(place.Offset, row.Offset);
    EXPECT_EQ(place.Line, row.Line);
    EXPECT_EQ(place.Column, row.Column);
}

INSTANTIATE_TEST_SUITE_P(Detect, Place, testing::ValuesIn(kPlaceRows), test::RowName());

// The dry run's look at a file.
struct ExamineRow {
    const char* Name;
    // 0 examines the file as EUC-JP source and 1 as Shift_JIS, the same numbers the converters
    // take.
    ConvertType Source;
    const char* Text;
    TextReading ReadsAs;
    Unfaithful Why;
    // Line, Column and There are checked only when Why is not None.
    std::uint64_t Line; // of the place, when Why is not None
    std::uint64_t Column;
    const char* There; // hex
};

const ExamineRow kExamineRows[] = {
    {"euc_valid", 0, "C6 FC CB DC B8 EC A4 CE CA B8 BE CF 0A", TextReading::EucJp, Unfaithful::None,
     0, 0, ""},
    {"ascii_valid_both_ways", 1, "41 42 0A 43", TextReading::Ascii, Unfaithful::None, 0, 0, ""},
    {"utf8_given_as_euc", 0,
     "41 0A E6 97 A5 E6 9C AC E8 AA 9E E3 81 AE E6 96 87 E7 AB A0 E3 81 A7 E3 81 99 E3 80 82",
     TextReading::Utf8, Unfaithful::NotSourceText, 2, 1, "E6 97"},
    {"sjis_given_as_euc", 0, "93 FA 96 7B 8C EA 82 CC 95 B6 8F CD 82 C5 82 B7 81 42",
     TextReading::ShiftJis, Unfaithful::NotSourceText, 1, 1, "93"},
    {"euc_given_as_sjis", 1, "41 42 43 0D 0A C6 FC CB DC B8 EC A4 CE CA B8 BE CF A4 C7 A4 B9",
     TextReading::EucJp, Unfaithful::NotSourceText, 2, 2, "FC CB"},
    {"binary_given_as_euc", 0, "89 50 4E 47 0D 0A 1A 0A 00 00 00 0D", TextReading::Binary,
     Unfaithful::NotSourceText, 1, 1, "89"},
    {"euc_jis_x_0212_character", 0, "A4 A2 A4 A4 0A 8F B0 A1 A4 A6 A4 A8 A4 AA A4 AB A4 AD",
     TextReading::EucJp, Unfaithful::TargetLacks, 2, 1, "8F B0 A1"},
    {"euc_lone_lead_at_the_end", 0, "C6 FC CB DC B8 EC A4 CE CA B8 BE CF 0A 41 B0",
     TextReading::EucJp, Unfaithful::NotSourceText, 2, 2, "B0"},
};

class Examine : public testing::TestWithParam<ExamineRow> {};

TEST_P(Examine, ReadingReasonAndPlace) {
    const ExamineRow& row = GetParam();
    // Each row writes its own file, named after the row.
    const std::string path = testing::TempDir() + "tavik_examine_" + row.Name;
    const Bytes text = Hex(row.Text);
    {
        // The inner scope closes the stream, so every byte is written before ExamineFile opens the
        // path.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(text.data()), static_cast<long>(text.size()));
    }
    const Faithfulness f = ExamineFile(path, row.Source);
    // The file is removed right after the examination, before any check runs.
    std::remove(path.c_str());
    EXPECT_EQ(f.ReadsAs, row.ReadsAs);
    EXPECT_EQ(f.Why, row.Why);
    if (row.Why != Unfaithful::None) {
        EXPECT_EQ(f.Where.Line, row.Line);
        EXPECT_EQ(f.Where.Column, row.Column);
        // Where holds a pointer and a count; both are copied into Bytes so they compare with the
        // row's hex.
        EXPECT_EQ(Bytes(f.Where.Bytes, f.Where.Bytes + f.Where.ByteCount), Hex(row.There));
    }
}

INSTANTIATE_TEST_SUITE_P(Detect, Examine, testing::ValuesIn(kExamineRows), test::RowName());

// A file that turns invalid only far past the first read: its place counts every line before.
TEST(Detect, ExamineFindsThePlacePastManyBlocks) {
    const std::string path = testing::TempDir() + "tavik_examine_late";
    Bytes text;
    // Seven bytes per line: three two-byte characters and an LF.
    const Bytes line = Hex("A4 A2 A4 A4 A4 A6 0A"); // あいう, LF
    constexpr std::size_t kLines = 40000;           // 280,000 bytes
    for (std::size_t i = 0; i < kLines; ++i) {
        text.insert(text.end(), line.begin(), line.end());
    }
    text.push_back(0x41);
    text.push_back(0xFF);
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(text.data()), static_cast<long>(text.size()));
    }
    const Faithfulness f = ExamineFile(path, 0);
    std::remove(path.c_str());
    EXPECT_EQ(f.Why, Unfaithful::NotSourceText);
    EXPECT_EQ(f.ReadsAs, TextReading::EucJp);
    EXPECT_EQ(f.Where.Offset, text.size() - 1);
    EXPECT_EQ(f.Where.Line, kLines + 1);
    EXPECT_EQ(f.Where.Column, 2u);
}

} // namespace
} // namespace tavik
