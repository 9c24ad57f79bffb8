/*
 * Derives the tables between CP932, EUC-JP and the BMP by passing each code, one at a time,
 * through glibc iconv, then renders them as C++ source. Converter wraps one descriptor and resets
 * it before every conversion, and CharacterOf accepts a result only when it is exactly one BMP
 * character. DeriveUnicodeTables fills the CP932 table first, because EUC rows 89-92 are read
 * through it. The reverse tables come last and depend on both forward tables. UnicodeTablesSource
 * writes the forward tables flat and splits the reverse tables into 256-character pages, where
 * unused pages share one empty page.
 */
#include "derive_unicode_tables.h"

#include <cstdio>
#include <iconv.h>
#include <optional>
#include <stdexcept>

namespace tavik::unicode_gen {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The number of BMP code points: the length of both reverse tables and of firstEucOf, each indexed
// by the character itself.
constexpr int kBmp = 0x10000;

// One iconv(3) descriptor, kept open for many codes: each is converted alone, from a fresh state.
class Converter {
public:
    Converter(const char* from, const char* to) : cd_(::iconv_open(to, from)) {
        // iconv_open signals failure with (iconv_t)-1; throwing here makes DeriveUnicodeTables
        // fail as a whole rather than return partial tables.
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv_open ") + from + " -> " + to);
        }
    }
    ~Converter() { ::iconv_close(cd_); }
    // Copying is deleted so each descriptor is closed exactly once.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // The whole of `input` converted; nothing when iconv refuses any of it.
    std::optional<Bytes> operator()(const Bytes& input) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Four output bytes per input byte is what UCS-4 needs when every byte becomes a
        // character; the extra 16 leave room for the closing flush.
        Bytes out(input.size() * 4 + 16);
        // iconv takes a non-const char** for its input, but it only reads through it.
        char* in = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
        std::size_t inLeft = input.size();
        char* outPtr = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = out.size();
        std::size_t rc = ::iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
        if (rc != static_cast<std::size_t>(-1)) {
            // A call with no input writes any closing shift sequence; it is made only when the
            // conversion itself succeeded.
            rc = ::iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
        }
        // Any error, or input left unconverted, drops the whole result, so a code never yields a
        // partial conversion.
        if (rc == static_cast<std::size_t>(-1) || inLeft != 0) {
            return std::nullopt;
        }
        // Keeps only the bytes iconv wrote.
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

// The one BMP character a code reads as; 0 when iconv refuses it or makes anything else of it.
std::uint16_t CharacterOf(Converter& toUcs4, const Bytes& code) {
    const auto ucs = toUcs4(code);
    // Only a single UCS-4BE character whose two high bytes are zero is accepted: 00 00 30 42 gives
    // 0x3042, while two characters (8 bytes) or one above U+FFFF give 0.
    if (!ucs || ucs->size() != 4 || (*ucs)[0] != 0 || (*ucs)[1] != 0) {
        return 0;
    }
    return static_cast<std::uint16_t>((*ucs)[2] << 8 | (*ucs)[3]);
}

std::uint8_t SjisLeadOf(int index) {
    // Indices 0-30 give lead bytes 81-9F and 31-59 give E0-FC; for example, index 59 gives 0xE0 +
    // 28 = 0xFC.
    return static_cast<std::uint8_t>(index < 31 ? 0x81 + index : 0xE0 + (index - 31));
}

std::uint8_t TrailOf(int cell) {
    // Cells 0-62 give 40-7E and cells 63-187 give 80-FC, skipping 7F; for example, cell 187 gives
    // 0x80 + 124 = 0xFC.
    return static_cast<std::uint8_t>(cell < 63 ? 0x40 + cell : 0x80 + (cell - 63));
}

// The Shift_JIS code of an EUC-JP two-byte code of rows 89-92, by the pair arithmetic.
Bytes SjisOfEucPair(std::uint8_t first, std::uint8_t second) {
    // Masking bit 7 and subtracting 0x20 gives the row: lead F9 gives 0x79 - 0x20 = 89.
    const int row = (first & 0x7F) - 0x20; // 1-94
    const int cell = (second & 0x7F) - 0x20;
    // Each lead byte serves two rows; rows up to 62 count from 0x80 and later rows from 0xC0. For
    // example, row 89 gives 45 + 0xC0 = 0xED and row 92 gives 46 + 0xC0 = 0xEE.
    const int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
    int trail = 0;
    // Odd rows take trails 40-FC but step over 7F: cell 63 gives 7E and cell 64 gives 80. Even
    // rows take 9F-FC: cell 1 gives 9F and cell 94 gives FC.
    if (row % 2 == 1) {
        trail = cell + 0x3F + (cell >= 64 ? 1 : 0);
    } else {
        trail = cell + 0x9E;
    }
    return {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
}

// The UTF-8 bytes of a BMP character.
Bytes Utf8Of(int u) {
    if (u < 0x80) {
        return {static_cast<std::uint8_t>(u)};
    }
    if (u < 0x800) {
        return {static_cast<std::uint8_t>(0xC0 | u >> 6),
                static_cast<std::uint8_t>(0x80 | (u & 0x3F))};
    }
    return {static_cast<std::uint8_t>(0xE0 | u >> 12),
            static_cast<std::uint8_t>(0x80 | (u >> 6 & 0x3F)),
            static_cast<std::uint8_t>(0x80 | (u & 0x3F))};
}

// An EUC-JP code (1-3 bytes) as the table holds it; 0 for a shape the table has no form for.
std::uint16_t EucEntryOf(const Bytes& code) {
    // Three-byte SS3 codes drop the 8F and clear bit 7 of the middle byte, so 8F B0 A1 becomes
    // 0x30A1; the high byte stays below 0x80 and away from two-byte and ASCII entries.
    if (code.size() == 1 && code[0] < 0x80) {
        return code[0];
    }
    if (code.size() == 2 && (code[0] == 0x8E || code[0] >= 0xA1)) {
        return static_cast<std::uint16_t>(code[0] << 8 | code[1]);
    }
    if (code.size() == 3 && code[0] == 0x8F) {
        return static_cast<std::uint16_t>((code[1] & 0x7F) << 8 | code[2]);
    }
    // A zero here makes the caller fall back to firstEucOf.
    return 0;
}

} // namespace

UnicodeTables DeriveUnicodeTables() {
    UnicodeTables tables;
    // All four converters are opened before any table is filled.
    Converter sjisToUcs4("CP932", "UCS-4BE");
    Converter eucToUcs4("EUC-JP-MS", "UCS-4BE");
    Converter utf8ToSjis("UTF-8", "CP932");
    Converter utf8ToEuc("UTF-8", "EUC-JP-MS");

    // Indexed by lead index * 188 + cell, the layout SjisLeadOf and TrailOf define.
    tables.SjisToUnicode.assign(kSjisLeads * kCellsPerLead, 0);
    for (int lead = 0; lead < kSjisLeads; ++lead) {
        for (int cell = 0; cell < kCellsPerLead; ++cell) {
            tables.SjisToUnicode[static_cast<std::size_t>(lead * kCellsPerLead + cell)] =
                CharacterOf(sjisToUcs4, {SjisLeadOf(lead), TrailOf(cell)});
        }
    }
    const auto sjisCharacter = [&](const Bytes& sjis) -> std::uint16_t {
        // Inverts SjisLeadOf and TrailOf: ED 40 gives lead 0xED - 0xE0 + 31 = 44 and cell 0, so
        // index 44 * 188. The bytes must lie in those ranges, as SjisOfEucPair's results for rows
        // 89-92 do.
        const int lead = sjis[0] <= 0x9F ? sjis[0] - 0x81 : sjis[0] - 0xE0 + 31;
        const int cell = sjis[1] <= 0x7E ? sjis[1] - 0x40 : sjis[1] - 0x41;
        return tables.SjisToUnicode[static_cast<std::size_t>(lead * kCellsPerLead + cell)];
    };

    tables.EucToUnicode.assign(kRows * kRows, 0);
    tables.Ss3ToUnicode.assign(kRows * kRows, 0);
    for (int first = 0xA1; first <= 0xFE; ++first) {
        for (int second = 0xA1; second <= 0xFE; ++second) {
            // Both the two-byte table and the SS3 table share this index, (first - A1) * 94 +
            // (second - A1).
            const auto at = static_cast<std::size_t>((first - 0xA1) * kRows + (second - 0xA1));
            const auto b1 = static_cast<std::uint8_t>(first);
            const auto b2 = static_cast<std::uint8_t>(second);
            // Lead bytes F9-FC (rows 89-92) take CP932's reading by pair arithmetic; every other
            // row takes iconv's EUC-JP-MS reading.
            tables.EucToUnicode[at] = first >= 0xF9 && first <= 0xFC
                                          ? sjisCharacter(SjisOfEucPair(b1, b2))
                                          : CharacterOf(eucToUcs4, {b1, b2});
            tables.Ss3ToUnicode[at] = CharacterOf(eucToUcs4, {0x8F, b1, b2});
        }
    }

    // What each EUC-JP code reads as here: the first code of each character, for the characters
    // whose eucJP-ms code reads otherwise here.
    std::vector<std::uint16_t> firstEucOf(kBmp, 0);
    // Only the first code found for a character is kept, and a zero character is ignored. Two-byte
    // codes are scanned before SS3 codes, so a two-byte code wins when both read as the same
    // character.
    const auto keep = [&](std::uint16_t u, std::uint16_t entry) {
        if (u != 0 && firstEucOf[u] == 0) {
            firstEucOf[u] = entry;
        }
    };
    for (int k = 0; k < kRows * kRows; ++k) {
        keep(tables.EucToUnicode[static_cast<std::size_t>(k)],
             static_cast<std::uint16_t>((0xA1 + k / kRows) << 8 | (0xA1 + k % kRows)));
    }
    for (int k = 0; k < kRows * kRows; ++k) {
        keep(tables.Ss3ToUnicode[static_cast<std::size_t>(k)],
             static_cast<std::uint16_t>((0x21 + k / kRows) << 8 | (0xA1 + k % kRows)));
    }
    // Reads a code through the derived tables rather than iconv; SS2 kana 8E A1-DF map to U+FF61
    // onward. It returns -1 for other shapes, which never equals a CharacterOf result, so such
    // codes are not kept.
    const auto readsHere = [&](const Bytes& code) -> int {
        if (code.size() == 1 && code[0] < 0x80) {
            return code[0];
        }
        if (code.size() == 2 && code[0] == 0x8E && code[1] >= 0xA1 && code[1] <= 0xDF) {
            return 0xFF61 + (code[1] - 0xA1);
        }
        if (code.size() == 2 && code[0] >= 0xA1 && code[1] >= 0xA1) {
            return tables.EucToUnicode[static_cast<std::size_t>((code[0] - 0xA1) * kRows +
                                                                (code[1] - 0xA1))];
        }
        if (code.size() == 3 && code[0] == 0x8F && code[1] >= 0xA1 && code[2] >= 0xA1) {
            return tables.Ss3ToUnicode[static_cast<std::size_t>((code[1] - 0xA1) * kRows +
                                                                (code[2] - 0xA1))];
        }
        return -1;
    };

    tables.UnicodeToSjis.assign(kBmp, 0);
    tables.UnicodeToEuc.assign(kBmp, 0);
    // Starting at 1 leaves U+0000 at 0; surrogates are skipped because they are not characters on
    // their own.
    for (int u = 1; u < kBmp; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) {
            continue;
        }
        const Bytes utf8 = Utf8Of(u);
        if (const auto sjis = utf8ToSjis(utf8)) {
            // One-byte codes are stored as they are and two-byte codes high byte first; any longer
            // result leaves the entry at 0.
            if (sjis->size() == 1) {
                tables.UnicodeToSjis[static_cast<std::size_t>(u)] = (*sjis)[0];
            } else if (sjis->size() == 2) {
                tables.UnicodeToSjis[static_cast<std::size_t>(u)] =
                    static_cast<std::uint16_t>((*sjis)[0] << 8 | (*sjis)[1]);
            }
        }
        std::uint16_t euc = 0;
        if (const auto written = utf8ToEuc(utf8)) {
            // Kept where it reads back here as it reads in eucJP-ms: everywhere but rows 89-92.
            if (readsHere(*written) == CharacterOf(eucToUcs4, *written)) {
                euc = EucEntryOf(*written);
            }
        }
        // Falls back to the first code that reads as u here; the entry stays 0 when there is
        // neither.
        tables.UnicodeToEuc[static_cast<std::size_t>(u)] =
            euc != 0 ? euc : firstEucOf[static_cast<std::size_t>(u)];
    }
    return tables;
}

std::string UnicodeTablesSource(const UnicodeTables& tables) {
    std::string text =
        "// Generated by tools/gen-vendor-tables from glibc iconv (CP932, EUC-JP-MS, UTF-8); do "
        "not edit.\n"
        "// The engine's tests derive the tables again and compare them with these.\n\n"
        "#include \"unicode_tables.h\"\n\nnamespace tavik::unicode {\n\n";
    // Sixteen bytes hold the widest piece written: "0x%04X," is seven characters plus the
    // terminator.
    char cell[16];
    const auto list = [&](const std::string& head, const std::uint16_t* values, std::size_t count) {
        text += head;
        for (std::size_t k = 0; k < count; ++k) {
            // Twelve values per output line.
            text += k % 12 == 0 ? "\n    " : " ";
            std::snprintf(cell, sizeof cell, "0x%04X,", values[k]);
            text += cell;
        }
        text += "\n}};\n\n";
    };
    list("const std::array<std::uint16_t, kSjisCodes> kSjisToUnicode{{",
         tables.SjisToUnicode.data(), tables.SjisToUnicode.size());
    list("const std::array<std::uint16_t, kEucCodes> kEucToUnicode{{", tables.EucToUnicode.data(),
         tables.EucToUnicode.size());
    list("const std::array<std::uint16_t, kEucCodes> kSs3ToUnicode{{", tables.Ss3ToUnicode.data(),
         tables.Ss3ToUnicode.size());

    // The BMP in pages of 256 characters: page 0 is empty, and every page without a code in
    // either table points to it.
    std::vector<std::uint8_t> pageOf(256, 0);
    // Entry 0 is the empty page, marked -1, and every pageOf entry left at 0 points to it.
    std::vector<int> pages{-1};
    for (int page = 0; page < 256; ++page) {
        bool used = false;
        // The scan stops at the first character with a code in either table.
        for (int low = 0; low < 256 && !used; ++low) {
            const auto u = static_cast<std::size_t>(page << 8 | low);
            used = tables.UnicodeToSjis[u] != 0 || tables.UnicodeToEuc[u] != 0;
        }
        if (used) {
            // A used page gets its position in pages, then joins it.
            pageOf[static_cast<std::size_t>(page)] = static_cast<std::uint8_t>(pages.size());
            pages.push_back(page);
        }
    }
    text += "const std::array<std::uint8_t, 256> kPageOf{{";
    for (std::size_t k = 0; k < pageOf.size(); ++k) {
        text += k % 16 == 0 ? "\n    " : " ";
        std::snprintf(cell, sizeof cell, "%u,", static_cast<unsigned>(pageOf[k]));
        text += cell;
    }
    text += "\n}};\n\n";
    // kPages counts the empty page too.
    std::snprintf(cell, sizeof cell, "%zu", pages.size());
    text += "const std::size_t kPages = " + std::string(cell) + ";\n\n";
    for (const auto* table : {&tables.UnicodeToSjis, &tables.UnicodeToEuc}) {
        const bool sjis = table == &tables.UnicodeToSjis;
        text += sjis ? "const std::uint16_t kUnicodeToSjis[][256]{\n"
                     : "const std::uint16_t kUnicodeToEuc[][256]{\n";
        for (const int page : pages) {
            text += "    {";
            for (int low = 0; low < 256; ++low) {
                const std::uint16_t value =
                    page < 0 ? 0 : (*table)[static_cast<std::size_t>(page << 8 | low)];
                text += low % 12 == 0 ? "\n        " : " ";
                std::snprintf(cell, sizeof cell, "0x%04X,", value);
                text += cell;
            }
            text += "\n    },\n";
        }
        text += "};\n\n";
    }
    text += "} // namespace tavik::unicode\n";
    return text;
}

} // namespace tavik::unicode_gen
