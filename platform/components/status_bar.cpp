#include "status_bar.h"

#include <QPainter>
#include <QSizeGrip>
#include <qdrawutil.h>

namespace tavik::components {

namespace {

constexpr int pxTextIndent = 2;

} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent), sizeGrip_(new QSizeGrip(this)) {
    setFocusPolicy(Qt::NoFocus);
    PlaceSizeGrip();
}

void TStatusBar::AddPanel(int pxWidth) {
    panels_.push_back({QString(), pxWidth});
    update();
}

void TStatusBar::SetPanelText(int index, const QString& text) {
    panels_.at(Index(index)).Text = text;
    update(PanelRect(index));
}

QRect TStatusBar::PanelRect(int index) const {
    int pxLeft = 0;
    for (int i = 0; i < index; ++i) {
        pxLeft += panels_[Index(i)].Width;
    }
    const bool last = index == PanelCount() - 1;
    const int pxRight = last ? width() : pxLeft + panels_.at(Index(index)).Width;
    return QRect(pxLeft, 0, pxRight - pxLeft, height());
}

bool TStatusBar::SizeGrip() const {
    return sizeGrip_->isVisibleTo(this);
}

void TStatusBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect pxPanel = PanelRect(i).adjusted(0, 2, -2, 0);
        qDrawShadePanel(&painter, pxPanel, palette(), true, 1);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(pxPanel.adjusted(pxTextIndent, 0, -pxTextIndent, 0),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         panels_[Index(i)].Text);
    }
}

void TStatusBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceSizeGrip();
}

void TStatusBar::PlaceSizeGrip() {
    const QSize pxGrip = sizeGrip_->sizeHint();
    sizeGrip_->setGeometry(width() - pxGrip.width(), height() - pxGrip.height(), pxGrip.width(),
                           pxGrip.height());
}

} // namespace tavik::components
