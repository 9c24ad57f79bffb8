#pragma once
// What a text reads as: ASCII, EUC-JP, Shift_JIS, UTF-8 with or without a byte-order mark,
// binary, another encoding, or ambiguous.
//
// Validity first, by byte structure:
//   EUC-JP (eucJP-ms)   00-7F, A1-FE A1-FE, 8E A1-DF (half-width katakana),
//                       8F A1-FE A1-FE (JIS X 0212)
//   Shift_JIS (CP932)   00-7F, A1-DF (half-width katakana), 81-9F or E0-FC then 40-7E or 80-FC
//   UTF-8               the shortest form of U+0000-U+10FFFF without the surrogates D800-DFFF:
//                       C0, C1, F5-FF, an overlong form, a surrogate, a code point above
//                       U+10FFFF and a sequence cut short are invalid
// Binary: a NUL, or control bytes that text does not hold (01-08, 0E-19, 1C-1F; tab, line
// ends, form feed, the end-of-file mark 1A and ESC are text) more often than one in
// kBinaryControlShare bytes (a manual page may hold a bell 07 or two).
//
// Where the text is valid in more than one encoding (short kana-only text can be: EUC-JP A4 A2
// is also two Shift_JIS half-width katakana), each candidate's characters are scored: hiragana,
// katakana, Japanese punctuation and the common (level 1) kanji score high; half-width katakana,
// the rarer kanji and the vendor rows a little or nothing; unassigned cells and the user-defined
// rows count against. The best score wins only by kSureMargin; below that the text is ambiguous.
//
// The detector reads its text in pieces of any size, so that it can be fed as a file is read.

#include <cstdint>
#include <span>
#include <string_view>

#include "convert.h"

namespace tavik {

// How far the best candidate's score must lead the next one's for the text to read as it: about
// two hiragana.
inline constexpr std::int64_t kSureMargin = 12;
inline constexpr std::uint64_t kBinaryControlShare = 128;

namespace detect {

// One candidate multi-byte encoding as the text is read: its pending character, whether it is
// still valid, and the score of its characters so far.
struct Candidate {
    std::uint8_t Have = 0; // bytes of the pending character seen
    std::uint8_t Need = 0; // bytes it has in all
    std::uint8_t First = 0;
    std::uint8_t Second = 0;
    std::uint32_t CodePoint = 0; // UTF-8: the pending code point so far
    std::uint8_t Low = 0x80;     // UTF-8: the range of the next continuation byte
    std::uint8_t High = 0xBF;
    bool Invalid = false;
    std::uint64_t bInvalid = 0; // offset of the first invalid sequence's first byte
    std::uint64_t bPending = 0; // offset of the pending character's first byte
    std::int64_t Score = 0;
};

} // namespace detect

struct TextDetector {
    std::uint64_t bSeen = 0;
    std::uint64_t HighBytes = 0; // bytes 80-FF
    bool Nul = false;
    std::uint64_t ControlBytes = 0; // 01-08, 0E-19, 1C-1F
    std::uint8_t Head[3] = {};
    detect::Candidate Euc;
    detect::Candidate Sjis;
    detect::Candidate Utf8;
};

void DetectFeed(TextDetector& detector, std::span<const std::uint8_t> bytes);
// What the text fed so far reads as. `whole`: the text is the whole file, so that a character
// cut off at its end makes an encoding invalid; false when only the file's beginning was fed.
TextReading DetectEnd(const TextDetector& detector, bool whole = true);

// The same over a whole text in memory.
TextReading DetectText(std::span<const std::uint8_t> text);

// "ASCII", "EUC-JP", "Shift_JIS", "UTF-8", "UTF-8 with BOM", "binary", "another encoding",
// "ambiguous"; "" for Unknown.
std::string_view ReadingName(TextReading reading);

} // namespace tavik
