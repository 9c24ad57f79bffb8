#include "page_font.h"

#include <algorithm>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include "page_drawing.h"
#include "page_geometry.h"
#include "platform/components/fonts.h"

namespace tavik::preview {
namespace {

constexpr int kPxMaxTextHeight = PageGeometry::kPxRowHeight - 1;
// From a group's last cell to the column rule after it, less one blank pixel column.
constexpr int kPxMaxCellInk = PageGeometry::kPxGroupWidth - PageGeometry::kPxGroupRuleInset -
                              PageGeometry::kPxCellWidth * (kColumnsPerGroup - 1) - 1;

QFont AtSize(int pxSize) {
    QFont font = components::JapaneseFont(pxSize);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// The columns a text's glyphs cover, drawn with its cell's left edge at 0: [left, right].
std::pair<int, int> InkColumns(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    constexpr int kPxMargin = 8;
    QImage picture(metrics.horizontalAdvance(text) + 2 * kPxMargin, metrics.height(),
                   QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(kPxMargin, metrics.ascent(), text);
    }
    int left = picture.width();
    int right = -1;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (line[x] != 0xFFFFFFFF) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left - kPxMargin, right - kPxMargin};
}

bool CellsFit(const QFont& font) {
    for (int b = 0; b < 256; ++b) {
        const auto [left, right] = InkColumns(font, QString::asprintf("%02X", b));
        if (left < 0 || right >= kPxMaxCellInk) {
            return false;
        }
    }
    return true;
}

bool TextColumnFits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int kPxTextLeft = metrics.horizontalAdvance(OffsetLabel(0)) + PageGeometry::kPxLabelGap +
                            PageGeometry::kPxTextColumnShift;
    for (const char* row : {"ABCDEFGHIJKLMNOP", "abcdefghijklmnop", "0123456789ABCDEF"}) {
        if (kPxTextLeft + metrics.horizontalAdvance(QString::fromLatin1(row)) > kPxTextColumnEnd) {
            return false;
        }
    }
    return true;
}

} // namespace

bool FitsPage(const QFont& font) {
    return QFontMetrics(font).height() <= kPxMaxTextHeight && CellsFit(font) &&
           TextColumnFits(font);
}

QFont PageFont() {
    static const int pxSize = [] {
        int pxTried = kPxDesignedFontSize;
        while (pxTried > kPxSmallestFontSize && !FitsPage(AtSize(pxTried))) {
            --pxTried;
        }
        return pxTried;
    }();
    return AtSize(pxSize);
}

} // namespace tavik::preview
