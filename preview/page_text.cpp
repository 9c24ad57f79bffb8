/*
 * Builds the page's lines for a screen reader from the same header, label, hex and text-column
 * helpers the drawing uses, and gives each line's place on the page.
 */
#include "page_text.h"

#include "page_geometry.h"
#include "sjis_display.h"

namespace tavik::preview {

QStringList PageTextLines(const PageView& page) {
    QStringList lines{PageHeader(page)};
    for (int row = 0; row < RowCount(page); ++row) {
        QString line = OffsetLabel(page.bPageStart + std::int64_t{kBytesPerRow} * row);
        // The last row can be short: a 500-byte page's row 31 starts at 496 and holds 4 bytes.
        const auto rowBytes =
            page.Bytes.subspan(static_cast<std::size_t>(row) * kBytesPerRow)
                .first(std::min<std::size_t>(kBytesPerRow,
                                             page.Bytes.size() -
                                                 static_cast<std::size_t>(row) * kBytesPerRow));
        for (const std::uint8_t b : rowBytes) {
            line += u' ' + HexByte(b);
        }
        line += QStringLiteral("  ") + ShiftJisDisplayText(RowTextBytes(page.Bytes, row));
        lines.append(line);
    }
    return lines;
}

QRect PageTextLineRect(int line, int pxPageWidth) {
    const int pxTop = line == 0 ? PageGeometry::HeaderAt().y() : PageGeometry{}.PxRowTop(line - 1);
    return QRect(0, pxTop, pxPageWidth, PageGeometry::kPxRowHeight);
}

} // namespace tavik::preview
