// The vector kernel of both converters, one source that Highway compiles for each instruction set
// that kernels.h names, chosen at run time (kernel_choice.cpp).
//
// It converts 64 bytes at a time in one pass, ASCII, double-byte characters, SS2 and half-width
// katakana and translated line endings mixed, and stops before the first byte that the
// byte-by-byte steps (stream_frame.h) must see: everything that is not valid text of the source
// encoding and every character outside the JIS X 0208 rows 1-84 and the NEC-selected rows 89-92.
// So it stops on NUL, on SS3 8F, on the Shift_JIS lead bytes EB-EC and EF-FC (among them the IBM
// extensions FA-FC and the user-defined F0-F9), on the EUC-JP lead bytes F5-F8 and FD-FE, on a
// lead byte or shift whose partner does not belong to it, on a lone 80-A0 or FF (EUC-JP) and on
// 80, A0 and FD-FF (Shift_JIS). Up to there, a CR or LF is always an ordinary byte and a kana
// byte is never the partner of a lead byte.
//
// Which bytes are the second byte of a pair follows from runs of bytes that take the byte after
// them (EUC-JP lead bytes and shifts, Shift_JIS lead bytes): within such a run every other byte
// is taken, and the byte after the run is taken when the run has odd length. One bit carries that
// across the 64-byte chunks.
//
// The kernel stops where OutCount would pass the flush point and leaves the flush to the
// byte-by-byte steps, which make it exactly there. It never ends between a lead byte or shift and
// the byte it takes: it gives such a byte back.
//
// The UTF-8 conversions take its copy of ASCII runs (Ascii, below) and, for UTF-8 sources, the
// marks of where characters start and their code points (Utf8Starts).

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convert/kernel_hwy.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "kernels.h"

#ifndef TAVIK_CONVERT_KERNEL_HWY_SHARED
#define TAVIK_CONVERT_KERNEL_HWY_SHARED

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace tavik::kernels::shared {

// A Highway target's name in lower case ("avx2", "neon"), as TAVIK_KERNEL names it.
inline std::string TargetNameOf(std::int64_t target) {
    std::string name = hwy::TargetName(target);
    for (char& c : name) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return name;
}

constexpr std::size_t kChunk = 64;
constexpr std::uint8_t kSs2 = 0x8E;

using Shuffle = std::array<std::uint8_t, 16>;

// For each 8-bit mask of marked bytes: the indices of the 8 bytes in order, without the marked
// ones (`kShift` false; 0x80, zero, after them), or with index 8 (where the shuffle's source holds
// SS2) before each marked one.
template <bool kShift> constexpr std::array<Shuffle, 256> MakeShuffles() {
    std::array<Shuffle, 256> table{};
    for (std::size_t mask = 0; mask < 256; ++mask) {
        table[mask].fill(0x80);
        std::size_t to = 0;
        for (std::uint8_t from = 0; from < 8; ++from) {
            const bool marked = (mask >> from & 1) != 0;
            if (marked && kShift) {
                table[mask][to++] = 8;
            }
            if (!marked || kShift) {
                table[mask][to++] = from;
            }
        }
    }
    return table;
}

alignas(64) inline constexpr std::array<Shuffle, 256> kDropShuffles = MakeShuffles<false>();
alignas(64) inline constexpr std::array<Shuffle, 256> kShiftShuffles = MakeShuffles<true>();

static_assert(kDropShuffles[0b0000'0101][0] == 1 && kDropShuffles[0b0000'0101][5] == 7);
static_assert(kShiftShuffles[0b0000'0010][1] == 8 && kShiftShuffles[0b0000'0010][2] == 1);

// The constant vectors, for the kernels to read them from memory as operands of the instructions
// that use them. Filled at start-up, so the compiler cannot fold them into constants, which it
// would build again from immediates in every chunk.
struct Tables {
    Tables() {
        for (std::size_t b = 0; b < 256; ++b) {
            std::memset(Bytes[b], static_cast<int>(b), sizeof Bytes[b]);
        }
        constexpr std::uint8_t kHigh[16] = {0x09, 0x08, 0x08, 0x08, 0x00, 0x00, 0x00, 0x10,
                                            0x81, 0x80, 0x02, 0x02, 0x02, 0x02, 0x84, 0xA2};
        constexpr std::uint8_t kLow[16] = {0x8B, 0x8A, 0x8A, 0x8A, 0x8A, 0x8A, 0x8A, 0x8A,
                                           0x8A, 0x8A, 0x8A, 0x8E, 0x8E, 0xAA, 0xAA, 0xBE};
        for (std::size_t lane = 0; lane < kChunk; ++lane) {
            LaneByte[lane] = static_cast<std::uint8_t>(lane / 8);
            LaneBit[lane] = static_cast<std::uint8_t>(1U << (lane % 8));
            SjisHigh[lane] = kHigh[lane % 16];
            SjisLow[lane] = kLow[lane % 16];
        }
    }
    // Each byte value repeated over 64 bytes (for the x86 kernels).
    alignas(64) std::uint8_t Bytes[256][64];
    // For each lane of a chunk: the byte of its 64-bit mask that holds the lane's bit (counted
    // within the lane's 16-byte block, each of which holds the whole mask), and that bit.
    alignas(64) std::uint8_t LaneByte[kChunk];
    alignas(64) std::uint8_t LaneBit[kChunk];
    // Bytes of Shift_JIS plain text by class: a byte's classes are the bits set both in SjisHigh
    // at its upper half and in SjisLow at its lower half; each table of 16 is repeated over 64
    // bytes, one to a 16-byte block. Lead bytes 80-9F, E0-FF: bit 7 (H 8 9 E F). No plain byte:
    // bit 0 (H 0 8, L 0), bit 1 (H A-D F), bit 2 (H E, L B C F). No trail byte: bit 3 (H 0-3),
    // bit 4 (H 7, L F), bit 5 (H F, L D-F).
    alignas(64) std::uint8_t SjisHigh[kChunk];
    alignas(64) std::uint8_t SjisLow[kChunk];
};
inline Tables kTables;

// The first `count` bits (count at most 64).
inline std::uint64_t FirstBits(std::size_t count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// The bytes of a chunk whose output is not one byte.
struct Resized {
    std::uint64_t Dropped = 0; // give no output
    std::uint64_t Doubled = 0; // give two bytes

    std::int32_t OutputOf(std::size_t count) const {
        const std::uint64_t first = FirstBits(count);
        return static_cast<std::int32_t>(count) - std::popcount(Dropped & first) +
               std::popcount(Doubled & first);
    }
    std::int32_t OutputAt(std::size_t at) const {
        return 1 - static_cast<std::int32_t>(Dropped >> at & 1) +
               static_cast<std::int32_t>(Doubled >> at & 1);
    }
};

// The bytes taken by the byte before them, from the bytes that take the next one; `carry` says
// whether the first byte is taken, and becomes whether the byte after the chunk is.
inline std::uint64_t TakenBytes(std::uint64_t takers, std::uint64_t& carry) {
    constexpr std::uint64_t kEvenBits = 0x5555555555555555;
    takers &= ~carry;
    const std::uint64_t followsTaker = (takers << 1) | carry;
    const std::uint64_t oddRunStarts = takers & ~kEvenBits & ~followsTaker;
    std::uint64_t evenRunCarries;
    carry = __builtin_add_overflow(oddRunStarts, takers, &evenRunCarries) ? 1 : 0;
    return (kEvenBits ^ (evenRunCarries << 1)) & followsTaker;
}

// How many bytes of a chunk the kernel may convert: up to the first stop, the end of the input
// and the room left before the flush point.
inline std::size_t Allowed(std::uint64_t stops, std::size_t left, std::int32_t room) {
    std::size_t allowed = stops != 0 ? static_cast<std::size_t>(std::countr_zero(stops)) : kChunk;
    allowed = left < allowed ? left : allowed;
    return static_cast<std::size_t>(room) < allowed ? static_cast<std::size_t>(room) : allowed;
}

// Writes the 64 converted `bytes` (readable to [128]) to `to`, each byte k of `specials` replaced
// by what `made(k, into)` writes at `into` (0-2 bytes, their count returned); the bytes between
// them move as one 64-byte copy each. Stores up to 192 bytes from `to` on.
template <class Made>
HWY_INLINE void PlaceSpecials(const std::uint8_t* bytes, std::uint64_t specials, std::uint8_t* to,
                              Made made) {
    std::size_t from = 0;
    while (specials != 0) {
        const auto at = static_cast<std::size_t>(std::countr_zero(specials));
        specials &= specials - 1;
        std::memcpy(to, bytes + from, kChunk);
        to += at - from;
        to += made(at, to);
        from = at + 1;
    }
    std::memcpy(to, bytes + from, kChunk);
}

} // namespace tavik::kernels::shared

#endif // TAVIK_CONVERT_KERNEL_HWY_SHARED

HWY_BEFORE_NAMESPACE();
namespace tavik::kernels::HWY_NAMESPACE {

#if HWY_TARGET != HWY_SCALAR

namespace hn = hwy::HWY_NAMESPACE;
using namespace shared;

// GCC 12 crashes in its induction-variable pass on the SVE chunk loop; without that pass it
// compiles it.
#undef KERNEL_LOOP_ATTR
#if HWY_TARGET == HWY_SVE || HWY_TARGET == HWY_SVE2 || HWY_TARGET == HWY_SVE_256 ||                \
    HWY_TARGET == HWY_SVE2_128
#define KERNEL_LOOP_ATTR [[gnu::optimize("no-ivopts")]]
#else
#define KERNEL_LOOP_ATTR
#endif

using D = hn::CappedTag<std::uint8_t, kChunk>;
using V = hn::Vec<D>;
using M = hn::Mask<D>;

HWY_INLINE V Load(const std::uint8_t* at) {
    return hn::LoadU(D(), at);
}

HWY_INLINE V Byte(std::uint8_t b) {
#if HWY_ARCH_X86
    return hn::Load(D(), kTables.Bytes[b]);
#else
    return hn::Set(D(), b);
#endif
}

// The bytes from `low` to `high` (at most 126 apart): moved so that the range starts at -128 as
// signed bytes, they are those below its end, one signed comparison.
HWY_INLINE M InRange(V v, std::uint8_t low, std::uint8_t high) {
    const hn::RebindToSigned<D> di;
    const auto moved = hn::BitCast(di, hn::Add(v, Byte(static_cast<std::uint8_t>(0x80 - low))));
    const auto end = static_cast<std::uint8_t>(0x81 + (high - low));
    return hn::RebindMask(D(), hn::Lt(moved, hn::BitCast(di, Byte(end))));
}

// Bytes 80-FF.
HWY_INLINE M High(V v) {
    const hn::RebindToSigned<D> di;
    return hn::RebindMask(D(), hn::Lt(hn::BitCast(di, v), hn::Zero(di)));
}

HWY_INLINE M Is(V v, std::uint8_t b) {
    return hn::Eq(v, Byte(b));
}

// The bytes above `b`, both read as signed (80-FF below 00-7F), one comparison.
HWY_INLINE M SignedAbove(V v, std::uint8_t b) {
    const hn::RebindToSigned<D> di;
    return hn::RebindMask(D(), hn::Gt(hn::BitCast(di, v), hn::BitCast(di, Byte(b))));
}

// The mask as bits, the first lane lowest.
HWY_INLINE std::uint64_t Bits(M m) {
#if HWY_TARGET == HWY_AVX2
    // The bytes' top bits in one instruction: through StoreMaskBits' bytes the compiler merged
    // them with the zeroed upper half in steps of their own, 5-8% of the EUC-JP kernel.
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hn::VecFromMask(D(), m).raw));
#elif HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
    return static_cast<std::uint32_t>(_mm_movemask_epi8(hn::VecFromMask(D(), m).raw));
#else
    std::uint8_t bytes[8] = {};
    hn::StoreMaskBits(D(), m, bytes);
    std::uint64_t bits;
    std::memcpy(&bits, bytes, sizeof bits);
    asm("" : "+r"(bits)); // on in general registers: moves to and from mask registers are slow
    return bits;
#endif
}

HWY_INLINE M FromBits(std::uint64_t bits) {
#if HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3
    // One move into a mask register.
    return hn::LoadMaskBits(D(), reinterpret_cast<const std::uint8_t*>(&bits));
#else
    // Each lane picks the byte of `bits` that holds its bit, then tests that bit; the constant
    // vectors come from memory, not built again for every chunk.
    const hn::Repartition<std::uint64_t, D> words;
    const V spread = hn::TableLookupBytes(hn::BitCast(D(), hn::Set(words, bits)),
                                          hn::Load(D(), kTables.LaneByte));
    return hn::TestBit(spread, hn::Load(D(), kTables.LaneBit));
#endif
}

// EUC-JP to Shift_JIS: a lead byte A1-FE and its partner A1-FE become a Shift_JIS pair, SS2 8E
// is dropped before the kana A1-DF it takes, every other byte stays as it is.
struct EucRules {
    static constexpr int kResize = -1;
    HWY_INLINE static M Takers(V c) {
        return hn::Or(InRange(c, 0xA1, 0xFE), InRange(c, 0x8E, 0x8F));
    }
    // Plain text: ASCII and double-byte characters of the rows the kernel converts. In a chunk of
    // it the lead bytes are the partners' bytes, A1-FE.
    static constexpr bool kPartnersTake = true;
    HWY_INLINE static M Partners(V c) { return InRange(c, 0xA1, 0xFE); }
    static bool Partner(std::uint8_t b) { return b >= 0xA1 && b <= 0xFE; }
    static bool Resizes(std::uint8_t b) { return b == kSs2; }
    // The bytes that may stand where no byte before takes them: 01-7F and the lead bytes A1-F4,
    // F9-FC (not SS2, which gives no output, nor the user-defined rows).
    HWY_INLINE static M Plain(V c) {
        const hn::RebindToSigned<D> di;
        const M ascii = hn::RebindMask(D(), hn::Gt(hn::BitCast(di, c), hn::Zero(di)));
        return hn::Or(ascii, hn::Or(InRange(c, 0xA1, 0xF4), InRange(c, 0xF9, 0xFC)));
    }
    HWY_INLINE static M Resized(V c) { return Is(c, kSs2); }
    // `kShifts`: the chunk may hold bytes taken by a single shift.
    template <bool kShifts> HWY_INLINE static V Convert(V c, V prev, V /*next*/, M taken) {
        const M starts = hn::AndNot(taken, InRange(c, 0xA1, 0xFE));
        // A lead byte A1-FE: (c + 1) / 2 + 0x30 is 81-AF, of which A0-AF move on to E0-EF.
        const V half = hn::Add(hn::AverageRound(c, hn::Zero(D())), Byte(0x30));
        const V first =
            hn::Add(half, hn::And(hn::VecFromMask(D(), SignedAbove(half, 0x9F)), Byte(0x40)));
        // A partner A1-FE: after an even row c - 2; after an odd one c - 0x61, one more from E0 on
        // (a mask vector is all ones, -1).
        const V oddSecond =
            hn::Sub(hn::Sub(c, Byte(0x61)), hn::VecFromMask(D(), SignedAbove(c, 0xDF)));
        const V second =
            hn::IfThenElse(hn::TestBit(prev, Byte(1)), oddSecond, hn::Sub(c, Byte(0x02)));
        const M partners = kShifts ? hn::AndNot(Is(prev, kSs2), taken) : taken;
        return hn::IfThenElse(starts, first, hn::IfThenElse(partners, second, c));
    }
};

// Shift_JIS to EUC-JP: a lead byte and its trail byte (40-7E, 80-FC) become an EUC-JP pair, a
// half-width katakana A1-DF gets SS2 8E before it, every other byte stays as it is.
struct SjisRules {
    static constexpr int kResize = 1;
    HWY_INLINE static M Takers(V c) {
        return hn::Or(InRange(c, 0x80, 0x9F), InRange(c, 0xE0, 0xFC));
    }
    // Plain text: ASCII and double-byte characters of the rows the kernel converts. In a chunk of
    // it FD-FF may count as lead bytes too: such a byte stops the kernel where nothing takes it and
    // is no trail byte, so the kernel stops at or before it either way.
    static constexpr bool kPartnersTake = false;
    // The classes of a byte of plain text from its two halves (kTables.SjisHigh, SjisLow).
    HWY_INLINE static V Classes(V c) {
        const V high = hn::TableLookupBytes(Load(kTables.SjisHigh), hn::ShiftRight<4>(c));
        const V low = hn::TableLookupBytes(Load(kTables.SjisLow), hn::And(c, Byte(0x0F)));
        return hn::And(high, low);
    }
    HWY_INLINE static M PlainTakers(V c) { return High(Classes(c)); }
    HWY_INLINE static M Partners(V c) {
        return hn::Eq(hn::And(Classes(c), Byte(0x38)), hn::Zero(D()));
    }
    static bool Partner(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
    static bool Resizes(std::uint8_t b) { return b >= 0xA1 && b <= 0xDF; }
    // The bytes that may stand where no byte before takes them: 01-7F and the lead bytes 81-9F,
    // E0-EA, ED-EE (not the kana, which give two bytes).
    HWY_INLINE static M Plain(V c) {
        return hn::Eq(hn::And(Classes(c), Byte(0x07)), hn::Zero(D()));
    }
    HWY_INLINE static M Resized(V c) { return InRange(c, 0xA1, 0xDF); }
    template <bool> HWY_INLINE static V Convert(V c, V /*prev*/, V next, M taken) {
        const M starts = hn::AndNot(taken, Takers(c));
        // A lead byte s and its trail t: 2s - 0x60, one less for t 40-9E, and 0x80 the other way
        // for s E0-EF (mod 256, that is 2 (s - 0x70) or 2 (s - 0xB0), with 0x80 set).
        const V twice = hn::Sub(hn::Add(c, c), Byte(0x60));
        const V lowTrail = hn::VecFromMask(D(), InRange(next, 0x40, 0x9E));
        const V upper = hn::And(hn::VecFromMask(D(), SignedAbove(c, 0xDF)), Byte(0x80));
        const V first = hn::Xor(hn::Add(twice, lowTrail), upper);
        // A trail byte t: t + 0x61 for 40-7E, t + 0x60 for 80-9E, t + 2 for 9F-FC.
        const V fromHigh = hn::Add(hn::Add(c, Byte(0x61)), hn::VecFromMask(D(), High(c)));
        const V second =
            hn::Sub(fromHigh, hn::And(hn::VecFromMask(D(), InRange(c, 0x9F, 0xFC)), Byte(0x5E)));
        return hn::IfThenElse(starts, first, hn::IfThenElse(taken, second, c));
    }
};

// Writes the 64 `bytes` (readable to [72]) to `to` without those of `marked` (EUC-JP to
// Shift_JIS) or with SS2 before each of them, 8 at a time with one 16-byte shuffle each; stores up
// to 128 bytes from `to` on.
template <class Rules>
HWY_INLINE void Regroup(const std::uint8_t* bytes, std::uint64_t marked, std::uint8_t* to) {
    const hn::Full128<std::uint8_t> d16;
    const hn::Full64<std::uint8_t> d8;
    const auto& shuffles = Rules::kResize < 0 ? kDropShuffles : kShiftShuffles;
    for (std::size_t group = 0; group < kChunk; group += 8) {
        const auto mask = static_cast<std::uint8_t>(marked >> group);
        const auto source = Rules::kResize < 0
                                ? hn::LoadU(d16, bytes + group)
                                : hn::Combine(d16, hn::Set(d8, kSs2), hn::LoadU(d8, bytes + group));
        hn::StoreU(hn::TableLookupBytesOr0(source, hn::LoadU(d16, shuffles[mask].data())), d16, to);
        to += 8 + Rules::kResize * std::popcount(mask);
    }
}

// The chunk's CR bytes among its ordinary line ends.
HWY_INLINE std::uint64_t CrBits(const std::uint8_t* at, std::uint64_t lineEnds) {
    std::uint64_t cr = 0;
    for (std::uint64_t ends = lineEnds; ends != 0; ends &= ends - 1) {
        const auto k = static_cast<std::size_t>(std::countr_zero(ends));
        cr |= static_cast<std::uint64_t>(at[k] == 0x0D) << k;
    }
    return cr;
}

// The bytes of a chunk whose output is not one byte: the `resized` ones and the line ends the
// setting drops or doubles.
template <class Rules>
HWY_INLINE Resized ResizedBytes(std::uint64_t resized, std::uint64_t cr, std::uint64_t lineEnds,
                                const LineEnds& eol) {
    const std::uint64_t lf = lineEnds & ~cr;
    const auto some = [&](const LineEnds::Output& made, std::uint8_t count, std::uint64_t bits) {
        return made.Count == count ? bits : 0;
    };
    const std::uint64_t never = some(eol.Cr, 0, cr) | some(eol.Lf, 0, lf);
    const std::uint64_t twice = some(eol.Cr, 2, cr) | some(eol.Lf, 2, lf);
    if constexpr (Rules::kResize < 0) {
        return {resized | never, twice};
    } else {
        return {never, resized | twice};
    }
}

#if HWY_TARGET == HWY_AVX3_DL
// Writes the converted chunk at `at` to `to` (up to 128 bytes): the line ends as the setting makes
// them and SS2 before each kana (Shift_JIS to EUC-JP), and without the bytes that give no output.
// Each byte is widened to a 16-bit word of its output (first byte low) and the words of each half
// of the chunk stored by one byte compress (VBMI2).
template <class Rules, bool kTranslate>
HWY_INLINE Resized PlaceByCompress(const std::uint8_t* at, std::uint64_t taken,
                                   std::uint64_t resized, std::uint64_t lineEnds,
                                   const LineEnds& eol, std::uint8_t* to) {
    const std::uint64_t cr = CrBits(at, lineEnds);
    const Resized made = ResizedBytes<Rules>(resized, cr, lineEnds, eol);
    const V c = Load(at);
    V first = Rules::template Convert<true>(c, Load(at - 1), Load(at + 1), FromBits(taken));
    V second = c;
    if constexpr (kTranslate) {
        const auto put = [&](std::uint64_t bits, const LineEnds::Output& end) {
            first = hn::IfThenElse(FromBits(bits), Byte(end.Bytes[0]), first);
            second = hn::IfThenElse(FromBits(bits), Byte(end.Bytes[1]), second);
        };
        put(cr, eol.Cr);
        put(lineEnds & ~cr, eol.Lf);
    }
    if (made.Doubled == 0) {
        hn::StoreU(hn::Compress(first, hn::Not(FromBits(made.Dropped))), D(), to);
        return made;
    }
    if constexpr (Rules::kResize > 0) {
        first = hn::IfThenElse(FromBits(resized), Byte(kSs2), first);
    }
    const hn::Repartition<std::uint16_t, D> dw;
    const hn::Half<D> dh;
    const auto place = [&](auto low, auto high, std::uint64_t once, std::uint64_t both) {
        const auto words =
            hn::Or(hn::PromoteTo(dw, low), hn::ShiftLeft<8>(hn::PromoteTo(dw, high)));
        const std::uint64_t kept =
            _pdep_u64(once, 0x5555555555555555) | _pdep_u64(both, 0xAAAAAAAAAAAAAAAA);
        hn::StoreU(hn::Compress(hn::BitCast(D(), words), FromBits(kept)), D(), to);
        to += std::popcount(kept);
    };
    const std::uint64_t once = ~made.Dropped & 0xFFFFFFFF;
    place(hn::LowerHalf(dh, first), hn::LowerHalf(dh, second), once, made.Doubled & 0xFFFFFFFF);
    place(hn::UpperHalf(dh, first), hn::UpperHalf(dh, second), (~made.Dropped) >> 32,
          made.Doubled >> 32);
    return made;
}
#endif

// Stores the 64 bytes at `at` converted to `to`, the bytes of `taken` as second bytes.
template <class Rules, bool kShifts>
HWY_INLINE void ConvertBytes(const std::uint8_t* at, std::uint64_t taken, std::uint8_t* to) {
    HWY_UNROLL(4)
    for (std::size_t k = 0; k < kChunk; k += hn::Lanes(D())) {
        hn::StoreU(Rules::template Convert<kShifts>(Load(at + k), Load(at + k - 1),
                                                    Load(at + k + 1), FromBits(taken >> k)),
                   D(), to + k);
    }
}

// Converts the chunk at `at` to `to`, all 64 bytes (the caller counts those it may take; `whole`:
// all of them); returns the bytes whose output is not one byte.
template <class Rules, bool kTranslate>
HWY_INLINE Resized ConvertChunk(const std::uint8_t* at, std::uint64_t taken, std::uint64_t resized,
                                bool afterShift, std::uint64_t lineEnds, const LineEnds& eol,
                                std::uint8_t* to, [[maybe_unused]] bool whole) {
    if (resized == 0 && lineEnds == 0 && !afterShift) {
        ConvertBytes<Rules, false>(at, taken, to);
        return {};
    }
#if HWY_TARGET == HWY_AVX3_DL
    // EUC-JP to Shift_JIS with line ends translating: its bytes move faster around them.
    if (hn::Lanes(D()) == kChunk && (Rules::kResize > 0 ? whole : !kTranslate || lineEnds == 0)) {
        return PlaceByCompress<Rules, kTranslate>(at, taken, resized, lineEnds, eol, to);
    }
#endif
    alignas(64) std::uint8_t bytes[2 * kChunk];
    ConvertBytes<Rules, true>(at, taken, bytes);
    // A few such bytes: the bytes between them move as whole chunks; many: 8 at a time.
    if ((!kTranslate || lineEnds == 0) && std::popcount(resized) > 4) {
        Regroup<Rules>(bytes, resized, to);
        return ResizedBytes<Rules>(resized, 0, 0, eol);
    }
    const std::uint64_t cr = CrBits(at, lineEnds);
    PlaceSpecials(bytes, resized | lineEnds, to, [&](std::size_t k, std::uint8_t* into) {
        if ((resized >> k & 1) == 0) {
            const LineEnds::Output& end = (cr >> k & 1) != 0 ? eol.Cr : eol.Lf;
            into[0] = end.Bytes[0];
            into[1] = end.Bytes[1];
            return std::size_t{end.Count};
        }
        if constexpr (Rules::kResize < 0) {
            return std::size_t{0};
        } else {
            into[0] = kSs2;
            into[1] = bytes[k];
            return std::size_t{2};
        }
    });
    return ResizedBytes<Rules>(resized, cr, lineEnds, eol);
}

// Converts chunk after chunk from in[i] on; see the top of this file. A whole chunk moves `i` on
// by 64; only the last, cut chunk moves it by what was converted. A whole chunk needs room for
// the most output it can give, a cut one takes the share of the room that cannot overflow it.
template <class Rules, bool kTranslate>
KERNEL_LOOP_ATTR std::size_t RunChunks(const std::uint8_t* in, std::size_t i, std::size_t n,
                                       std::uint8_t* out, std::int32_t& outCount,
                                       std::int32_t flushAbove, const LineEnds& eol) {
    const std::size_t lanes = hn::Lanes(D());
    if (kChunk % lanes != 0) {
        return i; // a vector length that does not divide the chunk: the scalar path runs
    }
    constexpr std::int32_t kMostOutput = Rules::kResize > 0 || kTranslate ? 2 * kChunk : kChunk;
    std::uint64_t carry = 0;
    std::int32_t count = outCount;
    // The output of the last byte converted, and whether that byte takes the byte after it: such a
    // byte goes back to the byte-by-byte steps.
    std::int32_t givenBack = 0;
    bool lastTakes = false;
    // The first byte of the chunk is taken by a single shift that ends the chunk before.
    bool afterShift = false;
    while (i < n) {
        const std::uint8_t* const at = in + i;
        // The quick look, enough for a chunk of plain text: where nothing takes them, its bytes are
        // all plain, so it holds no byte that gives other than one byte; it stops only before a
        // lead byte whose partner is not one.
        std::uint64_t takers = 0;
        std::uint64_t plain = 0;
        std::uint64_t partners = 0;
        std::uint64_t lineEnds = 0;
        HWY_UNROLL(4)
        for (std::size_t k = 0; k < kChunk; k += lanes) {
            const V c = Load(at + k);
            partners |= Bits(Rules::Partners(c)) << k;
            plain |= Bits(Rules::Plain(c)) << k;
            if constexpr (!Rules::kPartnersTake) {
                takers |= Bits(Rules::PlainTakers(c)) << k;
            }
            if constexpr (kTranslate) {
                lineEnds |= Bits(hn::Or(Is(c, 0x0D), Is(c, 0x0A))) << k;
            }
        }
        if constexpr (Rules::kPartnersTake) {
            takers = partners;
        }
        const std::uint64_t carried = carry;
        std::uint64_t taken = TakenBytes(takers, carry);
        std::uint64_t stops = (taken & ~partners) >> 1;
        stops |= (carry & static_cast<std::uint64_t>(!Rules::Partner(at[kChunk]))) << (kChunk - 1);
        std::uint64_t resized = 0;
        const std::uint64_t others = ~(plain | taken);
        if (others != 0 && !Rules::Resizes(at[std::countr_zero(others)])) {
            // Up to its first other byte the chunk is plain text, and that byte stops the kernel.
            stops |= others & (~others + 1);
        } else if (others != 0) {
            // The full look, for a chunk with a byte whose output is not one byte: the real lead
            // bytes and shifts, and the bytes that change length. It stops on a byte that is not
            // plain and changes no length, before a lead byte whose partner is not one, and before
            // SS2 without a kana.
            takers = 0;
            std::uint64_t kana = 0;
            HWY_UNROLL(4)
            for (std::size_t k = 0; k < kChunk; k += lanes) {
                const V c = Load(at + k);
                takers |= Bits(Rules::Takers(c)) << k;
                resized |= Bits(Rules::Resized(c)) << k;
                if constexpr (Rules::kResize < 0) {
                    kana |= Bits(InRange(c, 0xA1, 0xDF)) << k;
                }
            }
            carry = carried;
            taken = TakenBytes(takers, carry);
            resized &= ~taken;
            stops = (~plain & ~taken & ~resized) | ((taken & ~partners) >> 1);
            stops |= (carry & static_cast<std::uint64_t>(!Rules::Partner(at[kChunk])))
                     << (kChunk - 1);
            if constexpr (Rules::kResize < 0) {
                const std::uint8_t after = at[kChunk];
                const auto kanaAfter = static_cast<std::uint64_t>(after >= 0xA1 && after <= 0xDF);
                stops |= resized & ~((kana >> 1) | kanaAfter << (kChunk - 1));
            }
        }
        const std::int32_t room = flushAbove - count;
        const bool whole = stops == 0 && n - i >= kChunk && room >= kMostOutput;
        if (whole && (resized | lineEnds) == 0 && !afterShift) {
            // A whole chunk of plain text: 64 bytes out, the last takes the next where one is left.
            ConvertChunk<Rules, kTranslate>(at, taken, 0, false, 0, eol, out + count, true);
            i += kChunk;
            count += kChunk;
            lastTakes = carry != 0;
            givenBack = 1;
            continue;
        }
        const std::size_t allowed =
            whole ? kChunk
                  : Allowed(stops, n - i, room * static_cast<std::int32_t>(kChunk) / kMostOutput);
        if (allowed == 0) {
            break;
        }
        const Resized made = ConvertChunk<Rules, kTranslate>(at, taken, resized, afterShift,
                                                             lineEnds, eol, out + count, whole);
        afterShift = (made.Dropped >> (kChunk - 1) & 1) != 0;
        i += allowed;
        count += made.OutputOf(allowed);
        lastTakes = (takers & ~taken & (std::uint64_t{1} << (allowed - 1))) != 0;
        givenBack = made.OutputAt(allowed - 1);
        if (!whole) {
            break;
        }
    }
    if (lastTakes) {
        --i;
        count -= givenBack;
    }
    outCount = count;
    return i;
}

template <class Rules>
std::size_t Convert(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                    std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol) {
    if (eol.Translating) {
        return RunChunks<Rules, true>(in, i, n, out, outCount, flushAbove, eol);
    }
    return RunChunks<Rules, false>(in, i, n, out, outCount, flushAbove, eol);
}

// ---- ASCII for the UTF-8 conversions.
//
// ASCII is the same bytes in every encoding here, so a run of it is copied as it is, 64 bytes at
// a time: the run stops before the first byte 80-FF (a character of more bytes, for the steps and
// their table look-ups), before NUL (which the check notes), and while line endings translate
// before a CR or LF, and where the output would pass the flush point.
template <bool kTranslate>
KERNEL_LOOP_ATTR std::size_t CopyAsciiChunks(const std::uint8_t* in, std::size_t i, std::size_t n,
                                             std::uint8_t* out, std::int32_t& outCount,
                                             std::int32_t flushAbove) {
    const std::size_t lanes = hn::Lanes(D());
    if (kChunk % lanes != 0) {
        return i;
    }
    std::int32_t count = outCount;
    while (i < n && count < flushAbove) {
        const std::uint8_t* const at = in + i;
        std::uint64_t stops = 0;
        for (std::size_t k = 0; k < kChunk; k += lanes) {
            const V c = Load(at + k);
            M stop = hn::Or(High(c), Is(c, 0));
            if constexpr (kTranslate) {
                stop = hn::Or(stop, hn::Or(Is(c, 0x0D), Is(c, 0x0A)));
            }
            stops |= Bits(stop) << k;
            hn::StoreU(c, D(), out + count + k);
        }
        std::size_t allowed =
            stops == 0 ? kChunk : static_cast<std::size_t>(std::countr_zero(stops));
        allowed = std::min({allowed, n - i, static_cast<std::size_t>(flushAbove - count)});
        i += allowed;
        count += static_cast<std::int32_t>(allowed);
        if (allowed < kChunk) {
            break;
        }
    }
    outCount = count;
    return i;
}

std::size_t Ascii(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                  std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol) {
    if (eol.Translating) {
        return CopyAsciiChunks<true>(in, i, n, out, outCount, flushAbove);
    }
    return CopyAsciiChunks<false>(in, i, n, out, outCount, flushAbove);
}

// ---- The lead class for the character runs to UTF-8.
//
// A run walks its characters by these bits rather than by the bytes it loads, so that where the
// next character starts does not wait on memory: one comparison (two for Shift_JIS) per vector.
template <bool kSjis> ByteBits LeadBitsOf(const std::uint8_t* at) {
    ByteBits bits;
    for (std::size_t k = 0; k < kChunk; k += hn::Lanes(D())) {
        const V c = Load(at + k);
        if constexpr (kSjis) {
            bits.Lead |= Bits(hn::Or(InRange(c, 0x81, 0x9F), InRange(c, 0xE0, 0xFC))) << k;
        }
        bits.High |= Bits(High(c)) << k;
    }
    bits.Lead = kSjis ? bits.Lead : bits.High;
    return bits;
}

constexpr LeadBits EucLeadBits = LeadBitsOf<false>;
constexpr LeadBits SjisLeadBits = LeadBitsOf<true>;

#if HWY_TARGET == HWY_AVX3_DL
// The bytes of a 256-byte table at each byte of `index`: two 128-byte look-ups (VBMI), one for
// each half of the table, the byte's top bit choosing.
HWY_INLINE V Lookup256(V index, const std::uint8_t* table) {
    const __m512i low = _mm512_permutex2var_epi8(hn::Load(D(), table).raw, index.raw,
                                                 hn::Load(D(), table + 64).raw);
    const __m512i high = _mm512_permutex2var_epi8(hn::Load(D(), table + 128).raw, index.raw,
                                                  hn::Load(D(), table + 192).raw);
    return V{_mm512_mask_blend_epi8(_mm512_movepi8_mask(index.raw), low, high)};
}

void RunIndexes(const std::uint8_t* at, std::uint64_t leads, const RunBytes& bytes,
                std::uint16_t* indexes) {
    const hn::Half<D> dh;
    const hn::Rebind<std::uint16_t, decltype(dh)> d16;
    const V c0 = Load(at);
    const V low = Lookup256(c0, bytes.FirstLow);
    const V high = Lookup256(c0, bytes.FirstHigh);
    const V cell = hn::IfThenElseZero(FromBits(leads), Lookup256(Load(at + 1), bytes.Cell));
    const auto place = [&](auto lowHalf, auto highHalf, auto cellHalf, std::uint16_t* to) {
        const auto first =
            hn::Or(hn::PromoteTo(d16, lowHalf), hn::ShiftLeft<8>(hn::PromoteTo(d16, highHalf)));
        hn::StoreU(hn::Add(first, hn::PromoteTo(d16, cellHalf)), d16, to);
    };
    place(hn::LowerHalf(dh, low), hn::LowerHalf(dh, high), hn::LowerHalf(dh, cell), indexes);
    place(hn::UpperHalf(dh, low), hn::UpperHalf(dh, high), hn::UpperHalf(dh, cell),
          indexes + kChunk / 2);
}
constexpr RunIndexer kRunIndexes = RunIndexes;
#else
constexpr RunIndexer kRunIndexes = nullptr; // no byte permutes: the runs look each character up
#endif

// ---- The characters of UTF-8 windows, for the UTF-8 conversions' runs of characters.
//
// Each byte of 64 is classed as a start (every byte but a continuation byte 80-BF, which read as
// signed are those below C0), as ASCII that a run copies, as a lead byte of two or of three, and
// as a lead byte E0 or ED whose next byte is out of its narrower range. A character converts when
// the next start is where its lead byte says: one, two or three bytes on. The last start of the
// window waits for the next window; the first character that does not convert stops the run.
// Each byte's code point, read as a start, comes from it and the two bytes after it, made of a
// high and a low byte each: three bytes 1110aaaa 10bbbbcc 10dddddd give aaaabbbb ccdddddd, two
// 110xxxyy 10zzzzzz give 00000xxx yyzzzzzz, ASCII itself.
Utf8Window Utf8Starts(const std::uint8_t* in, std::size_t left, bool translating,
                      std::uint16_t* units) {
    const std::size_t lanes = hn::Lanes(D());
    Utf8Window window;
    if (kChunk % lanes != 0 || lanes < 2) {
        return window; // no characters: the runs leave them to the steps
    }
    const hn::RebindToSigned<D> di;
    const hn::Half<D> dh;
    const hn::Rebind<std::uint16_t, decltype(dh)> d16;
    std::uint64_t starts = 0;
    std::uint64_t ascii = 0;
    std::uint64_t leads2 = 0;
    std::uint64_t leads3 = 0;
    std::uint64_t narrow = 0; // E0 before 80-9F, ED before A0-BF
    for (std::size_t k = 0; k < kChunk; k += lanes) {
        const V c0 = Load(in + k);
        const V c1 = Load(in + k + 1);
        const M continues =
            hn::RebindMask(D(), hn::Lt(hn::BitCast(di, c0), hn::BitCast(di, Byte(0xC0))));
        starts |= Bits(hn::Not(continues)) << k;
        M copied = hn::RebindMask(D(), hn::Gt(hn::BitCast(di, c0), hn::Zero(di)));
        if (translating) {
            copied = hn::AndNot(hn::Or(Is(c0, 0x0D), Is(c0, 0x0A)), copied);
        }
        ascii |= Bits(copied) << k;
        const M two = InRange(c0, 0xC2, 0xDF);
        const M three = InRange(c0, 0xE0, 0xEF);
        leads2 |= Bits(two) << k;
        leads3 |= Bits(three) << k;
        narrow |= Bits(hn::Or(hn::And(Is(c0, 0xE0), InRange(c1, 0x80, 0x9F)),
                              hn::And(Is(c0, 0xED), InRange(c1, 0xA0, 0xBF))))
                  << k;
    }
    if (left < kChunk) {
        starts = (starts & FirstBits(left)) | std::uint64_t{1} << left;
        ascii &= FirstBits(left);
    }
    const auto asciiRun = static_cast<std::uint32_t>(std::countr_zero(~ascii));
    if (asciiRun >= static_cast<std::uint32_t>(kAsciiInRun)) {
        window.End = asciiRun;
        window.After = Utf8Window::CopyAscii;
        return window;
    }
    if ((starts & 1) == 0) {
        return window; // a continuation byte first
    }
    for (std::size_t k = 0; k < kChunk; k += lanes) {
        const V c0 = Load(in + k);
        const V c1 = Load(in + k + 1);
        const V c2 = Load(in + k + 2);
        const M two = InRange(c0, 0xC2, 0xDF);
        const M three = InRange(c0, 0xE0, 0xEF);
        const V six1 = hn::And(c1, Byte(0x3F));
        const V six2 = hn::And(c2, Byte(0x3F));
        const V high3 = hn::Or(hn::ShiftLeft<4>(hn::And(c0, Byte(0x0F))), hn::ShiftRight<2>(six1));
        const V low3 = hn::Or(hn::ShiftLeft<6>(c1), six2);
        const V high2 = hn::ShiftRight<2>(hn::And(c0, Byte(0x1F)));
        const V low2 = hn::Or(hn::ShiftLeft<6>(c0), six1);
        const V high = hn::IfThenElse(three, high3, hn::IfThenElseZero(two, high2));
        const V low = hn::IfThenElse(three, low3, hn::IfThenElse(two, low2, c0));
        const auto lower = hn::Or(hn::PromoteTo(d16, hn::LowerHalf(dh, low)),
                                  hn::ShiftLeft<8>(hn::PromoteTo(d16, hn::LowerHalf(dh, high))));
        const auto upper = hn::Or(hn::PromoteTo(d16, hn::UpperHalf(dh, low)),
                                  hn::ShiftLeft<8>(hn::PromoteTo(d16, hn::UpperHalf(dh, high))));
        hn::StoreU(lower, d16, units + k);
        hn::StoreU(upper, d16, units + k + lanes / 2);
    }
    const std::uint64_t continuation = ~starts;
    const std::uint64_t whole =
        (ascii & starts >> 1) | (leads2 & continuation >> 1 & starts >> 2) |
        (leads3 & continuation >> 1 & continuation >> 2 & starts >> 3 & ~narrow);
    auto last = static_cast<std::uint32_t>(63 - std::countl_zero(starts));
    // A long run of ASCII after the characters ends the window, for the next to copy it.
    std::uint64_t longAscii = ascii & ascii >> 1;
    longAscii &= longAscii >> 2;
    longAscii &= longAscii >> 4;
    longAscii &= longAscii >> 8;
    static_assert(kAsciiInRun == 16);
    if (longAscii != 0) {
        last = std::min(last, static_cast<std::uint32_t>(std::countr_zero(longAscii)));
    }
    const std::uint64_t before = starts & FirstBits(last);
    const std::uint64_t broken = before & ~whole;
    if (broken != 0) {
        window.End = static_cast<std::uint32_t>(std::countr_zero(broken));
        window.Starts = before & FirstBits(window.End);
        return window;
    }
    window.Starts = before;
    window.End = last;
    window.After = last == 0 ? Utf8Window::Stop : Utf8Window::GoOn;
    return window;
}

Kernel KernelHere() {
    if constexpr (std::endian::native != std::endian::little) {
        return {}; // the chunk's bit masks are read as little-endian words
    }
#if HWY_TARGET == HWY_SVE || HWY_TARGET == HWY_SVE2
    if (hn::Lanes(D()) <= 16) {
        return {}; // NEON runs 128-bit vectors in fewer instructions
    }
#endif
    const bool divides = kChunk % hn::Lanes(D()) == 0; // else the runs to UTF-8 walk by bytes
    return {TargetNameOf(HWY_TARGET),
            Convert<EucRules>,
            Convert<SjisRules>,
            Ascii,
            divides ? EucLeadBits : nullptr,
            divides ? SjisLeadBits : nullptr,
            divides ? kRunIndexes : nullptr,
            Utf8Starts};
}

#else

// The Highway target without vectors: the byte-by-byte steps are the scalar path.
Kernel KernelHere() {
    return {};
}

#endif // HWY_TARGET != HWY_SCALAR

} // namespace tavik::kernels::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#if HWY_ARCH_X86
#include <cpuid.h>
#elif HWY_ARCH_ARM_A64
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace tavik::kernels {

namespace {

// Whether every one of `bits` is set in `word`.
constexpr bool All(std::uint32_t word, std::uint32_t bits) {
    return (word & bits) == bits;
}

// The targets that this processor, with its registers saved by the system, runs: each needs every
// instruction set that Highway builds it with and asks of the processor. Asked here rather than of
// Highway's run-time library, whose loading alone cost each process 4 ms (it calibrates a timer).
std::int64_t TargetsRunHere() {
    std::int64_t here = HWY_EMU128 | HWY_SCALAR;
#if HWY_ARCH_X86
    unsigned a = 0, b = 0, c1 = 0, d = 0, b7 = 0, c7 = 0, cx = 0;
    __get_cpuid(1, &a, &b, &c1, &d);
    __get_cpuid_count(7, 0, &a, &b7, &c7, &d);
    __get_cpuid(0x80000001, &a, &b, &cx, &d);
    std::uint32_t xcr0 = 0;
    if (All(c1, 1U << 27)) { // the system saves the registers it enables in XCR0
        asm("xgetbv" : "=a"(xcr0), "=d"(d) : "c"(0));
    }
    // CPUID 1 ECX: SSE3 0, SSSE3 9; SSE4.1 19, SSE4.2 20, PCLMUL 1, AES 25; FMA 12, AVX 28,
    // F16C 29.
    const bool ssse3 = All(c1, 1U << 0 | 1U << 9);
    const bool sse4 = ssse3 && All(c1, 1U << 19 | 1U << 20 | 1U << 1 | 1U << 25);
    // CPUID 7 EBX: BMI 3, AVX2 5, BMI2 8; CPUID 80000001 ECX: LZCNT 5; XCR0: XMM 1, YMM 2.
    const bool avx2 = sse4 && All(c1, 1U << 12 | 1U << 28 | 1U << 29) &&
                      All(b7, 1U << 3 | 1U << 5 | 1U << 8) && All(cx, 1U << 5) && All(xcr0, 0x6);
    // CPUID 7 EBX: AVX512F 16, DQ 17, CD 28, BW 30, VL 31; XCR0: the mask and ZMM registers 5-7.
    const bool avx3 =
        avx2 && All(b7, 1U << 16 | 1U << 17 | 1U << 28 | 1U << 30 | 1U << 31) && All(xcr0, 0xE0);
    // CPUID 7 ECX: VBMI 1, VBMI2 6, GFNI 8, VAES 9, VPCLMULQDQ 10, VNNI 11, BITALG 12,
    // VPOPCNTDQ 14.
    const bool avx3Dl = avx3 && All(c7, 1U << 1 | 1U << 6 | 1U << 8 | 1U << 9 | 1U << 10 |
                                            1U << 11 | 1U << 12 | 1U << 14);
    here |= (ssse3 ? HWY_SSSE3 : 0) | (sse4 ? HWY_SSE4 : 0) | (avx2 ? HWY_AVX2 : 0) |
            (avx3 ? HWY_AVX3 : 0) | (avx3Dl ? HWY_AVX3_DL : 0);
#elif HWY_ARCH_ARM_A64
    const unsigned long caps = ::getauxval(AT_HWCAP);
    const unsigned long caps2 = ::getauxval(AT_HWCAP2);
    here |= ((caps & HWCAP_AES) != 0 ? HWY_NEON : 0) | ((caps & HWCAP_SVE) != 0 ? HWY_SVE : 0) |
            ((caps2 & HWCAP2_SVE2) != 0 && (caps2 & HWCAP2_SVEAES) != 0 ? HWY_SVE2 : 0);
#endif
    return here;
}

using MakeKernel = Kernel (*)();

// Highway's list of this architecture's targets, the best first, each built one's KernelHere or
// null; the first has the bit HWY_HIGHEST_TARGET_BIT + 1 - HWY_MAX_DYNAMIC_TARGETS.
constexpr MakeKernel kBuilt[] = {HWY_CHOOSE_TARGET_LIST(KernelHere)};
constexpr int kFirstBit = HWY_HIGHEST_TARGET_BIT + 1 - HWY_MAX_DYNAMIC_TARGETS;

void Add(std::int64_t target, MakeKernel make, std::vector<Kernel>& kernels,
         std::vector<std::string>& notRunHere) {
    static const std::int64_t here = TargetsRunHere();
    if ((here & target) == 0) {
        notRunHere.push_back(shared::TargetNameOf(target));
        return;
    }
    Kernel kernel = make();
    if (kernel.EucToSjis != nullptr) {
        kernels.push_back(std::move(kernel));
    }
}

} // namespace

std::vector<Kernel> CompiledKernels(std::vector<std::string>& notRunHere) {
    std::vector<Kernel> kernels;
    for (std::size_t k = 0; k < std::size(kBuilt); ++k) {
        if (kBuilt[k] != nullptr) {
            Add(std::int64_t{1} << (kFirstBit + static_cast<int>(k)), kBuilt[k], kernels,
                notRunHere);
        }
    }
#if HWY_TARGETS & HWY_EMU128
    Add(HWY_EMU128, N_EMU128::KernelHere, kernels, notRunHere);
#endif
    return kernels;
}

} // namespace tavik::kernels

#endif // HWY_ONCE
