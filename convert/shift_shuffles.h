#pragma once
// Where a vector kernel changes the length of the text without a byte compress (AVX2): the 64
// converted bytes of a chunk are placed 8 at a time with one 16-byte shuffle each, by a table
// indexed by which of the 8 bytes change length. Included by vector_kernel.h; used only by a
// kernel whose `Isa` has Shuffle16 (a byte shuffle, index 0x80 giving zero).
//
//   DropBytes   EUC-JP to Shift_JIS: the bytes of `dropped` (the single shifts SS2) are left out.
//   AddShifts   Shift_JIS to EUC-JP: SS2 0x8E goes before each byte of `kana`.

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

using Shuffle = std::array<std::uint8_t, 16>;

// For each 8-bit mask of bytes to leave out: the indices of the others, in order.
constexpr std::array<Shuffle, 256> MakeDropShuffles() {
    std::array<Shuffle, 256> table{};
    for (std::size_t mask = 0; mask < 256; ++mask) {
        Shuffle& shuffle = table[mask];
        shuffle.fill(0x80);
        std::size_t to = 0;
        for (std::uint8_t from = 0; from < 8; ++from) {
            if ((mask >> from & 1) == 0) {
                shuffle[to++] = from;
            }
        }
    }
    return table;
}

// For each 8-bit mask of kana bytes: the indices of the 8 bytes with index 8 (where the shuffle's
// source holds 0x8E) before each kana.
constexpr std::array<Shuffle, 256> MakeShiftShuffles() {
    std::array<Shuffle, 256> table{};
    for (std::size_t mask = 0; mask < 256; ++mask) {
        Shuffle& shuffle = table[mask];
        shuffle.fill(0x80);
        std::size_t to = 0;
        for (std::uint8_t from = 0; from < 8; ++from) {
            if ((mask >> from & 1) != 0) {
                shuffle[to++] = 8;
            }
            shuffle[to++] = from;
        }
    }
    return table;
}

alignas(64) constexpr std::array<Shuffle, 256> kDropShuffles = MakeDropShuffles();
alignas(64) constexpr std::array<Shuffle, 256> kShiftShuffles = MakeShiftShuffles();

static_assert(kDropShuffles[0b0000'0101][0] == 1 && kDropShuffles[0b0000'0101][5] == 7);
static_assert(kShiftShuffles[0b0000'0010][1] == 8 && kShiftShuffles[0b0000'0010][2] == 1);

template <class Isa> using Bytes16 = typename Isa::Bytes16;

template <class Isa> [[gnu::always_inline]] inline Bytes16<Isa> Load16(const void* at) {
    Bytes16<Isa> v;
    __builtin_memcpy(&v, at, sizeof v);
    return v;
}

// Writes the 64 `bytes` (readable to bytes[72]) to `to` without those of `dropped`; stores up to
// 64 bytes from `to` on.
template <class Isa>
[[gnu::always_inline]] inline void DropBytes(const std::uint8_t* bytes, std::uint64_t dropped,
                                             std::uint8_t* to) {
    for (std::size_t group = 0; group < 64; group += 8) {
        const auto mask = static_cast<std::uint8_t>(dropped >> group);
        const Bytes16<Isa> kept =
            Isa::Shuffle16(Load16<Isa>(bytes + group), Load16<Isa>(kDropShuffles[mask].data()));
        __builtin_memcpy(to, &kept, 8);
        to += 8 - __builtin_popcount(mask);
    }
}

// Writes the 64 `bytes` (readable to bytes[72]) to `to` with 0x8E before each byte of `kana`;
// stores up to 128 bytes from `to` on.
template <class Isa>
[[gnu::always_inline]] inline void AddShifts(const std::uint8_t* bytes, std::uint64_t kana,
                                             std::uint8_t* to) {
    constexpr Bytes16<Isa> kLowHalf = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    constexpr Bytes16<Isa> kShiftsAbove = {0,    0,    0,    0,    0,    0,    0,    0,
                                           0x8E, 0x8E, 0x8E, 0x8E, 0x8E, 0x8E, 0x8E, 0x8E};
    for (std::size_t group = 0; group < 64; group += 8) {
        const auto mask = static_cast<std::uint8_t>(kana >> group);
        const Bytes16<Isa> source = (Load16<Isa>(bytes + group) & kLowHalf) | kShiftsAbove;
        const Bytes16<Isa> placed =
            Isa::Shuffle16(source, Load16<Isa>(kShiftShuffles[mask].data()));
        __builtin_memcpy(to, &placed, sizeof placed);
        to += 8 + __builtin_popcount(mask);
    }
}

} // namespace
