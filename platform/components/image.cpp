#include "image.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include "align.h"
#include "event_dispatch.h"

namespace tavik::components {

TImage::TImage(QWidget* parent) : QWidget(parent), canvas_(picture_) {
    canvas_.OnChange = [this](const QRect& pxArea) { update(pxArea); };
    setGeometry(parent->rect());
    SetAlign(this, TAlign::alClient);
    FitPicture();
}

void TImage::FitPicture() {
    if (picture_.size() == size()) {
        return;
    }
    QImage fitted(size(), QImage::Format_RGB32);
    fitted.fill(Qt::white);
    if (!picture_.isNull()) {
        QPainter(&fitted).drawImage(0, 0, picture_);
    }
    picture_ = std::move(fitted);
}

// Only the part of the picture that the update asks for is painted.
void TImage::paintEvent(QPaintEvent* event) {
    const QRect pxArea = event->rect();
    QPainter(this).drawImage(pxArea, picture_, pxArea);
}

void TImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitPicture();
}

void TImage::mousePressEvent(QMouseEvent* event) {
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
