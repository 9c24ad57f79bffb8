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
// scalar path: aborts, with both outputs in hex, where they or the check's notes differ. Bit 0 of
// the first byte picks the direction, the rest of it the line endings as above; the rest of the
// input is the file.
void CompareKernelWithScalar(const std::string& kernel, const std::uint8_t* data, std::size_t size);

} // namespace tavik::fuzz
