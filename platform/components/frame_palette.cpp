/*
 * Derives, from a palette, the one used to draw check box and radio frames, so that those frames
 * stay visible on dark palettes.
 */
#include "frame_palette.h"

namespace tavik::components {

QPalette FramedPalette(const QPalette& palette) {
    QPalette framed = palette;
    // A palette counts as dark when Base has a lower HSL lightness than Text. All three colour
    // groups are changed, so active, inactive and disabled frames match.
    if (palette.color(QPalette::Base).lightness() < palette.color(QPalette::Text).lightness()) {
        for (const QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            framed.setColor(group, QPalette::Window, palette.color(group, QPalette::Text));
        }
    }
    return framed;
}

} // namespace tavik::components
