// The converters against glibc iconv(3) on valid text: every JIS X 0208 character that iconv
// knows, every half-width katakana, and ASCII, in both directions; and round trips with line
// ending translation.

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "test_support.h"

namespace tavik {
namespace {

using test::Bytes;
using test::PrintTo;
using test::RunConverter;

// iconv over the whole input; empty when iconv refuses any of it.
std::optional<Bytes> Iconv(const char* from, const char* to, const Bytes& input) {
    const iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv_open ") + from + " -> " + to);
    }
    Bytes out(input.size() * 2 + 16);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    std::size_t inLeft = input.size();
    char* outPtr = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size();
    const std::size_t rc = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
}

struct Corpus {
    Bytes Euc;
    std::size_t Characters = 0;
};

// Every EUC-JP two-byte character that iconv maps to Shift_JIS, 40 to a line, then every
// half-width katakana, then ASCII letters, digits and punctuation. Backslash and tilde are left
// out: glibc's Shift_JIS reads 5C and 7E as the yen sign and overline of JIS X 0201, where the
// converters, like most Shift_JIS text, keep the bytes as they are.
const Corpus& JapaneseCorpus() {
    static const Corpus corpus = [] {
        Corpus c;
        for (int row = 0xA1; row <= 0xFE; ++row) {
            for (int cell = 0xA1; cell <= 0xFE; ++cell) {
                const Bytes ch{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(cell)};
                if (Iconv("EUC-JP", "SHIFT_JIS", ch)) {
                    c.Euc.insert(c.Euc.end(), ch.begin(), ch.end());
                    if (++c.Characters % 40 == 0) {
                        c.Euc.push_back(kLf);
                    }
                }
            }
        }
        for (int kana = 0xA1; kana <= 0xDF; ++kana) {
            c.Euc.push_back(0x8E);
            c.Euc.push_back(static_cast<std::uint8_t>(kana));
        }
        c.Euc.push_back(kLf);
        for (int ascii = 0x20; ascii < 0x7F; ++ascii) {
            if (ascii != '\\' && ascii != '~') {
                c.Euc.push_back(static_cast<std::uint8_t>(ascii));
            }
        }
        c.Euc.push_back(kLf);
        return c;
    }();
    return corpus;
}

TEST(IconvOracle, corpusCoversTheJisX0208Repertoire) {
    // JIS X 0208 assigns 6,879 characters; glibc's EUC-JP knows all of them and a few more.
    EXPECT_GE(JapaneseCorpus().Characters, 6879u);
}

TEST(IconvOracle, eucToSjisMatchesIconv) {
    const Bytes& euc = JapaneseCorpus().Euc;
    const auto expected = Iconv("EUC-JP", "SHIFT_JIS", euc);
    ASSERT_TRUE(expected);
    Bytes withMark = *expected;
    withMark.push_back(0x1A);
    EXPECT_BYTES_EQ(withMark, RunConverter(0, euc, 0, 0));
}

TEST(IconvOracle, sjisToEucMatchesIconv) {
    const auto sjis = Iconv("EUC-JP", "SHIFT_JIS", JapaneseCorpus().Euc);
    ASSERT_TRUE(sjis);
    const auto expected = Iconv("SHIFT_JIS", "EUC-JP", *sjis);
    ASSERT_TRUE(expected);
    EXPECT_BYTES_EQ(*expected, RunConverter(1, *sjis, 0, 0));
}

// EUC-JP text with one kind of line ending goes to Shift_JIS with another and back again.
struct RoundTripRow {
    const char* Name;
    const char* SourceEnding; // the corpus's LF replaced by this
    EolKind ToSjisSrc, ToSjisDst;
    EolKind BackSrc, BackDst;
};

class RoundTrip : public testing::TestWithParam<RoundTripRow> {};

TEST_P(RoundTrip, eucToSjisAndBackIsTheOriginal) {
    const RoundTripRow& row = GetParam();
    Bytes euc;
    for (const std::uint8_t b : JapaneseCorpus().Euc) {
        if (b == kLf) {
            euc.insert(euc.end(), row.SourceEnding,
                       row.SourceEnding + std::char_traits<char>::length(row.SourceEnding));
        } else {
            euc.push_back(b);
        }
    }
    const Bytes sjis = RunConverter(0, euc, row.ToSjisSrc, row.ToSjisDst);
    EXPECT_BYTES_EQ(euc, RunConverter(1, sjis, row.BackSrc, row.BackDst));
}

INSTANTIATE_TEST_SUITE_P(Endings, RoundTrip,
                         testing::Values(RoundTripRow{"unchanged", "\n", 0, 0, 0, 0},
                                         RoundTripRow{"lf_via_crlf", "\n", 3, 1, 1, 3},
                                         RoundTripRow{"lf_via_cr", "\n", 3, 2, 2, 3},
                                         RoundTripRow{"cr_via_lf", "\r", 2, 3, 3, 2},
                                         RoundTripRow{"cr_via_crlf", "\r", 2, 1, 1, 2},
                                         RoundTripRow{"crlf_via_crlf", "\r\n", 1, 1, 1, 1}),
                         test::RowName());

} // namespace
} // namespace tavik
