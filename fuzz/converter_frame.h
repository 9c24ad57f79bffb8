#pragma once
// One fuzz input through one converter, the way the batch runs it: the input in a real file
// (a memfd, opened by its /proc path) read in the converter's 512-byte blocks, the output into
// another, and the output and the check's note (found, target lacks, offset) compared with the
// reference model. Aborts, with both outputs in hex, on any difference.
//
// The first byte of the input picks the line endings: SrcEol is byte % 5 and DstEol is
// (byte / 5) % 5, so 4 stands for a setting outside the known ones. The rest is the file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/kernels.h"

namespace tavik::fuzz {

void ConvertAndCompare(int convertType, const std::uint8_t* data, std::size_t size);

// One fuzz input through the vector kernel of that name (kernels::Available) and through the
// scalar path: aborts, with both outputs in hex, where they or the check's notes differ. The first
// byte picks the conversion, (bit 0) + 2 * (byte / 50 % 3): the window's two, EUC-JP or Shift_JIS
// to UTF-8, UTF-8 to EUC-JP or Shift_JIS; and the line endings, from the byte shifted right by one
// as above. The rest of the input is the file.
void CompareKernelWithScalar(const std::string& kernel, const std::uint8_t* data, std::size_t size);

} // namespace tavik::fuzz
