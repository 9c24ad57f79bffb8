#pragma once
// A slow, plain reference of the two stream converters, written from their rules byte by byte
// over a whole input held in memory. It shares nothing with the engine: no byte classes, no pair
// arithmetic, no buffers, no files. The soak and the fuzz targets compare the engine with it.
//
// Which character a vendor code is, the model asks glibc iconv(3) itself (CP932, EUC-JP-MS), once,
// code by code; it never reads the engine's tables.
//
// The rules:
// - EUC-JP to Shift_JIS: a byte A1-FE starts a pair with the byte after it, whatever that is; the
//   pair's JIS row and cell (bit 7 cleared) become the Shift_JIS pair, but for the user-defined
//   rows 85-88 and 93-94, which become the CP932 code iconv gives. SS2 8E is dropped and the one
//   byte after it copied. SS3 8F and two bytes A1-FE are one character: the CP932 code iconv
//   gives, else the geta mark 81 AC; after SS3 a byte that is not A1-FE, or the first of two when
//   the second is not, is copied as after SS2 (the second then starts afresh). Every other byte is
//   an ordinary byte and goes through the line-ending rule. A lead byte or shift left open at the
//   end is dropped (the first byte after SS3 is copied); 1A is appended.
// - Shift_JIS to EUC-JP: A0-DF is a half-width katakana, written after 8E; 80-9F and E0-FC start
//   a pair; a partner 40-7E or 80-FC makes a character: for the lead bytes 80-9F and E0-EF the JIS
//   row and cell written with bit 7 set on both bytes (80, EB, EC and EF, where CP932 has no
//   characters, are not text); for user-defined F0-F1, F4-F9 the eucJP-ms
//   code iconv gives, for F2-F3 the geta mark A2 AE; for an IBM extension FA-FC the two-byte code
//   of its character outside the rows 89-92 where one exists, else in rows 89-92 (the NEC-selected
//   characters as Windows writes them), else the JIS arithmetic. Any other partner is copied with
//   its lead unchanged. Every other byte goes through the line-ending rule. A lead left open at
//   the end is dropped, and a final 1A of the output is left out.
// - The check: the first offset of a sequence that is not text of the source encoding (NUL, a
//   byte of no class, a lead byte or shift without its partner, a code iconv does not read), or
//   whose character the target lacks.
// - Line endings, for an ordinary byte: with the source setting CR+LF, a CR or LF is kept when
//   the destination keeps that byte (CR+LF keeps both, CR keeps CR, LF keeps LF) and dropped
//   otherwise; with CR (or LF), that one byte becomes the destination's ending (nothing, CR LF,
//   CR or LF). A source setting outside 1-3, or a destination outside 0-3, changes nothing.

#include <cstdint>
#include <span>
#include <vector>

namespace tavik::model {

using Bytes = std::vector<std::uint8_t>;

// The first place where a conversion is not faithful.
struct ModelCheck {
    bool Found = false;
    bool TargetLacks = false;
    std::uint64_t Offset = 0;
};

Bytes ModelEucToSjis(std::span<const std::uint8_t> in, int srcEol, int dstEol,
                     ModelCheck* check = nullptr);
Bytes ModelSjisToEuc(std::span<const std::uint8_t> in, int srcEol, int dstEol,
                     ModelCheck* check = nullptr);
// By the batch's conversion: 0 EUC-JP to Shift_JIS, 2-5 the UTF-8 pairs (reference_utf8.h), any
// other Shift_JIS to EUC-JP.
Bytes ModelConvert(int convertType, std::span<const std::uint8_t> in, int srcEol, int dstEol,
                   ModelCheck* check = nullptr);

} // namespace tavik::model
