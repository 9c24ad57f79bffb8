#pragma once
// The body of the vector kernels, included by each kernel file (kernel_sse2.cpp, kernel_avx2.cpp,
// kernel_avx512.cpp, kernel_avx512_vbmi2.cpp) after it has defined its `Isa` with ToBits and
// FromBits. Everything here has internal linkage and uses no library function, so that each
// kernel file, compiled for its own instruction set, keeps its code to itself.
//
// A kernel converts 64 bytes at a time in one pass, ASCII, double-byte characters, single shifts
// SS2, half-width katakana and translated line endings mixed, and stops before the first byte
// that only the byte-by-byte steps handle (the chunk's Unconvertible): a single shift SS3, the
// CP932 vendor and user-defined lead bytes F0-FC, the EUC-JP user-defined rows, and every byte
// that is not text of the source encoding (NUL, a byte of no class, a lead byte or SS2 without its
// partner), so that the steps note each of them in the job's check. SS2 and kana, whose output is
// shorter or longer than themselves, are placed by shuffles where the kernel has them (AVX2,
// shift_shuffles.h), else the converted bytes move around them (SSE2, PlaceSpecials in
// chunk_resized.h), as they do around translated line endings; the AVX-512 kernels do the same
// in their own way (avx512_chunks.h).
//
// Which bytes are the second byte of a pair follows from runs of bytes that take the byte after
// them (EUC-JP lead bytes and shifts, Shift_JIS lead bytes): within such a run, every other byte
// is taken, and the byte after the run is taken when the run has odd length. One bit carries that
// across the 64-byte chunks.
//
// The kernel stops where OutCount would pass the flush point and leaves the flush to the
// byte-by-byte steps, which make it exactly there. It never ends between a lead byte or shift
// and the byte it takes: it gives such a byte back.

#include <cstddef>
#include <cstdint>

#include "chunk_resized.h"
#include "kernels.h"
#include "shift_shuffles.h"

namespace {

constexpr std::size_t kChunk = 64;

template <class V> [[gnu::always_inline]] inline V Load(const std::uint8_t* at) {
    V v;
    __builtin_memcpy(&v, at, sizeof v);
    return v;
}

// The bytes of `whenSet` where `mask` (all ones or all zeros in each byte) is set, else those of
// `otherwise`: one byte blend where the kernel's instruction set has it.
template <class V> [[gnu::always_inline]] inline V Pick(V mask, V whenSet, V otherwise) {
#if defined(__AVX2__)
    if constexpr (sizeof(V) == 32) {
        return reinterpret_cast<V>(_mm256_blendv_epi8(reinterpret_cast<__m256i>(otherwise),
                                                      reinterpret_cast<__m256i>(whenSet),
                                                      reinterpret_cast<__m256i>(mask)));
    }
#endif
    return (mask & whenSet) | (~mask & otherwise);
}

template <class V, class M> [[gnu::always_inline]] inline V AsBytes(M m) {
    return reinterpret_cast<V>(m);
}

// Each byte shifted right by one (the processors have no byte shift: 16-bit lanes, masked).
template <class Isa> [[gnu::always_inline]] inline typename Isa::V HalfOf(typename Isa::V v) {
    using V = typename Isa::V;
    using Words = typename Isa::Words;
    return reinterpret_cast<V>(reinterpret_cast<Words>(v) >> 1) & 0x7F;
}

// The bytes from `low` to `high`, which may be at most 126 apart: moved so that the range starts
// at -128 as signed bytes, they are those below its end, one signed comparison (the processors
// have no unsigned byte comparison).
template <std::size_t kBytes> struct SignedBytes;
template <> struct SignedBytes<16> {
    using Type = signed char __attribute__((vector_size(16), aligned(1)));
};
template <> struct SignedBytes<32> {
    using Type = signed char __attribute__((vector_size(32), aligned(1)));
};
template <> struct SignedBytes<64> {
    using Type = signed char __attribute__((vector_size(64), aligned(1)));
};

template <class V>
[[gnu::always_inline]] inline V InRange(V v, std::uint8_t low, std::uint8_t high) {
    using Signed = typename SignedBytes<sizeof(V)>::Type;
    const auto moved = reinterpret_cast<Signed>(v + static_cast<std::uint8_t>(0x80 - low));
    const auto end = static_cast<signed char>(static_cast<std::uint8_t>(0x80 + (high - low) + 1));
    return AsBytes<V>(moved < end);
}

// The bytes taken by the byte before them, from the bytes that take the next one; `carry` says
// whether the first byte is taken, and becomes whether the byte after the chunk is.
[[gnu::always_inline]] inline std::uint64_t TakenBytes(std::uint64_t takers, std::uint64_t& carry) {
    constexpr std::uint64_t kEvenBits = 0x5555555555555555;
    takers &= ~carry;
    const std::uint64_t followsTaker = (takers << 1) | carry;
    const std::uint64_t oddRunStarts = takers & ~kEvenBits & ~followsTaker;
    std::uint64_t evenRunCarries;
    carry = __builtin_add_overflow(oddRunStarts, takers, &evenRunCarries) ? 1 : 0;
    return (kEvenBits ^ (evenRunCarries << 1)) & followsTaker;
}

// How many bytes of a chunk the kernel may convert: up to the first stop, the end of the input,
// and the room left before the flush point.
[[gnu::always_inline]] inline std::size_t Allowed(std::uint64_t stops, std::size_t left,
                                                  std::int32_t room) {
    std::size_t allowed = stops != 0 ? static_cast<std::size_t>(__builtin_ctzll(stops)) : kChunk;
    if (left < allowed) {
        allowed = left;
    }
    if (static_cast<std::size_t>(room) < allowed) {
        allowed = static_cast<std::size_t>(room);
    }
    return allowed;
}

// The 64-bit mask of a chunk from its parts' masks.
template <class Isa, class MaskOfPart>
[[gnu::always_inline]] inline std::uint64_t ChunkBits(MaskOfPart maskOf) {
    constexpr std::size_t kWidth = sizeof(typename Isa::V);
    std::uint64_t bits = 0;
    for (std::size_t part = 0; part < kChunk / kWidth; ++part) {
        bits |= Isa::ToBits(maskOf(part * kWidth)) << (part * kWidth);
    }
    return bits;
}

// While line endings translate: the chunk's ordinary CR and LF bytes, and of them those that give
// no output and those that give two.
template <class Isa> struct LineEndBytes {
    using V = typename Isa::V;
    LineEndBytes(const std::uint8_t* at, std::uint64_t taken, const tavik::kernels::LineEnds& eol)
        : Cr(ChunkBits<Isa>([at](std::size_t k) { return AsBytes<V>(Load<V>(at + k) == 0x0D); }) &
             ~taken),
          Lf(ChunkBits<Isa>([at](std::size_t k) { return AsBytes<V>(Load<V>(at + k) == 0x0A); }) &
             ~taken),
          Never((eol.Cr.Count == 0 ? Cr : 0) | (eol.Lf.Count == 0 ? Lf : 0)),
          Twice((eol.Cr.Count == 2 ? Cr : 0) | (eol.Lf.Count == 2 ? Lf : 0)) {}
    const std::uint64_t Cr;
    const std::uint64_t Lf;
    const std::uint64_t Never;
    const std::uint64_t Twice;
};

// Writes what the setting makes of the byte at `k` when it is one of the chunk's ordinary CR or
// LF bytes; returns how many bytes it wrote (0 for any other byte).
template <class Isa>
[[gnu::always_inline]] inline std::size_t PutLineEnd(const LineEndBytes<Isa>& ends,
                                                     const tavik::kernels::LineEnds& eol,
                                                     std::size_t k, std::uint8_t* into) {
    const tavik::kernels::LineEnds::Output* made = nullptr;
    if ((ends.Cr >> k & 1) != 0) {
        made = &eol.Cr;
    } else if ((ends.Lf >> k & 1) != 0) {
        made = &eol.Lf;
    } else {
        return 0;
    }
    into[0] = made->Bytes[0];
    into[1] = made->Bytes[1];
    return made->Count;
}

// EUC-JP to Shift_JIS: lead bytes A1-FE and their partners become Shift_JIS pairs, every other
// byte before a stop stays as it is. With `kKana`, a single shift SS2 is dropped and the byte it
// takes stays as it is (SS3 still stops).
template <class Isa, bool kKana = false, bool kTranslate = false> struct EucChunk {
    static_assert(kKana || !kTranslate);
    using V = typename Isa::V;
    static constexpr int kResize = kKana ? -1 : 0;
    static constexpr bool kResizedAmongStops = kKana;
    static constexpr std::int32_t kMostOutput = kTranslate ? 128 : 64;
    static constexpr bool kTranslates = kTranslate;
    static std::uint64_t Takers(const std::uint8_t* at) {
        return ChunkBits<Isa>([at](std::size_t k) {
            const V c = Load<V>(at + k);
            return InRange(c, 0xA1, 0xFE) | InRange(c, 0x8E, 0x8F);
        });
    }
    static std::uint64_t Stops(const std::uint8_t* at, bool translating) {
        return ChunkBits<Isa>([at, translating](std::size_t k) {
            const V c = Load<V>(at + k);
            V stop = InRange(c, 0x8E, 0x8F);
            if (translating) {
                stop |= AsBytes<V>((c == 0x0D) | (c == 0x0A));
            }
            return stop;
        });
    }
    // A cheap test of the chunk, true for every chunk that holds a byte of Unconvertible: NUL, a
    // byte 80-A0 or FF that takes nothing, a taken byte below 0x80, a single shift anywhere, a
    // byte F5-FE that nothing takes, and a last lead byte whose partner is no A1-FE.
    static bool Suspect(const std::uint8_t* at, std::uint64_t takers, std::uint64_t taken) {
        constexpr std::size_t kWidth = sizeof(V);
        std::uint64_t zero = 0;
        std::uint64_t high = 0;
        std::uint64_t topRows = 0;
        std::uint64_t shifts = 0;
        for (std::size_t k = 0; k < kChunk; k += kWidth) {
            const V c = Load<V>(at + k);
            zero |= Isa::ToBits(AsBytes<V>(c == 0)) << k;
            high |= Isa::ToBits(c) << k;
            topRows |= Isa::ToBits(InRange(c, 0xF5, 0xFE)) << k;
            shifts |= Isa::ToBits(InRange(c, 0x8E, 0x8F)) << k;
        }
        // The last byte's partner lies in the next chunk: a lead byte there needs one A1-FE.
        const std::uint8_t after = at[kChunk];
        const bool lastPartnerBad =
            ((takers & ~taken) >> (kChunk - 1)) != 0 && (after < 0xA1 || after == 0xFF);
        return lastPartnerBad ||
               (zero | (high & ~takers) | (taken & ~high) | shifts | (topRows & ~taken)) != 0;
    }
    // The bytes the steps take over, where no lead byte or shift takes them: NUL, 80-A0 but SS2
    // (SS3 among them), FF, the lead bytes of the user-defined rows (F5-F8, FD-FE), a lead byte
    // without a partner A1-FE, and SS2 without a katakana A1-DF.
    static std::uint64_t Unconvertible(const std::uint8_t* at) {
        return ChunkBits<Isa>([at](std::size_t k) {
            const V c = Load<V>(at + k);
            const V next = Load<V>(at + k + 1);
            const V ss2 = AsBytes<V>(c == 0x8E);
            const V notText = AsBytes<V>(c == 0) | (InRange(c, 0x80, 0xA0) & ~ss2) |
                              InRange(c, 0xF5, 0xF8) | InRange(c, 0xFD, 0xFF);
            return notText | (InRange(c, 0xA1, 0xFE) & ~InRange(next, 0xA1, 0xFE)) |
                   (ss2 & ~InRange(next, 0xA1, 0xDF));
        });
    }
    template <bool kAfterShifts = false>
    [[gnu::always_inline]] static V Convert(const std::uint8_t* at, V isTaken) {
        const V c = Load<V>(at);
        const V prev = Load<V>(at - 1);
        const V starts = InRange(c, 0xA1, 0xFE) & ~isTaken;
        const V row = c & 0x7F;
        V first = HalfOf<Isa>(row) + 0x70 + (row & 1);
        first += AsBytes<V>(first > 0x9F) & 0x40;
        const V oddRow = AsBytes<V>((prev & 1) != 0);
        const V oddSecond = row + 0x1F;
        const V second = Pick(oddRow, oddSecond + (AsBytes<V>(oddSecond >= 0x7F) & 1), row + 0x7E);
        V partners = isTaken;
        if constexpr (kAfterShifts) {
            partners &= ~InRange(prev, 0x8E, 0x8F);
        }
        return Pick(starts, first, Pick(partners, second, c));
    }
    // The bytes whose output is not one byte: the single shifts SS2 that take the byte after them
    // (and, while line endings translate, the ordinary CR and LF bytes).
    static std::uint64_t Resized(const std::uint8_t* at, std::uint64_t taken) {
        return ChunkBits<Isa>([at](std::size_t k) {
                   const V c = Load<V>(at + k);
                   V resized = AsBytes<V>(c == 0x8E);
                   if constexpr (kTranslate) {
                       resized |= AsBytes<V>((c == 0x0D) | (c == 0x0A));
                   }
                   return resized;
               }) &
               ~taken;
    }
    static void Place(const std::uint8_t* bytes, std::uint64_t resized, std::uint8_t* to) {
        DropBytes<Isa>(bytes, resized, to);
    }
    static ::Resized PlaceTranslated(const std::uint8_t* at, std::uint64_t taken,
                                     std::uint64_t resized, const tavik::kernels::LineEnds& eol,
                                     const std::uint8_t* bytes, std::uint8_t* to) {
        const LineEndBytes<Isa> ends(at, taken, eol);
        PlaceSpecials(bytes, resized, to, [&](std::size_t k, std::uint8_t* into) {
            return PutLineEnd(ends, eol, k, into);
        });
        const std::uint64_t dropped = (resized & ~(ends.Cr | ends.Lf)) | ends.Never;
        return {dropped, ends.Twice};
    }
};

// Shift_JIS to EUC-JP: a lead byte (80-9F, E0-FC) and a trail byte (40-7E, 80-FC) become an
// EUC-JP pair; a lead byte and any other partner stay as they are, as does every other byte
// before a stop. With `kKana`, a half-width katakana A0-DF becomes 8E and itself.
template <class Isa, bool kKana = false, bool kTranslate = false> struct SjisChunk {
    static_assert(kKana || !kTranslate);
    using V = typename Isa::V;
    static constexpr int kResize = kKana ? 1 : 0;
    static constexpr bool kResizedAmongStops = kKana;
    static constexpr std::int32_t kMostOutput = kKana ? 128 : 64;
    static constexpr bool kTranslates = kTranslate;
    [[gnu::always_inline]] static V IsLead(V c) {
        return InRange(c, 0x80, 0x9F) | InRange(c, 0xE0, 0xFC);
    }
    [[gnu::always_inline]] static V IsTrail(V c) {
        return InRange(c, 0x40, 0x7E) | InRange(c, 0x80, 0xFC);
    }
    static std::uint64_t Takers(const std::uint8_t* at) {
        return ChunkBits<Isa>([at](std::size_t k) { return IsLead(Load<V>(at + k)); });
    }
    static std::uint64_t Stops(const std::uint8_t* at, bool translating) {
        return ChunkBits<Isa>([at, translating](std::size_t k) {
            const V c = Load<V>(at + k);
            V stop = InRange(c, 0xA0, 0xDF);
            if (translating) {
                stop |= AsBytes<V>((c == 0x0D) | (c == 0x0A));
            }
            return stop;
        });
    }
    // The bytes the steps take over, where no lead byte takes them: NUL, 80, A0, the lead bytes
    // without characters EB-EC and EF, the vendor and user-defined lead bytes F0-FC, FD-FF, and
    // a lead byte without a trail byte.
    static std::uint64_t Unconvertible(const std::uint8_t* at) {
        return ChunkBits<Isa>([at](std::size_t k) {
            const V c = Load<V>(at + k);
            const V next = Load<V>(at + k + 1);
            const V notText = AsBytes<V>((c == 0) | (c == 0x80) | (c == 0xA0)) |
                              InRange(c, 0xEB, 0xEC) | InRange(c, 0xEF, 0xFF);
            return notText | (IsLead(c) & ~IsTrail(next));
        });
    }
    template <bool kAfterShifts = false>
    [[gnu::always_inline]] static V Convert(const std::uint8_t* at, V isTaken) {
        const V c = Load<V>(at);
        const V next = Load<V>(at + 1);
        const V starts = IsLead(c) & ~isTaken;
        const V base = Pick(AsBytes<V>(c <= 0x9F), c - 0x70, c - 0xB0);
        const V first = ((base + base) - (AsBytes<V>(next < 0x9F) & 1)) | 0x80;
        const V oddCell = Pick(AsBytes<V>(c >= 0x7F), c - 0x20, c - 0x1F);
        const V second = Pick(AsBytes<V>(c >= 0x9F), c - 0x7E, oddCell) | 0x80;
        return Pick(starts & IsTrail(next), first, Pick(isTaken & IsTrail(c), second, c));
    }
    // The bytes whose output is not one byte: the half-width katakana not taken by a lead byte
    // (and, while line endings translate, the ordinary CR and LF bytes).
    static std::uint64_t Resized(const std::uint8_t* at, std::uint64_t taken) {
        return ChunkBits<Isa>([at](std::size_t k) {
                   const V c = Load<V>(at + k);
                   V resized = InRange(c, 0xA0, 0xDF);
                   if constexpr (kTranslate) {
                       resized |= AsBytes<V>((c == 0x0D) | (c == 0x0A));
                   }
                   return resized;
               }) &
               ~taken;
    }
    static void Place(const std::uint8_t* bytes, std::uint64_t resized, std::uint8_t* to) {
        AddShifts<Isa>(bytes, resized, to);
    }
    static ::Resized PlaceTranslated(const std::uint8_t* at, std::uint64_t taken,
                                     std::uint64_t resized, const tavik::kernels::LineEnds& eol,
                                     const std::uint8_t* bytes, std::uint8_t* to) {
        const LineEndBytes<Isa> ends(at, taken, eol);
        const std::uint64_t kana = resized & ~(ends.Cr | ends.Lf);
        PlaceSpecials(bytes, resized, to, [&](std::size_t k, std::uint8_t* into) {
            if ((kana >> k & 1) != 0) {
                into[0] = 0x8E;
                into[1] = bytes[k];
                return std::size_t{2};
            }
            return PutLineEnd(ends, eol, k, into);
        });
        return {ends.Never, kana | ends.Twice};
    }
};

// How a chunk's rules change the length of the text: 0 not at all, -1 when some bytes give no
// output, 1 when some give two bytes.
template <class Chunk> constexpr int ResizeOf() {
    if constexpr (requires { Chunk::kResize; }) {
        return Chunk::kResize;
    } else {
        return 0;
    }
}

// The most output bytes a chunk of 64 gives.
template <class Chunk> constexpr std::int32_t MostOutputOf() {
    if constexpr (requires { Chunk::kMostOutput; }) {
        return Chunk::kMostOutput;
    } else {
        return ResizeOf<Chunk>() > 0 ? 2 * kChunk : kChunk;
    }
}

// Whether the chunk's rules translate line endings themselves.
template <class Chunk> constexpr bool TranslatesOf() {
    if constexpr (requires { Chunk::kTranslates; }) {
        return Chunk::kTranslates;
    } else {
        return false;
    }
}

// Whether the bytes that change length are among the chunk's stops, for the run loop to tell
// apart (else the chunk's ConvertWhole finds them).
template <class Chunk> constexpr bool ResizedAmongStops() {
    if constexpr (requires { Chunk::kResizedAmongStops; }) {
        return Chunk::kResizedAmongStops;
    } else {
        return false;
    }
}

// Whether the kernel of `Isa` has a byte shuffle, to place the bytes that change length in a
// chunk without line endings to translate (else they are placed around, as with line endings).
template <class Isa> constexpr bool kShufflesOf = requires {
    Isa::Shuffle16;
};

// Converts one chunk at `at`, all 64 bytes of it, to `to`: by the rules' own ConvertWhole where
// they have one (a kernel written for one instruction set, which finds the bytes that change length
// itself), else part by part, placing the bytes of `resized` (which give no output or two) by the
// chunk's Place. `afterShift`: the first byte is taken by a single shift at the end of the chunk
// before. Returns the bytes whose output is not one byte.
template <class Isa, class Chunk>
[[gnu::always_inline]] inline Resized
ConvertChunk(const Chunk& chunk, const std::uint8_t* at, std::uint64_t taken, std::uint64_t resized,
             bool afterShift, const tavik::kernels::LineEnds& eol, std::uint8_t* to) {
    if constexpr (requires { chunk.ConvertWhole(at, taken, eol, to); }) {
        return chunk.ConvertWhole(at, taken, eol, to);
    } else {
        using V = typename Isa::V;
        constexpr std::size_t kWidth = sizeof(V);
        if constexpr (ResizeOf<Chunk>() != 0) {
            if (resized != 0 || afterShift) {
                alignas(64) std::uint8_t bytes[2 * kChunk];
                for (std::size_t k = 0; k < kChunk; k += kWidth) {
                    const V result =
                        Chunk::template Convert<true>(at + k, Isa::FromBits(taken >> k));
                    __builtin_memcpy(bytes + k, &result, sizeof result);
                }
                if constexpr (TranslatesOf<Chunk>() || !kShufflesOf<Isa>) {
                    return Chunk::PlaceTranslated(at, taken, resized, eol, bytes, to);
                } else {
                    Chunk::Place(bytes, resized, to);
                    return ResizeOf<Chunk>() < 0 ? Resized{resized, 0} : Resized{0, resized};
                }
            }
        }
        for (std::size_t k = 0; k < kChunk; k += kWidth) {
            const V result = Chunk::Convert(at + k, Isa::FromBits(taken >> k));
            __builtin_memcpy(to + k, &result, sizeof result);
        }
        return {};
    }
}

// Converts chunk after chunk from in[i] on; see the top of this file. A whole chunk moves `i` on
// by 64 without waiting for its bytes to be looked at, so the next chunk's loads never wait for
// this one's stop test; only the last, cut chunk moves it by what was converted. Where the rules
// lengthen the text, a whole chunk needs room for twice its bytes and a cut one takes at most
// half the room. The chunk's rules are made once, before the first chunk: rules that hold
// vectors of their own (avx512_chunks.h) build them there, not in every chunk.
template <class Isa, class Chunk>
std::size_t RunChunks(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                      std::int32_t& outCount, std::int32_t flushAbove,
                      const tavik::kernels::LineEnds& eol) {
    constexpr std::int32_t kMostOutput = MostOutputOf<Chunk>();
    const Chunk chunk{};
    std::uint64_t carry = 0;
    std::int32_t count = outCount;
    // The output of the last byte converted when that byte takes the byte after it, else 0:
    // such a byte goes back to the byte-by-byte steps.
    std::int32_t givenBack = 0;
    bool lastTakes = false;
    bool afterShift = false;
    while (i < n) {
        const std::uint8_t* const at = in + i;
        const std::uint64_t takers = chunk.Takers(at);
        const std::uint64_t taken = TakenBytes(takers, carry);
        std::uint64_t stops = chunk.Stops(at, eol.Translating) & ~taken;
        // Where the chunk's rules tell the bytes that change length apart, these are among the
        // stops; only a chunk with stops pays for telling them apart.
        std::uint64_t resizedAmongStops = 0;
        if constexpr (ResizedAmongStops<Chunk>()) {
            if (stops != 0) {
                resizedAmongStops = chunk.Resized(at, taken);
                stops &= ~resizedAmongStops;
            }
        }
        if constexpr (requires { Chunk::Suspect(at, takers, taken); }) {
            if (Chunk::Suspect(at, takers, taken)) {
                stops |= chunk.Unconvertible(at) & ~taken;
            }
        } else {
            stops |= chunk.Unconvertible(at) & ~taken;
        }
        const std::int32_t room = flushAbove - count;
        if (stops == 0 && n - i >= kChunk && room >= kMostOutput) {
            const Resized resized = ConvertChunk<Isa, Chunk>(chunk, at, taken, resizedAmongStops,
                                                             afterShift, eol, out + count);
            i += kChunk;
            count += resized.OutputOf(kChunk);
            lastTakes = ((takers & ~taken) >> (kChunk - 1)) != 0;
            givenBack = resized.OutputAt(kChunk - 1);
            afterShift = (resized.Dropped >> (kChunk - 1)) != 0;
            continue;
        }
        const std::size_t allowed =
            Allowed(stops, n - i, room * static_cast<std::int32_t>(kChunk) / kMostOutput);
        if (allowed > 0) {
            const Resized resized = ConvertChunk<Isa, Chunk>(chunk, at, taken, resizedAmongStops,
                                                             afterShift, eol, out + count);
            i += allowed;
            count += resized.OutputOf(allowed);
            lastTakes = (takers & ~taken & (std::uint64_t{1} << (allowed - 1))) != 0;
            givenBack = resized.OutputAt(allowed - 1);
        }
        break;
    }
    if (lastTakes) {
        --i;
        count -= givenBack;
    }
    outCount = count;
    return i;
}

template <class Isa>
std::size_t RunEucToSjis(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                         std::int32_t& outCount, std::int32_t flushAbove,
                         const tavik::kernels::LineEnds& eol) {
    if (eol.Translating) {
        return RunChunks<Isa, EucChunk<Isa, true, true>>(in, i, n, out, outCount, flushAbove, eol);
    }
    return RunChunks<Isa, EucChunk<Isa, true>>(in, i, n, out, outCount, flushAbove, eol);
}

template <class Isa>
std::size_t RunSjisToEuc(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                         std::int32_t& outCount, std::int32_t flushAbove,
                         const tavik::kernels::LineEnds& eol) {
    if (eol.Translating) {
        return RunChunks<Isa, SjisChunk<Isa, true, true>>(in, i, n, out, outCount, flushAbove, eol);
    }
    return RunChunks<Isa, SjisChunk<Isa, true>>(in, i, n, out, outCount, flushAbove, eol);
}

} // namespace
