// The component layer's application object, forms and exception dispatch.
#include <stdexcept>
#include <string>

#include <QSignalSpy>
#include <QTest>

#include "exception_box_watcher.h"
#include "platform/components/application.h"
#include "platform/components/check_list_box.h"
#include "platform/components/event_dispatch.h"
#include "platform/components/form.h"
#include "platform/runtime/io_error.h"

using namespace tavik::components;

namespace {

// A form that counts its events and closes with a chosen action.
class ProbeForm : public TForm {
public:
    ProbeForm() { DoCreate(); }
    int Created = 0;
    int Closed = 0;
    TCloseAction CloseWith = TCloseAction::caHide;
    bool RaiseOnClose = false;

protected:
    void FormCreate(TObject*) override { ++Created; }
    void FormClose(TObject*, TCloseAction& Action) override {
        ++Closed;
        if (RaiseOnClose) {
            throw std::runtime_error("cannot close");
        }
        Action = CloseWith;
    }
};

} // namespace

class ComponentsTest : public QObject {
    Q_OBJECT
private slots:
    // Every exception box takes this title as its caption, which is what the caption check below
    // compares against.
    void initTestCase() { Application().SetTitle("Tavik"); }

    void raisingHandlerShowsBoxAndReturns() {
        tavik::test::ExceptionBoxWatcher watcher;
        // IoError is an exception type like any other here; Fire has to turn it into a box instead
        // of letting it leave.
        TNotifyEvent handler = [](TObject*) { throw tavik::rtl::IoError(183); };
        // Fire reports false when the handler throws, and the exception becomes exactly one
        // critical box.
        QVERIFY(!Fire(handler, nullptr));
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Caption, QString("Tavik"));
        QCOMPARE(watcher.Last().Text, QString("I/O ｴﾗｰ (183)"));
        QCOMPARE(watcher.Last().Icon, QMessageBox::Critical);
    }

    // The rows cover plain ASCII, UTF-8, bytes that are not UTF-8 and markup characters; each must
    // reach the box exactly as the list box renders the same bytes.
    void boxNamesTheFileBeneathTheMessage_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("ascii") << QByteArray("/tmp/a.txt");
        QTest::newRow("japanese-utf8") << QByteArray("/tmp/日本語.txt");
        QTest::newRow("euc-bytes-not-utf8") << QByteArray("/tmp/\xC6\xFC\xCB\xDC.txt");
        QTest::newRow("markup-stays-plain") << QByteArray("/tmp/<b>x</b>&amp;.txt");
    }
    // The message keeps its designed text; the path beneath it reads as the list shows it, and
    // Ctrl+C copies both.
    void boxNamesTheFileBeneathTheMessage() {
        QFETCH(QByteArray, path);
        TCheckListBox list(nullptr);
        // The list's own rendering of the path is the reference, which holds the box and the list
        // to a single way of showing any byte sequence.
        const QString shownInList = list.ItemText(list.Add(path.toStdString()));
        tavik::test::ExceptionBoxWatcher watcher;
        ShowException("ﾌｧｲﾙが見つかりません", path.toStdString());
        QCOMPARE(watcher.Count(), 1);
        // A full stop is appended to the message given to ShowException.
        QCOMPARE(watcher.Last().Text, QString("ﾌｧｲﾙが見つかりません."));
        QCOMPARE(watcher.Last().InformativeText, shownInList);
        // Markup in a path must show literally, so the informative text has to be plain rather
        // than rich text.
        QVERIFY(watcher.Last().InformativePlain);
        QVERIFY2(watcher.Last().Copied.contains("ﾌｧｲﾙが見つかりません.\n"),
                 qPrintable(watcher.Last().Copied));
        QVERIFY2(watcher.Last().Copied.contains(shownInList + "\n"),
                 qPrintable(watcher.Last().Copied));
    }

    void boxWithoutAPathHasNoInformativeText() {
        tavik::test::ExceptionBoxWatcher watcher;
        TNotifyEvent handler = [](TObject*) { throw std::runtime_error("plain failure"); };
        // Without a path the box carries only the message with its appended full stop, and no
        // informative text.
        QVERIFY(!Fire(handler, nullptr));
        QCOMPARE(watcher.Last().Text, QString("plain failure."));
        QCOMPARE(watcher.Last().InformativeText, QString());
    }

    void handlerThatReturnsShowsNothing() {
        tavik::test::ExceptionBoxWatcher watcher;
        int runs = 0;
        TNotifyEvent handler = [&](TObject*) { ++runs; };
        QVERIFY(Fire(handler, nullptr));
        QCOMPARE(runs, 1);
        QCOMPARE(watcher.Count(), 0);
        // An empty TNotifyEvent does nothing and still counts as success.
        QVERIFY(Fire(TNotifyEvent{}, nullptr));
    }

    void formCreateRunsOnce() {
        ProbeForm form;
        QCOMPARE(form.Created, 1);
        // Creating the form runs FormCreate but does not show it.
        QVERIFY(!form.isVisible());
    }

    void showModalReturnsOnceClosed() {
        ProbeForm form;
        // The timer fires inside ShowModal's own event loop after the form is on screen; setting
        // the result and closing there is what lets ShowModal return 7.
        QTimer::singleShot(20, &form, [&] {
            QVERIFY(form.isVisible());
            QVERIFY(form.Modal());
            form.ModalResult = 7;
            form.Close();
        });
        QCOMPARE(form.ShowModal(), 7);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.Closed, 1);
    }

    void closeActionNoneKeepsFormOpen() {
        ProbeForm form;
        // caNone refuses the close: FormClose runs once, but the form stays visible.
        form.CloseWith = TCloseAction::caNone;
        form.Show();
        form.Close();
        QVERIFY(form.isVisible());
        QCOMPARE(form.Closed, 1);
    }

    void raisingFormCloseKeepsFormOpenAndShowsBox() {
        tavik::test::ExceptionBoxWatcher watcher;
        ProbeForm form;
        form.RaiseOnClose = true;
        form.Show();
        // The throw in FormClose becomes a box, and the close is abandoned.
        form.Close();
        QVERIFY(form.isVisible());
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Text, QString("cannot close."));
    }

    void leftClickOnClientAreaFiresOnClick() {
        ProbeForm form;
        form.SetClientSize(200, 100);
        int clicks = 0;
        form.OnClick = [&](TObject* sender) {
            QCOMPARE(sender, &form);
            ++clicks;
        };
        form.Show();
        // Only the left button counts as a click, so the right press must leave clicks at 0.
        QTest::mouseClick(&form, Qt::RightButton, {}, QPoint(50, 50));
        QCOMPARE(clicks, 0);
        QTest::mouseClick(&form, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(clicks, 1);
    }

    void screenCentredFormIsCentred() {
        ProbeForm form;
        form.SetClientSize(410, 348);
        form.SetPosition(TPosition::poScreenCenter);
        form.Show();
        const QPoint screenCentre = QGuiApplication::primaryScreen()->geometry().center();
        // One pixel of slack in each axis allows for halving an odd frame size.
        QVERIFY(qAbs(form.frameGeometry().center().x() - screenCentre.x()) <= 1);
        QVERIFY(qAbs(form.frameGeometry().center().y() - screenCentre.y()) <= 1);
    }

    void designedPositionIsKept() {
        ProbeForm form;
        form.SetClientSize(100, 100);
        form.SetLeftTop(45, 27);
        form.Show();
        QCOMPARE(form.pos(), QPoint(45, 27));
    }

    void dialogBorderFixesTheSize() {
        ProbeForm form;
        form.SetBorderStyle(TFormBorderStyle::bsDialog);
        form.SetClientSize(448, 399);
        // A dialog border fixes the size, so the minimum and maximum both equal the client size
        // set after it.
        QCOMPARE(form.minimumSize(), QSize(448, 399));
        QCOMPARE(form.maximumSize(), QSize(448, 399));
    }

    // The main window's close ends Run; Run then destroys the forms it created.
    void runEndsWhenTheMainFormCloses() {
        ProbeForm* main = nullptr;
        ProbeForm* other = nullptr;
        // The form created first becomes the main form; Run shows it while the second form stays
        // hidden.
        Application().CreateForm(main);
        Application().CreateForm(other);
        QCOMPARE(Application().MainForm(), main);
        QTimer::singleShot(50, main, [&] {
            QVERIFY(main->isVisible());
            QVERIFY(!other->isVisible());
            main->Close();
        });
        // If Run never returns, the failsafe fails the test after five seconds; finding it still
        // active afterwards proves that Run came back first.
        QTimer failsafe;
        failsafe.setSingleShot(true);
        QObject::connect(&failsafe, &QTimer::timeout, [] { QFAIL("Run did not return"); });
        failsafe.start(5000);
        Application().Run();
        QVERIFY(failsafe.isActive());
    }
};

QTEST_MAIN(ComponentsTest)
#include "components_test.moc"
