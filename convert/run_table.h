#pragma once
// The table that the runs of characters from EUC-JP and Shift_JIS to UTF-8 go through: one look-up
// per character, whether it is one byte or two, with no branch on the kind of byte.
//
// Packed holds each character's UTF-8 as unicode::PackedUtf8Of makes it (0: the run stops there):
// its first 256 entries are the bytes that stand alone (ASCII but NUL, CR and LF, which the steps
// see; the kana of Shift_JIS), then one row per lead byte of kColumns entries, one per second byte
// and a last one, always 0, for every byte that does not continue the lead byte, then an empty
// row. RowOf[b] is where the row of lead byte b starts (the empty row for any other byte),
// CellOf[b] the column of second byte b. A character at in[i] is then
//   Packed[lead ? RowOf[in[i]] + CellOf[in[i + 1]] : in[i]]
// where `lead` is true for the lead bytes (and may be for bytes that stop the run), and takes one
// byte more where it is. The common rows (kana, the first level of kanji) lie together, so what a
// text uses of the table stays in the first-level cache.

#include <array>
#include <cstdint>
#include <vector>

#include "job.h"
#include "unicode_chars.h"

namespace tavik::unicode {

struct RunTable {
    std::vector<std::uint32_t> Packed;
    std::array<std::uint16_t, 256> RowOf{};
    std::array<std::uint8_t, 256> CellOf{};

    // The packed UTF-8 of the character at `at` (0: not one the run takes). `lead` says whether
    // at[0] is a lead byte (RowOf not 0), worked out by the caller from the byte itself, so that
    // the character's length does not wait for a look-up.
    std::uint32_t At(const std::uint8_t* at, bool lead) const {
        const std::uint32_t index = lead ? RowOf[at[0]] + CellOf[at[1]] : at[0];
        return Packed[index];
    }
};

// The packed UTF-8 of a byte that stands for itself: ASCII, but NUL, CR and LF.
inline std::uint32_t PackedAscii(std::uint8_t b) {
    return b == 0 || b == kCr || b == kLf || b >= 0x80 ? 0 : b | 1u << 24;
}

// The packed UTF-8 of one character, as unicode::PackedUtf8Of makes it.
inline std::uint32_t PackUtf8(char32_t u) {
    std::uint8_t bytes[4] = {};
    const int count = Utf8BytesOf(u, bytes);
    return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | count << 24);
}

// A table of the rows of `leads` lead bytes, in the order given, with `columns` second bytes per
// row: cellOf(b) is second byte b's column (-1 where b continues no lead byte). Lead k's
// characters are at codes[k * columns ..] (0 where there is none); rows past those that `codes`
// holds stay empty for the caller to fill.
template <std::size_t N, class CellOfByte>
RunTable MakeRunTable(const std::vector<std::uint8_t>& leads, std::size_t columns,
                      const std::array<std::uint16_t, N>& codes, CellOfByte cellOf) {
    RunTable table;
    const std::size_t stride = columns + 1;
    table.Packed.assign(256 + (leads.size() + 1) * stride, 0);
    table.RowOf.fill(static_cast<std::uint16_t>(256 + leads.size() * stride)); // the empty row
    for (unsigned b = 0; b < 256; ++b) {
        table.Packed[b] = PackedAscii(static_cast<std::uint8_t>(b));
        const int cell = cellOf(static_cast<std::uint8_t>(b));
        table.CellOf[b] = static_cast<std::uint8_t>(cell < 0 ? columns : cell);
    }
    const std::array<std::uint32_t, N> packed = PackedUtf8Of(codes);
    for (std::size_t k = 0; k < leads.size(); ++k) {
        const std::size_t row = 256 + k * stride;
        table.RowOf[leads[k]] = static_cast<std::uint16_t>(row);
        for (std::size_t cell = 0; cell < columns && (k + 1) * columns <= N; ++cell) {
            table.Packed[row + cell] = packed[k * columns + cell];
        }
    }
    return table;
}

} // namespace tavik::unicode
