#pragma once
// Looking at rendered pixels: where text is inked, drawn alone or as a widget shows it.

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QtMath>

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
// at (0, 0), its baseline at the font's ascent. Coordinates are relative to the cell, in the
// device pixels of a picture of device pixel ratio `ratio`.
inline QRect TextInk(const QFont& font, const QString& text, qreal ratio = 1) {
    constexpr int kPxMargin = 16;
    const QFontMetrics metrics(font);
    QImage picture(
        (QSizeF(metrics.horizontalAdvance(text) + 2 * kPxMargin, metrics.height() + 2 * kPxMargin) *
         ratio)
            .toSize(),
        QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(kPxMargin, kPxMargin + metrics.ascent(), text);
    }
    const int pxMargin = qRound(kPxMargin * ratio);
    return InkRect(picture, 0xFFFFFFFF).translated(-pxMargin, -pxMargin);
}

// Whether every device pixel of the picture's pixel (x, y), counted in the picture's
// device-independent pixels, has the colour `rgb`.
inline bool PixelIs(const QImage& picture, int x, int y, QRgb rgb) {
    const qreal ratio = picture.devicePixelRatio();
    for (int dy = qFloor(y * ratio); dy < qCeil((y + 1) * ratio); ++dy) {
        for (int dx = qFloor(x * ratio); dx < qCeil((x + 1) * ratio); ++dx) {
            if (picture.pixel(dx, dy) != rgb) {
                return false;
            }
        }
    }
    return true;
}

} // namespace tavik::test
