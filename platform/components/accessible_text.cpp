/*
 * Implements a childless accessible text item. Its text, rectangle and validity come from Source
 * callbacks that are asked on every query. Text and rectangle queries go through isValid first, so
 * an item whose parent or source has gone reports empty text and an empty rectangle.
 */
#include "accessible_text.h"

#include <algorithm>
#include <utility>

namespace tavik::components {

AccessibleTextItem::AccessibleTextItem(QAccessibleInterface* parent, Source source,
                                       QAccessible::Role role)
    : parent_(parent), source_(std::move(source)), role_(role) {
}

bool AccessibleTextItem::isValid() const {
    // An empty Valid function counts as valid.
    return parent_ != nullptr && parent_->isValid() && (!source_.Valid || source_.Valid());
}

QWindow* AccessibleTextItem::window() const {
    return parent_ != nullptr ? parent_->window() : nullptr;
}

QString AccessibleTextItem::text(QAccessible::Text t) const {
    // Only the Name text is served; every other kind is empty.
    return t == QAccessible::Name && isValid() ? source_.Text() : QString();
}

QRect AccessibleTextItem::rect() const {
    return isValid() ? source_.Rect() : QRect();
}

QAccessible::State AccessibleTextItem::state() const {
    QAccessible::State state;
    state.readOnly = true;
    // The item is always read-only. When it is still valid, it takes its visibility from the
    // parent.
    if (!isValid()) {
        state.invalid = true;
    } else if (parent_->state().invisible) {
        state.invisible = true;
    }
    return state;
}

void* AccessibleTextItem::interface_cast(QAccessible::InterfaceType type) {
    // Only the text interface is offered; every other type gets nullptr.
    return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this)
                                              : nullptr;
}

void AccessibleTextItem::selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const {
    *startOffset = 0;
    *endOffset = 0;
}

QString AccessibleTextItem::text(int startOffset, int endOffset) const {
    const QString whole = text(QAccessible::Name);
    // A negative end means up to the end of the text. For "abc", (1, -1) gives "bc". For (5, 2),
    // start clamps to 3 and end clamps to 3, which gives an empty string.
    const int start = std::clamp(startOffset, 0, static_cast<int>(whole.size()));
    const int end = endOffset < 0 ? static_cast<int>(whole.size())
                                  : std::clamp(endOffset, start, static_cast<int>(whole.size()));
    return whole.mid(start, end - start);
}

int AccessibleTextItem::characterCount() const {
    return static_cast<int>(text(QAccessible::Name).size());
}

QRect AccessibleTextItem::characterRect(int /*offset*/) const {
    return rect();
}

int AccessibleTextItem::offsetAtPoint(const QPoint& point) const {
    // Every character shares the item's rectangle, so any point inside it maps to offset 0.
    return rect().contains(point) ? 0 : -1;
}

QString AccessibleTextItem::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = std::max(0, offset);
    *endOffset = *startOffset;
    return QString();
}

} // namespace tavik::components
