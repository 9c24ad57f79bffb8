// The check of a file's content against the source encoding: named rows for each kind of
// character and each kind of fault, the same rows split at every position, every two-byte
// sequence against glibc iconv(3) and against a round trip through both converters, and files
// larger than one read.

#include <cstdio>
#include <iconv.h>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/validate.h"
#include "platform/runtime/io_error.h"
#include "test_support.h"

namespace tavik {
namespace {

using test::Bytes;
using test::Hex;
using test::Printed;
using test::PrintTo;

constexpr ConvertType kEuc = 0;
constexpr ConvertType kSjis = 1;
constexpr std::int64_t kValid = -1;

struct ValidityRow {
    const char* Name;
    ConvertType Source;
    const char* Text;               // hex
    std::int64_t bInvalid;          // offset of the first invalid byte, or kValid
    std::int64_t bLacking = kValid; // of the first character the other encoding lacks
};

const ValidityRow kRows[] = {
    {"euc_empty", kEuc, "", kValid},
    {"euc_ascii_and_controls", kEuc, "41 09 0D 0A 7F 1A", kValid},
    {"euc_kanji_nihongo", kEuc, "C6 FC CB DC B8 EC 0A", kValid},
    {"euc_first_and_last_rows", kEuc, "A1 A1 FE FE", kValid},
    {"euc_half_width_kana", kEuc, "8E B1 8E A1 8E DF", kValid},
    {"euc_nul", kEuc, "41 00 42", 1},
    {"euc_lead_with_ascii_partner", kEuc, "41 B0 41", 1},
    {"euc_lead_cut_by_the_end", kEuc, "C6 FC CB", 2},
    {"euc_ss2_cut_by_the_end", kEuc, "41 8E", 1},
    {"euc_ss2_with_a_kanji_byte", kEuc, "8E E0", 0},
    {"euc_ss3_jis_x_0212_that_cp932_lacks", kEuc, "41 8F B0 A1", kValid, 1},
    {"euc_ss3_fullwidth_tilde", kEuc, "8F A2 B7 41", kValid},
    {"euc_ss3_ibm_extensions", kEuc, "8F F3 F3 8F F4 FE", kValid},
    {"euc_ss3_user_defined", kEuc, "8F F5 A1 8F FE FE", kValid},
    {"euc_ss3_no_character", kEuc, "41 8F A1 A1", 1},
    {"euc_ss3_with_ascii_third_byte", kEuc, "8F B0 41", 0},
    {"euc_ss3_with_ascii_second_byte", kEuc, "8F 41", 0},
    {"euc_ss3_cut_by_the_end", kEuc, "41 8F B0", 1},
    {"euc_lacking_then_invalid", kEuc, "8F B0 A1 80", 3, 0},
    {"euc_user_defined_rows", kEuc, "F5 A1 FE FE", kValid},
    {"euc_lone_a0", kEuc, "A0", 0},
    {"euc_lone_80", kEuc, "80 41", 0},
    {"euc_ff", kEuc, "41 42 FF", 2},
    {"euc_second_byte_a0", kEuc, "B0 A0", 0},
    {"euc_utf8_nihongo", kEuc, "E6 97 A5 E6 9C AC", 0},
    {"euc_sjis_nihongo", kEuc, "93 FA 96 7B 8C EA", 0},
    {"euc_elf_header", kEuc, "7F 45 4C 46 02 01 01 00", 7},
    {"euc_png_header", kEuc, "89 50 4E 47 0D 0A 1A 0A 00", 0},
    {"sjis_empty", kSjis, "", kValid},
    {"sjis_ascii_and_eof_mark", kSjis, "41 0D 0A 1A", kValid},
    {"sjis_nihongo", kSjis, "93 FA 96 7B 8C EA 0A", kValid},
    {"sjis_first_and_last_jis_rows", kSjis, "81 40 EA A4 ED 40 EE FC", kValid},
    {"sjis_leads_without_characters", kSjis, "41 EB 40", 1},
    {"sjis_lead_ef", kSjis, "EF FC", 0},
    {"sjis_ibm_extensions", kSjis, "FA 40 FB FC FC 4B", kValid},
    {"sjis_after_the_ibm_extensions", kSjis, "FC 4B FC 4C", 2},
    {"sjis_user_defined_eucjp_holds", kSjis, "F0 40 F1 FC F4 40 F5 40 F9 FC", kValid},
    {"sjis_user_defined_eucjp_lacks", kSjis, "41 F2 40 F3 FC", kValid, 1},
    {"sjis_trail_40_7e_80", kSjis, "88 40 88 7E 88 80", kValid},
    {"sjis_half_width_kana", kSjis, "A1 B1 DF", kValid},
    {"sjis_nul", kSjis, "00", 0},
    {"sjis_trail_7f", kSjis, "41 81 7F", 1},
    {"sjis_trail_fd", kSjis, "81 FD", 0},
    {"sjis_trail_control", kSjis, "88 0A", 0},
    {"sjis_lead_cut_by_the_end", kSjis, "93 FA 96", 2},
    {"sjis_lone_80", kSjis, "80 40", 0},
    {"sjis_lone_a0", kSjis, "41 A0", 1},
    {"sjis_fd", kSjis, "FD", 0},
    {"sjis_utf8_a_at_line_end", kSjis, "E3 81 82 0A", 2},
    {"sjis_euc_nihongo", kSjis, "C6 FC CB DC", 1},
    {"sjis_png_header", kSjis, "89 50 4E 47 0D 0A 1A 0A 00", 8},
};

std::optional<std::uint64_t> OffsetOrNone(std::int64_t offset) {
    if (offset == kValid) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(offset);
}

std::optional<std::uint64_t> Expected(const ValidityRow& row) {
    return OffsetOrNone(row.bInvalid);
}

class Validity : public testing::TestWithParam<ValidityRow> {};

TEST_P(Validity, firstInvalidByte) {
    const ValidityRow& row = GetParam();
    EXPECT_EQ(Expected(row), FirstInvalidByte(Hex(row.Text), row.Source));
    EXPECT_EQ(OffsetOrNone(row.bLacking), ValidityOf(Hex(row.Text), row.Source).bFirstLacking);
}

// The same text handed over in two pieces, cut at every position.
TEST_P(Validity, splitAtEveryPosition) {
    const ValidityRow& row = GetParam();
    const Bytes text = Hex(row.Text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        ValidityScan scan{.Source = row.Source};
        ScanValidity(scan, std::span(text).first(cut));
        ScanValidity(scan, std::span(text).subspan(cut));
        EXPECT_EQ(Expected(row), EndValidity(scan)) << "cut at " << cut;
        EXPECT_EQ(OffsetOrNone(row.bLacking), scan.bFirstLacking) << "cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Validity, testing::ValuesIn(kRows), test::RowName());

// One converter per encoding for the whole test program, reset before each input (opening one
// for each of the 65,536 inputs took minutes), closed when the program ends.
class Converters {
public:
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters() {
        for (const auto& [name, cd] : open_) {
            ::iconv_close(cd);
        }
    }
    iconv_t From(const char* from) {
        auto [at, added] = open_.try_emplace(from, nullptr);
        if (added) {
            at->second = ::iconv_open("UTF-8", from);
            if (at->second == reinterpret_cast<iconv_t>(-1)) {
                open_.erase(at);
                throw std::runtime_error(std::string("iconv_open ") + from);
            }
        }
        return at->second;
    }

private:
    std::map<std::string, iconv_t> open_;
};

iconv_t ConverterFrom(const char* from) {
    static Converters converters;
    return converters.From(from);
}

bool IconvAccepts(const char* from, const Bytes& input) {
    const iconv_t cd = ConverterFrom(from);
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    std::size_t inLeft = input.size();
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    const std::size_t rc = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    return rc != static_cast<std::size_t>(-1) && inLeft == 0;
}

// Every two-byte sequence, in the order of its value.
template <class F> void ForEveryPair(F f) {
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            f(Bytes{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)});
        }
    }
}

// What iconv reads as text is valid here too, except for what the conversion cannot carry:
// NUL and EUC-JP's C1 control bytes 80-9F (Shift_JIS lead bytes on the other side). Every CP932
// code and every three-byte eucJP-ms code that glibc reads is valid.
TEST(ValidityOracle, whatIconvAcceptsIsValid) {
    int accepted = 0;
    ForEveryPair([&](const Bytes& pair) {
        const bool nul = pair[0] == 0 || pair[1] == 0;
        const auto c1 = [](std::uint8_t b) { return b >= 0x80 && b <= 0x9F && b != 0x8E; };
        const bool eucCarried = !c1(pair[0]) && !c1(pair[1]) && pair[0] != 0x8F;
        if (!nul && eucCarried && IconvAccepts("EUC-JP", pair)) {
            ++accepted;
            EXPECT_EQ(std::nullopt, FirstInvalidByte(pair, kEuc)) << Printed(pair);
        }
        if (!nul && IconvAccepts("SHIFT_JIS", pair)) {
            ++accepted;
            EXPECT_EQ(std::nullopt, FirstInvalidByte(pair, kSjis)) << Printed(pair);
        }
        if (!nul && IconvAccepts("CP932", pair)) {
            ++accepted;
            EXPECT_EQ(std::nullopt, FirstInvalidByte(pair, kSjis)) << Printed(pair);
        }
        const Bytes three{0x8F, pair[0], pair[1]};
        if (IconvAccepts("EUC-JP-MS", three)) {
            ++accepted;
            EXPECT_EQ(std::nullopt, FirstInvalidByte(three, kEuc)) << Printed(three);
        }
    });
    EXPECT_GT(accepted, 40000);
}

// And the other way: a two-byte CP932 code or a three-byte EUC-JP code that glibc does not read
// is invalid, but for the JIS rows' unassigned cells, which the pair arithmetic carries both ways.
TEST(ValidityOracle, vendorCodesIconvRefusesAreInvalid) {
    ForEveryPair([&](const Bytes& pair) {
        if (pair[0] >= 0xF0 && pair[0] <= 0xFC && IsSjisTrail(pair[1])) {
            EXPECT_EQ(!IconvAccepts("CP932", pair), FirstInvalidByte(pair, kSjis).has_value())
                << Printed(pair);
        }
        if (IsEucLead(pair[0]) && IsEucLead(pair[1])) {
            const Bytes three{0x8F, pair[0], pair[1]};
            EXPECT_EQ(!IconvAccepts("EUC-JP-MS", three), FirstInvalidByte(three, kEuc).has_value())
                << Printed(three);
        }
    });
}

// Valid text whose characters the other encoding holds survives both conversions byte for byte,
// and converts to valid text: all such two-byte sequences of each encoding in one file, there and
// back. (Three-byte EUC-JP codes come back as two-byte ones where Windows writes those: the
// IconvOracle tests hold them.)
TEST(ValidityOracle, validTextRoundTripsThroughBothConverters) {
    for (const ConvertType source : {kEuc, kSjis}) {
        Bytes text;
        ForEveryPair([&](const Bytes& pair) {
            const ::tavik::Validity validity = ValidityOf(pair, source);
            if (!validity.bFirstInvalid && !validity.bFirstLacking &&
                !(source == kSjis && pair[0] >= 0xFA)) {
                text.insert(text.end(), pair.begin(), pair.end());
            }
        });
        text.push_back(kLf);
        const Bytes there = test::RunConverter(source, text, 0, 0);
        const ConvertType back = source == kEuc ? kSjis : kEuc;
        EXPECT_EQ(std::nullopt, FirstInvalidByte(there, back)) << "source " << source;
        Bytes expected = text;
        if (source == kSjis) {
            expected.push_back(0x1A);
        }
        EXPECT_BYTES_EQ(expected, test::RunConverter(back, there, 0, 0));
    }
}

TEST(ValidityFile, invalidByteBeyondTheFirstRead) {
    test::TempDir dir;
    Bytes text(200'000, 'a');
    text[65'535] = 0xB0; // a pair across the first 64 KiB read
    text[65'536] = 0xA1;
    text[150'001] = 0x80;
    test::WriteAll(dir / "big.txt", text);
    EXPECT_EQ(std::optional<std::uint64_t>(150'001),
              FirstInvalidByteInFile((dir / "big.txt").string(), kEuc));
    text[150'001] = 'a';
    test::WriteAll(dir / "big.txt", text);
    EXPECT_EQ(std::nullopt, FirstInvalidByteInFile((dir / "big.txt").string(), kEuc));
}

TEST(ValidityFile, missingFileRaisesFileNotFound) {
    test::TempDir dir;
    try {
        FirstInvalidByteInFile((dir / "missing.txt").string(), kSjis);
        FAIL() << "no error raised";
    } catch (const rtl::IoError& e) {
        EXPECT_EQ(rtl::kErrFileNotFound, e.Code());
    }
}

} // namespace
} // namespace tavik
