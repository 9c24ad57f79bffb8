/*
 * Measures the table's left edge on the canvas in the offsets' face.
 */
#include "page_geometry.h"

#include "page_drawing.h"
#include "platform/components/canvas.h"

namespace tavik::preview {

PageGeometry MeasurePageGeometry(components::TCanvas& canvas, const QFont& numbers) {
    const QFont face = canvas.Font.Face;
    // The canvas face is swapped only for the measurement and restored, so the canvas keeps its
    // font.
    canvas.Font.Face = numbers;
    PageGeometry geometry;
    geometry.pxTableLeft = canvas.TextWidth(OffsetLabel(0)) + PageGeometry::kPxLabelGap;
    canvas.Font.Face = face;
    return geometry;
}

} // namespace tavik::preview
