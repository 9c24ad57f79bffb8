// The AVX2 kernel: two 32-byte vectors make a chunk of 64; half-width katakana, the single shift
// SS2 and translated line endings are converted inside the chunk (vector_kernel.h). Compiled with
// -mavx2; run only where the processor reports AVX2.

#include <immintrin.h>

#include "kernels.h"
#include "vector_kernel.h"

namespace {

struct Avx2 {
    using V = std::uint8_t __attribute__((vector_size(32), aligned(1)));
    using Words = std::uint16_t __attribute__((vector_size(32), aligned(1)));
    using Bytes16 = std::uint8_t __attribute__((vector_size(16), aligned(1)));
    [[gnu::always_inline]] static Bytes16 Shuffle16(Bytes16 bytes, Bytes16 indices) {
        return reinterpret_cast<Bytes16>(
            _mm_shuffle_epi8(reinterpret_cast<__m128i>(bytes), reinterpret_cast<__m128i>(indices)));
    }
    [[gnu::always_inline]] static std::uint64_t ToBits(V mask) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(mask)));
    }
    // The lowest 32 bits, one to a byte: all ones where set.
    [[gnu::always_inline]] static V FromBits(std::uint64_t bits) {
        const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2,
                                                2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3);
        const __m256i bitOf = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201));
        const __m256i word = _mm256_set1_epi32(static_cast<int>(bits));
        const __m256i spreadBits = _mm256_shuffle_epi8(word, spread);
        return reinterpret_cast<V>(_mm256_cmpeq_epi8(_mm256_and_si256(spreadBits, bitOf), bitOf));
    }
};

} // namespace

namespace tavik::kernels {

std::size_t EucToSjisAvx2(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                          std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol) {
    return RunEucToSjis<Avx2>(in, i, n, out, outCount, flushAbove, eol);
}

std::size_t SjisToEucAvx2(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                          std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol) {
    return RunSjisToEuc<Avx2>(in, i, n, out, outCount, flushAbove, eol);
}

} // namespace tavik::kernels
