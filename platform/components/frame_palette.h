#pragma once
// Styles frame check boxes and radio circles with a shade of the window colour, darker than it;
// on a dark palette that shade hardly differs from the dark background the mark stands on, and an
// unticked box or an unchosen circle vanishes. FramedPalette gives the palette to draw such a mark
// with: on a dark palette (text lighter than the background) the window colour is the text
// colour, so that the frame is as light against the background as the text is; on a light
// palette the palette is unchanged.

#include <QPalette>

namespace tavik::components {

QPalette FramedPalette(const QPalette& palette);

} // namespace tavik::components
