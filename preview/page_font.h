#pragma once
// The page's font: the Japanese face (platform/components/fonts.h) at the largest pixel size, from
// the designed 12 down, whose text fits the page's designed geometry (page_geometry.h):
//   - a text's cell is at most 11 pixels high, so the header (y 0) ends above the first rule
//     (y 11) and a row's text stays between the rules above and below it;
//   - every two-digit byte leaves a blank pixel column before the next cell, and before the
//     column rule 14 pixels after the start of a group's last cell: its glyphs cover at most
//     13 pixels from the cell's left edge;
//   - a row of 16 Latin letters or digits in the text column ends before the scroll bar (x 432).
// The designed bitmap face fits at 12 pixels; the stand-in faces' Latin letters and digits are
// wider and fit only at a smaller size. Glyphs are drawn without smoothing, as the bitmap face is.

#include <QFont>

namespace tavik::preview {

inline constexpr int kPxDesignedFontSize = 12;
inline constexpr int kPxSmallestFontSize = 6;
inline constexpr int kPxTextColumnEnd = 432;

// Whether text in `font` fits the page as above.
bool FitsPage(const QFont& font);

// The page's font; its size is chosen once (the smallest size when none fits).
QFont PageFont();

} // namespace tavik::preview
