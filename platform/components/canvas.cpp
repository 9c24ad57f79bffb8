#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include "fonts.h"

namespace tavik::components {
namespace {

// The last pixel a line from `from` to `to` covers when `to` itself is left out: one step back
// along the longer axis, the shorter axis following in proportion.
QPoint LastPixelBefore(QPoint from, QPoint to) {
    const QPoint delta = to - from;
    const int steps = std::max(std::abs(delta.x()), std::abs(delta.y()));
    const auto back = [steps](int d) {
        return static_cast<int>(std::lround(static_cast<double>(d) / steps));
    };
    return to - QPoint(back(delta.x()), back(delta.y()));
}

} // namespace

QFont DefaultCanvasFont() {
    QFont font = JapaneseFont(12);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

void CanvasRecord::Clear() {
    Texts.clear();
    Lines.clear();
    Fills.clear();
}

TCanvas::TCanvas(QImage& picture) : picture_(&picture) {
}

void TCanvas::TextOut(int pxX, int pxY, const QString& text) {
    const QFontMetrics metrics(Font.Face, picture_);
    {
        QPainter painter(picture_);
        if (HasBrush()) {
            painter.fillRect(pxX, pxY, metrics.horizontalAdvance(text), metrics.height(),
                             QBrush(Brush.Color, Brush.Style));
        }
        painter.setFont(Font.Face);
        painter.setPen(Font.Color);
        painter.drawText(pxX, pxY + metrics.ascent(), text);
    }
    if (record_ != nullptr) {
        record_->Texts.push_back({QPoint(pxX, pxY), text, Font.Color});
    }
    Changed();
}

int TCanvas::TextWidth(const QString& text) const {
    return QFontMetrics(Font.Face, picture_).horizontalAdvance(text);
}

void TCanvas::MoveTo(int pxX, int pxY) {
    penPos_ = QPoint(pxX, pxY);
}

void TCanvas::LineTo(int pxX, int pxY) {
    const QPoint from = penPos_;
    const QPoint to(pxX, pxY);
    penPos_ = to;
    if (Pen.Style != Qt::NoPen && from != to) {
        QPainter painter(picture_);
        painter.setPen(QPen(Pen.Color, 1, Pen.Style, Qt::SquareCap));
        painter.drawLine(from, LastPixelBefore(from, to));
    }
    if (record_ != nullptr) {
        record_->Lines.push_back({from, to, Pen.Color});
    }
    Changed();
}

void TCanvas::Line(QPoint from, QPoint to) {
    MoveTo(from.x(), from.y());
    LineTo(to.x(), to.y());
}

void TCanvas::FillRect(const QRect& rect) {
    if (HasBrush()) {
        QPainter painter(picture_);
        painter.fillRect(rect, QBrush(Brush.Color, Brush.Style));
    }
    if (record_ != nullptr) {
        record_->Fills.push_back({rect, Brush.Color});
    }
    Changed();
}

void TCanvas::Changed() {
    if (OnChange) {
        OnChange();
    }
}

} // namespace tavik::components
