#include "scrollbar.h"

#include <QWheelEvent>

#include "event_dispatch.h"

namespace tavik::components {

TScrollBar::TScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setFocusPolicy(Qt::StrongFocus);
    setPageStep(1);
    connect(this, &QScrollBar::valueChanged, this, [this] { Fire(OnChange, this); });
    connect(this, &QAbstractSlider::actionTriggered, this,
            [this](int action) { StepByLargeChange(action); });
}

// Qt has already moved the slider by its page step of 1 when it tells of a page action; the
// position is set again from where it was, by LargeChange, before the value follows.
void TScrollBar::StepByLargeChange(int action) {
    if (action == SliderPageStepAdd) {
        setSliderPosition(value() + largeChange_);
    } else if (action == SliderPageStepSub) {
        setSliderPosition(value() - largeChange_);
    }
}

// A notch is 120 eighths of a degree; a fine wheel that turns less adds up to notches.
void TScrollBar::Wheel(QWheelEvent* event) {
    constexpr int kNotch = QWheelEvent::DefaultDeltasPerStep;
    wheelRest_ += event->angleDelta().y();
    const int notches = wheelRest_ / kNotch;
    wheelRest_ -= notches * kNotch;
    if (notches != 0) {
        setValue(value() - notches * singleStep());
    }
    event->accept();
}

void TScrollBar::wheelEvent(QWheelEvent* event) {
    Wheel(event);
}

} // namespace tavik::components
