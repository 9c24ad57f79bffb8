/*
 * Implements TImage: the widget keeps an off-screen QImage in device pixels, sized to the widget,
 * which the canvas draws into and which paints copy out one region at a time. canvas_ is built on
 * picture_ and reports each changed area, which becomes an update of that area. FitPicture runs
 * again on each resize and each paint; a ratio change found during a paint is reported later
 * through OnRatioChange. The text lines for accessibility are read lazily and cached until
 * TextLinesChanged.
 */
#include "image.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include "accessibility.h"
#include "align.h"
#include "event_dispatch.h"
#include "image_accessible.h"

namespace tavik::components {

// picture_ is declared before canvas_, so the picture exists when the canvas is constructed on it.
TImage::TImage(QWidget* parent) : QWidget(parent), canvas_(picture_) {
    InstallAccessibleInterfaces();
    canvas_.OnChange = [this](const QRect& pxArea) { update(pxArea); };
    // Starts at the parent's full client rect, then docks as client so that alignment keeps it
    // there.
    setGeometry(parent->rect());
    SetAlign(this, TAlign::alClient);
    FitPicture();
}

// What was drawn stays, at its place in the image's pixels.
bool TImage::FitPicture() {
    const qreal ratio = devicePixelRatioF();
    if (picture_.deviceIndependentSize() == QSizeF(size()) &&
        picture_.devicePixelRatio() == ratio) {
        return false;
    }
    // A null picture on the first fit is not a ratio change, so OnRatioChange does not fire for
    // the initial picture.
    const bool newRatio = !picture_.isNull() && picture_.devicePixelRatio() != ratio;
    // For example, a 200x100 image at ratio 1.5 gets a 300x150 picture.
    QImage fitted((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
    fitted.setDevicePixelRatio(ratio);
    fitted.fill(Qt::white);
    if (!picture_.isNull()) {
        // The old picture is drawn at its own ratio, so its content keeps its place in image
        // pixels; any area beyond it stays white.
        QPainter(&fitted).drawImage(QPointF(0, 0), picture_);
    }
    picture_ = std::move(fitted);
    return newRatio;
}

// Only the part of the picture that the update asks for is painted, device pixel for device
// pixel.
void TImage::paintEvent(QPaintEvent* event) {
    if (FitPicture()) {
        // Fires from a zero-time timer, so the handler runs after this paint has returned and not
        // inside it.
        QTimer::singleShot(0, this, [this] { Fire(OnRatioChange, this); });
    }
    const QRect pxArea = event->rect();
    const qreal ratio = picture_.devicePixelRatio();
    // For example, an update rect (10,20,30,40) at ratio 2 reads the source rect (20,40,60,80)
    // from the picture.
    const QRectF source(QPointF(pxArea.topLeft()) * ratio, QSizeF(pxArea.size()) * ratio);
    QPainter(this).drawImage(QRectF(pxArea), picture_, source);
}

void TImage::SetTextLines(std::function<QStringList()> read, std::function<QRect(int)> lineRect) {
    readLines_ = std::move(read);
    lineRect_ = std::move(lineRect);
    // New callbacks drop the cached lines and notify accessibility clients.
    TextLinesChanged();
}

const QStringList& TImage::TextLines() const {
    if (!linesRead_) {
        // Without a reader the lines are empty; either way the result is kept until
        // TextLinesChanged.
        lines_ = readLines_ ? readLines_() : QStringList();
        linesRead_ = true;
    }
    return lines_;
}

QRect TImage::TextLineRect(int line) const {
    return lineRect_ ? lineRect_(line) : QRect();
}

void TImage::TextLinesChanged() {
    linesRead_ = false;
    lines_.clear();
    AnnounceTextLines(this);
}

void TImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitPicture();
}

void TImage::mousePressEvent(QMouseEvent* event) {
    // The base handler is not called, so the press stays accepted and does not reach the parent.
    leftPressed_ = event->button() == Qt::LeftButton;
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = leftPressed_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    leftPressed_ = false;
    if (click) {
        Fire(OnClick, this);
    }
}

} // namespace tavik::components
