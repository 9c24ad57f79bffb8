#include "scrollbar.h"

#include "event_dispatch.h"

namespace tavik::components {

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QScrollBar::valueChanged, this, [this] { Fire(OnChange, this); });
}

} // namespace tavik::components
