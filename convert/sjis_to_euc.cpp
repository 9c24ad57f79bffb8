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

#include <algorithm>
#include <cstring>

#include "convert.h"

namespace tavik {
namespace {

constexpr std::int32_t kFlushAbove = 512;
constexpr std::uint8_t kEndOfFileMark = 0x1A;

void WritePending(ConvertJob& job, std::int32_t count) {
    job.DstFile.WriteBlock({job.OutBuf.data(), static_cast<std::size_t>(count)});
}

// Bytes that pass unchanged: below 0x80 (no lead, no kana) and, while line endings translate,
// neither CR nor LF.
std::size_t PlainRun(const std::uint8_t* in, std::size_t from, std::size_t n, bool translating) {
    std::size_t i = from;
    if (translating) {
        while (i < n && in[i] < 0x80 && in[i] != CR && in[i] != LF) {
            ++i;
        }
    } else {
        while (i < n && in[i] < 0x80) {
            ++i;
        }
    }
    return i;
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
        const std::size_t n = job.SrcFile.ReadBlock(job.InBuf);
        const std::uint8_t* const in = job.InBuf.data();
        std::size_t i = 0;
        while (i < n) {
            if (!PendingLead) {
                const std::size_t runEnd = PlainRun(in, i, n, translating);
                while (i < runEnd) {
                    const auto take = std::min<std::size_t>(
                        runEnd - i, static_cast<std::size_t>(kFlushAbove + 1 - OutCount));
                    std::memcpy(out + OutCount, in + i, take);
                    OutCount += static_cast<std::int32_t>(take);
                    i += take;
                    flushIfFull();
                }
                if (i == n) {
                    break;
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
