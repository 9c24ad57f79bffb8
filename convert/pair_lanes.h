#pragma once
// Eight double-byte characters at once, for the converters' runs of pairs: 16 bytes load as eight
// 16-bit lanes, each holding one pair with its first byte in the low half. The lanes are signed so
// that a comparison yields a lane mask (all ones where true) of the same type; every value the
// arithmetic makes stays within 0x000-0x1FF.
//
// The lanes only mean pairs on a little-endian machine; elsewhere `kPairLanes` is false and the
// converters take the pairs one by one.
//
// EucPairsToSjis and SjisPairsToEuc are EucPairToSjis and SjisPairToJis (jis_pair.h) with the
// byte classes of byte_class.h, on eight pairs at once: lane for lane the same bytes.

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

// EucPairToSjis on the eight pairs at `in`, all written to `out`; returns how many of them, from
// the first on, are two bytes A1-FE outside the user-defined rows (lead bytes F5-F8, FD-FE): only
// those are pairs the converter makes this way.
inline std::size_t EucPairsToSjis(const std::uint8_t* in, std::uint8_t* out) {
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
    const PairLanes trail = SecondBytes(pairs);
    const PairLanes jisRow = ((lead >= 0xA1) & (lead <= 0xF4)) | ((lead >= 0xF9) & (lead <= 0xFC));
    return LeadingLanes(jisRow & (trail >= 0xA1) & (trail <= 0xFE));
}

// SjisPairToJis, with bit 7 set, on the eight pairs at `in`, all written to `out`; returns how
// many of them, from the first on, are a lead byte of CP932's JIS rows (81-9F, E0-EA, ED-EE) and a
// trail byte
// (40-7E, 80-FC): only those are pairs the converter makes this way.
inline std::size_t SjisPairsToEuc(const std::uint8_t* in, std::uint8_t* out) {
    const PairLanes pairs = LoadPairs(in);
    const PairLanes lead = FirstBytes(pairs);
    const PairLanes trail = SecondBytes(pairs);
    const PairLanes lowLead = lead <= 0x9F;
    const PairLanes isLead = (lowLead & (lead >= 0x81)) | ((lead >= 0xE0) & (lead <= 0xEA)) |
                             (lead == 0xED) | (lead == 0xEE);
    const PairLanes isTrail =
        ((trail >= 0x40) & (trail <= 0x7E)) | ((trail >= 0x80) & (trail <= 0xFC));
    const PairLanes evenRow = trail >= 0x9F;
    const PairLanes first = ((lead - 0xB0 + (lowLead & 0x40)) << 1) + ~evenRow;
    const PairLanes oddCell = trail - 0x1F + (trail >= 0x7F);
    const PairLanes second = Select(evenRow, trail - 0x7E, oddCell);
    StorePairs(out, first | 0x80, second | 0x80);
    return LeadingLanes(isLead & isTrail);
}

} // namespace tavik
