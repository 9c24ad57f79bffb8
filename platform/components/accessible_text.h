#pragma once
// AccessibleTextItem: a line of read-only text inside a custom control, as a screen reader sees
// it: an object of its own (role StaticText unless told otherwise) whose name is the text, with
// the text interface over the same text, so that a reader can speak it whole or go through it by
// character, word and line. The control keeps the text; the item asks for it each time.
//
// Items are made and owned by their control's accessible interface, which registers them with
// QAccessible (so they get an id) and deletes them when the control's content changes.

#include <functional>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QRect>
#include <QString>

namespace tavik::components {

class AccessibleTextItem : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    struct Source {
        std::function<QString()> Text;
        // The item's place on the screen, in global coordinates.
        std::function<QRect()> Rect;
        std::function<bool()> Valid;
    };

    AccessibleTextItem(QAccessibleInterface* parent, Source source,
                       QAccessible::Role role = QAccessible::StaticText);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return role_; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Read-only text: no selection, the cursor at 0.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*selectionIndex*/) override {}
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    // Characters are not placed one by one: each has the whole item's rectangle.
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    QAccessibleInterface* parent_;
    Source source_;
    QAccessible::Role role_;
};

} // namespace tavik::components
