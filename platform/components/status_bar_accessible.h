#pragma once
// What a screen reader sees of a TStatusBar: a status bar (role StatusBar) whose first children
// are its panels, one static text each, named with the panel's text (" Ready", "    2 Files",
// the file being converted) and readable through the text interface; the progress bar and the
// size grip follow as Qt describes them. A panel whose text changes announces it (NameChanged
// of the panel's item), so a reader hears " Busy" and " Ready" as they come.

#include <QAccessibleWidget>
#include <QList>

namespace tavik::components {

class TStatusBar;

class StatusBarAccessible : public QAccessibleWidget {
public:
    explicit StatusBarAccessible(TStatusBar* bar);
    ~StatusBarAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    TStatusBar* Bar() const;
    QAccessibleInterface* Panel(int index) const;

    mutable QList<QAccessible::Id> panels_;
};

// The notice of status_bar.cpp; does nothing while no reader listens.
void AnnouncePanelText(TStatusBar* bar, int index);

} // namespace tavik::components
