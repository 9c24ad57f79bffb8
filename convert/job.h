#pragma once
// The conversion context of one CONVERT command: set up by the batch, reused for every file.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/runtime/binary_file.h"

namespace tavik {

using ConvertType = int; // 0 = "EUC to SJIS", 1 = "SJIS to EUC"
using EolKind = int;     // 0 "(NONE)", 1 "CR+LF", 2 "CR", 3 "LF"

inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t LF = 0x0A;

inline constexpr std::size_t InBufSize = 512;
inline constexpr std::size_t OutBufSize = 1024;

struct ConvertJob {
    rtl::BinaryFile DstFile; // the new file under the entry's path, open for writing
    rtl::BinaryFile SrcFile; // the ".bak" file, open for reading and writing
    // Pending output. Position 1 of the pending bytes is OutBuf[0]: a converter holding OutCount
    // bytes keeps them in OutBuf[0] .. OutBuf[OutCount - 1].
    std::array<std::uint8_t, OutBufSize> OutBuf{};
    std::array<std::uint8_t, InBufSize> InBuf{}; // the block being read
    std::int32_t SrcEol = 0;                     // EolKind the source is taken to use
    std::int32_t DstEol = 0;                     // EolKind to produce
};

} // namespace tavik
