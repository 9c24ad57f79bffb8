#pragma once
// The vendor tables of the converters, derived from glibc iconv(3) (its CP932 and EUC-JP-MS
// converters): the generator (gen_vendor_tables.cpp) writes them into convert/vendor_tables.cpp,
// and the engine's tests derive them again and compare them with what was compiled in.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavik::vendor_gen {

struct Ss3Pair {
    std::uint16_t Euc;  // the two bytes after 8F, first in the high half
    std::uint16_t Sjis; // the CP932 code iconv gives for it
};

struct DerivedTables {
    // For each IBM extension FA 40 - FC 4B in code order (the 188 trail bytes 40-7E, 80-FC of each
    // lead byte): the CP932 code of the same character among JIS X 0208, NEC row 13 (lead 87) and
    // the NEC-selected rows (lead ED-EE), preferring the first two; 0 where there is none.
    std::vector<std::uint16_t> IbmToNec;
    // Which three-byte codes 8F b1 b2 (b1, b2 in A1-FE) EUC-JP-MS reads: bit (b1 - A1) * 94 +
    // (b2 - A1).
    std::vector<std::uint64_t> Ss3Known;
    // The three-byte codes below the user-defined rows (8F A1 A1 - 8F F4 FE) whose character CP932
    // holds, in code order, with the CP932 code that iconv -f EUC-JP-MS -t CP932 gives.
    std::vector<Ss3Pair> Ss3ToCp932;
};

// Derives the tables; raises std::runtime_error when iconv lacks one of the converters.
DerivedTables DeriveVendorTables();

// One code through iconv(3) from `from` to `to`; nothing when iconv refuses it.
std::optional<std::vector<std::uint8_t>> IconvOne(const char* from, const char* to,
                                                  const std::vector<std::uint8_t>& input);

// The C++ source of convert/vendor_tables.cpp for `tables`.
std::string VendorTablesSource(const DerivedTables& tables);

} // namespace tavik::vendor_gen
