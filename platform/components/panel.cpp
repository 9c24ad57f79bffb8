/*
 * Builds a raised container with a one-pixel frame that never takes the keyboard focus.
 */
#include "panel.h"

namespace tavik::components {

TPanel::TPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setFocusPolicy(Qt::NoFocus);
}

} // namespace tavik::components
