#pragma once
// The Unicode tables of the UTF-8 converters, generated from glibc iconv by tools/gen-vendor-tables
// into unicode_tables.cpp: each CP932 and EUC-JP code's character, each character's code. Every
// character these encodings hold is in the Basic Multilingual Plane. An entry 0 is no character
// (no code).

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavik::unicode {

// CP932 two-byte codes: lead bytes 81-9F, then E0-FC, 188 cells to a lead byte (trail bytes 40-7E,
// then 80-FC), as iconv -f CP932 reads them.
inline constexpr std::size_t kSjisLeads = 60;
inline constexpr std::size_t kCellsPerLead = 188;
inline constexpr std::size_t kSjisCodes = kSjisLeads * kCellsPerLead;
extern const std::array<std::uint16_t, kSjisCodes> kSjisToUnicode;

// EUC-JP codes A1-FE A1-FE, 94 to a row: two-byte as iconv -f EUC-JP-MS reads them, but rows
// 89-92 (lead bytes F9-FC) as CP932's NEC-selected IBM extensions ED-EE that the pair arithmetic
// maps them to; three-byte, after SS3 0x8F, as iconv -f EUC-JP-MS reads them.
inline constexpr std::size_t kEucCodes = 94 * 94;
extern const std::array<std::uint16_t, kEucCodes> kEucToUnicode;
extern const std::array<std::uint16_t, kEucCodes> kSs3ToUnicode;

// Characters to codes, in pages of 256: kPageOf[u >> 8] is the page of character u (0: a page
// without codes), and the code is kUnicodeTo...[page][u & 0xFF].
//   Shift_JIS   below 0x100 one byte; else two bytes, the first high (iconv -t CP932)
//   EUC-JP      below 0x80 one byte; 8E xx SS2 and a kana; A1-FE xx two bytes; 21-7E xx three
//               bytes, SS3 8F, then the high byte with bit 7 set, then the low byte
//               (iconv -t EUC-JP-MS, except where that code reads here as another character,
//               in rows 89-92)
extern const std::array<std::uint8_t, 256> kPageOf;
extern const std::size_t kPages;
extern const std::uint16_t kUnicodeToSjis[][256];
extern const std::uint16_t kUnicodeToEuc[][256];

} // namespace tavik::unicode
