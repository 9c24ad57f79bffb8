// The AVX-512 kernel for processors with AVX-512 BW: the chunk rules of avx512_chunks.h, stopping
// at single shifts and half-width katakana like the lower kernels. Compiled with -mavx512bw; run
// only where the processor reports AVX-512 BW.

#include <immintrin.h>

#include "avx512_chunks.h"
#include "kernels.h"
#include "vector_kernel.h"

namespace {

struct Avx512 {
    using V = std::uint8_t __attribute__((vector_size(64), aligned(1)));
};

} // namespace

namespace tavik::kernels {

std::size_t EucToSjisAvx512(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                            std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol) {
    return RunChunks<Avx512, EucChunk512<false>>(in, i, n, out, outCount, flushAbove, eol);
}

std::size_t SjisToEucAvx512(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                            std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol) {
    return RunChunks<Avx512, SjisChunk512<false>>(in, i, n, out, outCount, flushAbove, eol);
}

} // namespace tavik::kernels
