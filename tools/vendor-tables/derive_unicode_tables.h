#pragma once
// The Unicode tables of the UTF-8 converters, derived from glibc iconv(3) (its CP932 and
// EUC-JP-MS converters): the generator (gen_unicode_tables.cpp) writes them into
// convert/unicode_tables.cpp, and the engine's tests derive them again and compare them with what
// was compiled in.

#include <cstdint>
#include <string>
#include <vector>

namespace tavik::unicode_gen {

struct UnicodeTables {
    // Each CP932 two-byte code, lead bytes 81-9F then E0-FC, 188 trail bytes (40-7E, 80-FC) to a
    // lead byte: its character as iconv -f CP932 reads it; 0 where iconv refuses the code.
    std::vector<std::uint16_t> SjisToUnicode;
    // Each EUC-JP two-byte code A1-FE A1-FE, 94 to a row: its character as iconv -f EUC-JP-MS
    // reads it, except rows 89-92 (lead bytes F9-FC), which hold CP932's NEC-selected IBM
    // extensions (ED-EE) as Windows writes them; 0 where there is none.
    std::vector<std::uint16_t> EucToUnicode;
    // Each three-byte EUC-JP code 8F A1-FE A1-FE: its character as iconv -f EUC-JP-MS reads it;
    // 0 where iconv refuses the code.
    std::vector<std::uint16_t> Ss3ToUnicode;
    // Each character of the Basic Multilingual Plane, U+0000 - U+FFFF: its CP932 code as
    // iconv -t CP932 writes it (below 0x100 one byte, else two bytes, the first high); 0 where
    // iconv refuses it (and for U+0000, which is NUL).
    std::vector<std::uint16_t> UnicodeToSjis;
    // The same for EUC-JP: the code iconv -t EUC-JP-MS writes where it reads back as the same
    // character (everywhere but rows 89-92), else the first code that does. Below 0x80 one byte;
    // 8E xx SS2 and a kana; A1-FE xx two bytes; 21-7E xx SS3 8F, then the high byte with bit 7
    // set, then the low byte.
    std::vector<std::uint16_t> UnicodeToEuc;
};

inline constexpr int kSjisLeads = 60;
inline constexpr int kCellsPerLead = 188;
inline constexpr int kRows = 94;

// Derives the tables; raises std::runtime_error when iconv lacks one of the converters.
UnicodeTables DeriveUnicodeTables();

// The C++ source of convert/unicode_tables.cpp for `tables`.
std::string UnicodeTablesSource(const UnicodeTables& tables);

} // namespace tavik::unicode_gen
