#pragma once
// The vector kernel of the converters and the choice of its instruction set. The portable
// byte-by-byte frame (stream_frame.h) is the reference; the kernel (kernel_hwy.cpp) only takes over
// stretches of valid text where it gives the same bytes.
//
// The kernel is chosen once, at the first conversion: the best instruction set the processor
// runs, or a lower one named in the environment variable TAVIK_KERNEL by its lower-case Highway
// target name (x86-64: avx3_dl, avx3, avx2, sse4, ssse3; arm64: sve2, sve, neon), or
// "scalar" for the frame alone. A name the processor does not run, or an unknown one, leaves the
// best.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::kernels {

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

// The classes of the 64 bytes from `at` on (readable to at[63]), as bits, the first byte lowest.
struct ByteBits {
    std::uint64_t Lead = 0; // the bytes that take the byte after them
    std::uint64_t High = 0; // bytes 80-FF
};
using LeadBits = ByteBits (*)(const std::uint8_t* at);
// The characters of a window of 64 bytes of UTF-8 that a run of characters converts, from its
// first byte on: those that are whole and valid and need no step, ASCII among them but NUL and,
// while line endings translate, CR and LF. A window that starts with ASCII of at least
// kAsciiInRun bytes gives just that ASCII, to be copied as it is.
struct Utf8Window {
    enum Then : std::uint32_t { GoOn, Stop, CopyAscii };
    std::uint64_t Starts = 0;   // where they start, one bit to a byte, the first byte lowest
    std::uint32_t End = 0;      // where the last of them ends (CopyAscii: the ASCII's length)
    std::uint32_t After = Stop; // what the run does at End: goes on with the window there, or stops
};
// ASCII that a run of characters to or from UTF-8 takes itself among the other characters: up to
// this many bytes in a row; a longer stretch goes to the vector copy of ASCII (Kernel::Ascii). On
// the manual pages, the dictionary and the generated text, 8 to 48 make no difference that stands
// out of the noise.
inline constexpr int kAsciiInRun = 16;
// The byte-indexed parts of a run table to UTF-8 (run_table.h), as the kernel reads them: each
// byte's first index (its low and its high byte) and each byte's column as a second byte.
struct RunBytes {
    alignas(64) std::uint8_t FirstLow[256] = {};
    alignas(64) std::uint8_t FirstHigh[256] = {};
    alignas(64) std::uint8_t Cell[256] = {};
};
// The index into a run table of each byte of the 64 at `at` (readable to at[64]) read as the start
// of a character: its first index, plus where bit k of `leads` is set the column of at[k + 1].
using RunIndexer = void (*)(const std::uint8_t* at, std::uint64_t leads, const RunBytes& bytes,
                            std::uint16_t* indexes);
// The window at in[0] (readable to in[65]) of a block with `left` bytes from in[0] on, the end
// of the block standing for the start of a character; each starting character's code point
// (below U+10000) goes to units[k] for a start at k.
using Utf8Marker = Utf8Window (*)(const std::uint8_t* in, std::size_t left, bool translating,
                                  std::uint16_t* units);

struct Kernel {
    std::string Name = "scalar";
    Run EucToSjis = nullptr; // null for the scalar path
    Run SjisToEuc = nullptr;
    // ASCII copied as it is, for the UTF-8 conversions: stops at the first byte 80-FF or NUL, and
    // while line endings translate at the first CR or LF.
    Run Ascii = nullptr;
    // The classes of 64 bytes for the runs of characters to UTF-8, which walk the characters by
    // the bits. The lead class of EUC-JP: 80-FF; of Shift_JIS: the lead bytes 81-9F and E0-FC.
    LeadBits EucLeadBits = nullptr;
    LeadBits SjisLeadBits = nullptr;
    // The characters' places in the run table, all 64 at once (null: the run looks each up).
    RunIndexer RunIndexes = nullptr;
    Utf8Marker Utf8Starts = nullptr;
};

// The kernel in use.
const Kernel& Current();
// Every kernel this processor runs, the best first, the scalar path last.
const std::vector<Kernel>& Available();
// The instruction sets the kernel is built for that this processor does not run.
const std::vector<std::string>& NotRunHere();
// Makes the kernel of that name the one in use, or the best where the processor does not run it
// or the name is unknown; returns the one in use. For tests and benchmarks that compare them.
const Kernel& Use(std::string_view name);

// The kernel built for each instruction set of the build (kernel_hwy.cpp), the best first; the
// names of those the processor does not run go to `notRunHere`.
std::vector<Kernel> CompiledKernels(std::vector<std::string>& notRunHere);

} // namespace tavik::kernels
