#pragma once
// TRadioGroup: a captioned group of radio buttons, one per item, of which one is chosen.
//
// OnClick runs only when the user changes the choice (by mouse or by the arrow keys); a click
// on the item already chosen, and SetItemIndex, run nothing. A disabled group keeps its choice.
// The Tab key stops at the group once, on its chosen item.
//
// Drawn as a captioned frame: an etched rectangle whose top edge runs through the middle of the
// caption, the caption standing in a gap of that edge near its left end, and the items spread
// evenly, one per row, over the inside below the caption. The items' indicators are one pixel
// smaller than the row pitch a 12-pixel face gives four items in the designed 67-pixel group, so
// no two touch. Only these groups draw so; everything else keeps the application's style.

#include <vector>

#include <QGroupBox>
#include <QStringList>

#include "events.h"

class QButtonGroup;
class QProxyStyle;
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
    // Where the caption stands, and the inside of the frame under it that the items share.
    QRect CaptionRect() const;
    QRect ItemsRect() const;
    // The y of the frame's top edge: the middle of the caption.
    int FrameTop() const;

    TNotifyEvent OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ArrangeButtons();
    void UserChose(int index);
    void UpdateTabStop();

    QButtonGroup* group_;
    QProxyStyle* itemStyle_;
    std::vector<QRadioButton*> buttons_;
    int itemIndex_ = -1;
};

} // namespace tavik::components
