#pragma once
// The vector kernels of the converters and the choice between them. The portable byte-by-byte
// frame (stream_frame.h) is the reference; a kernel only takes over stretches of text where it
// gives the same bytes (vector_kernel.h).
//
// The kernel is chosen once, at the first conversion: the best the processor runs, by what it
// reports (SSE2, AVX2, AVX-512 with BW, AVX-512 with BW and VBMI2), or a lower one named in the
// environment variable TAVIK_KERNEL (scalar, sse2, avx2, avx512, avx512vbmi2). A name above what
// the processor runs, or unknown, leaves the best one.

#include <cstddef>
#include <cstdint>

namespace tavik::kernels {

enum class Level { Scalar, Sse2, Avx2, Avx512, Avx512Vbmi2 };

// What the ordinary CR and LF bytes become: while line endings translate, Count (0-2) bytes,
// Bytes[0] first, as TranslateEol (eol.h) makes them.
struct LineEnds {
    struct Output {
        std::uint8_t Count = 1;
        std::uint8_t Bytes[2] = {};
    };
    bool Translating = false;
    Output Cr;
    Output Lf;
};

// Converts from in[i] on while the bytes allow, appending to out[outCount..] but never past
// `flushAbove` bytes (it may store up to 192 bytes beyond what it counts); returns where it
// stopped. `in` must be readable from in[-1] to in[n + 64].
using Run = std::size_t (*)(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint8_t* out,
                            std::int32_t& outCount, std::int32_t flushAbove, const LineEnds& eol);

struct Kernel {
    Level Rank;
    Run EucToSjis; // null for the scalar level
    Run SjisToEuc;
};

// The kernel in use.
const Kernel& Current();
// The best level this processor runs.
Level Best();
// Makes the kernel of `wanted`, or of Best() where that is lower, the one in use; returns its
// level. For tests and benchmarks that compare the kernels.
Level Use(Level wanted);
const char* NameOf(Level level);

std::size_t EucToSjisSse2(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*,
                          std::int32_t&, std::int32_t, const LineEnds&);
std::size_t SjisToEucSse2(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*,
                          std::int32_t&, std::int32_t, const LineEnds&);
std::size_t EucToSjisAvx2(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*,
                          std::int32_t&, std::int32_t, const LineEnds&);
std::size_t SjisToEucAvx2(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*,
                          std::int32_t&, std::int32_t, const LineEnds&);
std::size_t EucToSjisAvx512(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*,
                            std::int32_t&, std::int32_t, const LineEnds&);
std::size_t SjisToEucAvx512(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*,
                            std::int32_t&, std::int32_t, const LineEnds&);
std::size_t EucToSjisAvx512Vbmi2(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*,
                                 std::int32_t&, std::int32_t, const LineEnds&);
std::size_t SjisToEucAvx512Vbmi2(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*,
                                 std::int32_t&, std::int32_t, const LineEnds&);

} // namespace tavik::kernels
