#pragma once
// The block frame both converters share: the flush point, the end-of-file mark, writing the
// pending output, runs of plain bytes that pass unchanged, and runs of double-byte characters.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "job.h"
#include "pair_lanes.h"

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

// Converts the pairs from `from` on while `startsPair` holds for a pair lying whole in the block;
// returns where they end. `convertLanes` converts the eight pairs at a place and returns how many
// of them, from the first on, start a pair; `convertPair` converts one. `flushIfFull` runs after
// each pair that makes `OutCount` pass the flush limit, as in the byte-by-byte steps. The lanes
// may write up to 16 bytes past the pending ones, never past position 514 of OutBuf.
template <class StartsPair, class ConvertLanes, class ConvertPair, class Flush>
std::size_t PairRun(const std::uint8_t* in, std::size_t from, std::size_t n, std::uint8_t* out,
                    std::int32_t& OutCount, StartsPair startsPair, ConvertLanes convertLanes,
                    ConvertPair convertPair, Flush&& flushIfFull) {
    std::size_t i = from;
    while (n - i >= 2 && startsPair(in + i)) {
        std::int32_t count = OutCount;
        auto pairsLeft = static_cast<std::size_t>((kFlushAbove - count) / 2 + 1);
        bool cut = false; // the run ended inside the lanes
        if constexpr (kPairLanes) {
            while (!cut && pairsLeft >= kPairsPerLanes && n - i >= kBytesPerLanes) {
                const std::size_t pairs = convertLanes(in + i, out + count);
                i += 2 * pairs;
                count += static_cast<std::int32_t>(2 * pairs);
                pairsLeft -= pairs;
                cut = pairs < kPairsPerLanes;
            }
        }
        while (!cut && pairsLeft > 0 && n - i >= 2 && startsPair(in + i)) {
            convertPair(in + i, out + count);
            count += 2;
            i += 2;
            --pairsLeft;
        }
        OutCount = count;
        if (pairsLeft > 0) {
            return i;
        }
        flushIfFull();
    }
    return i;
}

} // namespace tavik::frame
