#include "detect.h"

#include <algorithm>
#include <array>

namespace tavik {
namespace {

using detect::Candidate;

// Scores of one character. Only their order and rough ratio matter: a hiragana outweighs a
// half-width katakana by far, an unassigned cell counts against.
constexpr std::int64_t kHiragana = 6;
constexpr std::int64_t kKatakana = 5;
constexpr std::int64_t kPunctuation = 4;
constexpr std::int64_t kCommonKanji = 4;
constexpr std::int64_t kIdeograph = 3; // UTF-8: a kanji of the unified block, common or not
constexpr std::int64_t kFullWidthLatin = 2;
constexpr std::int64_t kSymbol = 1;
constexpr std::int64_t kRareKanji = 1;
constexpr std::int64_t kForeign = 0; // Greek, Cyrillic, box drawing
constexpr std::int64_t kHalfWidthKana = -1;
constexpr std::int64_t kSupplementary = -2; // NEC's row 13, other scripts in UTF-8
constexpr std::int64_t kVendor = -4;        // IBM's extensions in CP932
constexpr std::int64_t kUnassigned = -8;    // no character, or a user-defined one
// A whole UTF-8 multi-byte sequence: EUC-JP and Shift_JIS text is seldom valid UTF-8 by chance
// (hiragana's EUC-JP lead A4 and every Shift_JIS lead 81-9F are continuation bytes there).
constexpr std::int64_t kUtf8Sequence = 4;
// What an invalid sequence costs an encoding that holds most of the text.
constexpr std::int64_t kFaultCost = 16;

constexpr bool InRanges(int cell, std::initializer_list<std::pair<int, int>> ranges) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [cell](auto r) { return cell >= r.first && cell <= r.second; });
}

// A JIS X 0208 character of row and cell 1-94 each; rows past 94 are Shift_JIS's vendor rows.
constexpr std::int64_t JisScore(int row, int cell) {
    switch (row) {
    case 1:
        return kPunctuation;
    case 2:
        return InRanges(cell, {{1, 14}, {26, 33}, {42, 48}, {60, 74}, {82, 89}, {94, 94}})
                   ? kSymbol
                   : kUnassigned;
    case 3:
        return InRanges(cell, {{16, 25}, {33, 58}, {65, 90}}) ? kFullWidthLatin : kUnassigned;
    case 4:
        return cell <= 83 ? kHiragana : kUnassigned;
    case 5:
        return cell <= 86 ? kKatakana : kUnassigned;
    case 6:
        return InRanges(cell, {{1, 24}, {33, 56}}) ? kForeign : kUnassigned;
    case 7:
        return InRanges(cell, {{1, 33}, {49, 81}}) ? kForeign : kUnassigned;
    case 8:
        return cell <= 32 ? kForeign : kUnassigned;
    case 13:
        return kSupplementary;
    case 47:
        return cell <= 51 ? kCommonKanji : kUnassigned;
    case 84:
        return cell <= 6 ? kRareKanji : kUnassigned;
    default:
        break;
    }
    if (row >= 16 && row <= 46) {
        return kCommonKanji;
    }
    if (row >= 48 && row <= 83) {
        return kRareKanji;
    }
    if (row == 120) {
        return cell <= 12 ? kVendor : kUnassigned; // Shift_JIS FC 40-4B
    }
    if ((row >= 89 && row <= 92) || (row >= 115 && row <= 119)) {
        return kVendor;
    }
    return kUnassigned;
}

static_assert(JisScore(4, 2) == kHiragana);     // EUC-JP A4 A2
static_assert(JisScore(16, 1) == kCommonKanji); // EUC-JP B0 A1
static_assert(JisScore(2, 20) == kUnassigned);  // EUC-JP A2 B4
static_assert(JisScore(96, 1) == kUnassigned);  // Shift_JIS F0 xx, user-defined

constexpr std::int64_t UnicodeScore(std::uint32_t cp) {
    if (cp >= 0x3041 && cp <= 0x3096) {
        return kHiragana;
    }
    if (cp >= 0x30A1 && cp <= 0x30FC) {
        return kKatakana;
    }
    if ((cp >= 0x3000 && cp <= 0x303F) || cp == 0x30FB) {
        return kPunctuation;
    }
    if (cp >= 0x4E00 && cp <= 0x9FFF) {
        return kIdeograph;
    }
    if (cp >= 0xFF01 && cp <= 0xFF5E) {
        return kFullWidthLatin;
    }
    if (cp >= 0xFF61 && cp <= 0xFF9F) {
        return kHalfWidthKana;
    }
    if ((cp >= 0x00A0 && cp <= 0x00FF) || (cp >= 0x2000 && cp <= 0x206F) ||
        (cp >= 0x2190 && cp <= 0x22FF) || (cp >= 0x25A0 && cp <= 0x26FF)) {
        return kSymbol;
    }
    if ((cp >= 0x0370 && cp <= 0x04FF) || (cp >= 0x2500 && cp <= 0x257F)) {
        return kForeign;
    }
    if (cp >= 0xE000 && cp <= 0xF8FF) {
        return kUnassigned;
    }
    return kSupplementary;
}

// Control bytes that text does not hold.
constexpr std::array<bool, 256> kBinaryByte = [] {
    std::array<bool, 256> table{};
    for (int b = 0x01; b <= 0x1F; ++b) {
        table[static_cast<std::size_t>(b)] = true;
    }
    for (const int text : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1A, 0x1B}) {
        table[static_cast<std::size_t>(text)] = false;
    }
    return table;
}();

void MarkInvalid(Candidate& c, std::uint64_t bAt) {
    c.Invalid = true;
    c.bInvalid = bAt;
    c.Have = 0;
}

// Starts a character at byte `b`, offset `bAt`, needing `need` bytes in all.
void StartCharacter(Candidate& c, std::uint8_t b, std::uint64_t bAt, std::uint8_t need) {
    c.First = b;
    c.Have = 1;
    c.Need = need;
    c.bPending = bAt;
}

void EucByte(Candidate& c, std::uint8_t b, std::uint64_t bAt) {
    if (c.Have == 0) {
        if (b < 0x80) {
            return;
        }
        if (b == 0x8E) {
            StartCharacter(c, b, bAt, 2);
        } else if (b == 0x8F) {
            StartCharacter(c, b, bAt, 3);
        } else if (b >= 0xA1 && b <= 0xFE) {
            StartCharacter(c, b, bAt, 2);
        } else {
            MarkInvalid(c, bAt);
        }
        return;
    }
    const bool kanaSecond = c.First == 0x8E && c.Have == 1;
    const bool valid = kanaSecond ? (b >= 0xA1 && b <= 0xDF) : (b >= 0xA1 && b <= 0xFE);
    if (!valid) {
        MarkInvalid(c, c.bPending);
        return;
    }
    if (++c.Have == 2 && c.Need == 3) {
        c.Second = b;
        return;
    }
    if (c.Have < c.Need) {
        return;
    }
    c.Have = 0;
    if (c.First == 0x8E) {
        c.Score += kHalfWidthKana;
    } else if (c.First == 0x8F) {
        c.Score += kSymbol; // JIS X 0212: accented Latin letters, rarer kanji
    } else {
        c.Score += JisScore(c.First - 0xA0, b - 0xA0);
    }
}

// The JIS row (1-120) and cell (1-94) of a Shift_JIS double-byte character.
constexpr std::pair<int, int> SjisRowCell(std::uint8_t lead, std::uint8_t trail) {
    const int pairRow = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
    if (trail >= 0x9F) {
        return {2 * pairRow + 2, trail - 0x9E};
    }
    return {2 * pairRow + 1, trail <= 0x7E ? trail - 0x3F : trail - 0x40};
}

static_assert(SjisRowCell(0x82, 0xA0) == std::pair{4, 2});  // あ
static_assert(SjisRowCell(0x88, 0x9F) == std::pair{16, 1}); // 亜
static_assert(SjisRowCell(0x81, 0x40) == std::pair{1, 1});
static_assert(SjisRowCell(0xE0, 0x9F) == std::pair{64, 1});
static_assert(SjisRowCell(0xFA, 0x40) == std::pair{115, 1});

void SjisByte(Candidate& c, std::uint8_t b, std::uint64_t bAt) {
    if (c.Have == 0) {
        if (b < 0x80) {
            return;
        }
        if (b >= 0xA1 && b <= 0xDF) {
            c.Score += kHalfWidthKana;
        } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
            StartCharacter(c, b, bAt, 2);
        } else {
            MarkInvalid(c, bAt);
        }
        return;
    }
    if (b < 0x40 || b == 0x7F || b > 0xFC) {
        MarkInvalid(c, c.bPending);
        return;
    }
    c.Have = 0;
    const auto [row, cell] = SjisRowCell(c.First, b);
    c.Score += JisScore(row, cell);
}

void Utf8Byte(Candidate& c, std::uint8_t b, std::uint64_t bAt) {
    if (c.Have == 0) {
        if (b < 0x80) {
            return;
        }
        c.Low = 0x80;
        c.High = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            StartCharacter(c, b, bAt, 2);
            c.CodePoint = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            StartCharacter(c, b, bAt, 3);
            c.CodePoint = b & 0x0Fu;
            c.Low = b == 0xE0 ? 0xA0 : 0x80;  // shorter forms are overlong
            c.High = b == 0xED ? 0x9F : 0xBF; // ED A0-BF would be a surrogate
        } else if (b >= 0xF0 && b <= 0xF4) {
            StartCharacter(c, b, bAt, 4);
            c.CodePoint = b & 0x07u;
            c.Low = b == 0xF0 ? 0x90 : 0x80;
            c.High = b == 0xF4 ? 0x8F : 0xBF; // beyond U+10FFFF
        } else {
            MarkInvalid(c, bAt);
        }
        return;
    }
    if (b < c.Low || b > c.High) {
        MarkInvalid(c, c.bPending);
        return;
    }
    c.Low = 0x80;
    c.High = 0xBF;
    c.CodePoint = (c.CodePoint << 6) | (b & 0x3Fu);
    if (++c.Have < c.Need) {
        return;
    }
    c.Have = 0;
    c.Score += UnicodeScore(c.CodePoint) + kUtf8Sequence;
}

bool HasByteOrderMark(const TextDetector& d) {
    return d.bSeen >= 3 && d.Head[0] == 0xEF && d.Head[1] == 0xBB && d.Head[2] == 0xBF;
}

// Valid over everything fed: no invalid sequence, and no character cut off at a whole text's end.
bool Valid(const Candidate& c, bool whole) {
    return !c.Invalid && !(whole && c.Have != 0);
}

std::uint64_t ValidBytes(const Candidate& c, std::uint64_t bSeen) {
    if (c.Invalid) {
        return c.bInvalid;
    }
    return c.Have != 0 ? c.bPending : bSeen;
}

} // namespace

void DetectFeed(TextDetector& d, std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t b = bytes[i];
        const std::uint64_t bAt = d.bSeen + i;
        if (bAt < 3) {
            d.Head[bAt] = b;
        }
        if (b < 0x80) {
            d.Nul = d.Nul || b == 0x00;
            d.ControlBytes += kBinaryByte[b] ? 1 : 0;
            // A plain byte ends no character: only a pending one looks at it.
            if (d.Euc.Have == 0 && d.Sjis.Have == 0 && d.Utf8.Have == 0) {
                ++i;
                continue;
            }
        } else {
            ++d.HighBytes;
        }
        if (!d.Euc.Invalid) {
            EucByte(d.Euc, b, bAt);
        }
        if (!d.Sjis.Invalid) {
            SjisByte(d.Sjis, b, bAt);
        }
        if (!d.Utf8.Invalid) {
            Utf8Byte(d.Utf8, b, bAt);
        }
        ++i;
    }
    d.bSeen += n;
}

TextReading DetectEnd(const TextDetector& d, bool whole) {
    if (d.Nul || d.ControlBytes * kBinaryControlShare > d.bSeen) {
        return TextReading::Binary;
    }
    if (d.HighBytes == 0) {
        return TextReading::Ascii;
    }
    if (HasByteOrderMark(d) && Valid(d.Utf8, whole)) {
        return TextReading::Utf8Bom;
    }
    // Each candidate that is valid, or valid over most of the text with a fault later on (it
    // then reads as that encoding, at a cost), competes by its score.
    struct Choice {
        TextReading Reading;
        const Candidate* C;
    };
    const std::array<Choice, 3> all{{{TextReading::Utf8, &d.Utf8},
                                     {TextReading::EucJp, &d.Euc},
                                     {TextReading::ShiftJis, &d.Sjis}}};
    bool found = false;
    TextReading best = TextReading::Other;
    std::int64_t bestScore = 0;
    std::int64_t secondScore = 0;
    bool second = false;
    for (const Choice& choice : all) {
        std::int64_t score = choice.C->Score;
        if (!Valid(*choice.C, whole)) {
            if (ValidBytes(*choice.C, d.bSeen) < d.bSeen * 3 / 4) {
                continue;
            }
            score -= kFaultCost;
        }
        if (!found || score > bestScore) {
            second = found;
            secondScore = bestScore;
            best = choice.Reading;
            bestScore = score;
            found = true;
        } else if (!second || score > secondScore) {
            second = true;
            secondScore = score;
        }
    }
    if (second && bestScore - secondScore < kSureMargin) {
        return TextReading::Ambiguous;
    }
    return best;
}

TextReading DetectText(std::span<const std::uint8_t> text) {
    TextDetector detector;
    DetectFeed(detector, text);
    return DetectEnd(detector, true);
}

std::string_view ReadingName(TextReading reading) {
    switch (reading) {
    case TextReading::Unknown:
        return "";
    case TextReading::Ascii:
        return "ASCII";
    case TextReading::EucJp:
        return "EUC-JP";
    case TextReading::ShiftJis:
        return "Shift_JIS";
    case TextReading::Utf8:
        return "UTF-8";
    case TextReading::Utf8Bom:
        return "UTF-8 with BOM";
    case TextReading::Binary:
        return "binary";
    case TextReading::Ambiguous:
        return "ambiguous";
    case TextReading::Other:
        return "another encoding";
    }
    return "";
}

} // namespace tavik
