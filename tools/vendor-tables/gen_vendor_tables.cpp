// Writes convert/vendor_tables.cpp, derived from glibc iconv, to standard output
// (tools/gen-vendor-tables runs it), and what it found to standard error.

#include <cstdio>
#include <exception>

#include "derive_vendor_tables.h"

int main() {
    try {
        const tavik::vendor_gen::DerivedTables tables = tavik::vendor_gen::DeriveVendorTables();
        // A zero entry marks an IBM extension with no NEC or JIS code, so only nonzero entries are
        // counted.
        std::size_t ibm = 0;
        for (const auto code : tables.IbmToNec) {
            ibm += code != 0 ? 1 : 0;
        }
        std::size_t known = 0;
        // Each set bit of Ss3Known stands for one three-byte code, so summing the set bits of
        // every 64-bit word counts them; a word 0b1011 adds 3.
        for (const auto word : tables.Ss3Known) {
            known += static_cast<std::size_t>(__builtin_popcountll(word));
        }
        std::fprintf(stderr,
                     "IBM extensions with a NEC or JIS code: %zu of %zu\n"
                     "three-byte codes EUC-JP-MS reads: %zu, of them below the user-defined rows "
                     "with a CP932 code: %zu\n",
                     ibm, tables.IbmToNec.size(), known, tables.Ss3ToCp932.size());
        std::fputs(tavik::vendor_gen::VendorTablesSource(tables).c_str(), stdout);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gen_vendor_tables: %s\n", error.what());
        return 1;
    }
}
