#pragma once
// TRadioGroup: a captioned group of radio buttons, one per item, of which one is chosen.
//
// OnClick runs only when the user changes the choice (by mouse or by the arrow keys); a click
// on the item already chosen, and SetItemIndex, run nothing. A disabled group keeps its choice.
// The Tab key stops at the group once, on its chosen item.

#include <vector>

#include <QGroupBox>
#include <QStringList>

#include "events.h"

class QButtonGroup;
class QRadioButton;

namespace tavik::components {

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit TRadioGroup(QWidget* parent);

    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }
    void SetItems(const QStringList& items);
    int ItemCount() const { return static_cast<int>(buttons_.size()); }
    QString Item(int index) const;
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    QRadioButton* ItemButton(int index) const { return buttons_.at(static_cast<size_t>(index)); }

    TNotifyEvent OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ArrangeButtons();
    void UserChose(int index);
    void UpdateTabStop();

    QButtonGroup* group_;
    std::vector<QRadioButton*> buttons_;
    int itemIndex_ = -1;
};

} // namespace tavik::components
