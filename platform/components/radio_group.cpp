#include "radio_group.h"

#include <algorithm>

#include <QButtonGroup>
#include <QEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QRadioButton>
#include <QRegion>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

#include "event_dispatch.h"
#include "frame_palette.h"

namespace tavik::components {

namespace {

// An item answers to a click anywhere in its row, not only on its mark and text.
class GroupItem : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The items' indicators at 10 pixels, whatever the application's style makes them: four items in
// the designed 67-pixel group then leave two blank rows between their circles and one above the
// frame.
class GroupItemStyle : public QProxyStyle {
public:
    static constexpr int kPxIndicator = 10;

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_ExclusiveIndicatorWidth || metric == PM_ExclusiveIndicatorHeight) {
            return kPxIndicator;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // An unchosen circle keeps a visible frame on a dark palette (frame_palette.h).
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorRadioButton) {
            QStyleOptionButton framed;
            framed.QStyleOption::operator=(*option);
            framed.palette = FramedPalette(option->palette);
            QProxyStyle::drawPrimitive(element, &framed, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

constexpr int kPxCaptionLeft = 8;
constexpr int kPxCaptionPadding = 2;
constexpr int kPxFrameLine = 2; // an etched line: one dark, one light pixel
constexpr int kPxItemLeft = 8;

} // namespace

TRadioGroup::TRadioGroup(QWidget* parent)
    : QGroupBox(parent), group_(new QButtonGroup(this)), itemStyle_(new GroupItemStyle) {
    itemStyle_->setParent(this);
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
        button->setStyle(itemStyle_);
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

int TRadioGroup::FrameTop() const {
    return fontMetrics().height() / 2;
}

QRect TRadioGroup::CaptionRect() const {
    const QFontMetrics metrics = fontMetrics();
    return QRect(kPxCaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * kPxCaptionPadding,
                 metrics.height());
}

// One blank pixel row stays between the last item and the frame's bottom line.
QRect TRadioGroup::ItemsRect() const {
    const int pxTop = CaptionRect().bottom() + 1;
    return QRect(QPoint(kPxItemLeft, pxTop),
                 QPoint(width() - 1 - kPxFrameLine, height() - 2 - kPxFrameLine));
}

// Items share the inside of the frame evenly, in one column; what does not divide evenly is
// left above the first and below the last.
void TRadioGroup::ArrangeButtons() {
    if (buttons_.empty()) {
        return;
    }
    const QRect pxInside = ItemsRect();
    const int count = ItemCount();
    const int pxItem = std::max(0, pxInside.height() / count);
    const int pxTop = pxInside.top() + (pxInside.height() % count) / 2;
    for (int i = 0; i < count; ++i) {
        buttons_[static_cast<size_t>(i)]->setGeometry(pxInside.left(), pxTop + i * pxItem,
                                                      pxInside.width(), pxItem);
    }
}

void TRadioGroup::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QRect pxCaption = CaptionRect();
    painter.setClipRegion(QRegion(rect()) - QRegion(pxCaption));
    qDrawShadeRect(&painter, QRect(QPoint(0, FrameTop()), rect().bottomRight()), palette(), true, 1,
                   0);
    painter.setClipping(false);
    style()->drawItemText(&painter, pxCaption, Qt::AlignCenter | Qt::TextSingleLine, palette(),
                          isEnabled(), title(), QPalette::WindowText);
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
