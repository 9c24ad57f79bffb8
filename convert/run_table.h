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
//
// FirstOf folds both kinds into one index without a branch: for a byte of the lead class (the
// bytes a caller's bit mask marks as taking the byte after them) it is RowOf, for any other byte
// the byte itself, so that the character is Packed[FirstOf[in[i]] + (CellOf[in[i + 1]] & -lead)].
//
// CR and LF go through the table like any ASCII: a job's table holds what its line endings make
// of them (0, 1 or 2 bytes; an entry of 0 bytes keeps the byte so that it is not 0), so that a run
// does not end at every line. RunTables makes that table once for each setting asked for.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "job.h"
#include "kernels.h"
#include "stream_frame.h"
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

    // The same, with `lead` 1 or 0 from a bit mask of the lead class: one index, no branch.
    std::uint32_t AtBit(const std::uint8_t* at, std::uint64_t lead) const {
        const std::uint32_t cell = CellOf[at[1]] & (0u - static_cast<std::uint32_t>(lead));
        return Packed[FirstOf[at[0]] + cell];
    }

    // Marks the lead class: the bytes for which `isLead` is true take the byte after them.
    template <class IsLead> void SetLeadClass(IsLead isLead) {
        for (unsigned b = 0; b < 256; ++b) {
            FirstOf[b] =
                isLead(static_cast<std::uint8_t>(b)) ? RowOf[b] : static_cast<std::uint16_t>(b);
            Bytes.FirstLow[b] = static_cast<std::uint8_t>(FirstOf[b]);
            Bytes.FirstHigh[b] = static_cast<std::uint8_t>(FirstOf[b] >> 8);
            Bytes.Cell[b] = CellOf[b];
        }
    }

    // This table with CR and LF as `eol` makes them.
    RunTable WithLineEnds(const kernels::LineEnds& eol) const {
        RunTable table = *this;
        table.Packed[kCr] = PackedLineEnd(kCr, eol.Cr);
        table.Packed[kLf] = PackedLineEnd(kLf, eol.Lf);
        return table;
    }

    static std::uint32_t PackedLineEnd(std::uint8_t byte, const kernels::LineEnds::Output& made) {
        if (made.Count == 0) {
            return byte; // no bytes, but not the run's stop
        }
        return made.Bytes[0] | (made.Count == 2 ? made.Bytes[1] << 8 : 0u) |
               static_cast<std::uint32_t>(made.Count) << 24;
    }

    std::array<std::uint16_t, 256> FirstOf{};
    kernels::RunBytes Bytes; // FirstOf and CellOf for the kernel's RunIndexes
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

// Where a run of characters in a window of 64 bytes is to stop for long ASCII: at the ASCII byte
// after kernels::kAsciiInRun of `ascii` (bit k: at[k] is 00-7F) in a row, counted from the window's
// first byte (ASCII before it does not count; 64 where there is none). A byte after ASCII starts a
// character, so the run stops between two, and the frame's vector copy of ASCII takes on there.
inline std::size_t LongAsciiAt(std::uint64_t ascii) {
    constexpr int kRow = kernels::kAsciiInRun + 1;
    std::uint64_t rows = ascii; // bit k: the `length` bytes up to k are ASCII
    for (int length = 1; length < kRow;) {
        const int shift = std::min(length, kRow - length);
        rows &= rows << shift;
        length += shift;
    }
    return rows == 0 ? 64 : static_cast<std::size_t>(std::countr_zero(rows));
}

// Where a walk over a window stopped: the offset in the window, and the output's count there.
struct Walked {
    std::size_t At;
    std::int32_t Count;
};

// The most a window's characters make of UTF-8: three bytes for each of its 64 bytes and the one
// after (a kana of one byte, or a lead byte and its trail, or a line end made two).
inline constexpr std::int32_t kWindowOutputBytes = 3 * 65;

// The bytes of a window that are the second byte of a character, from `leads` (bit k: at[k] takes
// the byte after it), where at[0] starts one: within a run of lead-class bytes the characters
// start at its first byte and every second byte after, and the byte after a run of odd length is
// the last one's second byte. Adding a run's first bit to the mask carries through the run and so
// marks the run and the byte after it; of those, the second bytes are the ones of the other parity
// than the run's first byte.
inline std::uint64_t SecondBytes(std::uint64_t leads) {
    constexpr std::uint64_t kEven = 0x5555555555555555;
    const std::uint64_t runStarts = leads & ~(leads << 1);
    const std::uint64_t fromEven = (leads + (runStarts & kEven)) ^ leads;
    const std::uint64_t fromOdd = (leads + (runStarts & ~kEven)) ^ leads;
    return (fromEven & ~kEven) | (fromOdd & kEven);
}

// Walks the characters of a window by `leads` (bit k: the byte at k takes the byte after it),
// each one's entry `entryOf(k, lead)` of the table, its UTF-8 stored at out[count] (4 bytes, of
// which the count grows by the character's), up to `end` (at most 64), the first character that
// the run does not take, or the first past which the count passes `flushAbove` (looked at only
// where the window could pass it). It stops at end + 1 where a character of two bytes begins at
// end - 1. The characters' starts all come from the bits at once, so where the next one starts
// waits neither on what is loaded nor on the one before. Not inlined: in a function of its own,
// with no call inside, its values keep to the registers.
template <bool kMayFlush, class EntryOf>
[[gnu::noinline]] Walked WalkStarts(std::uint64_t leads, std::size_t end, std::uint8_t* out,
                                    std::int32_t count, std::int32_t flushAbove, EntryOf entryOf) {
    std::uint64_t starts = ~SecondBytes(leads);
    if (end < 64) {
        starts &= (std::uint64_t{1} << end) - 1;
    }
    std::ptrdiff_t made = count;
    std::size_t next = 0;
    while (starts != 0) {
        const auto k = static_cast<unsigned>(std::countr_zero(starts));
        if constexpr (kMayFlush) {
            if (made > flushAbove) {
                next = k;
                break;
            }
        }
        starts &= starts - 1;
        const auto lead = static_cast<std::uint32_t>(leads >> k & 1);
        const std::uint32_t packed = entryOf(k, lead);
        if (packed == 0) {
            next = k;
            break;
        }
        made += PutPacked(packed, out + made);
        next = k + 1 + lead;
    }
    return {next, static_cast<std::int32_t>(made)};
}

inline Walked WalkWindow(const RunTable& table, kernels::RunIndexer indexer, const std::uint8_t* at,
                         std::uint64_t leads, std::size_t end, std::uint8_t* out,
                         std::int32_t count, std::int32_t flushAbove) {
    const std::uint32_t* const packedOf = table.Packed.data();
    const std::uint16_t* const firstOf = table.FirstOf.data();
    const std::uint8_t* const cellOf = table.CellOf.data();
    // Each character's place in the table from its bytes: three look-ups.
    const auto byBytes = [=](unsigned k, std::uint32_t lead) {
        return packedOf[firstOf[at[k]] + cellOf[at[k + 1]] * lead];
    };
    if (count <= flushAbove - kWindowOutputBytes) {
        if (indexer != nullptr) {
            // The places of the whole window from the kernel at once: one look-up a character.
            alignas(64) std::uint16_t indexes[64];
            indexer(at, leads, table.Bytes, indexes);
            const std::uint16_t* const placeOf = indexes;
            return WalkStarts<false>(
                leads, end, out, count, flushAbove,
                [=](unsigned k, std::uint32_t) { return packedOf[placeOf[k]]; });
        }
        return WalkStarts<false>(leads, end, out, count, flushAbove, byBytes);
    }
    return WalkStarts<true>(leads, end, out, count, flushAbove, byBytes);
}

// The run of characters from in[i] on over windows of 64 bytes, classed by the kernel's `leadBits`
// and walked by WalkWindow: up to the first character the table does not take, which `unit` may
// take instead (unit(at, left, output) converts one such unit at `at`, with `left` bytes in the
// block from it, into the output and returns its length; 0 where it is not one), up to a long
// stretch of ASCII, for the vector copy, or up to the block's last byte. The output flushes as in
// the steps. Returns where the run stopped.
template <class Unit>
std::size_t WindowRun(const RunTable& table, kernels::LeadBits leadBits, const std::uint8_t* in,
                      std::size_t i, std::size_t n, frame::PendingOutput& output, Unit unit) {
    const kernels::RunIndexer indexer = kernels::Current().RunIndexes;
    while (n - i >= 2) {
        const std::uint8_t* const at = in + i;
        const kernels::ByteBits bits = leadBits(at);
        const std::size_t ascii = LongAsciiAt(~bits.High);
        // A character starts at most at the window's last byte, and never at the block's.
        const std::size_t end = std::min({ascii, std::size_t{64}, n - 1 - i});
        const Walked walked = WalkWindow(table, indexer, at, bits.Lead, end, output.Data(),
                                         output.OutCount, output.FlushAbove());
        const std::size_t k = walked.At;
        output.OutCount = walked.Count;
        if (output.OutCount > output.FlushAbove()) {
            output.FlushIfFull(); // and on from there, in the same window
            i += k;
            continue;
        }
        if (k < end) { // a character the table does not take
            const std::size_t taken = unit(at + k, n - (i + k), output);
            if (taken == 0) {
                return i + k;
            }
            i += k + taken;
            continue;
        }
        i += k;
        if (ascii < 64 && end == ascii) {
            return i; // long ASCII, for the vector copy
        }
    }
    return i;
}

// Line endings that do not translate: CR and LF stay as they are.
inline kernels::LineEnds UnchangedLineEnds() {
    kernels::LineEnds eol;
    eol.Cr.Bytes[0] = kCr;
    eol.Lf.Bytes[0] = kLf;
    return eol;
}

// An encoding's run table for each setting of line endings, each made when first asked for (at
// most one per pair of what CR and LF become) and kept.
class RunTables {
public:
    explicit RunTables(RunTable base) : base_(std::move(base)) {}

    const RunTable& For(const kernels::LineEnds& eol) {
        const std::uint64_t key = KeyOf(eol.Cr) << 24 | KeyOf(eol.Lf);
        const std::lock_guard lock(mutex_);
        std::unique_ptr<RunTable>& made = made_[key];
        if (made == nullptr) {
            made = std::make_unique<RunTable>(base_.WithLineEnds(eol));
        }
        return *made;
    }

private:
    static std::uint64_t KeyOf(const kernels::LineEnds::Output& made) {
        return std::uint64_t{made.Count} << 16 | std::uint64_t{made.Bytes[0]} << 8 | made.Bytes[1];
    }

    const RunTable base_;
    std::mutex mutex_;
    std::map<std::uint64_t, std::unique_ptr<RunTable>> made_;
};

} // namespace tavik::unicode
