#pragma once
// The words for a file that was left unchanged, shared by the window's report and the command
// line: the reason, what is there, and what the file reads as, for instance
//   "not EUC-JP text: bytes E3 81; reads as UTF-8"
//   "a character Shift_JIS lacks: bytes 8F B0 A1; reads as EUC-JP"
//   "a character Shift_JIS lacks: U+4E02 (bytes 8F B0 A1); reads as EUC-JP"
//   "not UTF-8 text: byte 82; reads as Shift_JIS"
//   "no source encoding found; reads as ambiguous" (a source found per file: none)

#include <string>

#include "convert.h"

namespace tavik {

// "EUC-JP", "Shift_JIS" or "UTF-8": the source encoding of the direction, and its target.
std::string SourceName(ConvertType direction);
std::string TargetName(ConvertType direction);

// "bytes E3 81", or "U+4FE0 (bytes 8F B0 A1)" when the character is known.
std::string WhatIsThere(const TextPlace& place);

// The reason, what is there and the reading, as above.
std::string UnfaithfulText(ConvertType direction, const Faithfulness& check);

// "LINE:COLUMN".
std::string LineColumn(const TextPlace& place);

} // namespace tavik
