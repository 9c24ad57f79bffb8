#pragma once
// TSpeedButton: a flat push button that takes no keyboard focus; its hint is its tool tip.

#include <QToolButton>

#include "events.h"

namespace tavik::components {

class TSpeedButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSpeedButton(QWidget* parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption) { setText(caption); }
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) { setToolTip(hint); }
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool flat) { setAutoRaise(flat); }

    TNotifyEvent OnClick;
};

} // namespace tavik::components
