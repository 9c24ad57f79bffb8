#pragma once
// TCheckListBox: a list of entries, each a path with a check mark, one entry high each row.
//
// An entry keeps the path's bytes exactly as they came (std::string) and shows them decoded as
// display_name.h says (UTF-8, else Shift_JIS, else EUC-JP). The list keeps its entries in the order
// they were added.
//
// Its own behaviour:
// - a press of any mouse button first selects the entry under the left button, then runs
//   OnMouseDown; after OnMouseDown has returned, and only if it did not raise, a press inside
//   an entry's check box toggles that entry's mark;
// - the space bar toggles the mark of the selected entry; the arrow, page, Home and End keys
//   move the selection;
// - while marks are disabled (SetMarksEnabled(false)) no press and no key changes a mark, and
//   the check boxes show greyed;
// - while the list has the focus it shows a focus mark: around the selected entry, or around
//   the first row when no entry is selected (an empty list too);
// - the list scrolls vertically by entries and horizontally by pixels over the extent set with
//   LB_SETHORIZONTALEXTENT (Perform);
// - a screen reader sees every entry as an item with its name and mark
//   (check_list_box_accessible.h).
// An unticked box keeps a visible frame on a dark palette too (frame_palette.h).
// Positions are in the list's client area, the part inside its frame.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QRect>
#include <QString>

#include "events.h"

namespace tavik::components {

// Raised when the list has no room for another entry.
class EListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCheckListBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TCheckListBox(QWidget* parent);

    int Count() const { return static_cast<int>(entries_.size()); }
    // Appends an unticked entry and returns its index; raises EListError when the list is full.
    int Add(const std::string& path);
    void Delete(int index);
    void Clear();
    const std::string& Item(int index) const { return At(index).Path; }
    QString ItemText(int index) const { return At(index).Text; }
    bool Checked(int index) const { return At(index).Checked; }
    void SetChecked(int index, bool checked);
    bool MarksEnabled() const { return marksEnabled_; }
    // What the space bar does: toggles the mark of the selected entry, unless marks are disabled.
    void ToggleCurrent();
    void SetMarksEnabled(bool enabled);
    // The most entries the list holds.
    int Capacity() const { return capacity_; }
    void SetCapacity(int capacity) { capacity_ = capacity; }

    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    int ItemHeight() const { return pxItemHeight_; }
    void SetItemHeight(int pxHeight);
    int TopIndex() const;

    // The entry at `pxPos`; -1 when there is none. With `existing` false, a position below the
    // last entry gives the index that an entry there would have.
    int ItemAtPos(QPoint pxPos, bool existing) const;
    QRect ItemRect(int index) const;
    // The part of an entry's row that toggles its mark.
    QRect CheckBoxRect(int index) const;
    int HorizontalExtent() const { return pxExtent_; }

    // Handles the list-box messages of list_box_message.h.
    std::intptr_t Perform(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam);

    TMouseEvent OnMouseDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Entry {
        std::string Path;
        QString Text;
        bool Checked;
    };
    const Entry& At(int index) const { return entries_.at(static_cast<size_t>(index)); }
    Entry& At(int index) { return entries_.at(static_cast<size_t>(index)); }
    int VisibleRows() const;
    void UpdateScrollBars();
    void MakeVisible(int index);
    void Toggle(int index);
    void PaintEntry(QPainter& painter, int index);
    void PaintFocusMark(QPainter& painter, const QRect& pxMark);

    std::vector<Entry> entries_;
    int itemIndex_ = -1;
    int pxItemHeight_ = 12;
    int pxExtent_ = 0;
    int capacity_ = 0x7FFFFFFE;
    bool marksEnabled_ = true;
};

} // namespace tavik::components
