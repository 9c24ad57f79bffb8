/*
 * Lists paths with a check mark each, one row per entry: entries_ holds each path, its decoded
 * text and its mark, and itemIndex_ holds the selected entry or -1. The vertical scroll bar's
 * value is the top row's index, so ItemRect, ItemAtPos and paintEvent derive every row's position
 * from it and pxItemHeight_; the horizontal bar scrolls by pixels over pxExtent_. Changes to
 * entries, selection and marks repaint the viewport and call the notices of
 * check_list_box_accessible.h. The mouse and key handlers go through SetItemIndex and Toggle, so
 * user actions are announced too.
 */
#include "check_list_box.h"

#include <algorithm>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>

#include "accessibility.h"
#include "check_list_box_accessible.h"
#include "display_name.h"
#include "event_dispatch.h"
#include "frame_palette.h"
#include "list_box_message.h"

namespace tavik::components {

namespace {

// The check box stands at the left end of each row; the text follows it.
constexpr int kPxCheckWidth = 14;
// The drawn box is 10 pixels square, placed 2 pixels into the 14-pixel strip that CheckBoxRect
// makes clickable, so a press just beside the box still toggles.
constexpr int kPxCheckBox = 10;
constexpr int kPxTextLeft = kPxCheckWidth + 1;

TMouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
    case Qt::RightButton:
        return TMouseButton::mbRight;
    case Qt::MiddleButton:
        return TMouseButton::mbMiddle;
    default:
        return TMouseButton::mbLeft;
    }
}

TShiftState ShiftOf(const QMouseEvent& event) {
    TShiftState shift;
    const Qt::KeyboardModifiers keys = event.modifiers();
    const Qt::MouseButtons buttons = event.buttons();
    shift.setFlag(ssShift, keys.testFlag(Qt::ShiftModifier));
    shift.setFlag(ssCtrl, keys.testFlag(Qt::ControlModifier));
    shift.setFlag(ssAlt, keys.testFlag(Qt::AltModifier));
    shift.setFlag(ssLeft, buttons.testFlag(Qt::LeftButton));
    shift.setFlag(ssRight, buttons.testFlag(Qt::RightButton));
    shift.setFlag(ssMiddle, buttons.testFlag(Qt::MiddleButton));
    return shift;
}

} // namespace

TCheckListBox::TCheckListBox(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallAccessibleInterfaces();
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    UpdateScrollBars();
}

int TCheckListBox::Add(const std::string& path) {
    // With the default capacity Add refuses only at 0x7FFFFFFE entries; SetCapacity can set a
    // lower limit.
    if (Count() >= capacity_) {
        throw EListError("Unable to insert an entry into the list");
    }
    entries_.push_back({path, DisplayName(path), false});
    UpdateScrollBars();
    viewport()->update();
    AnnounceEntriesChanged(this, false);
    return Count() - 1;
}

void TCheckListBox::Delete(int index) {
    // vector::at throws std::out_of_range for a bad index before anything is erased; a negative
    // index is caught too, since it converts to a huge size_t.
    At(index); // range check
    entries_.erase(entries_.begin() + index);
    // Keeps the selection on the same entry: deleting the selected one clears it, and deleting one
    // above moves it up; with selection 5, Delete(2) leaves 4.
    if (itemIndex_ == index) {
        itemIndex_ = -1;
    } else if (itemIndex_ > index) {
        --itemIndex_;
    }
    UpdateScrollBars();
    viewport()->update();
    AnnounceEntriesChanged(this, true);
}

void TCheckListBox::Clear() {
    entries_.clear();
    itemIndex_ = -1;
    UpdateScrollBars();
    viewport()->update();
    AnnounceEntriesChanged(this, true);
}

void TCheckListBox::SetChecked(int index, bool checked) {
    Entry& entry = At(index);
    const bool changed = entry.Checked != checked;
    entry.Checked = checked;
    viewport()->update(ItemRect(index));
    if (changed) {
        AnnounceMarkChanged(this, index);
    }
}

void TCheckListBox::SetMarksEnabled(bool enabled) {
    marksEnabled_ = enabled;
    viewport()->update();
}

void TCheckListBox::SetItemIndex(int index) {
    const int previous = itemIndex_;
    itemIndex_ = (index >= 0 && index < Count()) ? index : -1;
    MakeVisible(itemIndex_);
    viewport()->update();
    if (itemIndex_ != previous) {
        AnnounceCurrentEntry(this, itemIndex_);
    }
}

void TCheckListBox::SetItemHeight(int pxHeight) {
    pxItemHeight_ = std::max(1, pxHeight);
    UpdateScrollBars();
    viewport()->update();
}

int TCheckListBox::TopIndex() const {
    return verticalScrollBar()->value();
}

int TCheckListBox::ItemAtPos(QPoint pxPos, bool existing) const {
    if (!viewport()->rect().contains(pxPos)) {
        return existing ? -1 : Count();
    }
    // Rows start at the viewport top; with TopIndex 3, rows 12 high and y = 30, the index is 3 +
    // 30 / 12 = 5.
    const int index = TopIndex() + pxPos.y() / pxItemHeight_;
    if (index < Count()) {
        return index;
    }
    return existing ? -1 : Count();
}

QRect TCheckListBox::ItemRect(int index) const {
    // Rows are shifted left by the horizontal scroll and are as wide as the viewport or the
    // extent, whichever is larger; a row above TopIndex gets a negative top and lies outside the
    // viewport.
    const int pxLeft = -horizontalScrollBar()->value();
    const int pxWidth = std::max(viewport()->width(), pxExtent_);
    return QRect(pxLeft, (index - TopIndex()) * pxItemHeight_, pxWidth, pxItemHeight_);
}

QRect TCheckListBox::CheckBoxRect(int index) const {
    QRect pxRow = ItemRect(index);
    pxRow.setWidth(kPxCheckWidth);
    return pxRow;
}

std::intptr_t TCheckListBox::Perform(std::uint32_t msg, std::uintptr_t wParam,
                                     std::intptr_t /*lParam*/) {
    switch (msg) {
    case LB_SETHORIZONTALEXTENT:
        pxExtent_ = static_cast<int>(std::min<std::uintptr_t>(wParam, 0x7FFFFFFF));
        UpdateScrollBars();
        viewport()->update();
        return 0;
    case LB_GETHORIZONTALEXTENT:
        return pxExtent_;
    default:
        return 0;
    }
}

int TCheckListBox::VisibleRows() const {
    // Only whole rows count, with at least one: a 60-pixel viewport and 12-pixel rows give 5, and
    // a 5-pixel viewport gives 1.
    return std::max(1, viewport()->height() / pxItemHeight_);
}

void TCheckListBox::UpdateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    // The top index goes only as far as leaves the last page full: 20 entries and 5 visible rows
    // give a range of 0 to 15, and a list that fits gives 0 to 0.
    vertical->setRange(0, std::max(0, Count() - VisibleRows()));
    vertical->setPageStep(VisibleRows());
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, pxExtent_ - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(pxItemHeight_);
}

void TCheckListBox::MakeVisible(int index) {
    if (index < 0) {
        return;
    }
    QScrollBar* vertical = verticalScrollBar();
    // Scrolls as little as needed: with 5 visible rows and top 0, index 7 sets the top to 3,
    // making it the bottom row; an entry above the top becomes the top row.
    if (index < vertical->value()) {
        vertical->setValue(index);
    } else if (index >= vertical->value() + VisibleRows()) {
        vertical->setValue(index - VisibleRows() + 1);
    }
}

void TCheckListBox::Toggle(int index) {
    if (marksEnabled_) {
        SetChecked(index, !Checked(index));
    }
}

void TCheckListBox::ToggleCurrent() {
    if (itemIndex_ >= 0) {
        Toggle(itemIndex_);
    }
}

void TCheckListBox::mousePressEvent(QMouseEvent* event) {
    const QPoint pxPos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // Focus is taken before the selection changes, so AnnounceCurrentEntry sees the focus and
        // sends a Focus event as well as Selection.
        setFocus(Qt::MouseFocusReason);
        const int index = ItemAtPos(pxPos, true);
        if (index >= 0) {
            SetItemIndex(index);
        }
    }
    // Every button reaches OnMouseDown, though only the left one selected an entry above; a false
    // result from Fire ends the press with no toggle, and the toggle below does not check which
    // button was pressed.
    if (!Fire(OnMouseDown, this, ButtonOf(event->button()), ShiftOf(*event), pxPos.x(),
              pxPos.y())) {
        return;
    }
    // The handler may have changed the list: look again.
    const int index = ItemAtPos(pxPos, true);
    if (index >= 0 && CheckBoxRect(index).contains(pxPos)) {
        Toggle(index);
    }
}

void TCheckListBox::keyPressEvent(QKeyEvent* event) {
    // On an empty list last is -1, so Down and End pass -1 and leave no selection, while Up and
    // Home pass 0, which SetItemIndex also turns into -1.
    const int last = Count() - 1;
    switch (event->key()) {
    case Qt::Key_Space:
        ToggleCurrent();
        return;
    case Qt::Key_Up:
        SetItemIndex(std::max(0, itemIndex_ - 1));
        return;
    case Qt::Key_Down:
        SetItemIndex(std::min(last, itemIndex_ + 1));
        return;
    case Qt::Key_PageUp:
        SetItemIndex(std::max(0, itemIndex_ - VisibleRows()));
        return;
    case Qt::Key_PageDown:
        SetItemIndex(std::min(last, std::max(0, itemIndex_) + VisibleRows()));
        return;
    case Qt::Key_Home:
        SetItemIndex(0);
        return;
    case Qt::Key_End:
        SetItemIndex(last);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TCheckListBox::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
    AnnounceCurrentEntry(this, itemIndex_);
}

void TCheckListBox::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TCheckListBox::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TCheckListBox::scrollContentsBy(int /*dx*/, int /*dy*/) {
    // Rows are placed from the scroll bar values at paint time, so the whole viewport is repainted
    // instead of its pixels being moved.
    viewport()->update();
}

void TCheckListBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setFont(font());
    // Paints only the rows that meet the damaged area: with top index 0, rows 12 high and an area
    // from y 20 to 40, rows 1 to 3 are painted, fewer if the list ends first.
    const int first = TopIndex() + event->rect().top() / pxItemHeight_;
    const int end = std::min(Count(), TopIndex() + event->rect().bottom() / pxItemHeight_ + 1);
    for (int index = first; index < end; ++index) {
        PaintEntry(painter, index);
    }
    if (hasFocus() && itemIndex_ < 0) {
        painter.setPen(palette().color(QPalette::Text));
        PaintFocusMark(painter, ItemRect(0));
    }
}

void TCheckListBox::PaintFocusMark(QPainter& painter, const QRect& pxMark) {
    QPen pen = painter.pen();
    pen.setStyle(Qt::DotLine);
    pen.setWidth(1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one pixel on the right and bottom so the one-pixel outline stays inside pxMark.
    painter.drawRect(pxMark.adjusted(0, 0, -1, -1));
}

void TCheckListBox::PaintEntry(QPainter& painter, int index) {
    const QRect pxRow = ItemRect(index);
    QStyleOptionButton check;
    check.initFrom(this);
    check.rect = QRect(pxRow.left() + 2, pxRow.top() + (pxItemHeight_ - kPxCheckBox) / 2,
                       kPxCheckBox, kPxCheckBox);
    check.state = Checked(index) ? QStyle::State_On : QStyle::State_Off;
    if (marksEnabled_ && isEnabled()) {
        check.state |= QStyle::State_Enabled;
    }
    check.palette = FramedPalette(palette());
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &check, &painter, this);

    const QRect pxText = pxRow.adjusted(kPxTextLeft, 0, 0, 0);
    const bool selected = index == itemIndex_;
    if (selected) {
        // The highlight spans the text's width plus 4 pixels, the text itself starting 2 pixels
        // in, rather than the whole row.
        const QRect pxMark(pxText.left(), pxText.top(),
                           painter.fontMetrics().horizontalAdvance(ItemText(index)) + 4,
                           pxText.height());
        painter.fillRect(pxMark, palette().brush(QPalette::Highlight));
        if (hasFocus()) {
            painter.setPen(palette().color(QPalette::HighlightedText));
            PaintFocusMark(painter, pxMark);
        }
    }
    painter.setPen(palette().color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter.drawText(pxText.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     ItemText(index));
}

} // namespace tavik::components
