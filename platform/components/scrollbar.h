#pragma once
// TScrollBar: a vertical scroll bar with a position between Min and Max.
//
// LargeChange is the step of the page keys and of a click beside the thumb, SmallChange the step
// of the arrow keys and arrow buttons. OnChange fires whenever the position changes, also when a
// new range moves it. The bar takes the keyboard focus (by click and by Tab), so the arrow and
// page keys move it while it has the focus.

#include <QScrollBar>

#include "events.h"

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
    int LargeChange() const { return pageStep(); }
    void SetLargeChange(int step) { setPageStep(step); }
    int SmallChange() const { return singleStep(); }
    void SetSmallChange(int step) { setSingleStep(step); }

    TNotifyEvent OnChange;
};

} // namespace tavik::components
