/*
 * Builds the screen-reader view of a TCheckListBox: CheckListBoxAccessible stands for the list and
 * makes one EntryAccessible per entry on demand, registering it with QAccessible and caching its
 * id by index in items_. Each item holds only a guarded pointer to the list and its index, and
 * reads every answer from the list when asked. The list calls the three Announce functions on
 * changes; a deletion makes the cache forget its items, since their indexes no longer point at the
 * same entries.
 */
#include "check_list_box_accessible.h"

#include <QAccessibleActionInterface>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include "check_list_box.h"

namespace tavik::components {
namespace {

class EntryAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    EntryAccessible(TCheckListBox* list, int index) : list_(list), index_(index) {}

    // The list pointer is a QPointer, so it reads null once the list is destroyed; an index at or
    // past Count() after entries went away also makes the item invalid.
    bool isValid() const override { return list_ != nullptr && index_ < list_->Count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return list_ != nullptr ? list_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(list_);
    }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && isValid() ? list_->ItemText(index_) : QString();
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}

    QRect rect() const override {
        if (!isValid()) {
            return {};
        }
        // Clipped to the viewport, so a row scrolled out of view has an empty rectangle, then
        // mapped to screen coordinates.
        const QRect pxRow = list_->ItemRect(index_).intersected(list_->viewport()->rect());
        return QRect(list_->viewport()->mapToGlobal(pxRow.topLeft()), pxRow.size());
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.checkable = true;
        state.checked = list_->Checked(index_);
        const bool current = list_->ItemIndex() == index_;
        state.selected = current;
        state.focused = current && list_->hasFocus();
        // The item reports disabled also when only the marks are disabled, since then its mark
        // cannot be changed.
        state.disabled = !list_->isEnabled() || !list_->MarksEnabled();
        state.offscreen = !list_->viewport()->rect().intersects(list_->ItemRect(index_));
        state.invisible = !list_->isVisible();
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {toggleAction(), setFocusAction()}; }
    void doAction(const QString& actionName) override {
        if (!isValid()) {
            return;
        }
        if (actionName == toggleAction()) {
            // Selects the entry first so ToggleCurrent acts on it, and so the toggle still obeys
            // disabled marks.
            list_->SetItemIndex(index_);
            list_->ToggleCurrent();
        } else if (actionName == setFocusAction()) {
            // Focus comes before the selection, so the selection's announcement includes a Focus
            // event.
            list_->setFocus(Qt::OtherFocusReason);
            list_->SetItemIndex(index_);
        }
    }
    QStringList keyBindingsForAction(const QString& actionName) const override {
        return actionName == toggleAction() ? QStringList{QStringLiteral("Space")} : QStringList();
    }

private:
    QPointer<TCheckListBox> list_;
    int index_;
};

CheckListBoxAccessible* InterfaceOf(TCheckListBox* list) {
    // Relies on the interface Qt returns for the list being a CheckListBoxAccessible.
    return static_cast<CheckListBoxAccessible*>(QAccessible::queryAccessibleInterface(list));
}

} // namespace

CheckListBoxAccessible::CheckListBoxAccessible(TCheckListBox* list)
    : QAccessibleWidget(list, QAccessible::List) {
}

CheckListBoxAccessible::~CheckListBoxAccessible() {
    ForgetItems();
}

TCheckListBox* CheckListBoxAccessible::List() const {
    return static_cast<TCheckListBox*>(widget());
}

int CheckListBoxAccessible::childCount() const {
    return List()->Count();
}

// Each entry's item is made once, when a reader first asks for it, and keeps its id.
QAccessibleInterface* CheckListBoxAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    if (const auto found = items_.constFind(index); found != items_.cend()) {
        return QAccessible::accessibleInterface(*found);
    }
    auto* item = new EntryAccessible(List(), index);
    // registerAccessibleInterface hands the item to QAccessible, which owns it from then on; the
    // returned id is what items_ keeps.
    items_.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int CheckListBoxAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    // A linear search over the cached ids; an item not made by child() gives -1.
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) {
        if (it.value() == id) {
            return it.key();
        }
    }
    return -1;
}

QAccessibleInterface* CheckListBoxAccessible::childAt(int x, int y) const {
    // Screen coordinates are mapped into the viewport; with existing true, a point below the last
    // entry has no child.
    const QPoint pxPos = List()->viewport()->mapFromGlobal(QPoint(x, y));
    const int index = List()->ItemAtPos(pxPos, true);
    return index >= 0 ? child(index) : nullptr;
}

QAccessibleInterface* CheckListBoxAccessible::focusChild() const {
    return List()->hasFocus() && List()->ItemIndex() >= 0 ? child(List()->ItemIndex()) : nullptr;
}

QAccessible::State CheckListBoxAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // The list takes focus with Qt::StrongFocus, so it is reported focusable.
    state.focusable = true;
    return state;
}

void CheckListBoxAccessible::ForgetItems() {
    // deleteAccessibleInterface destroys each registered item; child() then makes new ones for the
    // entries' current indexes.
    for (const QAccessible::Id id : std::as_const(items_)) {
        QAccessible::deleteAccessibleInterface(id);
    }
    items_.clear();
}

void AnnounceMarkChanged(TCheckListBox* list, int index) {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* item = InterfaceOf(list)->child(index);
    QAccessible::State changed;
    // Only the checked flag is set, telling the reader which state changed.
    changed.checked = true;
    QAccessibleStateChangeEvent event(item, changed);
    QAccessible::updateAccessibility(&event);
}

void AnnounceCurrentEntry(TCheckListBox* list, int index) {
    if (!QAccessible::isActive() || index < 0) {
        return;
    }
    QAccessibleInterface* item = InterfaceOf(list)->child(index);
    QAccessibleEvent selection(item, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    if (list->hasFocus()) {
        QAccessibleEvent focus(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

// A drop of many files adds them one by one inside one handler: the reader hears of them once,
// when the loop turns again.
void AnnounceEntriesChanged(TCheckListBox* list, bool deleted) {
    if (!QAccessible::isActive()) {
        return;
    }
    if (deleted) {
        InterfaceOf(list)->ForgetItems();
    }
    // A dynamic property on the list marks a notice already scheduled, so many changes before the
    // loop turns give one ObjectReorder.
    static const char* const kPending = "tavikAccessibleReorderPending";
    if (list->property(kPending).toBool()) {
        return;
    }
    list->setProperty(kPending, true);
    // The list is the timer's context, so the call is dropped if the list is destroyed first;
    // clearing the flag before sending lets the next change schedule again.
    QTimer::singleShot(0, list, [list] {
        list->setProperty(kPending, false);
        QAccessibleEvent event(list, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    });
}

} // namespace tavik::components
