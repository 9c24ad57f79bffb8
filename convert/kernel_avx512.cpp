// The AVX-512 kernel: one 64-byte vector is a chunk, its masks the mask registers, and the byte
// arithmetic of vector_kernel.h written with masked additions and blends, so that no mask ever
// becomes a vector of bytes. Compiled with -mavx512bw; run only where the processor reports
// AVX-512 BW.

#include <immintrin.h>

#include "kernels.h"
#include "vector_kernel.h"

namespace {

struct Avx512 {
    using V = std::uint8_t __attribute__((vector_size(64), aligned(1)));
};

using Mask = __mmask64;

[[gnu::always_inline]] inline __m512i Load(const std::uint8_t* at) {
    return _mm512_loadu_si512(at);
}

[[gnu::always_inline]] inline __m512i Bytes(std::uint8_t b) {
    return _mm512_set1_epi8(static_cast<char>(b));
}

[[gnu::always_inline]] inline Mask InRange(__m512i c, std::uint8_t low, std::uint8_t high) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(c, Bytes(low)),
                                  Bytes(static_cast<std::uint8_t>(high - low)));
}

[[gnu::always_inline]] inline Mask LineEnds(__m512i c) {
    return _mm512_cmpeq_epi8_mask(c, Bytes(0x0D)) | _mm512_cmpeq_epi8_mask(c, Bytes(0x0A));
}

// EUC-JP to Shift_JIS, as EucChunk in vector_kernel.h.
struct EucChunk512 {
    static std::uint64_t Takers(const std::uint8_t* at) {
        const __m512i c = Load(at);
        return InRange(c, 0xA1, 0xFE) | InRange(c, 0x8E, 0x8F);
    }
    static std::uint64_t Stops(const std::uint8_t* at, bool translating) {
        const __m512i c = Load(at);
        Mask stop = InRange(c, 0x8E, 0x8F);
        if (translating) {
            stop |= LineEnds(c);
        }
        return stop;
    }
    // The lead byte's row r (bit 7 cleared) gives (r + 1) / 2 + 0x70, moved up by 0x40 above 0x9F;
    // the partner's cell c gives c + 0x1F (one more from 0x7F on) after an odd row, c + 0x7E
    // after an even one.
    [[gnu::always_inline]] static void ConvertWhole(const std::uint8_t* at, std::uint64_t taken,
                                                    std::uint8_t* to) {
        const __m512i c = Load(at);
        const __m512i prev = Load(at - 1);
        const Mask starts = InRange(c, 0xA1, 0xFE) & ~taken;
        const __m512i low = _mm512_and_si512(c, Bytes(0x7F));
        __m512i first = _mm512_add_epi8(_mm512_avg_epu8(low, _mm512_setzero_si512()), Bytes(0x70));
        first = _mm512_mask_add_epi8(first, _mm512_cmpgt_epu8_mask(first, Bytes(0x9F)), first,
                                     Bytes(0x40));
        __m512i oddSecond = _mm512_add_epi8(low, Bytes(0x1F));
        oddSecond = _mm512_mask_add_epi8(oddSecond, _mm512_cmpge_epu8_mask(oddSecond, Bytes(0x7F)),
                                         oddSecond, Bytes(1));
        const Mask oddRow = _mm512_test_epi8_mask(prev, Bytes(1));
        const __m512i second =
            _mm512_mask_blend_epi8(oddRow, _mm512_add_epi8(low, Bytes(0x7E)), oddSecond);
        const __m512i result =
            _mm512_mask_blend_epi8(starts, _mm512_mask_blend_epi8(taken, c, second), first);
        _mm512_storeu_si512(to, result);
    }
};

// Shift_JIS to EUC-JP, as SjisChunk in vector_kernel.h.
struct SjisChunk512 {
    [[gnu::always_inline]] static Mask IsLead(__m512i c) {
        return InRange(c, 0x80, 0x9F) | InRange(c, 0xE0, 0xFC);
    }
    [[gnu::always_inline]] static Mask IsTrail(__m512i c) {
        return InRange(c, 0x40, 0x7E) | InRange(c, 0x80, 0xFC);
    }
    static std::uint64_t Takers(const std::uint8_t* at) { return IsLead(Load(at)); }
    static std::uint64_t Stops(const std::uint8_t* at, bool translating) {
        const __m512i c = Load(at);
        Mask stop = InRange(c, 0xA0, 0xDF);
        if (translating) {
            stop |= LineEnds(c);
        }
        return stop;
    }
    // The lead byte s gives 2 (s - 0x70), or 2 (s - 0xB0) above 0x9F, one less when its partner
    // is below 0x9F; the partner t gives t - 0x7E from 0x9F on, else t - 0x1F, or t - 0x20 from
    // 0x7F on; both with bit 7 set.
    [[gnu::always_inline]] static void ConvertWhole(const std::uint8_t* at, std::uint64_t taken,
                                                    std::uint8_t* to) {
        const __m512i c = Load(at);
        const __m512i next = Load(at + 1);
        const Mask starts = IsLead(c) & ~taken;
        const __m512i base = _mm512_mask_blend_epi8(_mm512_cmple_epu8_mask(c, Bytes(0x9F)),
                                                    _mm512_sub_epi8(c, Bytes(0xB0)),
                                                    _mm512_sub_epi8(c, Bytes(0x70)));
        __m512i first = _mm512_add_epi8(base, base);
        first =
            _mm512_mask_sub_epi8(first, _mm512_cmplt_epu8_mask(next, Bytes(0x9F)), first, Bytes(1));
        first = _mm512_or_si512(first, Bytes(0x80));
        const __m512i oddCell = _mm512_mask_blend_epi8(_mm512_cmpge_epu8_mask(c, Bytes(0x7F)),
                                                       _mm512_sub_epi8(c, Bytes(0x1F)),
                                                       _mm512_sub_epi8(c, Bytes(0x20)));
        const __m512i second =
            _mm512_or_si512(_mm512_mask_blend_epi8(_mm512_cmpge_epu8_mask(c, Bytes(0x9F)), oddCell,
                                                   _mm512_sub_epi8(c, Bytes(0x7E))),
                            Bytes(0x80));
        const __m512i result = _mm512_mask_blend_epi8(
            starts & IsTrail(next), _mm512_mask_blend_epi8(taken & IsTrail(c), c, second), first);
        _mm512_storeu_si512(to, result);
    }
};

} // namespace

namespace tavik::kernels {

std::size_t EucToSjisAvx512(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                            std::int32_t& outCount, std::int32_t flushAbove, bool translating) {
    return RunChunks<Avx512, EucChunk512>(in, i, n, out, outCount, flushAbove, translating);
}

std::size_t SjisToEucAvx512(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                            std::int32_t& outCount, std::int32_t flushAbove, bool translating) {
    return RunChunks<Avx512, SjisChunk512>(in, i, n, out, outCount, flushAbove, translating);
}

} // namespace tavik::kernels
