/*
 * Gives a status bar's accessible interface one text item per panel, placed ahead of the children
 * Qt finds itself. Each item is made on first request and registered with Qt, so a panel keeps the
 * same id from then on. The items read their text and place through callbacks that hold a QPointer
 * to the bar, so an item that outlives the bar reports itself invalid. AnnouncePanelText sends
 * NameChanged for one panel's item.
 */
#include "status_bar_accessible.h"

#include <QPointer>

#include "accessible_text.h"
#include "status_bar.h"

namespace tavik::components {

StatusBarAccessible::StatusBarAccessible(TStatusBar* bar)
    : QAccessibleWidget(bar, QAccessible::StatusBar) {
}

StatusBarAccessible::~StatusBarAccessible() {
    // Each id was registered by Panel, so the interface releases it together with itself.
    for (const QAccessible::Id id : std::as_const(panels_)) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

TStatusBar* StatusBarAccessible::Bar() const {
    return static_cast<TStatusBar*>(widget());
}

int StatusBarAccessible::childCount() const {
    return Bar()->PanelCount() + QAccessibleWidget::childCount();
}

QAccessibleInterface* StatusBarAccessible::Panel(int index) const {
    // Items are made up to the requested index and never removed; each remembers its index, and it
    // becomes invalid once the panel count drops to that index or below.
    while (panels_.size() <= index) {
        const int panel = static_cast<int>(panels_.size());
        QPointer<TStatusBar> bar = Bar();
        AccessibleTextItem::Source source{
            [bar, panel] { return bar->PanelText(panel); },
            [bar, panel] {
                const QRect pxPanel = bar->PanelRect(panel);
                return QRect(bar->mapToGlobal(pxPanel.topLeft()), pxPanel.size());
            },
            [bar, panel] { return bar != nullptr && panel < bar->PanelCount(); }};
        auto* item =
            new AccessibleTextItem(const_cast<StatusBarAccessible*>(this), std::move(source));
        panels_.append(QAccessible::registerAccessibleInterface(item));
    }
    return QAccessible::accessibleInterface(panels_.at(index));
}

QAccessibleInterface* StatusBarAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    if (index < Bar()->PanelCount()) {
        return Panel(index);
    }
    // Qt's own children, the progress bar and the size grip, come after the panels; with 3 panels,
    // index 4 is Qt's child 1.
    return QAccessibleWidget::child(index - Bar()->PanelCount());
}

int StatusBarAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
    const int panel = static_cast<int>(panels_.indexOf(id));
    if (panel >= 0) {
        return panel;
    }
    const int widget = QAccessibleWidget::indexOfChild(child);
    return widget >= 0 ? Bar()->PanelCount() + widget : -1;
}

void AnnouncePanelText(TStatusBar* bar, int index) {
    if (!QAccessible::isActive()) {
        return;
    }
    auto* iface = static_cast<StatusBarAccessible*>(QAccessible::queryAccessibleInterface(bar));
    QAccessibleEvent event(iface->child(index), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace tavik::components
