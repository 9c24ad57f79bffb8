#pragma once
// TScrollBar: a vertical scroll bar with a position between Min and Max.
//
// LargeChange is the step of the page keys and of a click beside the thumb, SmallChange the step
// of the arrow keys and arrow buttons, and of each notch of the mouse wheel. The thumb shows one
// position against the whole range (Qt's page step is 1), whatever LargeChange is. OnChange fires
// whenever the position changes, also when a new range moves it. The bar takes the keyboard focus
// (by click and by Tab), so the arrow and page keys move it while it has the focus.

#include <QScrollBar>

#include "events.h"

class QWheelEvent;

namespace tavik::components {

class TScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit TScrollBar(QWidget* parent);

    int Min() const { return minimum(); }
    void SetMin(int min) { setMinimum(min); }
    int Max() const { return maximum(); }
    void SetMax(int max) { setMaximum(max); }
    int Position() const { return value(); }
    void SetPosition(int position) { setValue(position); }
    int LargeChange() const { return largeChange_; }
    void SetLargeChange(int step) { largeChange_ = step; }
    int SmallChange() const { return singleStep(); }
    void SetSmallChange(int step) { setSingleStep(step); }

    // Moves the bar as the wheel turned over it; a control beside it hands on its wheel events.
    void Wheel(QWheelEvent* event);

    TNotifyEvent OnChange;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void StepByLargeChange(int action);

    int largeChange_ = 1;
    int wheelRest_ = 0; // eighths of a degree turned towards the next notch
};

} // namespace tavik::components
