#include "page_geometry.h"

#include "page_drawing.h"
#include "platform/components/canvas.h"

namespace tavik::preview {

PageGeometry MeasurePageGeometry(const components::TCanvas& canvas) {
    PageGeometry geometry;
    geometry.pxTableLeft = canvas.TextWidth(OffsetLabel(0)) + PageGeometry::kPxLabelGap;
    return geometry;
}

} // namespace tavik::preview
