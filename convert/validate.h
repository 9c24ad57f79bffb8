#pragma once
// Whether a file's content is valid text in the source encoding of a conversion, so that a user
// can see before converting that a file is already in the other encoding, in UTF-8, or binary.
//
// Valid means: every byte belongs to a character that the conversion carries over faithfully.
//   EUC-JP (ConvertType 0)     00-7F except 00 single bytes
//                              A1-FE A1-FE     a JIS X 0208 double-byte character (any row)
//                              8E A1-DF        SS2 and a half-width katakana
//   Shift_JIS (any other type) 00-7F except 00 single bytes
//                              A1-DF           a half-width katakana
//                              81-9F or E0-EF, then 40-7E or 80-FC   a JIS X 0208 double-byte
//                                              character (the lead bytes of rows 1-94)
// Everything else is invalid: 00 (text holds no NUL; binary files nearly always do), a lone
// 80-A0 or FF in EUC-JP, SS3 8F (JIS X 0212 has no Shift_JIS form), 80, A0 and F0-FF as a
// Shift_JIS first byte (the user-defined rows F0-F9 have no EUC-JP form), a bad second byte,
// and a double-byte character cut off by the end of the file.
//
// The offset reported is that of the first byte of the first character that is invalid, as
// iconv(3) stops there: for EUC-JP "B0 41" it is the B0. Control bytes such as tab, CR, LF and
// the end-of-file mark 1A are valid.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "job.h"

namespace tavik {

// A check that reads its text in pieces: ScanValidity on each piece in order, then EndValidity.
struct ValidityScan {
    ConvertType Source = 0;  // the conversion whose source encoding is checked
    std::uint64_t bSeen = 0; // bytes scanned so far
    std::uint8_t Lead = 0;   // first byte of a character not yet complete, or 0
    std::uint64_t bLead = 0; // its offset
    std::optional<std::uint64_t> bFirstInvalid{}; // once found, the scan reads nothing more
};

void ScanValidity(ValidityScan& scan, std::span<const std::uint8_t> bytes);
// The offset of the first invalid byte, or nothing when all the text was valid.
std::optional<std::uint64_t> EndValidity(ValidityScan& scan);

// The same over a whole text in memory.
std::optional<std::uint64_t> FirstInvalidByte(std::span<const std::uint8_t> text,
                                              ConvertType convertType);

// The same over a file, read in 64 KiB blocks and only up to the first invalid byte; raises
// rtl::IoError when the file cannot be opened or read.
std::optional<std::uint64_t> FirstInvalidByteInFile(const std::string& path,
                                                    ConvertType convertType);

} // namespace tavik
