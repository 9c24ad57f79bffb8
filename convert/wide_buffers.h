#pragma once
// The buffers of the block frame with a vector kernel: a wide block of input with room around it
// and the pending output. A batch's job keeps one set for all its files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavik::frame {

// The input block and the flush point of the frame with a vector kernel: as large as the file
// layer's buffer, so that every read and every write but the last goes straight between the
// file and these buffers.
inline constexpr std::size_t kWideBlockBytes = 64 * 1024;
// What a pending-output buffer needs past its flush point: the two bytes of a step, the 192 bytes
// a kernel stores of a chunk it cuts short (up to 128 of output and a 64-byte copy past it), the
// 16 of a short plain copy or of the pair lanes.
inline constexpr std::size_t kOutputSlackBytes = 192;

// The kernels read a byte before a chunk and up to 65 bytes from its start.
struct WideBuffers {
    static constexpr std::size_t kBefore = 64;
    alignas(64) std::array<std::uint8_t, kBefore + kWideBlockBytes + 128> In{};
    alignas(64) std::array<std::uint8_t, kWideBlockBytes + kOutputSlackBytes> Out{};
    std::span<std::uint8_t> Block() { return {In.data() + kBefore, kWideBlockBytes}; }
};

} // namespace tavik::frame
