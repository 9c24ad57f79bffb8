#pragma once
// The vendor characters' tables, generated from glibc iconv by tools/gen-vendor-tables into
// vendor_tables.cpp; the converters and the validity check look them up only on rare bytes.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavik::vendor {

// CP932's IBM extensions FA 40 - FC 4B, in code order with 188 cells to a lead byte (trail bytes
// 40-7E, then 80-FC).
inline constexpr std::size_t kIbmCodes = 388;
inline constexpr std::size_t kCellsPerLead = 188;
// For each IBM extension: the code of the same character among JIS X 0208, NEC row 13 and the
// NEC-selected rows ED-EE (these only where the others lack it), as Shift_JIS, first byte high.
extern const std::array<std::uint16_t, kIbmCodes> kIbmToNec;

// Which three-byte EUC-JP codes 8F b1 b2 (b1, b2 in A1-FE) are characters: bit (b1 - A1) * 94 +
// (b2 - A1), 64 to a word.
inline constexpr std::size_t kSs3KnownWords = (94 * 94 + 63) / 64;
extern const std::array<std::uint64_t, kSs3KnownWords> kSs3Known;

// A three-byte code below the user-defined rows (8F A1 A1 - 8F F4 FE) whose character CP932
// holds: the two bytes after 8F and the CP932 code, each first byte high.
struct Ss3Code {
    std::uint16_t Euc;
    std::uint16_t Sjis;
};
inline constexpr std::size_t kSs3Cp932Codes = 388;
extern const std::array<Ss3Code, kSs3Cp932Codes> kSs3ToCp932; // in order of Euc

} // namespace tavik::vendor
