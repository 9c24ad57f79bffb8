// EUC-JP to Shift_JIS, one block of up to 512 bytes at a time.
//
// A byte is, in this order: the partner of a held lead byte (the pair goes through the JIS
// arithmetic, the partner unchecked); the byte after a single shift SS2/SS3 (copied as it is, the
// shift itself never written, so 8E B1 becomes the half-width katakana B1); a lead byte (held);
// a single shift (remembered); or an ordinary byte, the only kind whose line endings translate.
// A lead byte or a shift still pending at the end of the input is dropped, and the output ends
// with the DOS end-of-file mark 0x1A.
//
// Output collects in OutBuf and is written as soon as more than 512 bytes are pending.
//
// Two kinds of run skip the byte-by-byte steps where they would give the same bytes and flush at
// the same points: plain bytes, copied at once, and pairs of a lead byte and the byte after it
// within the block, eight at a time through the lane arithmetic where eight in a row start with a
// lead byte.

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

// EucPairToSjis on the eight pairs at `in`, all written to `out`; returns how many of them, from
// the first on, start with an EUC-JP lead byte (only those are pairs the converter would make).
std::size_t EucPairsToSjis(const std::uint8_t* in, std::uint8_t* out) {
    const PairLanes pairs = LoadPairs(in);
    const PairLanes lead = FirstBytes(pairs);
    const PairLanes row = lead & 0x7F;
    const PairLanes cell = SecondBytes(pairs) & 0x7F;
    const PairLanes oddRow = (row & 1) != 0;
    PairLanes first = (row >> 1) + 0x70 + (row & 1);
    first += (first > 0x9F) & 0x40;
    const PairLanes oddSecond = cell + 0x1F;
    const PairLanes second = Select(oddRow, oddSecond - (oddSecond >= 0x7F), cell + 0x7E);
    StorePairs(out, first, second);
    return LeadingLanes((lead >= 0xA1) & (lead <= 0xFE));
}

bool StartsEucPair(const std::uint8_t* at) {
    return IsEucLead(at[0]);
}

void EucPairAt(const std::uint8_t* at, std::uint8_t* to) {
    std::uint8_t first = at[0];
    std::uint8_t second = at[1];
    EucPairToSjis(first, second);
    to[0] = first;
    to[1] = second;
}

} // namespace

void EucToSjis(ConvertJob& job) {
    std::int32_t OutCount = 0;
    bool PendingLead = false;
    bool PendingShift = false;
    std::uint8_t heldLead = 0;
    std::uint8_t* const out = job.OutBuf.data();
    const bool translating = job.SrcEol >= 1 && job.SrcEol <= 3;

    const auto flushIfFull = [&] {
        if (OutCount > kFlushAbove) {
            WritePending(job, OutCount);
            OutCount = 0;
        }
    };

    while (!job.SrcFile.AtEnd()) {
        const std::size_t n = ReadInput(job);
        const std::uint8_t* const in = job.InBuf.data();
        std::size_t i = 0;
        while (i < n) {
            if (!PendingLead && !PendingShift) {
                // A run of plain bytes goes over at once, cut where a byte-by-byte copy would
                // have flushed.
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
                i = PairRun(in, i, n, out, OutCount, StartsEucPair, EucPairsToSjis, EucPairAt,
                            flushIfFull);
                if (i != runStart) {
                    continue;
                }
            }
            const std::uint8_t c = in[i++];
            if (PendingLead) {
                std::uint8_t first = heldLead;
                std::uint8_t second = c;
                EucPairToSjis(first, second);
                out[OutCount++] = first;
                out[OutCount++] = second;
                PendingLead = false;
            } else if (PendingShift) {
                out[OutCount++] = c;
                PendingShift = false;
            } else if (IsEucLead(c)) {
                heldLead = c;
                PendingLead = true;
            } else if (IsEucShift(c)) {
                PendingShift = true;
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
            flushIfFull();
        }
    }
    out[OutCount++] = kEndOfFileMark;
    WritePending(job, OutCount);
}

} // namespace tavik
