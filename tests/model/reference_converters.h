#pragma once
// A slow, plain reference of the two stream converters, written from their rules byte by byte
// over a whole input held in memory. It shares nothing with the engine: no byte classes, no pair
// arithmetic, no buffers, no files. The soak and the fuzz targets compare the engine with it.
//
// The rules:
// - EUC-JP to Shift_JIS: a byte A1-FE starts a pair with the byte after it, whatever that is; the
//   pair's JIS row and cell (bit 7 cleared) become the Shift_JIS pair. A single shift 8E or 8F
//   is dropped and the one byte after it copied. Every other byte is an ordinary byte and goes
//   through the line-ending rule. A lead byte or shift left open at the end is dropped; 1A is
//   appended.
// - Shift_JIS to EUC-JP: A0-DF is a half-width katakana, written after 8E; 80-9F and E0-FC start
//   a pair; a partner 40-7E or 80-FC makes a JIS character written with bit 7 set on both bytes,
//   any other partner is copied with its lead unchanged. Every other byte goes through the
//   line-ending rule. A lead left open at the end is dropped, and a final 1A of the output is
//   left out.
// - Line endings, for an ordinary byte: with the source setting CR+LF, a CR or LF is kept when
//   the destination keeps that byte (CR+LF keeps both, CR keeps CR, LF keeps LF) and dropped
//   otherwise; with CR (or LF), that one byte becomes the destination's ending (nothing, CR LF,
//   CR or LF). A source setting outside 1-3, or a destination outside 0-3, changes nothing.

#include <cstdint>
#include <span>
#include <vector>

namespace tavik::model {

using Bytes = std::vector<std::uint8_t>;

Bytes ModelEucToSjis(std::span<const std::uint8_t> in, int srcEol, int dstEol);
Bytes ModelSjisToEuc(std::span<const std::uint8_t> in, int srcEol, int dstEol);
// Direction 0 is EUC-JP to Shift_JIS, any other Shift_JIS to EUC-JP, as the batch takes it.
Bytes ModelConvert(int convertType, std::span<const std::uint8_t> in, int srcEol, int dstEol);

} // namespace tavik::model
