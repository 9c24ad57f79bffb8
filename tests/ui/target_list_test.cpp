// The target list: ADD through the open dialog, drops from the desktop, CUT, CLEAR, the list's
// count and scroll range, its check marks, and the preview on a right-click.
#include <algorithm>
#include <memory>
#include <sys/stat.h>

#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "exception_box_watcher.h"
#include "platform/components/list_box_message.h"
#include "platform/shell/drag_drop.h"
#include "ui_fixture.h"

using namespace tavik;
using namespace tavik::components;

namespace {

// Copies each entry's bytes in index order, so comparisons see the list's own order; an empty list
// gives an empty vector.
std::vector<std::string> Entries(const TCheckListBox& list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list.Count(); ++i) {
        entries.push_back(list.Item(i));
    }
    return entries;
}

// One mark per entry in index order, so a test can compare the whole list against, for example,
// QList<bool>(n, true) at once.
QList<bool> Marks(const TCheckListBox& list) {
    QList<bool> marks;
    for (int i = 0; i < list.Count(); ++i) {
        marks << list.Checked(i);
    }
    return marks;
}

QString Joined(const std::vector<std::string>& entries) {
    QStringList shown;
    for (const std::string& entry : entries) {
        // Percent-encodes every byte outside ASCII letters, digits and "/._-", so names that are
        // not UTF-8 show as %XX in a failed comparison instead of broken text; for example "a
        // b%c.txt" shows as "a%20b%25c.txt".
        shown << QString::fromLatin1(QByteArray::fromStdString(entry).toPercentEncoding("/._-"));
    }
    return shown.join(" | ");
}

// Runs `step` on the open dialog named `name` as soon as it shows.
void WhenDialogShows(std::function<void(QFileDialog&)> step) {
    // The button's click returns only after the dialog has closed, so the step has to run from a
    // timer that fires inside the dialog's own event loop; it polls every 10 ms until the dialog
    // is visible.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (dialog != nullptr && dialog->isVisible() &&
                dialog->objectName() == TOpenDialog::kDialogName) {
                // The timer is stopped and given to deleteLater before the step runs, so the step
                // runs once even if it spins the event loop; deleteLater is used because this
                // lambda is running from the timer's own signal.
                timer->stop();
                timer->deleteLater();
                step(*dialog);
                return;
            }
        }
    });
    timer->start(10);
}

// Types `names` (quoted, as the dialog takes several) and presses Enter.
void ChooseInDialog(QFileDialog& dialog, const QString& folder, const QStringList& names) {
    dialog.setDirectory(folder);
    // The line edit is looked up by its object name inside Qt's own, non-native dialog; without it
    // the test fails here instead of hanging.
    auto* edit = dialog.findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(edit != nullptr);
    QStringList quoted;
    for (const QString& name : names) {
        // Each name is quoted so the edit takes several; {"b.txt", "a.txt"} becomes "\"b.txt\"
        // \"a.txt\"".
        quoted << "\"" + name + "\"";
    }
    edit->setText(quoted.join(" "));
    // Enter accepts the dialog, which emits filesSelected before the click that opened it returns.
    QTest::keyClick(edit, Qt::Key_Return);
}

// Opens `folder`, selects every file in it once the dialog lists all `count`, and presses Open.
void SelectAllInDialog(QFileDialog& dialog, const QString& folder, int count) {
    dialog.setDirectory(folder);
    auto* view = dialog.findChild<QListView*>("listView");
    QVERIFY(view != nullptr);
    // The dialog's model fills its rows asynchronously, so selecting at once could miss files;
    // with 20,000 files this waits up to 60 seconds for every row.
    QTRY_VERIFY_WITH_TIMEOUT(view->model()->rowCount(view->rootIndex()) == count, 60000);
    view->selectAll();
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttonBox");
    QVERIFY(buttons != nullptr);
    // Pressing Open hands over the view's selection rather than the text typed into the edit.
    buttons->button(QDialogButtonBox::Open)->click();
}

// Closes the first window other than `main` that shows, noting the mark of entry 0 then.
class PreviewWatcher {
public:
    PreviewWatcher(TFormMain& main) : main_(main) {
        // Polls every 10 ms, so it also runs while a modal preview's event loop holds the press
        // that opened it.
        QObject::connect(&timer_, &QTimer::timeout, [this] { CloseOpenPreview(); });
        timer_.start(10);
    }
    // How many previews this watcher has closed; tests expect 0 or 1.
    int Shown = 0;
    // Entry 0's mark at the moment a preview was seen, which shows whether a toggle happened
    // before or after the preview.
    bool MarkWhileShown = false;

private:
    void CloseOpenPreview() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TForm*>(widget);
            // Only visible modal forms other than the main window count, so the main window itself
            // is never closed.
            if (form != nullptr && form != &main_ && form->isVisible() && form->Modal()) {
                ++Shown;
                MarkWhileShown = main_.TargetBox->Checked(0);
                form->Close();
            }
        }
    }
    // Held by reference, so the watcher must not outlive the form; each test keeps it as a local.
    TFormMain& main_;
    // Destroyed with the watcher, which ends the polling when the test returns.
    QTimer timer_;
};

} // namespace

class TargetListTest : public QObject, test::WindowFixture {
    Q_OBJECT
private slots:
    // Each test gets a fresh main window and an empty temporary folder.
    void init() { OpenWindow(); }
    void cleanup() {
        CloseWindow();
        // Every test, including the failing drops, must leave no drop handle open.
        QCOMPARE(shell::OpenDropCount(), 0);
    }

    // ---- ADD ----

    // The entries follow the order in which the dialog hands over its selection.
    void addTakesTheChosenFilesInOrderTicked() {
        const std::string a = Path("a.txt");
        const std::string b = Path("b.txt");
        test::WriteBytes(a, "A");
        test::WriteBytes(b, "B");
        std::vector<std::string> handedOver;
        WhenDialogShows([this, &handedOver](QFileDialog& dialog) {
            // ADD must ask Qt's own dialog for several existing files; the helpers depend on its
            // child widgets.
            QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
            QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
            QObject::connect(&dialog, &QFileDialog::filesSelected,
                             [&handedOver](const QStringList& files) {
                                 for (const QString& file : files) {
                                     handedOver.push_back(QFile::encodeName(file).toStdString());
                                 }
                             });
            // The names are typed in reverse order, so a list that sorted its entries would fail
            // the order check below.
            ChooseInDialog(dialog, dir_->path(), {"b.txt", "a.txt"});
        });
        QTest::mouseClick(form_->Btn_TARGET, Qt::LeftButton);
        QCOMPARE(form_->TargetBox->Count(), 2);
        // Compared against the order filesSelected emitted, since the dialog, not the typing,
        // decides the order handed over.
        QCOMPARE(Joined(Entries(*form_->TargetBox)), Joined(handedOver));
        std::vector<std::string> sorted = Entries(*form_->TargetBox);
        std::sort(sorted.begin(), sorted.end());
        // Sorted, the entries must be exactly the two full paths, with nothing missing or doubled.
        QCOMPARE(Joined(sorted), Joined({a, b}));
        QCOMPARE(Marks(*form_->TargetBox), QList<bool>({true, true}));
        QCOMPARE(form_->StatusBar1->PanelText(0), QString(" Ready"));
        // The count is right-aligned in four places after a leading space, giving "    2 Files".
        QCOMPARE(form_->StatusBar1->PanelText(1), QString("    2 Files"));
        QVERIFY(form_->TargetBox->isVisible());
    }

    void addCancelledChangesNothing() {
        form_->StatusBar1->SetPanelText(0, "before");
        // Rejecting must leave panel 0 at the "before" value, showing it is not rewritten on
        // cancel.
        WhenDialogShows([](QFileDialog& dialog) { dialog.reject(); });
        QTest::mouseClick(form_->Btn_TARGET, Qt::LeftButton);
        QCOMPARE(form_->TargetBox->Count(), 0);
        QCOMPARE(form_->StatusBar1->PanelText(0), QString("before"));
        QCOMPARE(form_->StatusBar1->PanelText(1), QString());
    }

    // Mended fault: a choice whose names came to more than 8,192 characters added nothing and
    // said nothing. Every chosen file arrives, in order, whatever the names' total length.
    void addTakesAChoiceOfAnyLength() {
        QStringList names;
        for (int i = 0; i < 20000; ++i) {
            // Zero-padded to five digits, for example 7 becomes "00007.txt", so sorting as strings
            // matches numeric order and the ends are 00000 and 19999; the names alone come to
            // 180,000 characters.
            names << QString("%1.txt").arg(i, 5, 10, QChar('0'));
            test::WriteBytes(Path(names.back().toLatin1()), "");
        }
        std::vector<std::string> handedOver;
        WhenDialogShows([this, &names, &handedOver](QFileDialog& dialog) {
            QObject::connect(&dialog, &QFileDialog::filesSelected,
                             [&handedOver](const QStringList& files) {
                                 for (const QString& file : files) {
                                     handedOver.push_back(QFile::encodeName(file).toStdString());
                                 }
                             });
            SelectAllInDialog(dialog, dir_->path(), static_cast<int>(names.size()));
        });
        QTest::mouseClick(form_->Btn_TARGET, Qt::LeftButton);
        // Shows that the dialog handed over every file before the list's count is checked.
        QCOMPARE(handedOver.size(), size_t{20000});
        QCOMPARE(form_->TargetBox->Count(), 20000);
        QVERIFY(Entries(*form_->TargetBox) == handedOver);
        std::vector<std::string> sorted = handedOver;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted.front(), Path("00000.txt"));
        QCOMPARE(sorted.back(), Path("19999.txt"));
        // On the sorted copy, adjacent_find finds no two equal entries, so no file arrived twice.
        QVERIFY(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
        QVERIFY(form_->TargetBox->Checked(0) && form_->TargetBox->Checked(19999));
        QCOMPARE(form_->StatusBar1->PanelText(0), QString(" Ready"));
        // Five digits overflow the four places and the field widens, keeping the leading space.
        QCOMPARE(form_->StatusBar1->PanelText(1), QString(" 20000 Files"));
    }

    // ---- drops ----

    void drop_data() {
        QTest::addColumn<QByteArrayList>("names");
        QTest::addColumn<QByteArray>("extraLines");
        QTest::addColumn<int>("expected");
        QTest::newRow("several-files-in-order")
            << QByteArrayList({"b.txt", "a.txt", "c"}) << QByteArray() << 3;
        // A name in UTF-8 outside ASCII.
        QTest::newRow("japanese-utf8-name") << QByteArrayList({"日本語.txt"}) << QByteArray() << 1;
        QTest::newRow("euc-bytes-not-utf8")
            << QByteArrayList({"\xC6\xFC\xCB\xDC.txt"}) << QByteArray() << 1;
        QTest::newRow("space-and-percent") << QByteArrayList({"a b%c.txt"}) << QByteArray() << 1;
        // An http URL, a comment line and a file URL with a host other than the local one sit
        // before the file URL; none of them may enter the list.
        QTest::newRow("non-file-urls-left-out")
            << QByteArrayList({"kept.txt"})
            << QByteArray("http://example.com/x.txt\r\n# a comment\r\nfile://elsewhere/y\r\n") << 1;
    }
    // Every dropped name arrives ticked, byte for byte, in the order of the drop.
    void drop() {
        QFETCH(QByteArrayList, names);
        QFETCH(QByteArray, extraLines);
        QFETCH(int, expected);
        // The extra lines go first, so the kept files follow them in the drop.
        QByteArray uriList = extraLines;
        std::vector<std::string> paths;
        for (const QByteArray& name : names) {
            paths.push_back(Path(name));
            test::WriteBytes(paths.back(), "x");
            // Lines end in CRLF, as text/uri-list uses.
            uriList += test::FileUrl(paths.back()) + "\r\n";
        }
        QVERIFY(test::DropUriList(*form_, uriList));
        QCOMPARE(form_->TargetBox->Count(), expected);
        QCOMPARE(Joined(Entries(*form_->TargetBox)), Joined(paths));
        QCOMPARE(Marks(*form_->TargetBox), QList<bool>(expected, true));
        QCOMPARE(form_->StatusBar1->PanelText(0), QString(" Ready"));
        QCOMPARE(form_->StatusBar1->PanelText(1), QString("    %1 Files").arg(expected));
        QVERIFY(form_->TargetBox->isVisible());
    }

    void droppedJapaneseNameShowsAsJapanese() {
        const std::string path = Path("日本語.txt");
        QVERIFY(test::DropUriList(*form_, test::FileUrl(path)));
        // ItemText is the decoded text shown on screen, while Item holds the raw bytes.
        QVERIFY(form_->TargetBox->ItemText(0).endsWith(QString("/日本語.txt")));
    }

    void droppedFolderIsListedLikeAFile() {
        QVERIFY(QDir(dir_->path()).mkdir("folder"));
        const std::string path = Path("folder");
        QVERIFY(test::DropUriList(
            *form_, "file://localhost" + QByteArray::fromStdString(path).toPercentEncoding("/")));
        QCOMPARE(Joined(Entries(*form_->TargetBox)), Joined({path}));
    }

    // Mended fault: a name longer than 255 bytes is kept whole; cut at 255 it could name
    // another file, which CONVERT would rewrite.
    void droppedLongPathIsKeptWhole() {
        std::string path = QFile::encodeName(dir_->path()).toStdString();
        // Each pass adds 61 bytes and makes one level at a time, since mkdir creates no parents;
        // the loop stops once the path reaches 300 bytes.
        while (path.size() < 300) {
            path += "/" + std::string(60, 'd');
            QVERIFY(QDir().mkdir(QFile::decodeName(QByteArray::fromStdString(path))));
        }
        path += "/file.txt";
        test::WriteBytes(path, "x");
        QVERIFY(test::DropUriList(*form_, test::FileUrl(path)));
        QCOMPARE(form_->TargetBox->Count(), 1);
        // The lengths are compared first, so a name cut short fails with a plain size mismatch.
        QCOMPARE(form_->TargetBox->Item(0).size(), path.size());
        QCOMPARE(form_->TargetBox->Item(0), path);
    }

    void dropWithoutLocalFilesIsRefused() {
        form_->StatusBar1->SetPanelText(0, "before");
        QVERIFY(!test::DropUriList(*form_, "http://example.com/a.txt\r\n"));
        QCOMPARE(form_->TargetBox->Count(), 0);
        QCOMPARE(form_->StatusBar1->PanelText(0), QString("before"));
    }

    void dropAfterTheWindowWithdrewIsRefused() {
        // With acceptance withdrawn, the drag-enter is not accepted and DropUriList returns false
        // before any drop is sent.
        shell::DragAcceptFiles(form_.get(), false);
        QVERIFY(!test::DropUriList(*form_, test::FileUrl(Path("a.txt"))));
        QCOMPARE(form_->TargetBox->Count(), 0);
    }

    // Mended fault: when adding the names fails part-way, the list shows again with " Ready",
    // the handle is released, and the error box reports the failure.
    void failedDropShowsTheListAgainAndReady() {
        // A capacity of two makes adding the third name fail part-way; the files need not exist
        // for the list to take their names.
        form_->TargetBox->SetCapacity(2);
        QByteArray uriList;
        for (const char* name : {"1", "2", "3"}) {
            uriList += test::FileUrl(Path(name)) + "\r\n";
        }
        test::ExceptionBoxWatcher watcher;
        // The drop still counts as accepted even though adding failed.
        QVERIFY(test::DropUriList(*form_, uriList));
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Caption, QString("Tavik"));
        QCOMPARE(form_->TargetBox->Count(), 2);
        QVERIFY(form_->TargetBox->isVisible());
        QCOMPARE(form_->StatusBar1->PanelText(0), QString(" Ready"));
        QCOMPARE(form_->StatusBar1->PanelText(1), QString("    2 Files"));
        QCOMPARE(shell::OpenDropCount(), 0);
    }

    // The name that is not UTF-8 is converted under its exact bytes.
    void droppedFileIsConvertedUnderItsExactName() {
        const std::string path = Path("\xC6\xFC\xCB\xDC.txt");
        test::WriteBytes(path, "\xA4\xA2");
        QVERIFY(test::DropUriList(*form_, test::FileUrl(path)));
        // Made after the drop, so only error boxes raised by the conversion are counted.
        test::ExceptionBoxWatcher watcher;
        test::ConvertAndWait(*form_);
        // On failure, the message is the text of the last error box.
        QVERIFY2(watcher.Count() == 0, qPrintable(watcher.Count() ? watcher.Last().Text : ""));
        QCOMPARE(test::ReadBytes(path).toHex(' '), QByteArray("82 a0 1a"));
        // The original bytes are kept, unchanged, beside the file under the same exact name plus
        // ".bak".
        QCOMPARE(test::ReadBytes(path + ".bak").toHex(' '), QByteArray("a4 a2"));
    }

    // ---- CUT, CLEAR, UpdateListInfo ----

    void cut_data() {
        QTest::addColumn<QList<bool>>("marks");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("all-ticked-changes-nothing")
            << QList<bool>({true, true, true}) << QList<int>({0, 1, 2});
        QTest::newRow("none-ticked-empties") << QList<bool>({false, false}) << QList<int>();
        QTest::newRow("mixed-keeps-ticked-in-order")
            << QList<bool>({true, false, false, true, false}) << QList<int>({0, 3});
        QTest::newRow("empty-list") << QList<bool>() << QList<int>();
    }
    void cut() {
        QFETCH(QList<bool>, marks);
        QFETCH(QList<int>, kept);
        std::vector<std::string> names;
        for (int i = 0; i < marks.size(); ++i) {
            // Made-up paths with nothing on disk, so only the marks decide what stays.
            names.push_back("/entry/" + std::to_string(i));
            Append(names.back(), marks[i]);
        }
        QTest::mouseClick(form_->Btn_DROP, Qt::LeftButton);
        std::vector<std::string> expected;
        for (int i : kept) {
            expected.push_back(names[static_cast<size_t>(i)]);
        }
        QCOMPARE(Joined(Entries(*form_->TargetBox)), Joined(expected));
        // Whatever stays is still ticked, and the count panel follows the new length.
        QCOMPARE(Marks(*form_->TargetBox), QList<bool>(kept.size(), true));
        QCOMPARE(form_->StatusBar1->PanelText(1),
                 QString("    %1 Files").arg(static_cast<int>(kept.size())));
    }

    void clearEmptiesTheList() {
        // A 100-character entry widens the extent, so clearing has to bring it back down.
        form_->TargetBox->Add(std::string(100, 'p'));
        form_->TargetBox->Add("/b");
        QTest::mouseClick(form_->Btn_CLEAR, Qt::LeftButton);
        QCOMPARE(form_->TargetBox->Count(), 0);
        QCOMPARE(form_->StatusBar1->PanelText(1), QString("    0 Files"));
        // Read through the message interface, the extent after clearing is the bare 40 with no
        // entry.
        QCOMPARE(form_->TargetBox->Perform(components::LB_GETHORIZONTALEXTENT, 0, 0), 40);
        QCOMPARE(form_->TargetBox->horizontalScrollBar()->maximum(), 0);
    }

    // The extent is the widest entry in the list's font plus 40; the list scrolls over it.
    void extentFollowsTheWidestEntry() {
        const std::string shortPath = Path("s");
        // 180 characters make the entry wider than the viewport; the check below guards that
        // premise.
        const std::string longPath = Path(QByteArray(180, 'w'));
        QVERIFY(
            test::DropUriList(*form_, test::FileUrl(shortPath) + "\r\n" + test::FileUrl(longPath)));
        const QFontMetrics metrics(form_->TargetBox->font());
        const int pxLong = metrics.horizontalAdvance(form_->TargetBox->ItemText(1));
        QVERIFY(pxLong > form_->TargetBox->viewport()->width());
        QCOMPARE(form_->TargetBox->HorizontalExtent(), pxLong + 40);
        // The scroll range is the extent less the viewport's width; for example, an extent of
        // 1,300 and a width of 400 give a maximum of 900.
        QCOMPARE(form_->TargetBox->horizontalScrollBar()->maximum(),
                 pxLong + 40 - form_->TargetBox->viewport()->width());
        QTest::mouseClick(form_->Btn_CLEAR, Qt::LeftButton);
        QCOMPARE(form_->TargetBox->HorizontalExtent(), 40);
    }

    void countIsRightAlignedInFourPlaces_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one") << 1 << "    1 Files";
        QTest::newRow("four-digits") << 1234 << " 1234 Files";
        QTest::newRow("five-digits-overflow") << 12345 << " 12345 Files";
    }
    void countIsRightAlignedInFourPlaces() {
        QFETCH(int, count);
        QFETCH(QString, shown);
        // Up to 12,345 ticked entries; clicking the button after them keeps every one and redraws
        // the count panel.
        for (int i = 0; i < count; ++i) {
            Append("/x", true);
        }
        QTest::mouseClick(form_->Btn_DROP, Qt::LeftButton);
        QCOMPARE(form_->StatusBar1->PanelText(1), shown);
    }

    // ---- the right-click preview ----

    void rightClickOnTextPreviewsAndKeepsTheMark() {
        AddExisting(false);
        PreviewWatcher preview(*form_);
        // A right-click on the text shows the preview once and leaves the mark alone.
        Press(Qt::RightButton, TextPoint(0));
        QCOMPARE(preview.Shown, 1);
        QCOMPARE(form_->TargetBox->Checked(0), false);
    }

    // The mark toggles once the preview that the same press opened has closed.
    void rightClickOnCheckBoxTogglesAfterThePreview() {
        AddExisting(false);
        PreviewWatcher preview(*form_);
        Press(Qt::RightButton, CheckPoint(0));
        QCOMPARE(preview.Shown, 1);
        // While the preview was up, the mark was still off; it turns on only after the preview has
        // closed.
        QCOMPARE(preview.MarkWhileShown, false);
        QCOMPARE(form_->TargetBox->Checked(0), true);
    }

    void rightClickBelowTheLastEntryDoesNothing() {
        AddExisting(true);
        PreviewWatcher preview(*form_);
        // A point in the check box column but below the only entry, so there is no row to act on.
        Press(Qt::RightButton, QPoint(CheckPoint(0).x(), 5 * 12 + 3));
        QCOMPARE(preview.Shown, 0);
        QCOMPARE(form_->TargetBox->Checked(0), true);
    }

    void leftClickOnTextOnlySelects() {
        AddExisting(false);
        PreviewWatcher preview(*form_);
        Press(Qt::LeftButton, TextPoint(0));
        QCOMPARE(preview.Shown, 0);
        // A left click on the text selects entry 0 without toggling it.
        QCOMPARE(form_->TargetBox->ItemIndex(), 0);
        QCOMPARE(form_->TargetBox->Checked(0), false);
    }

    void rightClickOnCheckBoxOfUnreadableFileShowsErrorAndKeepsMark() {
        // The file is never written, and Add alone leaves the entry unticked.
        form_->TargetBox->Add(Path("missing.txt"));
        PreviewWatcher preview(*form_);
        test::ExceptionBoxWatcher watcher;
        Press(Qt::RightButton, CheckPoint(0));
        QCOMPARE(watcher.Count(), 1);
        // The program's own message text, matched exactly.
        QCOMPARE(watcher.Last().Text, QString("ﾌｧｲﾙが見つかりません."));
        QCOMPARE(preview.Shown, 0);
        QCOMPARE(form_->TargetBox->Checked(0), false);
    }

private:
    void AddExisting(bool checked) {
        const std::string path = Path("shown.txt");
        test::WriteBytes(path, "0123456789");
        Append(path, checked);
    }
    // The centre of the entry's check box, in viewport coordinates.
    QPoint CheckPoint(int index) const { return form_->TargetBox->CheckBoxRect(index).center(); }
    QPoint TextPoint(int index) const {
        // A point offset from the entry's top-left corner, used as a press on the text rather than
        // on the check box.
        return form_->TargetBox->ItemRect(index).topLeft() + QPoint(40, 6);
    }
};

// Creates the application object and runs each slot; the moc include below is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TargetListTest)
#include "target_list_test.moc"
