#pragma once
// The text column's characters: a row's bytes read as Shift_JIS, for a display that is not.
//
// The bytes are split into units: a lead byte (81-9F, E0-FC) and the trail byte after it
// (40-7E, 80-FC) form one unit; every other byte is a unit of its own. Each unit is decoded by
// itself; a unit that decodes to printable characters shows them, any other shows one ".":
//   41            "A"          82 A0   "あ"            B1   "ｱ" (half-width kana)
//   0D, 09, 7F    "."          control bytes
//   81 20         ". "         a lead byte whose trail is missing, then the space on its own
//   85 40         "."          a well-formed pair that maps to no character
//   F0 40         "."          a user-defined character (private use: nothing to show)
//   ... 82        "."          a lead byte at the row's end: its partner lies in the next row

#include <cstdint>
#include <span>

#include <QString>

namespace tavik::preview {

QString ShiftJisDisplayText(std::span<const std::uint8_t> bytes);

} // namespace tavik::preview
