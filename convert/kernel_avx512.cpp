// The AVX-512 kernel for processors with AVX-512 BW but no VBMI2: the chunk rules of
// avx512_chunks.h, with the half-width katakana, the single shift SS2 and the translated line
// endings converted inside the vector and the other bytes moved around them (there is no byte
// compress), so that it stops only at SS3. Compiled with -mavx512bw; run only where the processor
// reports AVX-512 BW.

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
    if (eol.Translating) {
        return RunChunks<Avx512, EucChunk512<true, false>>(in, i, n, out, outCount, flushAbove,
                                                           eol);
    }
    return RunChunks<Avx512, EucChunk512<false, false>>(in, i, n, out, outCount, flushAbove, eol);
}

std::size_t SjisToEucAvx512(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                            std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol) {
    if (eol.Translating) {
        return RunChunks<Avx512, SjisChunk512<true, false>>(in, i, n, out, outCount, flushAbove,
                                                            eol);
    }
    return RunChunks<Avx512, SjisChunk512<false, false>>(in, i, n, out, outCount, flushAbove, eol);
}

} // namespace tavik::kernels
