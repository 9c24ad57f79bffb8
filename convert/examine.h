#pragma once
// What the batch says of a file whose conversion was not faithful: what its bytes read as
// (detect.h) and the first place, with its line and column. A file that converts faithfully is
// never read for this; one that does not is read once more from its start, from the descriptor
// the conversion read (its bytes are in the page cache then), so that the conversion's own pass
// carries nothing for it.
//
// Lines end in LF, or in a CR not followed by LF; line and column are 1-based, the column in
// bytes from the line's start.

#include <cstdint>
#include <span>
#include <string>

#include "convert.h"

namespace tavik {

// How many bytes from a file's start the detection reads.
inline constexpr std::uint64_t kDetectBytes = std::uint64_t{1} << 20;

// The line and column of `offset` in `text` (which holds at least the bytes before it).
TextPlace PlaceIn(std::span<const std::uint8_t> text, std::uint64_t offset);

// The report of a file the converter found not faithful: `check` as the converter left it, the
// file open at `fd` (read from its start; the descriptor's position moves), named `path` in
// errors. Raises rtl::IoError when the file cannot be read.
Faithfulness ExamineUnfaithful(int fd, const std::string& path, const FidelityCheck& check);

// The dry run's look at a file, without converting it: what it reads as, and where a real run
// would find it not faithful (Why is None when it would convert). Raises rtl::IoError when the
// file cannot be opened or read.
Faithfulness ExamineFile(const std::string& path, ConvertType convertType);

} // namespace tavik
