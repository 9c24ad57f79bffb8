// Shift_JIS to EUC-JP, one block of up to 512 bytes at a time.
//
// A byte without a held lead byte is a half-width katakana (written after SS2 0x8E), a lead byte
// (held), or an ordinary byte, the only kind whose line endings translate. The byte after a held
// lead byte is its partner when it is a trail byte (the pair goes through the JIS arithmetic and
// gets bit 7 set); otherwise both are copied unchanged and the partner starts nothing.
//
// The end: a lead byte still held is dropped, having no partner to pair with. The output's final
// byte is left out when it is the end-of-file mark 0x1A that EUC-JP to Shift_JIS appends; any
// other final byte is written. So the flush keeps the last pending byte back until more output
// or the end shows whether it is the final one.
//
// Two kinds of run skip the byte-by-byte steps where they would give the same bytes and flush at
// the same points: plain bytes, copied at once, and pairs of a lead byte and a trail byte within
// the block, eight at a time through the lane arithmetic where eight such pairs stand in a row.

#include <algorithm>
#include <cstring>

#include "convert.h"
#include "pair_lanes.h"
#include "stream_frame.h"

namespace tavik {
namespace {

using frame::CopyPlain;
using frame::kEndOfFileMark;
using frame::kFlushAbove;
using frame::PairRun;
using frame::PlainRun;
using frame::WritePending;

// SjisPairToJis, with bit 7 set, on the eight pairs at `in`, all written to `out`; returns how
// many of them, from the first on, are a lead byte and a trail byte (only those are pairs the
// converter would make).
std::size_t SjisPairsToEuc(const std::uint8_t* in, std::uint8_t* out) {
    const PairLanes pairs = LoadPairs(in);
    const PairLanes lead = FirstBytes(pairs);
    const PairLanes trail = SecondBytes(pairs);
    const PairLanes lowLead = lead <= 0x9F;
    const PairLanes isLead = (lowLead & (lead >= 0x80)) | ((lead >= 0xE0) & (lead <= 0xFC));
    const PairLanes isTrail =
        ((trail >= 0x40) & (trail <= 0x7E)) | ((trail >= 0x80) & (trail <= 0xFC));
    const PairLanes evenRow = trail >= 0x9F;
    const PairLanes first = ((lead - 0xB0 + (lowLead & 0x40)) << 1) + ~evenRow;
    const PairLanes oddCell = trail - 0x1F + (trail >= 0x7F);
    const PairLanes second = Select(evenRow, trail - 0x7E, oddCell);
    StorePairs(out, first | 0x80, second | 0x80);
    return LeadingLanes(isLead & isTrail);
}

bool StartsSjisPair(const std::uint8_t* at) {
    return IsSjisLead(at[0]) && IsSjisTrail(at[1]);
}

void SjisPairAt(const std::uint8_t* at, std::uint8_t* to) {
    std::uint8_t first = at[0];
    std::uint8_t second = at[1];
    SjisPairToJis(first, second);
    to[0] = static_cast<std::uint8_t>(first | 0x80);
    to[1] = static_cast<std::uint8_t>(second | 0x80);
}

} // namespace

void SjisToEuc(ConvertJob& job) {
    std::int32_t OutCount = 0;
    bool PendingLead = false;
    std::uint8_t heldLead = 0;
    std::uint8_t* const out = job.OutBuf.data();
    const bool translating = job.SrcEol >= 1 && job.SrcEol <= 3;

    // Writes all pending bytes but the last, which becomes the only pending one.
    const auto flushIfFull = [&] {
        if (OutCount > kFlushAbove) {
            WritePending(job, OutCount - 1);
            out[0] = out[OutCount - 1];
            OutCount = 1;
        }
    };

    while (!job.SrcFile.AtEnd()) {
        const std::size_t n = ReadInput(job);
        const std::uint8_t* const in = job.InBuf.data();
        std::size_t i = 0;
        while (i < n) {
            if (!PendingLead) {
                const std::size_t runStart = i;
                const std::size_t runEnd = PlainRun(in, i, n, translating);
                while (i < runEnd) {
                    const auto take = std::min<std::size_t>(
                        runEnd - i, static_cast<std::size_t>(kFlushAbove + 1 - OutCount));
                    CopyPlain(out + OutCount, in, i, take);
                    OutCount += static_cast<std::int32_t>(take);
                    i += take;
                    flushIfFull();
                }
                i = PairRun(in, i, n, out, OutCount, StartsSjisPair, SjisPairsToEuc, SjisPairAt,
                            flushIfFull);
                if (i != runStart) {
                    continue;
                }
            }
            const std::uint8_t c = in[i++];
            if (!PendingLead) {
                if (IsSjisKana(c)) {
                    out[OutCount++] = 0x8E;
                    out[OutCount++] = c;
                } else if (IsSjisLead(c)) {
                    heldLead = c;
                    PendingLead = true;
                } else {
                    std::uint8_t out1 = 0;
                    std::uint8_t out2 = 0;
                    const int emitted = TranslateEol(c, out1, out2, job);
                    if (emitted >= 1) {
                        out[OutCount++] = out1;
                    }
                    if (emitted == 2) {
                        out[OutCount++] = out2;
                    }
                }
            } else {
                if (IsSjisTrail(c)) {
                    std::uint8_t first = heldLead;
                    std::uint8_t second = c;
                    SjisPairToJis(first, second);
                    out[OutCount++] = static_cast<std::uint8_t>(first | 0x80);
                    out[OutCount++] = static_cast<std::uint8_t>(second | 0x80);
                } else {
                    out[OutCount++] = heldLead;
                    out[OutCount++] = c;
                }
                PendingLead = false;
            }
            flushIfFull();
        }
    }
    if (OutCount > 0 && out[OutCount - 1] == kEndOfFileMark) {
        --OutCount;
    }
    WritePending(job, OutCount);
}

} // namespace tavik
