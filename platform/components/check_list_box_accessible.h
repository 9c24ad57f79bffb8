#pragma once
// What a screen reader sees of a TCheckListBox: a list (role List) whose children are its
// entries, one accessible item each (role ListItem), named with the entry's text as the list
// shows it, checkable, checked while the entry's mark is set, selected and focused as the list
// is. An item's action "Toggle" does what the space bar does on the selected entry; "SetFocus"
// selects it.
//
// The list announces (QAccessible::updateAccessibility) a mark that changes (a state change
// of its item), the entry that becomes the current one (Focus and Selection of its item), and
// entries that come and go (ObjectReorder of the list, once per turn of the event loop).

#include <QAccessibleWidget>
#include <QHash>

namespace tavik::components {

class TCheckListBox;

class CheckListBoxAccessible : public QAccessibleWidget {
public:
    explicit CheckListBoxAccessible(TCheckListBox* list);
    ~CheckListBoxAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessible::State state() const override;

    // Forgets the items made so far: entries were deleted, so indexes moved.
    void ForgetItems();

private:
    TCheckListBox* List() const;

    mutable QHash<int, QAccessible::Id> items_;
};

// The notices of check_list_box.cpp; each does nothing while no reader listens.
void AnnounceMarkChanged(TCheckListBox* list, int index);
void AnnounceCurrentEntry(TCheckListBox* list, int index);
void AnnounceEntriesChanged(TCheckListBox* list, bool deleted);

} // namespace tavik::components
