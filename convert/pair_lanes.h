#pragma once
// Eight double-byte characters at once, for the converters' runs of pairs: 16 bytes load as eight
// 16-bit lanes, each holding one pair with its first byte in the low half. The lanes are signed so
// that a comparison yields a lane mask (all ones where true) of the same type; every value the
// arithmetic makes stays within 0x000-0x1FF.
//
// The lanes only mean pairs on a little-endian machine; elsewhere `kPairLanes` is false and the
// converters take the pairs one by one.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tavik {

using PairLanes = std::int16_t __attribute__((vector_size(16)));
using PairLaneBits = std::uint16_t __attribute__((vector_size(16)));

inline constexpr bool kPairLanes = std::endian::native == std::endian::little;
inline constexpr std::size_t kPairsPerLanes = 8;
inline constexpr std::size_t kBytesPerLanes = 2 * kPairsPerLanes;

inline PairLanes LoadPairs(const std::uint8_t* in) {
    PairLanes lanes;
    std::memcpy(&lanes, in, sizeof lanes);
    return lanes;
}

inline PairLanes FirstBytes(PairLanes pairs) {
    return pairs & 0xFF;
}
inline PairLanes SecondBytes(PairLanes pairs) {
    return (pairs >> 8) & 0xFF;
}

// How many lanes of the mask, from the first on, are set before the first that is not (0-8).
inline std::size_t LeadingLanes(PairLanes mask) {
    const auto words = std::bit_cast<std::array<std::uint64_t, 2>>(mask);
    if (words[0] != ~std::uint64_t{0}) {
        return static_cast<std::size_t>(std::countr_one(words[0])) / 16;
    }
    return 4 + static_cast<std::size_t>(std::countr_one(words[1])) / 16;
}

// Where `mask` is set, `whenSet`; elsewhere `otherwise`.
inline PairLanes Select(PairLanes mask, PairLanes whenSet, PairLanes otherwise) {
    return (mask & whenSet) | (~mask & otherwise);
}

// Writes the low bytes of `first` and `second` as eight pairs, 16 bytes.
inline void StorePairs(std::uint8_t* out, PairLanes first, PairLanes second) {
    const PairLaneBits lanes =
        (std::bit_cast<PairLaneBits>(first) & 0xFF) | (std::bit_cast<PairLaneBits>(second) << 8);
    std::memcpy(out, &lanes, sizeof lanes);
}

} // namespace tavik
