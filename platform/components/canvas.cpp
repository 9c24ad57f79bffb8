/*
 * Implements a drawing surface over a QImage. It opens one QPainter for each nested run of drawing
 * calls, gathers the changed area clipped to the image, and reports that area through OnChange
 * when the outermost call ends. Every drawing method opens a Drawing guard, so the calls nest
 * inside a caller's own guard without reopening the painter. Text layouts are cached for up to
 * four font faces and up to 4096 texts each. Texts, lines and fills are also appended to the
 * record when one is set.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include "fonts.h"

namespace tavik::components {
namespace {

// The last pixel a line from `from` to `to` covers when `to` itself is left out: one step back
// along the longer axis, the shorter axis following in proportion.
QPoint LastPixelBefore(QPoint from, QPoint to) {
    // Callers pass from != to, because steps would otherwise be zero. For example, from (0,0) to
    // (10,4) gives steps 10 and a step back of (1, lround(0.4) = 0), so the result is (9,4). From
    // (0,0) to (0,-5), the result is (0,-4).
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

TCanvas::Drawing::Drawing(TCanvas& canvas) : canvas_(canvas) {
    canvas_.BeginDrawing();
}

TCanvas::Drawing::~Drawing() {
    canvas_.EndDrawing();
}

TCanvas::TCanvas(QImage& picture) : picture_(&picture) {
}

void TCanvas::BeginDrawing() {
    // Only the outermost call opens the painter and starts a fresh changed area.
    if (drawingDepth_++ == 0) {
        painter_.emplace(picture_);
        pxChanged_ = QRect();
    }
}

void TCanvas::EndDrawing() {
    // Inner ends return early. The outermost end closes the painter before calling OnChange, so
    // the handler sees finished pixels, and it is called only when something changed.
    if (--drawingDepth_ > 0) {
        return;
    }
    painter_.reset();
    if (!pxChanged_.isNull() && OnChange) {
        OnChange(pxChanged_);
    }
}

TCanvas::FaceCache& TCanvas::Face() const {
    constexpr std::size_t kMaxFaces = 4;
    for (FaceCache& face : faces_) {
        if (face.Face == Font.Face) {
            return face;
        }
    }
    // When four faces are cached, the oldest one is dropped before the new face is measured.
    if (faces_.size() >= kMaxFaces) {
        faces_.erase(faces_.begin());
    }
    // Metrics are taken against the picture, so height and ascent match the image's device.
    const QFontMetrics metrics(Font.Face, picture_);
    return faces_.emplace_back(FaceCache{Font.Face, metrics.height(), metrics.ascent(), {}});
}

// Laying a text out is most of what drawing it costs; a page draws the same two-digit texts
// again and again. The cache forgets everything when it has grown large.
const TCanvas::ShapedText& TCanvas::Shaped(const QString& text) const {
    constexpr qsizetype kMaxTexts = 4096;
    FaceCache& face = Face();
    if (const auto found = face.Texts.constFind(text); found != face.Texts.cend()) {
        return *found;
    }
    // When the cache is full, it is cleared completely rather than dropping a single entry.
    if (face.Texts.size() >= kMaxTexts) {
        face.Texts.clear();
    }
    // Laid out as a single line with no width limit, so the text never wraps.
    QTextLayout layout(text, face.Face, picture_);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    // The width comes from the font metrics' advance, not from the layout.
    const int pxWidth = QFontMetrics(face.Face, picture_).horizontalAdvance(text);
    return *face.Texts.insert(text, {layout.glyphRuns(), pxWidth});
}

// Glyphs may reach a little past their cell (overhang, side bearings): the area a text changed
// is its cell widened by the text's height on both sides.
void TCanvas::TextOut(int pxX, int pxY, const QString& text) {
    const ShapedText& shaped = Shaped(text);
    // Shaped has already cached this face, so this lookup finds it without evicting anything, and
    // the reference to shaped stays in the same face.
    const FaceCache& face = Face();
    const QRect pxCell(pxX, pxY, shaped.pxWidth, face.pxHeight);
    {
        const Drawing drawing(*this);
        QPainter& painter = *painter_;
        if (HasBrush()) {
            painter.fillRect(pxCell, QBrush(Brush.Color, Brush.Style));
        }
        // The pen is changed only when it differs, so repeated texts in one colour leave the
        // painter as it is.
        if (painter.pen().color() != Font.Color || painter.pen().style() != Qt::SolidLine) {
            painter.setPen(Font.Color);
        }
        for (const QGlyphRun& run : shaped.Runs) {
            painter.drawGlyphRun(QPointF(pxX, pxY), run);
        }
        // For example, a 20-pixel-wide text at x 10 with height 16 marks x from -6 to 45; Changed
        // then clips that span to the image.
        Changed(pxCell.adjusted(-face.pxHeight, 0, face.pxHeight, 0));
    }
    if (record_ != nullptr) {
        record_->Texts.push_back({QPoint(pxX, pxY), text, Font.Color});
    }
}

int TCanvas::TextWidth(const QString& text) const {
    return Shaped(text).pxWidth;
}

void TCanvas::MoveTo(int pxX, int pxY) {
    penPos_ = QPoint(pxX, pxY);
}

void TCanvas::LineTo(int pxX, int pxY) {
    const QPoint from = penPos_;
    const QPoint to(pxX, pxY);
    penPos_ = to;
    {
        const Drawing drawing(*this);
        // Axis-aligned solid lines are filled as a rectangle up to the last pixel, leaving out the
        // end point. For example, (2,5) to (6,5) fills x 2 to 5.
        if (Pen.Style == Qt::SolidLine && (from.x() == to.x() || from.y() == to.y()) &&
            from != to) {
            const QPoint last = LastPixelBefore(from, to);
            painter_->fillRect(
                QRect(QPoint(std::min(from.x(), last.x()), std::min(from.y(), last.y())),
                      QPoint(std::max(from.x(), last.x()), std::max(from.y(), last.y()))),
                Pen.Color);
        } else if (Pen.Style != Qt::NoPen && from != to) {
            // Other lines use a one-pixel square-capped pen and also stop before the end point.
            // With NoPen nothing is drawn, but the area is still marked.
            painter_->setPen(QPen(Pen.Color, 1, Pen.Style, Qt::SquareCap));
            painter_->drawLine(from, LastPixelBefore(from, to));
        }
        // The bounding box of both end points, widened by one pixel right and down, is marked even
        // though the end pixel is left unpainted.
        Changed(QRect(from, to).normalized().adjusted(0, 0, 1, 1));
    }
    if (record_ != nullptr) {
        // The record keeps the full end point, including the pixel that was not drawn.
        record_->Lines.push_back({from, to, Pen.Color});
    }
}

void TCanvas::Line(QPoint from, QPoint to) {
    MoveTo(from.x(), from.y());
    LineTo(to.x(), to.y());
}

void TCanvas::FillRect(const QRect& rect) {
    {
        const Drawing drawing(*this);
        if (HasBrush()) {
            painter_->fillRect(rect, QBrush(Brush.Color, Brush.Style));
        }
        // The area is marked even without a brush, when nothing was painted.
        Changed(rect);
    }
    if (record_ != nullptr) {
        record_->Fills.push_back({rect, Brush.Color});
    }
}

QRect TCanvas::ClipRect() const {
    // The device-independent size, so the clip is in the logical pixels that painter coordinates
    // use.
    return QRect(QPoint(0, 0), picture_->deviceIndependentSize().toSize());
}

void TCanvas::Changed(const QRect& pxArea) {
    // Areas outside the image add nothing, because an empty intersection leaves the union
    // unchanged.
    pxChanged_ |= pxArea.intersected(ClipRect());
}

} // namespace tavik::components
