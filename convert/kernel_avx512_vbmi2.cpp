// The AVX-512 kernel for processors with AVX-512 BW and VBMI2: the chunk rules of avx512_chunks.h
// with the half-width katakana, the single shift SS2 and the translated line endings converted
// inside the vector, so that the kernel stops only at SS3, and the output placed by the byte
// compress (but for EUC-JP to Shift_JIS with line endings translating). Compiled with -mavx512bw
// -mavx512vbmi2; run only where the processor reports both.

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

std::size_t EucToSjisAvx512Vbmi2(const std::uint8_t* in, std::size_t i, std::size_t n,
                                 std::uint8_t* out, std::int32_t& outCount, std::int32_t flushAbove,
                                 const LineEnds& eol) {
    // While line endings translate, most chunks of text hold a line end that becomes two bytes,
    // and the bytes move around it faster than the widened compress places them (kernel_bench:
    // 5.4 against 4.1 GB/s on generated text, LF -> CR+LF).
    if (eol.Translating) {
        return RunChunks<Avx512, EucChunk512<true, false>>(in, i, n, out, outCount, flushAbove,
                                                           eol);
    }
    return RunChunks<Avx512, EucChunk512<false, true>>(in, i, n, out, outCount, flushAbove, eol);
}

std::size_t SjisToEucAvx512Vbmi2(const std::uint8_t* in, std::size_t i, std::size_t n,
                                 std::uint8_t* out, std::int32_t& outCount, std::int32_t flushAbove,
                                 const LineEnds& eol) {
    if (eol.Translating) {
        return RunChunks<Avx512, SjisChunk512<true, true>>(in, i, n, out, outCount, flushAbove,
                                                           eol);
    }
    return RunChunks<Avx512, SjisChunk512<false, true>>(in, i, n, out, outCount, flushAbove, eol);
}

} // namespace tavik::kernels
