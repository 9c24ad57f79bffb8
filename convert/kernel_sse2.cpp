// The SSE2 kernel: four 16-byte vectors make a chunk of 64; half-width katakana, the single shift
// SS2 and translated line endings are converted inside the chunk (vector_kernel.h).

#include <emmintrin.h>

#include "kernels.h"
#include "vector_kernel.h"

namespace {

struct Sse2 {
    using V = std::uint8_t __attribute__((vector_size(16), aligned(1)));
    using Words = std::uint16_t __attribute__((vector_size(16), aligned(1)));
    [[gnu::always_inline]] static std::uint64_t ToBits(V mask) {
        return static_cast<std::uint16_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(mask)));
    }
    // The lowest 16 bits, one to a byte: all ones where set.
    [[gnu::always_inline]] static V FromBits(std::uint64_t bits) {
        const __m128i bitOf = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201));
        const __m128i spread = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(bits)),
                                                  _mm_set1_epi8(static_cast<char>(bits >> 8)));
        return reinterpret_cast<V>(_mm_cmpeq_epi8(_mm_and_si128(spread, bitOf), bitOf));
    }
};

} // namespace

namespace tavik::kernels {

std::size_t EucToSjisSse2(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                          std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol) {
    return RunEucToSjis<Sse2>(in, i, n, out, outCount, flushAbove, eol);
}

std::size_t SjisToEucSse2(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                          std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol) {
    return RunSjisToEuc<Sse2>(in, i, n, out, outCount, flushAbove, eol);
}

} // namespace tavik::kernels
