// The controls' own behaviour: the check list box's marks and positions, the radio group's
// click event, hints, and the shell's drop handle and URL decoding.
#include <memory>
#include <stdexcept>

#include <QHelpEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "exception_box_watcher.h"
#include "platform/components/application.h"
#include "platform/components/check_list_box.h"
#include "platform/components/form.h"
#include "platform/components/hints.h"
#include "platform/components/radio_group.h"
#include "platform/components/static_text.h"
#include "platform/shell/drag_drop.h"

using namespace tavik::components;
using namespace tavik::shell;

// Registers std::string with Qt's meta-type system so that the type can be carried in a QVariant.
Q_DECLARE_METATYPE(std::string)

namespace {

// A form that answers WM_DROPFILES by reading the handle the ways a window may.
class DropProbe : public TForm {
public:
    // DoCreate runs from the constructor, so the form is fully set up before any drop is delivered
    // to it.
    DropProbe() { DoCreate(); }
    std::uint32_t Count = 0;
    // One entry per dropped file: the length DragQueryFileA reports when it is given no buffer.
    std::vector<std::uint32_t> Lengths;
    // Holds all four bytes of the short buffer after the first name is copied into it, including
    // the terminator.
    std::string Cut;
    std::uint32_t CutReturned = 0;
    // Starts at 1 so that a reported 0 for the out-of-range index shows the query really ran.
    std::uint32_t PastEnd = 1;
    // Kept after DragFinish so the test can check that the released handle no longer answers.
    HDROP Handle = nullptr;

protected:
    void WndProc(TMessage& Message) override {
        // Every other message is swallowed here, so only drops reach this form's handling.
        if (Message.Msg != WM_DROPFILES) {
            return;
        }
        Handle = reinterpret_cast<HDROP>(Message.WParam);
        // Passing kDropQueryCount in the index slot asks for the number of files instead of a
        // name.
        Count = DragQueryFileA(Handle, kDropQueryCount, nullptr, 0);
        for (std::uint32_t i = 0; i < Count; ++i) {
            Lengths.push_back(DragQueryFileA(Handle, i, nullptr, 0));
        }
        char buffer[4] = {'?', '?', '?', '?'};
        // With room for only four bytes, the first name is cut to three characters plus a
        // terminator; the return value is the number of characters copied, 3 in the test.
        CutReturned = DragQueryFileA(Handle, 0, buffer, sizeof buffer);
        Cut.assign(buffer, sizeof buffer);
        // Asking for index Count, one past the last file, must return 0.
        PastEnd = DragQueryFileA(Handle, Count, buffer, sizeof buffer);
        // Releases the handle; afterwards OpenDropCount is expected to be 0, and queries on the
        // handle to return 0.
        DragFinish(Handle);
    }
};

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Application().SetTitle("Tavik"); }

    void init() {
        // Each test gets a fresh 300 by 200 form holding a list of three unmarked, unselected
        // entries; the list is the form's child, so resetting form_ in cleanup removes it too.
        form_ = std::make_unique<TForm>();
        form_->SetClientSize(300, 200);
        list_ = new TCheckListBox(form_.get());
        list_->setGeometry(0, 0, 300, 200);
        for (const char* path : {"/a", "/b", "/c"}) {
            list_->Add(path);
        }
        form_->Show();
        // Mouse and key events sent before the window is exposed could miss the viewport, so each
        // test starts only once the form is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() { form_.reset(); }

    // ---- TCheckListBox ----

    void itemAtPos_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("anyRow");
        // The expected values imply rows 12 pixels tall: y 0 to 11 is row 0, y 12 starts row 1,
        // and y 35 is the last pixel of row 2.
        QTest::newRow("first-row-top") << QPoint(50, 0) << 0 << 0;
        QTest::newRow("first-row-bottom") << QPoint(50, 11) << 0 << 0;
        QTest::newRow("second-row") << QPoint(50, 12) << 1 << 1;
        QTest::newRow("last-entry") << QPoint(5, 35) << 2 << 2;
        // At y 36, 36 / 12 gives row 3, which has no entry; when an existing entry is required
        // ItemAtPos returns -1, otherwise it returns the row number 3.
        QTest::newRow("below-the-last-entry") << QPoint(5, 36) << -1 << 3;
        // A point outside the list likewise yields -1 when an entry is required and 3 when it is
        // not.
        QTest::newRow("outside-the-list") << QPoint(-5, 5) << -1 << 3;
    }
    void itemAtPos() {
        QFETCH(QPoint, at);
        QFETCH(int, existing);
        QFETCH(int, anyRow);
        QCOMPARE(list_->ItemAtPos(at, true), existing);
        QCOMPARE(list_->ItemAtPos(at, false), anyRow);
    }

    void pressInCheckBoxTogglesWithAnyButton_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }
    void pressInCheckBoxTogglesWithAnyButton() {
        QFETCH(Qt::MouseButton, button);
        // The first press marks entry 1 and the second unmarks it, so a press in the box toggles
        // the mark whatever the button.
        Press(button, list_->CheckBoxRect(1).center());
        QCOMPARE(Marks(), QList<bool>({false, true, false}));
        Press(button, list_->CheckBoxRect(1).center());
        QCOMPARE(Marks(), QList<bool>({false, false, false}));
    }

    void pressOnTextSelectsOnly() {
        // Forty pixels into the row lands on the text, which selects entry 2 without touching any
        // mark.
        Press(Qt::LeftButton, list_->ItemRect(2).topLeft() + QPoint(40, 5));
        QCOMPARE(list_->ItemIndex(), 2);
        QCOMPARE(Marks(), QList<bool>({false, false, false}));
    }

    // The handler runs first and sees the mark as it was; the toggle follows its return.
    void markTogglesAfterTheMouseDownHandler() {
        QList<bool> seen;
        // Starts at -2, a value ItemAtPos never returns, so a handler that did not run cannot pass
        // as index 0 or as -1.
        int seenIndex = -2;
        TMouseButton seenButton = TMouseButton::mbLeft;
        list_->OnMouseDown = [&](TObject* sender, TMouseButton button, TShiftState, int x, int y) {
            QCOMPARE(sender, list_);
            seen = Marks();
            seenButton = button;
            seenIndex = list_->ItemAtPos(QPoint(x, y), true);
        };
        Press(Qt::RightButton, list_->CheckBoxRect(0).center());
        QCOMPARE(seen, QList<bool>({false, false, false}));
        QCOMPARE(seenIndex, 0);
        QCOMPARE(seenButton, TMouseButton::mbRight);
        QCOMPARE(Marks(), QList<bool>({true, false, false}));
    }

    void markStaysWhenTheMouseDownHandlerRaises() {
        list_->OnMouseDown = [](TObject*, TMouseButton, TShiftState, int, int) {
            throw std::runtime_error("cannot open");
        };
        tavik::test::ExceptionBoxWatcher watcher;
        // The thrown error becomes one box, and the toggle that would follow the handler is
        // skipped.
        Press(Qt::LeftButton, list_->CheckBoxRect(0).center());
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Text, QString("cannot open."));
        QCOMPARE(Marks(), QList<bool>({false, false, false}));
    }

    void spaceTogglesTheSelectedEntry() {
        // Key clicks reach the list only when the window is active and the list has the focus.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        list_->setFocus();
        QTest::keyClick(list_, Qt::Key_Space);
        // With no entry selected, the space bar has nothing to toggle.
        QCOMPARE(Marks(), QList<bool>({false, false, false}));
        list_->SetItemIndex(1);
        QTest::keyClick(list_, Qt::Key_Space);
        QCOMPARE(Marks(), QList<bool>({false, true, false}));
        // Down moves the selection to entry 2 and Home moves it back to entry 0; space then
        // toggles each in turn.
        QTest::keyClick(list_, Qt::Key_Down);
        QTest::keyClick(list_, Qt::Key_Space);
        QCOMPARE(Marks(), QList<bool>({false, true, true}));
        QTest::keyClick(list_, Qt::Key_Home);
        QTest::keyClick(list_, Qt::Key_Space);
        QCOMPARE(Marks(), QList<bool>({true, true, true}));
    }

    // While marks are disabled neither a press in a check box nor the space bar changes one.
    void disabledMarksRefuseEveryToggle() {
        list_->SetMarksEnabled(false);
        list_->setFocus();
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
            // The presses still select entry 1 while marks are disabled, which is why the
            // re-enabled space bar below toggles entry 1.
            Press(button, list_->CheckBoxRect(1).center());
        }
        QTest::keyClick(list_, Qt::Key_Space);
        QCOMPARE(list_->ItemIndex(), 1);
        QCOMPARE(Marks(), QList<bool>({false, false, false}));
        list_->SetMarksEnabled(true);
        QTest::keyClick(list_, Qt::Key_Space);
        QCOMPARE(Marks(), QList<bool>({false, true, false}));
    }

    void focusMarkWithoutASelectedEntry_data() {
        QTest::addColumn<int>("entries");
        QTest::newRow("empty-list") << 0;
        QTest::newRow("entries-none-selected") << 3;
    }
    // The first row's edge carries a dotted mark while the list has the focus, and none without.
    void focusMarkWithoutASelectedEntry() {
        QFETCH(int, entries);
        // The empty-list row removes all three entries, so the mark is checked both with no
        // entries at all and with entries but none selected.
        if (entries == 0) {
            list_->Clear();
        }
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        list_->setFocus();
        // Focus changes take effect through the event loop, so this check polls until they land.
        QTRY_VERIFY(list_->hasFocus());
        // More than 10 pixels in the text colour along that edge counts as the dotted mark being
        // drawn.
        QVERIFY(MarkedPixelsOnTheFirstRowEdge() > 10);
        list_->clearFocus();
        QTRY_VERIFY(!list_->hasFocus());
        QCOMPARE(MarkedPixelsOnTheFirstRowEdge(), 0);
    }

    void deleteKeepsTheSelectionOnItsEntry() {
        list_->SetItemIndex(2);
        // Removing entry 0 shifts "/c" from index 2 to index 1, and the selection moves with it.
        list_->Delete(0);
        QCOMPARE(list_->ItemIndex(), 1);
        QCOMPARE(list_->Item(1), std::string("/c"));
        // Deleting the selected entry itself leaves nothing selected.
        list_->Delete(1);
        QCOMPARE(list_->ItemIndex(), -1);
    }

    void fullListRaises() {
        // With the capacity equal to the present count, a fourth Add throws EListError and leaves
        // the count at 3.
        list_->SetCapacity(3);
        QVERIFY_THROWS_EXCEPTION(EListError, list_->Add("/d"));
        QCOMPARE(list_->Count(), 3);
    }

    void checkBoxScrollsWithTheList() {
        list_->Perform(0x0194, 1000, 0);
        list_->horizontalScrollBar()->setValue(30);
        // Once the list is scrolled 30 pixels, the check box rectangle starts at -30, so a press
        // at x 5 falls past the box and leaves every mark alone.
        QCOMPARE(list_->CheckBoxRect(0).left(), -30);
        Press(Qt::LeftButton, QPoint(5, 5));
        QCOMPARE(Marks(), QList<bool>({false, false, false}));
    }

    // ---- TRadioGroup ----

    void radioGroupClickRunsOnlyOnAChange() {
        auto* group = new TRadioGroup(form_.get());
        group->setGeometry(0, 0, 100, 67);
        group->SetItems({"one", "two"});
        group->SetItemIndex(0);
        group->show();
        int clicks = 0;
        group->OnClick = [&](TObject*) { ++clicks; };
        // Clicking the button that is already selected is not a change, so OnClick stays silent.
        QTest::mouseClick(group->ItemButton(0), Qt::LeftButton);
        QCOMPARE(clicks, 0);
        QTest::mouseClick(group->ItemButton(1), Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QCOMPARE(group->ItemIndex(), 1);
        // Setting the index from code fires no click either.
        group->SetItemIndex(0);
        QCOMPARE(clicks, 1);
        // Disabling the group keeps the selected index and leaves its button checked.
        group->setEnabled(false);
        QCOMPARE(group->ItemIndex(), 0);
        QVERIFY(group->ItemButton(0)->isChecked());
    }

    // ---- hints ----

    void hintsFollowTheNearestSetting() {
        auto* label = new TStaticText(form_.get());
        label->setGeometry(0, 0, 50, 20);
        label->SetHint("hint");
        label->show();
        // The form's false setting governs the label while the label has none of its own.
        form_->SetShowHint(false);
        QVERIFY(!HintShown(label));
        QCOMPARE(ToolTipAfterHover(label), QString());
        // This sets the label's own setting, which overrides the form's because the nearest
        // setting wins.
        SetShowHint(label, true);
        QVERIFY(HintShown(label));
        QCOMPARE(ToolTipAfterHover(label), QString("hint"));
    }

    // ---- shell drops ----

    void dragQueryFileAnswersEveryWay() {
        DropProbe probe;
        // Three names of 11, 2 and 300 characters; the last is far longer than the probe's
        // four-byte buffer.
        DeliverDrop(&probe, {"/first/name", "/x", std::string(300, 'p')});
        QCOMPARE(probe.Count, 3u);
        QCOMPARE(probe.Lengths, std::vector<std::uint32_t>({11, 2, 300}));
        QCOMPARE(probe.CutReturned, 3u);
        // The fourth byte is the terminator written over the '?' fill, not a leftover from it.
        QCOMPARE(probe.Cut, std::string("/fi\0", 4));
        QCOMPARE(probe.PastEnd, 0u);
        QCOMPARE(OpenDropCount(), 0);
        // After DragFinish, the released handle reports no files.
        QCOMPARE(DragQueryFileA(probe.Handle, kDropQueryCount, nullptr, 0), 0u);
    }

    void localPathsFromUriList_data() {
        QTest::addColumn<QByteArray>("uriList");
        QTest::addColumn<QByteArrayList>("paths");
        // Each row gives a URI list and the paths LocalPathsFromUriList must return from it, in
        // order.
        QTest::newRow("crlf-separated")
            << QByteArray("file:///a\r\nfile:///b\r\n") << QByteArrayList({"/a", "/b"});
        QTest::newRow("lf-separated-no-final-newline")
            << QByteArray("file:///a\nfile:///b") << QByteArrayList({"/a", "/b"});
        QTest::newRow("comments-and-blank-lines")
            << QByteArray("# dropped\r\n\r\nfile:///a\r\n") << QByteArrayList({"/a"});
        QTest::newRow("localhost") << QByteArray("file://localhost/a") << QByteArrayList({"/a"});
        QTest::newRow("upper-case-scheme") << QByteArray("FILE:///a") << QByteArrayList({"/a"});
        QTest::newRow("single-slash-form") << QByteArray("file:/a/b") << QByteArrayList({"/a/b"});
        // Only an empty host or exactly localhost counts as local; other hosts and near matches
        // yield nothing.
        QTest::newRow("other-host-is-not-local")
            << QByteArray("file://server/a") << QByteArrayList();
        QTest::newRow("localhost-lookalike")
            << QByteArray("file://localhost2/a") << QByteArrayList();
        QTest::newRow("other-schemes")
            << QByteArray("http://h/a\r\nsmb://h/b\r\n") << QByteArrayList();
        QTest::newRow("percent-decoded-space")
            << QByteArray("file:///a%20b") << QByteArrayList({"/a b"});
        // Percent escapes decode to raw bytes, which are kept even when they are not valid UTF-8.
        QTest::newRow("bytes-that-are-not-utf8")
            << QByteArray("file:///%C6%FC.txt") << QByteArrayList({"/\xC6\xFC.txt"});
        QTest::newRow("query-and-fragment-dropped")
            << QByteArray("file:///a?x=1\r\nfile:///b#top") << QByteArrayList({"/a", "/b"});
        // No file name holds a NUL byte: the system would take "/x.txt" alone.
        QTest::newRow("nul-byte-names-no-file")
            << QByteArray("file:///x.txt%00y.txt\r\nfile:///z.txt") << QByteArrayList({"/z.txt"});
    }
    void localPathsFromUriList() {
        QFETCH(QByteArray, uriList);
        QFETCH(QByteArrayList, paths);
        QByteArrayList found;
        for (const std::string& path : LocalPathsFromUriList(uriList.toStdString())) {
            found << QByteArray::fromStdString(path);
        }
        QCOMPARE(found, paths);
    }

private:
    static QString ToolTipAfterHover(QWidget* widget) {
        // Hiding first stops a tooltip left over from an earlier check from being read as this
        // widget's.
        QToolTip::hideText();
        // A ToolTip help event at (2, 2) stands in for hovering over the widget, without waiting
        // for the hover delay.
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(widget, &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    // Pixels in the list's text colour along the top edge of the first row, right of any text.
    int MarkedPixelsOnTheFirstRowEdge() const {
        const QImage image = list_->viewport()->grab().toImage();
        const QRect pxRow = list_->ItemRect(0);
        const QRgb text = list_->palette().color(QPalette::Text).rgb();
        int marked = 0;
        // Scanning from the middle of the row to four pixels short of its right edge keeps clear
        // of the entry's text at the row's start.
        for (int x = pxRow.width() / 2; x < pxRow.width() - 4; ++x) {
            marked += image.pixel(x, pxRow.top()) == text ? 1 : 0;
        }
        return marked;
    }

    void Press(Qt::MouseButton button, QPoint pxAt) {
        // The point is in the viewport's coordinates, the same ones ItemRect and CheckBoxRect give
        // to the tests.
        QTest::mousePress(list_->viewport(), button, {}, pxAt);
        QTest::mouseRelease(list_->viewport(), button, {}, pxAt);
    }

    QList<bool> Marks() const {
        QList<bool> marks;
        for (int i = 0; i < list_->Count(); ++i) {
            marks << list_->Checked(i);
        }
        return marks;
    }

    // Owns the form; list_ points to its child and dangles between cleanup and the next init.
    std::unique_ptr<TForm> form_;
    TCheckListBox* list_ = nullptr;
};

QTEST_MAIN(ControlsTest)
#include "controls_test.moc"
