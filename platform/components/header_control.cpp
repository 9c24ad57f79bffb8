/*
 * Paints a header bar as one style-drawn header section that fills the whole widget; the bar never
 * takes keyboard focus.
 */
#include "header_control.h"

#include <QPainter>
#include <QStyleOptionHeader>

namespace tavik::components {

THeaderControl::THeaderControl(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void THeaderControl::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOptionHeader option;
    option.initFrom(this);
    option.rect = rect();
    option.position = QStyleOptionHeader::OnlyOneSection;
    style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
}

} // namespace tavik::components
