// Writes convert/unicode_tables.cpp, derived from glibc iconv, to standard output
// (tools/gen-vendor-tables runs it), and what it found to standard error.

#include <cstdio>
#include <exception>

#include "derive_unicode_tables.h"

namespace {

// Counts the entries that hold a code, since a zero entry marks a code with no mapping; for
// example, {0, 0x8140, 0} gives 1.
std::size_t Held(const std::vector<std::uint16_t>& table) {
    std::size_t held = 0;
    for (const auto code : table) {
        held += code != 0 ? 1 : 0;
    }
    return held;
}

} // namespace

int main() {
    try {
        const tavik::unicode_gen::UnicodeTables tables = tavik::unicode_gen::DeriveUnicodeTables();
        // The counts go to standard error, so standard output carries only the generated source
        // and can be redirected straight into the file.
        std::fprintf(stderr,
                     "CP932 two-byte codes iconv reads: %zu; EUC-JP two-byte: %zu, three-byte: "
                     "%zu; characters CP932 holds: %zu, EUC-JP: %zu\n",
                     Held(tables.SjisToUnicode), Held(tables.EucToUnicode),
                     Held(tables.Ss3ToUnicode), Held(tables.UnicodeToSjis),
                     Held(tables.UnicodeToEuc));
        std::fputs(tavik::unicode_gen::UnicodeTablesSource(tables).c_str(), stdout);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gen_unicode_tables: %s\n", error.what());
        return 1;
    }
}
