// The preview as the main window opens it: a right-click on an entry of TargetBox.
#include <functional>
#include <memory>

#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "exception_box_watcher.h"
#include "preview/UnitPrev.h"
#include "preview_fixture.h"
#include "ui_fixture.h"

using tavik::FormPrev;
using tavik::test::ShowCounter;

namespace {

// What the preview showed while it was open.
struct Seen {
    bool Shown = false;
    std::string FileName;
    std::int64_t Page = 0;
    bool CheckedMeanwhile = false;
};

} // namespace

class MainWindowPreviewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { tavik::test::StartUpOnce(); }

    void init() {
        form_ = std::make_unique<tavik::TFormMain>();
        form_->Show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
            const std::string path = files_.Write(name, tavik::test::Letters(700));
            List()->SetChecked(List()->Add(path), true);
        }
    }
    void cleanup() { form_.reset(); }

    void previewWindowIsCreatedHiddenAtStartUp() {
        QVERIFY(FormPrev != nullptr);
        QVERIFY(!FormPrev->isVisible());
        QVERIFY(tavik::components::Application().MainForm() != FormPrev);
    }

    void rightClickOnAnEntryOpensItsPreview_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("first-entry") << 0;
        QTest::newRow("last-entry") << 2;
    }
    void rightClickOnAnEntryOpensItsPreview() {
        QFETCH(int, index);
        const Seen seen = RightClickWhileOpen(List()->ItemRect(index).center(), index);
        QVERIFY(seen.Shown);
        QCOMPARE(seen.FileName, List()->Item(index));
        QCOMPARE(seen.Page, 1);
        QVERIFY(!FormPrev->isVisible());
        QVERIFY(List()->Checked(index));
    }

    // The list toggles the mark after its mouse handler has returned: after the preview closed.
    void rightClickOnTheCheckBoxTogglesTheMarkOnceThePreviewCloses() {
        const Seen seen = RightClickWhileOpen(List()->CheckBoxRect(1).center(), 1);
        QVERIFY(seen.Shown);
        QCOMPARE(seen.FileName, List()->Item(1));
        QVERIFY(seen.CheckedMeanwhile);
        QVERIFY(!List()->Checked(1));
        QVERIFY(List()->Checked(0));
        QVERIFY(List()->Checked(2));
    }

    void rightClickBelowTheLastEntryDoesNothing() {
        ShowCounter shows(FormPrev);
        tavik::test::ExceptionBoxWatcher watcher;
        const QRect last = List()->ItemRect(2);
        QTest::mouseClick(List()->viewport(), Qt::RightButton, {},
                          QPoint(last.center().x(), last.bottom() + 20));
        QCOMPARE(shows.Count, 0);
        QCOMPARE(watcher.Count(), 0);
    }

    void leftClickOnAnEntryOpensNothing() {
        ShowCounter shows(FormPrev);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->ItemRect(0).center());
        QCOMPARE(shows.Count, 0);
    }

    void keysOpenThePreviewOfTheSelectedEntry_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("F3") << int(Qt::Key_F3) << 0;
        QTest::newRow("return") << int(Qt::Key_Return) << 0;
        QTest::newRow("keypad-enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    }
    // F3 and Return open the selected entry's preview from the page 1, as a right-click does,
    // and leave its mark alone.
    void keysOpenThePreviewOfTheSelectedEntry() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        List()->setFocus();
        List()->SetItemIndex(1);
        const Seen seen = WhileOpen(
            [&] { QTest::keyClick(List(), Qt::Key(key), Qt::KeyboardModifiers(modifiers)); }, 1);
        QVERIFY(seen.Shown);
        QCOMPARE(seen.FileName, List()->Item(1));
        QCOMPARE(seen.Page, 1);
        QVERIFY(!FormPrev->isVisible());
        QVERIFY(List()->Checked(1));
    }

    // F3 works wherever the focus is in the window; with no entry selected it opens nothing.
    void f3FromAnotherControlAndWithoutSelection() {
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        form_->RG_SRC->setFocus();
        List()->SetItemIndex(2);
        const Seen seen =
            WhileOpen([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3); }, 2);
        QVERIFY(seen.Shown);
        QCOMPARE(seen.FileName, List()->Item(2));
        List()->SetItemIndex(-1);
        ShowCounter shows(FormPrev);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
        QCOMPARE(shows.Count, 0);
    }

    // Return in an option group opens nothing: only the list answers to it.
    void returnOutsideTheListOpensNothing() {
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        List()->SetItemIndex(0);
        form_->RG_Convert->ItemButton(0)->setFocus();
        ShowCounter shows(FormPrev);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(shows.Count, 0);
    }

    void f3OnAMissingFileShowsTheError() {
        const int index = List()->Add(files_.PathOf("missing.txt"));
        List()->SetItemIndex(index);
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        tavik::test::ExceptionBoxWatcher watcher;
        ShowCounter shows(FormPrev);
        QTest::keyClick(form_.get(), Qt::Key_F3);
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Text, QString("ﾌｧｲﾙが見つかりません."));
        QCOMPARE(shows.Count, 0);
    }

    // The failed open ends the press's handling: the error is shown and the mark stays.
    void rightClickOnTheCheckBoxOfAMissingFileShowsTheErrorAndKeepsTheMark() {
        const std::string missing = files_.PathOf("missing.txt");
        const int index = List()->Add(missing);
        List()->SetChecked(index, true);
        ShowCounter shows(FormPrev);
        tavik::test::ExceptionBoxWatcher watcher;
        QTest::mouseClick(List()->viewport(), Qt::RightButton, {},
                          List()->CheckBoxRect(index).center());
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Caption, QString("Tavik"));
        QCOMPARE(watcher.Last().Text, QString("ﾌｧｲﾙが見つかりません."));
        QCOMPARE(shows.Count, 0);
        QVERIFY(List()->Checked(index));
    }

private:
    tavik::components::TCheckListBox* List() { return form_->TargetBox; }

    // Right-clicks the list at `pxPos` and records what the preview shows while it is open,
    // with entry `index`'s mark at that time; closes the preview if it opened.
    Seen RightClickWhileOpen(QPoint pxPos, int index) {
        return WhileOpen([&] { QTest::mouseClick(List()->viewport(), Qt::RightButton, {}, pxPos); },
                         index);
    }

    // Does `open` and records what the preview shows while it is open, as above.
    Seen WhileOpen(const std::function<void()>& open, int index) {
        Seen seen;
        QTimer whileOpen; // goes with this call, also when no preview opened
        whileOpen.setSingleShot(true);
        QObject::connect(&whileOpen, &QTimer::timeout, [&] {
            seen.Shown = FormPrev->isVisible() && FormPrev->Modal();
            seen.FileName = FormPrev->FileName;
            seen.Page = FormPrev->Page;
            seen.CheckedMeanwhile = List()->Checked(index);
            FormPrev->Close();
        });
        whileOpen.start(0);
        open();
        return seen;
    }

    tavik::test::FileFolder files_;
    std::unique_ptr<tavik::TFormMain> form_;
};

QTEST_MAIN(MainWindowPreviewTest)
#include "main_window_preview_test.moc"
