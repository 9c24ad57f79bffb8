#pragma once
// TStaticText: a one-line label that takes no keyboard focus. With AutoSize (on unless switched
// off) it grows to the width of its caption when the caption does not fit its bounds; it never
// shrinks below them.

#include <QLabel>

namespace tavik::components {

class TStaticText : public QLabel {
    Q_OBJECT
public:
    explicit TStaticText(QWidget* parent);

    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);
    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) { setToolTip(hint); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void FitCaption();

    bool autoSize_ = true;
};

} // namespace tavik::components
