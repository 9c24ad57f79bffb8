// What a screen reader gets from the main window and the preview, asked through Qt's
// accessibility interfaces as an assistive technology's bridge asks them: the list's entries
// with their names, marks, selection and focus; the status panels as text, and the notices of
// " Busy" and " Ready"; the preview's page line by line and its scroll bar named with the page.
#include <vector>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

#include "platform/components/status_bar.h"
#include "preview/UnitPrev.h"
#include "ui_fixture.h"

using tavik::FormPrev;

namespace {

// One notice as the bridge received it.
struct Notice {
    // Kind of notice; role and name are those of the object it concerns, read when the notice
    // arrived.
    QAccessible::Event Type;
    QAccessible::Role Role;
    QString Name;
    QAccessible::State Changed; // for state changes
};

// The update handler is a plain function, so it reaches the current test's list through this
// pointer; while the pointer is null, between tests, notices are dropped.
std::vector<Notice>* notices = nullptr;

void Record(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    if (notices == nullptr || iface == nullptr) {
        return;
    }
    // The name is read at once, since the object may be renamed or gone by the time the test
    // looks.
    Notice notice{event->type(), iface->role(), iface->text(QAccessible::Name), {}};
    if (event->type() == QAccessible::StateChanged) {
        // Qt delivers StateChanged notices as QAccessibleStateChangeEvent, so the cast holds for
        // this type only.
        notice.Changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    }
    notices->push_back(notice);
}

// Names of the notices of one kind, in the order they arrived.
QStringList NamesOf(const std::vector<Notice>& seen, QAccessible::Event type) {
    QStringList names;
    for (const Notice& notice : seen) {
        if (notice.Type == type) {
            names << notice.Name;
        }
    }
    return names;
}

QString TextOf(QAccessibleInterface* iface) {
    QAccessibleTextInterface* text = iface->textInterface();
    // Gives a visible placeholder instead of null when there is no text interface, so a comparison
    // fails with a readable value.
    return text != nullptr ? text->text(0, text->characterCount()) : QString("<no text>");
}

// Qt hands notices on only while a bridge to the screen readers is active; offscreen there is
// none.
#define REQUIRE_BRIDGE()                                                                           \
    do {                                                                                           \
        if (!QAccessible::isActive()) {                                                            \
            QSKIP("no accessibility bridge here; ui.accessibility_test.atspi checks the notices"); \
        }                                                                                          \
    } while (false)

} // namespace

class AccessibilityTest : public QObject, tavik::test::WindowFixture {
    Q_OBJECT
private slots:
    void initTestCase() {
        QAccessible::installUpdateHandler(Record);
        // With the bridge switched on it becomes active once it has reached the accessibility
        // bus.
        if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
            // Waits up to ten seconds for the bridge; without the variable the tests that need it
            // skip themselves.
            QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 10000);
        }
    }
    void cleanupTestCase() { QAccessible::installUpdateHandler(nullptr); }
    // The window opens before the recorder is attached, so notices from opening it are not
    // recorded.
    void init() {
        OpenWindow();
        notices = &seen_;
    }
    void cleanup() {
        // Detached before the window closes, so notices from closing it are not recorded.
        notices = nullptr;
        seen_.clear();
        CloseWindow();
    }

    void listEntriesAreItemsNamedWithTheirPathsAndMarks() {
        Append(Path("ticked.txt"), true);
        Append(Path("unticked.txt"), false);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form_->TargetBox);
        QVERIFY(list != nullptr);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 2);
        for (int i = 0; i < 2; ++i) {
            QAccessibleInterface* entry = list->child(i);
            QVERIFY(entry != nullptr);
            QCOMPARE(entry->role(), QAccessible::ListItem);
            QCOMPARE(entry->text(QAccessible::Name), form_->TargetBox->ItemText(i));
            QVERIFY(entry->state().checkable);
            QCOMPARE(bool(entry->state().checked), i == 0);
            QCOMPARE(entry->parent(), list);
            QCOMPARE(list->indexOfChild(entry), i);
            QCOMPARE(list->child(i), entry); // the same item every time, so its id holds
            const QRect pxRow = form_->TargetBox->ItemRect(i);
            // Items report screen coordinates: the row's rectangle inside the viewport mapped to
            // global.
            QCOMPARE(entry->rect().topLeft(),
                     form_->TargetBox->viewport()->mapToGlobal(pxRow.topLeft()));
            // Hit-testing at the item's centre, in screen coordinates, must find the same item.
            QCOMPARE(list->childAt(entry->rect().center().x(), entry->rect().center().y()), entry);
        }
        // One past the last entry there is no item.
        QVERIFY(list->child(2) == nullptr);
    }

    // A name that is not UTF-8 is read as the list shows it.
    void entryNameIsTheDisplayedName() {
        Append(Path("\x83\x65\x83\x58\x83\x67.txt"), true); // "テスト.txt" in Shift_JIS
        QAccessibleInterface* entry =
            QAccessible::queryAccessibleInterface(form_->TargetBox)->child(0);
        // Only the end is compared, because the name begins with whatever Path puts before the
        // file name.
        QVERIFY(entry->text(QAccessible::Name).endsWith(QString("テスト.txt")));
    }

    // Space toggles the selected entry's mark; the reader sees the new state and hears of it.
    void spaceChangesTheMarkWhereTheReaderSeesIt() {
        REQUIRE_BRIDGE();
        Append(Path("one.txt"), true);
        Append(Path("two.txt"), true);
        form_->TargetBox->setFocus();
        // Selects the second entry so that Space acts on it and not on the first.
        form_->TargetBox->SetItemIndex(1);
        // Drops the notices from setting up, so only those caused by the key remain.
        seen_.clear();
        QTest::keyClick(form_->TargetBox, Qt::Key_Space);
        QAccessibleInterface* entry =
            QAccessible::queryAccessibleInterface(form_->TargetBox)->child(1);
        QVERIFY(!entry->state().checked);
        QVERIFY(!form_->TargetBox->Checked(1));
        bool heard = false;
        // The notice must be a state change with checked among the changed states and the entry's
        // name; any such notice in the list is enough.
        for (const Notice& notice : seen_) {
            heard |= notice.Type == QAccessible::StateChanged && notice.Changed.checked &&
                     notice.Name == form_->TargetBox->ItemText(1);
        }
        QVERIFY(heard);
        // The item's own action does the same.
        QAccessibleActionInterface* actions = entry->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        // The toggle turns the mark back on, so both the list and the item show it checked again.
        actions->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(form_->TargetBox->Checked(1));
        QVERIFY(entry->state().checked);
    }

    // Runs without a bridge too: the list of notices is then empty in any case, while the item's
    // state is still checked.
    void markChangesAreNotAnnouncedWhileMarksAreHeld() {
        Append(Path("one.txt"), true);
        form_->TargetBox->setFocus();
        form_->TargetBox->SetItemIndex(0);
        // With marks held, Space must change neither the mark nor announce anything, and the item
        // reports itself disabled while keeping its mark.
        form_->TargetBox->SetMarksEnabled(false);
        seen_.clear();
        QTest::keyClick(form_->TargetBox, Qt::Key_Space);
        QVERIFY(NamesOf(seen_, QAccessible::StateChanged).isEmpty());
        QAccessibleInterface* entry =
            QAccessible::queryAccessibleInterface(form_->TargetBox)->child(0);
        QVERIFY(entry->state().checked);
        QVERIFY(entry->state().disabled);
    }

    // The entry the arrow keys reach is selected and focused, and the reader hears of it.
    void selectionAndFocusAreReported() {
        REQUIRE_BRIDGE();
        Append(Path("one.txt"), true);
        Append(Path("two.txt"), false);
        // The window must be active for keyboard focus, and so the focus state, to be real.
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        form_->TargetBox->setFocus();
        form_->TargetBox->SetItemIndex(0);
        seen_.clear();
        QTest::keyClick(form_->TargetBox, Qt::Key_Down);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form_->TargetBox);
        QAccessibleInterface* second = list->child(1);
        QVERIFY(second->state().selected);
        QVERIFY(second->state().focused);
        QVERIFY(!list->child(0)->state().selected);
        QCOMPARE(list->focusChild(), second);
        // Exactly one focus notice and one selection notice, both naming the entry reached.
        QCOMPARE(NamesOf(seen_, QAccessible::Focus), QStringList{form_->TargetBox->ItemText(1)});
        QCOMPARE(NamesOf(seen_, QAccessible::Selection),
                 QStringList{form_->TargetBox->ItemText(1)});
    }

    // Deleting entries moves the others up: the reader's items follow.
    void itemsFollowCut() {
        Append(Path("one.txt"), false);
        Append(Path("two.txt"), true);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form_->TargetBox);
        QCOMPARE(list->child(1)->text(QAccessible::Name), form_->TargetBox->ItemText(1));
        // The drop removes the unticked first entry here, so the ticked second one moves up to
        // index 0.
        form_->Btn_DROPClick(nullptr);
        // The interface fetched before the removal now reports the new count, without being
        // queried again.
        QCOMPARE(list->childCount(), 1);
        QCOMPARE(list->child(0)->text(QAccessible::Name), form_->TargetBox->ItemText(0));
        QVERIFY(list->child(0)->text(QAccessible::Name).endsWith("two.txt"));
        QVERIFY(list->child(1) == nullptr);
    }

    void statusPanelsAreReadableText() {
        Append(Path("one.txt"), true);
        Append(Path("two.txt"), false);
        form_->Btn_DROPClick(nullptr); // brings the count up to date
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form_->StatusBar1);
        QCOMPARE(bar->role(), QAccessible::StatusBar);
        QVERIFY(bar->childCount() >= 3);
        // Panel texts: the state, the file count right-aligned to five places, and an empty third
        // panel.
        const QStringList expected = {" Ready", "    1 Files", ""};
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* panel = bar->child(i);
            QCOMPARE(panel->role(), QAccessible::StaticText);
            QCOMPARE(panel->text(QAccessible::Name), expected[i]);
            QCOMPARE(TextOf(panel), expected[i]);
            QCOMPARE(bar->indexOfChild(panel), i);
            QCOMPARE(panel->parent(), bar);
            const QRect pxPanel = form_->StatusBar1->PanelRect(i);
            // Each panel's rectangle is the bar's panel rectangle mapped to screen coordinates.
            QCOMPARE(panel->rect(),
                     QRect(form_->StatusBar1->mapToGlobal(pxPanel.topLeft()), pxPanel.size()));
        }
    }

    // A drop shows " Busy", then " Ready": both are announced, in that order, with the count.
    void busyAndReadyAreAnnounced() {
        REQUIRE_BRIDGE();
        const std::string path = Path("dropped.txt");
        tavik::test::WriteBytes(path, "text");
        seen_.clear();
        // Drops one file as a CRLF-terminated URI list, as a file manager sends it.
        QVERIFY(tavik::test::DropUriList(*form_, tavik::test::FileUrl(path) + "\r\n"));
        QStringList states;
        for (const Notice& notice : seen_) {
            // Only status panel renames count; other name changes during the drop are ignored.
            if (notice.Type == QAccessible::NameChanged && notice.Role == QAccessible::StaticText) {
                states << notice.Name;
            }
        }
        // The count is announced between " Busy" and " Ready".
        QCOMPARE(states, (QStringList{" Busy", "    1 Files", " Ready"}));
    }

    // The preview's page reads as its header, then one line per row: offset, bytes, text.
    void previewPageReadsRowByRow() {
        // 28 bytes, 0x1C in the header. Rows hold 16 bytes, shown in hex and then as text with
        // bytes outside printable ASCII as dots; the short last row's text is padded to 16
        // characters.
        tavik::test::WriteBytes(Path("page.bin"), QByteArray("ABCDEFGHIJKLMNOP\r\nQRSTUVWXYZ", 28));
        FormPrev->FileName = Path("page.bin");
        FormPrev->Page = 1;
        FormPrev->SetupPages();
        FormPrev->DrawPage();
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(FormPrev->Image1);
        QCOMPARE(page->role(), QAccessible::Document);
        // The header shows the page's start offset and the file's size in eight hex digits, then
        // the file name.
        QCOMPARE(page->text(QAccessible::Name), QString("[00000000/0000001C](page.bin)"));
        QCOMPARE(page->childCount(), 3);
        const QStringList expected = {
            "[00000000/0000001C](page.bin)",
            "[00000000] 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP",
            "[00000010] 0D 0A 51 52 53 54 55 56 57 58 59 5A  ..QRSTUVWXYZ    "};
        for (int line = 0; line < 3; ++line) {
            QCOMPARE(page->child(line)->text(QAccessible::Name), expected[line]);
            QCOMPARE(TextOf(page->child(line)), expected[line]);
            QCOMPARE(page->indexOfChild(page->child(line)), line);
        }
        // The rows stand where they are drawn.
        const QPoint pxRow1 = FormPrev->Image1->mapToGlobal(QPoint(0, 24));
        QCOMPARE(page->child(2)->rect().topLeft(), pxRow1);
    }

    void previewPageFollowsTheScrollBarAndNamesIt() {
        // 2100 bytes give five pages; page 3 starts at 0x400 = 1024, two pages of 512 bytes in,
        // and page 5 at 2048 holds the last 52 bytes.
        tavik::test::WriteBytes(Path("five.bin"), QByteArray(2100, 'a'));
        FormPrev->FileName = Path("five.bin");
        FormPrev->Page = 1;
        FormPrev->SetupPages();
        FormPrev->DrawPage();
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(FormPrev->ScrollBar1);
        QCOMPARE(bar->role(), QAccessible::ScrollBar);
        QCOMPARE(bar->text(QAccessible::Name), QString("page 1 of 5"));
        seen_.clear();
        FormPrev->ScrollBar1->SetPosition(3);
        QCOMPARE(bar->text(QAccessible::Name), QString("page 3 of 5"));
        // The rename notice is checked only when a bridge is active; the name itself is checked in
        // any case.
        if (QAccessible::isActive()) {
            QVERIFY(NamesOf(seen_, QAccessible::NameChanged).contains("page 3 of 5"));
        }
        QCOMPARE(bar->valueInterface()->currentValue().toInt(), 3);
        QAccessibleInterface* page = QAccessible::queryAccessibleInterface(FormPrev->Image1);
        QCOMPARE(page->child(0)->text(QAccessible::Name), QString("[00000400/00000834](five.bin)"));
        QVERIFY(page->child(1)->text(QAccessible::Name).startsWith("[00000400] 61 61"));
        FormPrev->ScrollBar1->SetPosition(5);
        // The header plus 52 / 16 rounded up, that is four rows.
        QCOMPARE(page->childCount(), 1 + 4); // 52 bytes: four rows
        QCOMPARE(bar->text(QAccessible::Name), QString("page 5 of 5"));
    }

private:
    // Notices recorded during the current test; cleared in cleanup and before each step under
    // test.
    std::vector<Notice> seen_;
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
