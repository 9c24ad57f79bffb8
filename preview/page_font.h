#pragma once
// The page's faces: the Japanese face (platform/components/fonts.h), antialiased, in two cuts
// that fit the page's designed geometry (page_geometry.h: rows 12 pixels apart, cells 16 wide):
//
//   Numbers   the offset labels and the hex cells: the largest pixel size from the designed 12
//             down, then the widest stretch from 100% down, then the least letter spacing, at
//             which
//               - a text's cell is at most 11 pixels high, so that it stays between the rules;
//               - every two-digit byte, drawn at its cell's left edge, has its ink in pixel
//                 columns 0-12 of the cell, so that a blank column stays before the next cell
//                 and before the column rule 14 pixels on;
//               - no glyph of a byte or of an offset label shares a pixel column with its
//                 neighbour ("[" and "0", "0" and "0" stand apart);
//             all of it at device pixel ratios 1 and 2.
//   Text      the header and the text column: the largest pixel size from 12 down, then the
//             widest stretch, at which a text's cell is at most 11 pixels high, a row of 16 Latin
//             letters or digits in the text column ends, advance and ink, before the scroll bar
//             (x 432), and a voiced mark shows (ザ is drawn otherwise than サ).
//
// The designed bitmap face is narrow enough at 12 pixels; the stand-in faces' digits and letters
// are wider, so they are drawn smaller and condensed. Both cuts are chosen once.

#include <QFont>

namespace tavik::preview {

inline constexpr int kPxDesignedFontSize = 12;
inline constexpr int kPxSmallestFontSize = 6;
inline constexpr int kPxTextColumnEnd = 432;

bool NumbersFit(const QFont& font);
// Whether `text` fits the text column when the table starts after a label in `numbers`.
bool TextFits(const QFont& text, const QFont& numbers);
bool VoicedMarksShow(const QFont& font);

// The offsets and hex cells.
QFont NumbersFont();
// The header and the text column.
QFont TextFont();

} // namespace tavik::preview
