#pragma once
// A slow, plain reference of the four UTF-8 converters, written from their rules over a whole
// input in memory. Like the model of the other two (reference_converters.h) it shares nothing with
// the engine: each code's character, and each character's code, it asks glibc iconv(3) itself
// (CP932, EUC-JP-MS, UTF-8), once per code.
//
// The rules:
// - To UTF-8: ASCII 00-7F is an ordinary byte (the line-ending rule of reference_converters.h).
//   Shift_JIS: A1-DF a half-width katakana; 81-9F and E0-FC and a partner 40-7E or 80-FC one code,
//   the character iconv -f CP932 gives, else not text. EUC-JP: A1-FE and a partner A1-FE one code,
//   the character iconv -f EUC-JP-MS gives, but in the rows with lead bytes F9-FC the character
//   iconv -f CP932 gives for the Shift_JIS pair of the same JIS row and cell; 8E and a kana byte
//   A1-DF; 8F and two bytes A1-FE, the character iconv -f EUC-JP-MS gives, else not text. A first
//   byte whose partner does not belong to it is not text, and the partner starts afresh; so is a
//   byte of no class (Shift_JIS 80, A0, FD-FF; EUC-JP 80-8D, 90-A0, FF, which glibc would read as
//   C1 controls). Not text is written as U+FFFD. A Shift_JIS source's final 1A is left out.
// - From UTF-8: a character is UTF-8 as Unicode defines it; the longest start of a character
//   that is still valid, or a byte that starts none, is one sequence that is not text, and the
//   byte after it starts afresh. A byte-order mark at offset 0 is dropped. A character above 7F
//   becomes the code iconv -t CP932 or -t EUC-JP-MS gives; for EUC-JP, a code in the rows of lead
//   bytes F9-FC, or a lone byte 80-9F, which read here as other characters or as none, means the
//   target lacks it. Lacking characters and sequences that are not text become the geta mark
//   (81 AC, A2 AE). No 1A is appended.
// - NUL is copied and noted as not text, as the other converters have it.

#include <span>

#include "reference_converters.h"

namespace tavik::model {

Bytes ModelEucToUtf8(std::span<const std::uint8_t> in, int srcEol, int dstEol,
                     ModelCheck* check = nullptr, bool writeBom = false);
Bytes ModelSjisToUtf8(std::span<const std::uint8_t> in, int srcEol, int dstEol,
                      ModelCheck* check = nullptr, bool writeBom = false);
Bytes ModelUtf8ToEuc(std::span<const std::uint8_t> in, int srcEol, int dstEol,
                     ModelCheck* check = nullptr);
Bytes ModelUtf8ToSjis(std::span<const std::uint8_t> in, int srcEol, int dstEol,
                      ModelCheck* check = nullptr);

} // namespace tavik::model
