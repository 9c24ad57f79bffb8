#include "radio_group.h"

#include <algorithm>

#include <QButtonGroup>
#include <QEvent>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include "event_dispatch.h"

namespace tavik::components {

namespace {

// An item answers to a click anywhere in its row, not only on its mark and text.
class GroupItem : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

} // namespace

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
    setFocusPolicy(Qt::NoFocus);
    group_->setExclusive(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { UserChose(id); });
}

void TRadioGroup::SetItems(const QStringList& items) {
    for (QRadioButton* button : buttons_) {
        group_->removeButton(button);
        button->hide();
        button->deleteLater();
    }
    buttons_.clear();
    itemIndex_ = -1;
    for (const QString& item : items) {
        auto* button = new GroupItem(item, this);
        group_->addButton(button, static_cast<int>(buttons_.size()));
        buttons_.push_back(button);
        button->show();
    }
    ArrangeButtons();
    UpdateTabStop();
}

QString TRadioGroup::Item(int index) const {
    return ItemButton(index)->text();
}

void TRadioGroup::SetItemIndex(int index) {
    if (index < 0 || index >= ItemCount()) {
        group_->setExclusive(false);
        for (QRadioButton* button : buttons_) {
            button->setChecked(false);
        }
        group_->setExclusive(true);
        itemIndex_ = -1;
    } else {
        buttons_[static_cast<size_t>(index)]->setChecked(true);
        itemIndex_ = index;
    }
    UpdateTabStop();
}

void TRadioGroup::UserChose(int index) {
    if (index == itemIndex_) {
        return;
    }
    itemIndex_ = index;
    UpdateTabStop();
    Fire(OnClick, this);
}

// Only the chosen item is a Tab stop; the others take the focus by click or arrow key.
void TRadioGroup::UpdateTabStop() {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const bool chosen = static_cast<int>(i) == itemIndex_ || (itemIndex_ < 0 && i == 0);
        buttons_[i]->setFocusPolicy(chosen ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

// Items share the group's frame evenly, in one column.
void TRadioGroup::ArrangeButtons() {
    if (buttons_.empty()) {
        return;
    }
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect pxInside =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
    const int count = ItemCount();
    const int pxItem = std::max(0, pxInside.height() / count);
    const int pxTop = pxInside.top() + (pxInside.height() % count) / 2;
    for (int i = 0; i < count; ++i) {
        buttons_[static_cast<size_t>(i)]->setGeometry(pxInside.left() + 4, pxTop + i * pxItem,
                                                      pxInside.width() - 4, pxItem);
    }
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    ArrangeButtons();
}

void TRadioGroup::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ArrangeButtons();
    }
}

} // namespace tavik::components
