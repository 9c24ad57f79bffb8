/*
 * Builds a text-only tool button that never takes the focus and passes each click to OnClick.
 */
#include "speed_button.h"

#include "event_dispatch.h"

namespace tavik::components {

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(this, &QToolButton::clicked, this, [this] { Fire(OnClick, this); });
}

} // namespace tavik::components
