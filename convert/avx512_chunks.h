#pragma once
// The chunk rules of the AVX-512 kernels (kernel_avx512.cpp, kernel_avx512_vbmi2.cpp): one 64-byte
// vector is a chunk, its masks the mask registers, and the byte arithmetic of vector_kernel.h
// written with masked additions and blends, so that no mask ever becomes a vector of bytes.
// Included by each kernel file after <immintrin.h>; everything here has internal linkage.
//
// The chunk also converts what changes the length of the text:
//   EUC-JP to Shift_JIS   a single shift SS2 0x8E is dropped and the byte after it copied as it
//                         is (8E B1 becomes the half-width katakana B1); SS3 0x8F still stops;
//   Shift_JIS to EUC-JP   a half-width katakana A0-DF becomes 8E and itself;
// and with `kTranslate` the ordinary CR and LF bytes (those no lead byte or shift takes) become
// what the line-ending setting makes of them (kernels::LineEnds), 0, 1 or 2 bytes. The output is
// placed by the byte compress of AVX-512 VBMI2 with `kCompress` (only the kernel file compiled for
// it sets it), else by moving the bytes around those that change length. ConvertWhole returns
// the bytes of the chunk whose output is not one byte, which the run loop counts
// (vector_kernel.h).

#include <cstdint>

#include "chunk_resized.h"
#include "kernels.h"

namespace {

using Mask = __mmask64;

[[gnu::always_inline]] inline __m512i Load512(const std::uint8_t* at) {
    return _mm512_loadu_si512(at);
}

[[gnu::always_inline]] inline __m512i Bytes(std::uint8_t b) {
    return _mm512_set1_epi8(static_cast<char>(b));
}

// A byte in every lane, made once with the chunk's rules: hidden from the compiler's view of its
// value, so that it stays in a register across the chunks instead of being built again in each.
struct ByteVector {
    explicit ByteVector(std::uint8_t b) : V(Bytes(b)) { asm("" : "+v"(V)); }
    __m512i V;
};

// The bytes from Low to High, as a ByteVector pair.
struct ByteRange {
    ByteRange(std::uint8_t low, std::uint8_t high)
        : Low(low), Span(static_cast<std::uint8_t>(high - low)) {}
    [[gnu::always_inline]] Mask Of(__m512i c) const {
        return _mm512_cmple_epu8_mask(_mm512_sub_epi8(c, Low.V), Span.V);
    }
    ByteVector Low;
    ByteVector Span;
};

[[gnu::always_inline]] inline Mask LineEnds(__m512i c) {
    return _mm512_cmpeq_epi8_mask(c, Bytes(0x0D)) | _mm512_cmpeq_epi8_mask(c, Bytes(0x0A));
}

// The output of each input byte of a chunk: First, then Second where `Twice`, none where
// `Never`.
struct ChunkOutput {
    __m512i First;
    __m512i Second;
    Mask Never = 0;
    Mask Twice = 0;
};

// The ordinary CR and LF bytes (`ordinary`: not taken) of `c` put into `output` as the setting
// makes them.
[[gnu::always_inline]] inline void TranslateLineEnds(__m512i c, Mask ordinary,
                                                     const tavik::kernels::LineEnds& eol,
                                                     ChunkOutput& output) {
    const auto put = [&](std::uint8_t byte, const tavik::kernels::LineEnds::Output& made) {
        const Mask at = _mm512_cmpeq_epi8_mask(c, Bytes(byte)) & ordinary;
        output.First = _mm512_mask_mov_epi8(output.First, at, Bytes(made.Bytes[0]));
        output.Second = _mm512_mask_mov_epi8(output.Second, at, Bytes(made.Bytes[1]));
        output.Never |= made.Count == 0 ? at : 0;
        output.Twice |= made.Count == 2 ? at : 0;
    };
    put(0x0D, eol.Cr);
    put(0x0A, eol.Lf);
}

// Stores the output of the 32 bytes of half `kHalf` of a chunk, widened to 16-bit words with
// First in the low byte and Second in the high byte, leaving out the bytes that are no output;
// returns how many it stores (it writes 64 from `to` on).
template <int kHalf>
[[gnu::always_inline]] inline int StoreHalf(const ChunkOutput& output, std::uint8_t* to) {
    const auto once = static_cast<__mmask32>(~output.Never >> (32 * kHalf));
    const auto twice = static_cast<__mmask32>(output.Twice >> (32 * kHalf));
    const __m512i first =
        _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xF, output.First, kHalf));
    const __m512i second =
        _mm512_cvtepu8_epi16(_mm512_maskz_extracti64x4_epi64(0xF, output.Second, kHalf));
    const __m512i words = _mm512_or_si512(first, _mm512_slli_epi16(second, 8));
    const __m512i kept = _mm512_or_si512(
        _mm512_and_si512(_mm512_movm_epi16(once), _mm512_set1_epi16(0x00FF)),
        _mm512_and_si512(_mm512_movm_epi16(twice), _mm512_set1_epi16(static_cast<short>(0xFF00))));
    _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(_mm512_movepi8_mask(kept), words));
    return __builtin_popcount(once) + __builtin_popcount(twice);
}

// Stores the output of a chunk's bytes in order, up to 192 bytes from `to` on; returns which
// bytes give none or two. With `kCompress` (VBMI2) by the byte compress, else by moving the bytes
// around those whose output is not one byte.
template <bool kCompress>
[[gnu::always_inline]] inline Resized Store(const ChunkOutput& output, std::uint8_t* to) {
    if constexpr (kCompress) {
        if (output.Twice == 0) {
            _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(~output.Never, output.First));
        } else {
            const int stored = StoreHalf<0>(output, to);
            StoreHalf<1>(output, to + stored);
        }
    } else if ((output.Twice | output.Never) == 0) {
        _mm512_storeu_si512(to, output.First);
    } else {
        alignas(64) std::uint8_t first[128];
        alignas(64) std::uint8_t second[64];
        _mm512_store_si512(first, output.First);
        _mm512_store_si512(second, output.Second);
        PlaceSpecials(first, output.Never | output.Twice, to,
                      [&](std::size_t k, std::uint8_t* into) -> std::size_t {
                          if ((output.Never >> k & 1) != 0) {
                              return 0;
                          }
                          into[0] = first[k];
                          into[1] = second[k];
                          return 2;
                      });
    }
    return {output.Never, output.Twice};
}

// EUC-JP to Shift_JIS, as EucChunk in vector_kernel.h.
template <bool kTranslate, bool kCompress> struct EucChunk512 {
    static constexpr std::int32_t kMostOutput = kTranslate ? 128 : 64;

    std::uint64_t Takers(const std::uint8_t* at) const {
        const __m512i c = Load512(at);
        return Leads.Of(c) | Shifts.Of(c);
    }
    std::uint64_t Stops(const std::uint8_t* at, bool translating) const {
        const __m512i c = Load512(at);
        Mask stop = _mm512_cmpeq_epi8_mask(c, Ss3.V);
        if (!kTranslate && translating) {
            stop |= LineEnds(c);
        }
        return stop;
    }
    // As EucChunk::Unconvertible in vector_kernel.h.
    std::uint64_t Unconvertible(const std::uint8_t* at) const {
        const __m512i c = Load512(at);
        const __m512i next = Load512(at + 1);
        const Mask ss2 = _mm512_cmpeq_epi8_mask(c, Shifts.Low.V);
        const Mask notText =
            _mm512_testn_epi8_mask(c, c) | (NoClass.Of(c) & ~ss2) | UserRows.Of(c) | Top.Of(c);
        return notText | (Leads.Of(c) & ~Leads.Of(next)) | (ss2 & ~Kana.Of(next));
    }
    // The lead byte's row r (bit 7 cleared) gives (r + 1) / 2 + 0x70, moved up by 0x40 above 0x9F;
    // the partner's cell c gives c + 0x1F (one more from 0x7F on) after an odd row, c + 0x7E
    // after an even one. The byte taken by a shift stays as it is.
    [[gnu::always_inline]] Resized ConvertWhole(const std::uint8_t* at, std::uint64_t taken,
                                                const tavik::kernels::LineEnds& eol,
                                                std::uint8_t* to) const {
        const __m512i c = Load512(at);
        const __m512i prev = Load512(at - 1);
        const Mask starts = Leads.Of(c) & ~taken;
        const __m512i low = _mm512_and_si512(c, x7F.V);
        __m512i first = _mm512_add_epi8(_mm512_avg_epu8(low, _mm512_setzero_si512()), x70.V);
        first = _mm512_mask_add_epi8(first, _mm512_cmpgt_epu8_mask(first, x9F.V), first, x40.V);
        __m512i oddSecond = _mm512_add_epi8(low, x1F.V);
        oddSecond = _mm512_mask_add_epi8(oddSecond, _mm512_cmpge_epu8_mask(oddSecond, x7F.V),
                                         oddSecond, x01.V);
        const Mask oddRow = _mm512_test_epi8_mask(prev, x01.V);
        const __m512i second =
            _mm512_mask_blend_epi8(oddRow, _mm512_add_epi8(low, x7E.V), oddSecond);
        const Mask partners = taken & ~Shifts.Of(prev);
        const __m512i result =
            _mm512_mask_blend_epi8(starts, _mm512_mask_blend_epi8(partners, c, second), first);
        ChunkOutput output{result, _mm512_setzero_si512()};
        output.Never = _mm512_cmpeq_epi8_mask(c, Shifts.Low.V) & ~taken;
        if constexpr (kTranslate) {
            TranslateLineEnds(c, ~taken, eol, output);
        }
        return Store<kCompress>(output, to);
    }

    const ByteRange Leads{0xA1, 0xFE};
    const ByteRange Shifts{0x8E, 0x8F}; // SS2 and SS3
    const ByteRange NoClass{0x80, 0xA0};
    const ByteRange UserRows{0xF5, 0xF8};
    const ByteRange Top{0xFD, 0xFF};
    const ByteRange Kana{0xA1, 0xDF};
    const ByteVector Ss3{0x8F};
    const ByteVector x01{0x01};
    const ByteVector x1F{0x1F};
    const ByteVector x40{0x40};
    const ByteVector x70{0x70};
    const ByteVector x7E{0x7E};
    const ByteVector x7F{0x7F};
    const ByteVector x9F{0x9F};
};

// Shift_JIS to EUC-JP, as SjisChunk in vector_kernel.h.
template <bool kTranslate, bool kCompress> struct SjisChunk512 {
    static constexpr std::int32_t kMostOutput = 128;

    [[gnu::always_inline]] Mask IsLead(__m512i c) const { return LowLeads.Of(c) | HighLeads.Of(c); }
    [[gnu::always_inline]] Mask IsTrail(__m512i c) const {
        return LowTrails.Of(c) | HighTrails.Of(c);
    }
    std::uint64_t Takers(const std::uint8_t* at) const { return IsLead(Load512(at)); }
    static std::uint64_t Stops(const std::uint8_t* at, bool translating) {
        const __m512i c = Load512(at);
        Mask stop = 0;
        if (!kTranslate && translating) {
            stop |= LineEnds(c);
        }
        return stop;
    }
    // As SjisChunk::Unconvertible in vector_kernel.h.
    std::uint64_t Unconvertible(const std::uint8_t* at) const {
        const __m512i c = Load512(at);
        const __m512i next = Load512(at + 1);
        const Mask notText = _mm512_testn_epi8_mask(c, c) |
                             _mm512_cmpeq_epi8_mask(c, LowLeads.Low.V) |
                             _mm512_cmpeq_epi8_mask(c, Kana.Low.V) | Unused.Of(c) | Vendor.Of(c);
        return notText | (IsLead(c) & ~IsTrail(next));
    }
    // The lead byte s gives 2 (s - 0x70), or 2 (s - 0xB0) above 0x9F, one less when its partner
    // is below 0x9F; the partner t gives t - 0x7E from 0x9F on, else t - 0x1F, or t - 0x20 from
    // 0x7F on; both with bit 7 set. A kana k gives 8E k.
    [[gnu::always_inline]] Resized ConvertWhole(const std::uint8_t* at, std::uint64_t taken,
                                                const tavik::kernels::LineEnds& eol,
                                                std::uint8_t* to) const {
        const __m512i c = Load512(at);
        const __m512i next = Load512(at + 1);
        const Mask starts = IsLead(c) & ~taken;
        const __m512i base = _mm512_mask_blend_epi8(
            _mm512_cmple_epu8_mask(c, x9F.V), _mm512_sub_epi8(c, xB0.V), _mm512_sub_epi8(c, x70.V));
        __m512i first = _mm512_add_epi8(base, base);
        first = _mm512_mask_sub_epi8(first, _mm512_cmplt_epu8_mask(next, x9F.V), first, x01.V);
        first = _mm512_or_si512(first, LowLeads.Low.V);
        const __m512i oddCell =
            _mm512_mask_blend_epi8(_mm512_cmpge_epu8_mask(c, x7F.V),
                                   _mm512_sub_epi8(c, LowLeads.Span.V), _mm512_sub_epi8(c, x20.V));
        const __m512i second =
            _mm512_or_si512(_mm512_mask_blend_epi8(_mm512_cmpge_epu8_mask(c, x9F.V), oddCell,
                                                   _mm512_sub_epi8(c, x7E.V)),
                            LowLeads.Low.V);
        const __m512i result = _mm512_mask_blend_epi8(
            starts & IsTrail(next), _mm512_mask_blend_epi8(taken & IsTrail(c), c, second), first);
        const Mask kana = Kana.Of(c) & ~taken;
        ChunkOutput output{_mm512_mask_mov_epi8(result, kana, Ss2.V), c, 0, kana};
        if constexpr (kTranslate) {
            TranslateLineEnds(c, ~taken, eol, output);
        }
        if ((output.Twice | output.Never) == 0) {
            _mm512_storeu_si512(to, output.First);
            return {};
        }
        return Store<kCompress>(output, to);
    }

    const ByteRange LowLeads{0x80, 0x9F}; // its Low is also bit 7, its Span 0x1F
    const ByteRange HighLeads{0xE0, 0xFC};
    const ByteRange LowTrails{0x40, 0x7E};
    const ByteRange HighTrails{0x80, 0xFC};
    const ByteRange Kana{0xA0, 0xDF};
    const ByteRange Unused{0xEB, 0xEC};
    const ByteRange Vendor{0xEF, 0xFF}; // EF, the vendor rows and the bytes of no class above them
    const ByteVector Ss2{0x8E};
    const ByteVector x01{0x01};
    const ByteVector x20{0x20};
    const ByteVector x70{0x70};
    const ByteVector x7E{0x7E};
    const ByteVector x7F{0x7F};
    const ByteVector x9F{0x9F};
    const ByteVector xB0{0xB0};
};

} // namespace
