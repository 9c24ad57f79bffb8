#pragma once
// The block frame both converters share: the flush point, the end-of-file mark, writing the
// pending output, and runs of plain bytes that pass unchanged.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "job.h"

namespace tavik::frame {

// Output is written as soon as more than this many bytes are pending.
inline constexpr std::int32_t kFlushAbove = 512;
// The DOS end-of-file mark that Shift_JIS output ends with.
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;

inline void WritePending(ConvertJob& job, std::int32_t count) {
    job.DstFile.WriteBlock({job.OutBuf.data(), static_cast<std::size_t>(count)});
}

// Bytes that pass unchanged: below 0x80 (no lead byte, shift or kana) and, while line endings
// translate, neither CR nor LF.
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
            std::uint64_t stops = word & kHighBits;
            if (translating) {
                stops |= zeroBytes(word ^ (kOnes * CR)) | zeroBytes(word ^ (kOnes * LF));
            }
            if (stops != 0) {
                return i + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
            }
        }
    }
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

// Copies `take` plain bytes from in[i] on. A short run moves as one fixed 16-byte copy: the
// bytes it takes past the run are within InBuf and land past the pending bytes in OutBuf (at most
// position 528 of its 1024), where nothing reads them.
inline void CopyPlain(std::uint8_t* to, const std::uint8_t* in, std::size_t i, std::size_t take) {
    constexpr std::size_t kShort = 16;
    if (take <= kShort && i + kShort <= InBufSize) {
        std::memcpy(to, in + i, kShort);
    } else {
        std::memcpy(to, in + i, take);
    }
}

} // namespace tavik::frame
