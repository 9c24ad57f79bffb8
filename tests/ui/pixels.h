#pragma once
// Looking at rendered pixels: where text is inked, drawn alone or as a widget shows it.

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

namespace tavik::test {

// The smallest rectangle holding every pixel of `image` that differs from `background`; a null
// rectangle when there is none.
inline QRect InkRect(const QImage& image, QRgb background) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

// The ink of `text` drawn alone in `font`, black on white, as a canvas places it: the text's cell
// at (0, 0), its baseline at the font's ascent. Coordinates are relative to the cell.
inline QRect TextInk(const QFont& font, const QString& text) {
    constexpr int kPxMargin = 16;
    const QFontMetrics metrics(font);
    QImage picture(metrics.horizontalAdvance(text) + 2 * kPxMargin,
                   metrics.height() + 2 * kPxMargin, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(kPxMargin, kPxMargin + metrics.ascent(), text);
    }
    return InkRect(picture, 0xFFFFFFFF).translated(-kPxMargin, -kPxMargin);
}

} // namespace tavik::test
