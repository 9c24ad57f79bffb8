#pragma once
// Whether a file's content is valid text in the source encoding of a conversion, so that a user
// can see before converting that a file is already in the other encoding, in UTF-8, or binary.
//
// Valid means: every byte belongs to a character of the source encoding, as the converters read it
// (vendor_chars.h).
//   EUC-JP (ConvertType 0, 2)  00-7F except 00 single bytes
//                              A1-FE A1-FE     a two-byte character (any row; rows 89-92 hold the
//                                              NEC-selected characters as Windows writes them)
//                              8E A1-DF        SS2 and a half-width katakana
//                              8F A1-FE A1-FE  SS3 and a character of eucJP-ms's three-byte set
//                                              (JIS X 0212, IBM extensions, user-defined)
//   Shift_JIS (ConvertType 1, 3) 00-7F except 00 single bytes
//                              A1-DF           a half-width katakana
//                              81-9F, E0-EA, ED-FC, then 40-7E or 80-FC   a CP932 double-byte
//                                              character (JIS X 0208, NEC row 13, NEC-selected and
//                                              IBM extensions, user-defined F0-F9), up to FC 4B
//   UTF-8 (ConvertType 4, 5)   a UTF-8 character (unicode_chars.h) but U+0000; a byte-order mark
//                              at the very start belongs to no character
// Everything else is invalid: 00 (text holds no NUL; binary files nearly always do), a lone
// 80-A0 or FF in EUC-JP, a three-byte code that is no character, 80, A0, EB, EC, EF and FD-FF as
// a Shift_JIS first byte, FC 4C - FC FC, a bad second or third byte, and a character cut off by
// the end of the file. Converted to UTF-8 (ConvertType 2, 3), a code must also have a character:
// the cells of EUC-JP and CP932 where glibc's eucJP-ms and CP932 have none are invalid.
//
// A valid character that the target encoding cannot hold (most of JIS X 0212; CP932's user-defined
// F2-F3, which eucJP-ms puts where the NEC-selected characters are; from UTF-8, every character
// outside CP932 or eucJP-ms) is reported apart: the text is valid, and the conversion would write
// the geta mark for it.
//
// The offsets reported are those of the first byte of the first character, as iconv(3) stops
// there: for EUC-JP "B0 41" it is the B0. Control bytes such as tab, CR, LF and the end-of-file
// mark 1A are valid.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "job.h"
#include "unicode_chars.h"

namespace tavik {

// A check that reads its text in pieces: ScanValidity on each piece in order, then EndValidity.
struct ValidityScan {
    ConvertType Source = 0;  // the conversion whose source encoding is checked
    std::uint64_t bSeen = 0; // bytes scanned so far
    std::uint8_t Lead = 0;   // first byte of a character not yet complete, or 0
    std::uint64_t bLead = 0; // its offset
    std::optional<std::uint64_t> bFirstInvalid{}; // once found, the scan reads nothing more
    std::uint8_t Second = 0;                      // after SS3: the second byte of the three, or 0
    std::optional<std::uint64_t> bFirstLacking{}; // the first character the target cannot hold
    unicode::Utf8Reader Utf8{};                   // a UTF-8 source's character not yet complete
};

// What a whole text is: the first invalid byte, and the first character the other encoding
// cannot hold (before any invalid byte), each where there is one.
struct Validity {
    std::optional<std::uint64_t> bFirstInvalid;
    std::optional<std::uint64_t> bFirstLacking;
};

void ScanValidity(ValidityScan& scan, std::span<const std::uint8_t> bytes);
// The offset of the first invalid byte, or nothing when all the text was valid.
std::optional<std::uint64_t> EndValidity(ValidityScan& scan);

// The same over a whole text in memory.
std::optional<std::uint64_t> FirstInvalidByte(std::span<const std::uint8_t> text,
                                              ConvertType convertType);
Validity ValidityOf(std::span<const std::uint8_t> text, ConvertType convertType);

// The same over a file, read in 64 KiB blocks and only up to the first invalid byte; raises
// rtl::IoError when the file cannot be opened or read.
std::optional<std::uint64_t> FirstInvalidByteInFile(const std::string& path,
                                                    ConvertType convertType);
Validity ValidityOfFile(const std::string& path, ConvertType convertType);

} // namespace tavik
