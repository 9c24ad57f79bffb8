#include "image.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "event_dispatch.h"

namespace tavik::components {

TImage::TImage(QWidget* parent) : QWidget(parent), canvas_(picture_) {
    canvas_.OnChange = [this] { update(); };
    parent->installEventFilter(this);
    CoverParent();
}

bool TImage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        CoverParent();
    }
    return QWidget::eventFilter(watched, event);
}

void TImage::CoverParent() {
    const QSize size = parentWidget()->size();
    setGeometry(0, 0, size.width(), size.height());
    if (picture_.size() == size) {
        return;
    }
    QImage grown(size, QImage::Format_RGB32);
    grown.fill(Qt::white);
    if (!picture_.isNull()) {
        QPainter(&grown).drawImage(0, 0, picture_);
    }
    picture_ = std::move(grown);
}

void TImage::paintEvent(QPaintEvent* /*event*/) {
    QPainter(this).drawImage(0, 0, picture_);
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
