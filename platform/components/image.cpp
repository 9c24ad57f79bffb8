#include "image.h"

#include <QMouseEvent>
#include <QPainter>

#include "align.h"
#include "event_dispatch.h"

namespace tavik::components {

TImage::TImage(QWidget* parent) : QWidget(parent), canvas_(picture_) {
    canvas_.OnChange = [this] { update(); };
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

void TImage::paintEvent(QPaintEvent* /*event*/) {
    QPainter(this).drawImage(0, 0, picture_);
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
