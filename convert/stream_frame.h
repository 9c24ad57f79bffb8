#pragma once
// The block frame both converters share: the loop over 512-byte blocks of input, the pending
// output with its flush point, the 0-2 bytes an ordinary byte becomes under line-ending
// translation, runs of plain bytes that pass unchanged, and runs of double-byte characters.
//
// With a vector kernel the same loop runs over wide blocks (kWideBlockBytes, wide_buffers.h)
// read straight into a padded buffer, and the output flushes above kWideBlockBytes from a buffer
// of its own, straight into the file. The bytes written are the same either way: the rules' state
// runs on across blocks, and a flush only decides where a write is cut (the last pending byte
// that Shift_JIS to EUC-JP keeps back is the final byte of the output whatever the flush point).
//
// An encoding plugs in as a class of rules (EucToSjisRules, SjisToEucRules) with:
//   kKeepsLastBack        whether a flush keeps the last pending byte back for the end rule
//   Idle()                no lead byte or shift is pending: a run may start here
//   StartsPair(at)        the two bytes at `at` make a pair the byte-by-byte steps would convert
//   ConvertPair(at, to)   converts that pair, two bytes to `to`
//   ConvertLanes(at, to)  the same on eight pairs, returning how many from the first on are pairs
//   KernelOf(kernel)      the encoding's vector kernel (kernels.h), or null
//   Step(c, at, output)   one byte, at offset `at` of the file, through the encoding's state
//   machine End(output)           the end of the input: what is still pending, the final byte
//   Fidelity              the job's check, where the rules note the first sequence that is not
//                         text of the source encoding or whose character the target lacks
//   CharacterRun(in, i, n, base, output)   optional: converts whole characters from in[i] on
//                         while they convert faithfully, flushing as the steps would; returns
//                         where it stopped
//   StartFile(eol)        optional: told the line endings at the start of each file
//
// The frame runs every byte through Step except where a run gives the same bytes and the same
// flush points; a run takes only text that converts faithfully (no NUL, no vendor character, no
// byte that is not text), so that Step sees every sequence the check notes.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <utility>

#include "eol.h"
#include "job.h"
#include "kernels.h"
#include "pair_lanes.h"
#include "wide_buffers.h"

namespace tavik::frame {

// Output is written as soon as more than this many bytes are pending.
inline constexpr std::int32_t kFlushAboveBytes = 512;
// The DOS end-of-file mark that Shift_JIS output ends with.
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;

// The output pending in a buffer (the job's OutBuf, or the wide frame's), OutCount bytes from its
// first on; it flushes once more than `flushAbove` bytes are pending.
class PendingOutput {
public:
    PendingOutput(ConvertJob& job, bool keepsLastBack)
        : PendingOutput(job, keepsLastBack, job.OutBuf.data(), kFlushAboveBytes) {}
    PendingOutput(ConvertJob& job, bool keepsLastBack, std::uint8_t* buffer,
                  std::int32_t flushAbove)
        : job_(job), out_(buffer), keepsLastBack_(keepsLastBack), flushAbove_(flushAbove) {}

    std::int32_t FlushAbove() const { return flushAbove_; }
    std::uint8_t* End() { return out_ + OutCount; }
    std::uint8_t* Data() { return out_; }
    void Append(std::uint8_t b) { out_[OutCount++] = b; }
    void AppendPair(std::uint8_t first, std::uint8_t second) {
        out_[OutCount++] = first;
        out_[OutCount++] = second;
    }
    // An ordinary byte: what line-ending translation makes of it, 0, 1 or 2 bytes.
    void AppendOrdinary(std::uint8_t c) {
        std::uint8_t out1 = 0;
        std::uint8_t out2 = 0;
        const int emitted = TranslateEol(c, out1, out2, job_);
        if (emitted >= 1) {
            out_[OutCount++] = out1;
        }
        if (emitted == 2) {
            out_[OutCount++] = out2;
        }
    }
    // Flushes once more than FlushAbove() bytes are pending: writes them all, or all but the
    // last, which then becomes the only pending byte.
    void FlushIfFull() {
        if (OutCount > flushAbove_) {
            if (keepsLastBack_) {
                Write(OutCount - 1);
                out_[0] = out_[OutCount - 1];
                OutCount = 1;
            } else {
                Write(OutCount);
                OutCount = 0;
            }
        }
    }
    // Writes the first `count` pending bytes; the end of the output.
    void Write(std::int32_t count) {
        job_.DstFile.WriteBlock({out_, static_cast<std::size_t>(count)});
    }

    std::int32_t OutCount = 0;

private:
    ConvertJob& job_;
    std::uint8_t* const out_;
    const bool keepsLastBack_;
    const std::int32_t flushAbove_;
};

// Notes the first sequence of a file that does not convert faithfully: its offset and up to four of
// its bytes.
inline void Note(FidelityCheck& check, bool targetLacks, std::uint64_t at,
                 std::initializer_list<std::uint8_t> bytes) {
    if (check.Found) {
        return;
    }
    check.Found = true;
    check.TargetLacks = targetLacks;
    check.Offset = at;
    check.ByteCount = 0;
    for (const std::uint8_t b : bytes) {
        if (check.ByteCount < sizeof check.Bytes) {
            check.Bytes[check.ByteCount++] = b;
        }
    }
}

// Bytes that pass unchanged: 01-7F (no lead byte, shift or kana; NUL, which text does not hold,
// goes to the steps) and, while line endings translate, neither CR nor LF.
inline std::size_t PlainRun(const std::uint8_t* in, std::size_t from, std::size_t n,
                            bool translating) {
    std::size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: the lowest flagged byte of a word is the first that stops.
        constexpr std::uint64_t kOnes = 0x0101010101010101;
        constexpr std::uint64_t kHighBits = 0x8080808080808080;
        const auto zeroBytes = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighBits; };
        for (; n - i >= sizeof(std::uint64_t); i += sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, in + i, sizeof word);
            std::uint64_t stops = (word & kHighBits) | zeroBytes(word);
            if (translating) {
                stops |= zeroBytes(word ^ (kOnes * kCr)) | zeroBytes(word ^ (kOnes * kLf));
            }
            if (stops != 0) {
                return i + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
            }
        }
    }
    if (translating) {
        while (i < n && in[i] != 0 && in[i] < 0x80 && in[i] != kCr && in[i] != kLf) {
            ++i;
        }
    } else {
        while (i < n && in[i] != 0 && in[i] < 0x80) {
            ++i;
        }
    }
    return i;
}

// Copies `take` plain bytes from in[i] on. A short run moves as one fixed 16-byte copy: the
// bytes it takes past the run are within the block buffer of `capacity` bytes and land past the
// pending bytes (at most 16 past the flush point, within the output's slack), where nothing reads
// them.
inline void CopyPlain(std::uint8_t* to, const std::uint8_t* in, std::size_t i, std::size_t take,
                      std::size_t capacity) {
    constexpr std::size_t kShortCopyBytes = 16;
    if (take <= kShortCopyBytes && i + kShortCopyBytes <= capacity) {
        std::memcpy(to, in + i, kShortCopyBytes);
    } else {
        std::memcpy(to, in + i, take);
    }
}

// Moves the plain bytes from `from` on into the output, cut where a byte-by-byte copy would have
// flushed; returns where they end.
inline std::size_t MovePlainRun(const std::uint8_t* in, std::size_t from, std::size_t n,
                                std::size_t capacity, bool translating, PendingOutput& output) {
    const std::size_t runEnd = PlainRun(in, from, n, translating);
    std::size_t i = from;
    while (i < runEnd) {
        const auto take = std::min<std::size_t>(
            runEnd - i, static_cast<std::size_t>(output.FlushAbove() + 1 - output.OutCount));
        CopyPlain(output.End(), in, i, take, capacity);
        output.OutCount += static_cast<std::int32_t>(take);
        i += take;
        output.FlushIfFull();
    }
    return i;
}

// Converts the pairs from `from` on while they lie whole in the block; returns where they end.
// The output flushes after each pair that makes it pass the flush limit, as in the byte-by-byte
// steps. The lanes may write up to 16 bytes past the pending ones, never more than 2 past the
// flush point.
template <class Rules>
std::size_t MovePairRun(const std::uint8_t* in, std::size_t from, std::size_t n,
                        PendingOutput& output) {
    std::size_t i = from;
    std::uint8_t* const out = output.Data();
    while (n - i >= 2 && Rules::StartsPair(in + i)) {
        std::int32_t count = output.OutCount;
        auto pairsLeft = static_cast<std::size_t>((output.FlushAbove() - count) / 2 + 1);
        bool cut = false; // the run ended inside the lanes
        if constexpr (kPairLanes) {
            while (!cut && pairsLeft >= kPairsPerLanes && n - i >= kBytesPerLanes) {
                const std::size_t pairs = Rules::ConvertLanes(in + i, out + count);
                i += 2 * pairs;
                count += static_cast<std::int32_t>(2 * pairs);
                pairsLeft -= pairs;
                cut = pairs < kPairsPerLanes;
            }
        }
        while (!cut && pairsLeft > 0 && n - i >= 2 && Rules::StartsPair(in + i)) {
            Rules::ConvertPair(in + i, out + count);
            count += 2;
            i += 2;
            --pairsLeft;
        }
        output.OutCount = count;
        if (pairsLeft > 0) {
            return i;
        }
        output.FlushIfFull();
    }
    return i;
}

// Runs the rules over one block of `n` bytes at `in`, the file's bytes from offset `base` on, from
// a buffer of `capacity` bytes, with the kernel where it is not null.
template <class Rules>
void RunBlock(Rules& rules, const std::uint8_t* in, std::size_t n, std::uint64_t base,
              std::size_t capacity, kernels::Run kernel, const kernels::LineEnds& eol,
              PendingOutput& output) {
    const bool translating = eol.Translating;
    std::size_t i = 0;
    while (i < n) {
        if (rules.Idle()) {
            const std::size_t runStart = i;
            if (kernel != nullptr) {
                i = kernel(in, i, n, output.Data(), output.OutCount, output.FlushAbove(), eol);
            }
            i = MovePlainRun(in, i, n, capacity, translating, output);
            i = MovePairRun<Rules>(in, i, n, output);
            if constexpr (requires { rules.CharacterRun(in, i, n, base, output); }) {
                i = rules.CharacterRun(in, i, n, base, output);
            }
            if (i != runStart) {
                continue;
            }
        }
        rules.Step(in[i], base + i, output);
        ++i;
        output.FlushIfFull();
    }
}

// What the job's line-ending setting makes of an ordinary CR and LF, for the kernels.
inline kernels::LineEnds LineEndsOf(const ConvertJob& job) {
    kernels::LineEnds eol;
    eol.Translating = job.SrcEol >= 1 && job.SrcEol <= 3;
    for (const auto& [byte, made] : {std::pair{kCr, &eol.Cr}, std::pair{kLf, &eol.Lf}}) {
        made->Count =
            static_cast<std::uint8_t>(TranslateEol(byte, made->Bytes[0], made->Bytes[1], job));
    }
    return eol;
}

// Converts the job's whole SrcFile into its DstFile by the encoding's rules.
// The job's check starts clean for each file and keeps its Force.
template <class Rules> void RunStream(ConvertJob& job) {
    job.Fidelity.Restart();
    Rules rules;
    rules.Fidelity = &job.Fidelity;
    std::uint64_t base = 0;
    const kernels::LineEnds eol = LineEndsOf(job);
    if constexpr (requires { rules.StartFile(eol); }) {
        rules.StartFile(eol);
    }
    const kernels::Run kernel = Rules::KernelOf(kernels::Current());
    if (kernel == nullptr) {
        PendingOutput output(job, Rules::kKeepsLastBack);
        for (;;) {
            const std::size_t n = ReadInput(job);
            if (n == 0) {
                break;
            }
            RunBlock(rules, job.InBuf.data(), n, base, kInBufBytes, nullptr, eol, output);
            base += n;
        }
        rules.End(output);
        return;
    }
    if (!job.Wide) {
        job.Wide = std::make_unique<WideBuffers>();
    }
    WideBuffers* const wide = job.Wide.get();
    PendingOutput output(job, Rules::kKeepsLastBack, wide->Out.data(),
                         static_cast<std::int32_t>(kWideBlockBytes));
    for (;;) {
        const std::size_t n = ReadInput(job, wide->Block());
        if (n == 0) {
            break;
        }
        RunBlock(rules, wide->Block().data(), n, base, kWideBlockBytes, kernel, eol, output);
        base += n;
    }
    rules.End(output);
}

} // namespace tavik::frame
