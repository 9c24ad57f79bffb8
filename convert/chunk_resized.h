#pragma once
// Which bytes of a 64-byte chunk give no output or two, as a vector kernel's chunk reports them
// to its run loop (vector_kernel.h, avx512_chunks.h), the output that makes, and the placing of
// a chunk's output around such bytes.

#include <cstddef>
#include <cstdint>

namespace {

// The first `count` bits (count at most 64).
[[gnu::always_inline]] inline std::uint64_t FirstBits(std::size_t count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The bytes of a chunk whose output is not one byte.
struct Resized {
    std::uint64_t Dropped = 0; // give no output
    std::uint64_t Doubled = 0; // give two bytes

    // The output of the first `count` bytes.
    [[gnu::always_inline]] std::int32_t OutputOf(std::size_t count) const {
        const std::uint64_t first = FirstBits(count);
        return static_cast<std::int32_t>(count) - __builtin_popcountll(Dropped & first) +
               __builtin_popcountll(Doubled & first);
    }
    // The output of the byte at `at`.
    [[gnu::always_inline]] std::int32_t OutputAt(std::size_t at) const {
        return 1 - static_cast<std::int32_t>(Dropped >> at & 1) +
               static_cast<std::int32_t>(Doubled >> at & 1);
    }
};

// Writes the 64 converted `bytes` (readable to [128]) to `to`, each byte k of `specials` replaced
// by what `made(k, into)` writes at `into`, which returns how many bytes it wrote (0-2); the bytes
// between them move as one 64-byte copy each. Stores up to 192 bytes from `to` on.
template <class Made>
[[gnu::always_inline]] inline void PlaceSpecials(const std::uint8_t* bytes, std::uint64_t specials,
                                                 std::uint8_t* to, Made made) {
    std::size_t from = 0;
    while (specials != 0) {
        const auto at = static_cast<std::size_t>(__builtin_ctzll(specials));
        specials &= specials - 1;
        __builtin_memcpy(to, bytes + from, 64);
        to += at - from;
        to += made(at, to);
        from = at + 1;
    }
    __builtin_memcpy(to, bytes + from, 64);
}

} // namespace
