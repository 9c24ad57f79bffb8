#pragma once
// The UTF-8 pairs in the crash tests: their expected conversions, from glibc's iconv (CP932 and
// EUC-JP-MS, which the converters follow; the crash tests' text holds only characters all of them
// agree on).

#include <cstdint>
#include <vector>

namespace tavik::crash {

using Bytes = std::vector<std::uint8_t>;

// True for the conversions to or from UTF-8.
bool IsUtf8Pair(int convertType);

// The conversion of `in` by glibc's iconv, line endings as they are: what a UTF-8 pair gives
// (a final 0x1A of a Shift_JIS source left out). Raises std::runtime_error where iconv fails.
Bytes IconvConvert(int convertType, const Bytes& in);

// EUC-JP text in the source encoding of `convertType`.
Bytes FromEuc(int convertType, const Bytes& euc);

} // namespace tavik::crash
