// FormPrev as a window: its settings, opening, paging by scroll bar and keys, closing, and the
// files it cannot show.
#include <filesystem>
#include <functional>
#include <memory>

#include <unistd.h>

#include <QApplication>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "exception_box_watcher.h"
#include "platform/components/application.h"
#include "platform/components/canvas.h"
#include "platform/components/event_dispatch.h"
#include "platform/components/fonts.h"
#include "platform/runtime/io_error.h"
#include "preview/UnitPrev.h"
#include "preview/open_preview.h"
#include "preview_fixture.h"

using tavik::FormPrev;
using tavik::TFormPrev;
using tavik::components::CanvasRecord;
using tavik::test::ShowCounter;

namespace {

// Opens the preview of `path` and runs `inside` while it is shown; closes it afterwards if
// `inside` left it open. `inside` must not use QVERIFY: a check that returned early would leave
// the modal loop running. It records what it sees, and the test checks that afterwards.
void PreviewWhile(const std::string& path, const std::function<void()>& inside) {
    // The timer is armed before OpenPreview because that call does not return until the preview
    // closes; the zero-delay shot is then delivered from the preview's own modal loop, so `inside`
    // runs while the window is shown.
    QTimer whileOpen; // goes with this call, also when the preview did not open
    whileOpen.setSingleShot(true);
    QObject::connect(&whileOpen, &QTimer::timeout, [&inside] {
        inside();
        // `inside` may already have closed the preview, for example with Escape or a click on the
        // page, so only a preview still shown is closed here; otherwise OpenPreview would never
        // return.
        if (FormPrev->isVisible()) {
            FormPrev->Close();
        }
    });
    whileOpen.start(0);
    tavik::OpenPreview(path);
}

// Walks the recorded texts from the newest back and returns the last one drawn at the top-left
// corner, which is the header of the most recently painted page; gives an empty string when no
// such text was drawn.
QString LastHeader(const CanvasRecord& record) {
    for (auto text = record.Texts.rbegin(); text != record.Texts.rend(); ++text) {
        if (text->At == QPoint(0, 0)) {
            return text->Text;
        }
    }
    return {};
}

} // namespace

class FormPrevTest : public QObject {
    Q_OBJECT
private slots:
    // The application title is set because the error boxes take it as their caption, as the
    // missing-file case checks.
    void initTestCase() {
        tavik::components::Application().SetTitle("Tavik");
        form_ = std::make_unique<TFormPrev>();
        // The global FormPrev pointer is what OpenPreview and the checks use, so it must point at
        // the form owned here for the whole run.
        FormPrev = form_.get();
        // Every text the page canvas draws is also collected in record_, which LastHeader reads.
        FormPrev->Image1->Canvas().SetRecord(&record_);
    }
    void cleanupTestCase() {
        // The global is cleared before the form is destroyed so it never points at a deleted
        // window.
        FormPrev = nullptr;
        form_.reset();
    }
    // Each case starts with an empty record, so LastHeader sees only that case's drawing.
    void init() { record_.Clear(); }

    void windowSettings() {
        QCOMPARE(FormPrev->Caption(), QString("FormPrev"));
        QCOMPARE(FormPrev->BorderStyle(), tavik::components::TFormBorderStyle::bsDialog);
        // Equal minimum and maximum sizes keep the dialog at a fixed 448 x 399.
        QCOMPARE(FormPrev->minimumSize(), QSize(448, 399));
        QCOMPARE(FormPrev->maximumSize(), QSize(448, 399));
        QCOMPARE(QPoint(FormPrev->Left(), FormPrev->Top()), QPoint(45, 27));
        QCOMPARE(FormPrev->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(FormPrev->font(), tavik::components::JapaneseFont(12));
        QVERIFY(!FormPrev->isVisible());
    }

    void imageFillsTheClientAreaAndTheBarItsUpperRightEdge() {
        QCOMPARE(FormPrev->Image1->geometry(), QRect(0, 0, 448, 399));
        QCOMPARE(FormPrev->Image1->Picture().size(), QSize(448, 399));
        // The bar runs from x 432 to 448, the right edge of the 448-wide image, and covers only
        // the upper 203 pixels.
        QCOMPARE(FormPrev->ScrollBar1->geometry(), QRect(432, 0, 16, 203));
        QCOMPARE(FormPrev->ScrollBar1->orientation(), Qt::Vertical);
        QCOMPARE(FormPrev->ScrollBar1->Min(), 1);
        QCOMPARE(FormPrev->ScrollBar1->LargeChange(), 16);
        QCOMPARE(FormPrev->ScrollBar1->SmallChange(), 1);
    }

    void scrollBarIsTheOnlyControlThatTakesTheFocus() {
        for (QWidget* child : FormPrev->findChildren<QWidget*>()) {
            const bool focusable = child->focusPolicy() != Qt::NoFocus;
            QCOMPARE(focusable, child == FormPrev->ScrollBar1);
        }
    }

    void previewLeftAtPageFiveReopensAtPageOne() {
        // Ten pages of 512 bytes make a file of 0x1400 = 5120 bytes.
        const std::string path = files_.Write("ten.bin", tavik::test::Letters(10 * 512));
        QString headerAtFive;
        PreviewWhile(path, [&] {
            FormPrev->ScrollBar1->SetPosition(5);
            headerAtFive = LastHeader(record_);
        });
        // Page 5 starts at (5 - 1) * 512 = 2048 = 0x800, shown in hex against the file size.
        QCOMPARE(headerAtFive, QString("[00000800/00001400](ten.bin)"));
        // The page survives the close, so the return to page 1 checked below is done when the
        // preview opens again.
        QCOMPARE(FormPrev->Page, 5);
        record_.Clear();
        std::int64_t page = 0;
        int position = 0;
        QString header;
        bool shown = false;
        PreviewWhile(path, [&] {
            shown = FormPrev->isVisible() && FormPrev->Modal();
            page = FormPrev->Page;
            position = FormPrev->ScrollBar1->Position();
            header = LastHeader(record_);
        });
        QVERIFY(shown);
        QCOMPARE(page, 1);
        QCOMPARE(position, 1);
        QCOMPARE(header, QString("[00000000/00001400](ten.bin)"));
    }

    // The keys go to the scroll bar, which has the focus once the preview shows.
    void arrowAndPageKeysMoveThroughThePages() {
        // 40 * 512 = 20480 bytes: a position past the last full page exists, at offset 0x5000,
        // which is the file size itself.
        const std::string path = files_.Write("forty.bin", tavik::test::Letters(40 * 512));
        bool focused = false;
        std::vector<std::int64_t> pages;
        PreviewWhile(path, [&] {
            const bool active = QTest::qWaitForWindowActive(FormPrev);
            QWidget* focus = QApplication::focusWidget();
            focused = active && focus == FormPrev->ScrollBar1;
            for (Qt::Key key :
                 {Qt::Key_Down, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Up, Qt::Key_PageUp,
                  Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown}) {
                // If the focus could not be confirmed the keys still go to the bar, so the pages
                // are recorded anyway and only the focus check afterwards fails.
                QTest::keyClick(focused ? focus : FormPrev->ScrollBar1, key);
                pages.push_back(FormPrev->Page);
            }
        });
        QVERIFY(focused);
        // Down adds one page and PageDown adds LargeChange 16: 1 to 2 to 3, then 19; Up gives 18,
        // PageUp 2, PageDown 18 and 34; the last PageDown would reach 50 and stops at the maximum,
        // 41.
        QCOMPARE(pages, (std::vector<std::int64_t>{2, 3, 19, 18, 2, 18, 34, 41}));
        QCOMPARE(LastHeader(record_), QString("[00005000/00005000](forty.bin)"));
    }

    // The thumb is one page of the file's five: about a fifth of the track, not the 16 pages of
    // the page keys.
    void thumbShowsOnePageAgainstTheFile() {
        // 2100 bytes give positions 1 to 5 on the bar, the maximum checked below.
        const std::string path = files_.Write("five.bin", tavik::test::Letters(2100));
        int pxThumb = 0;
        int pxTrack = 0;
        int pageStep = 0;
        PreviewWhile(path, [&] {
            // The slider option is filled from the bar's own range, step and position, so the
            // style reports the thumb and groove as it would paint them.
            QStyleOptionSlider option;
            option.initFrom(FormPrev->ScrollBar1);
            option.orientation = Qt::Vertical;
            option.minimum = FormPrev->ScrollBar1->minimum();
            option.maximum = FormPrev->ScrollBar1->maximum();
            option.pageStep = FormPrev->ScrollBar1->pageStep();
            option.singleStep = FormPrev->ScrollBar1->singleStep();
            option.sliderPosition = FormPrev->ScrollBar1->sliderPosition();
            QStyle* style = FormPrev->ScrollBar1->style();
            pxThumb = style
                          ->subControlRect(QStyle::CC_ScrollBar, &option,
                                           QStyle::SC_ScrollBarSlider, FormPrev->ScrollBar1)
                          .height();
            pxTrack = style
                          ->subControlRect(QStyle::CC_ScrollBar, &option,
                                           QStyle::SC_ScrollBarGroove, FormPrev->ScrollBar1)
                          .height();
            pageStep = FormPrev->ScrollBar1->pageStep();
        });
        // The bar's pageStep of 1 sets the thumb size, while the page keys move by LargeChange,
        // 16.
        QCOMPARE(pageStep, 1);
        QCOMPARE(FormPrev->ScrollBar1->Max(), 5);
        qInfo("thumb %d of a %d-pixel track", pxThumb, pxTrack);
        // Five thumbs must match the track within 5 pixels, that is, each thumb is within about
        // one pixel of a fifth of it.
        QVERIFY(pxThumb * 5 <= pxTrack + 5);
        QVERIFY(pxThumb * 5 >= pxTrack - 5);
    }

    // Each notch of the wheel over the page moves one page, down when turned towards the user;
    // half notches add up.
    void wheelOverThePageMovesOnePageANotch() {
        const std::string path = files_.Write("wheel.bin", tavik::test::Letters(40 * 512));
        std::vector<std::int64_t> pages;
        PreviewWhile(path, [&] {
            // A negative delta is a turn towards the user. Tracing from page 1: -120 gives 2, -120
            // gives 3, +120 gives 2, the first -60 leaves it at 2, the second completes the notch
            // and gives 3, and -240 gives 5.
            for (const int delta : {-120, -120, 120, -60, -60, -240}) {
                const QPointF pxAt(100, 100);
                QWheelEvent wheel(pxAt, FormPrev->Image1->mapToGlobal(pxAt), QPoint(),
                                  QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                  false);
                QApplication::sendEvent(FormPrev->Image1, &wheel);
                pages.push_back(FormPrev->Page);
            }
        });
        QCOMPARE(pages, (std::vector<std::int64_t>{2, 3, 2, 2, 3, 5}));
        // Page 5 starts at 4 * 512 = 0x800 of the 0x5000-byte file.
        QCOMPARE(LastHeader(record_), QString("[00000800/00005000](wheel.bin)"));
    }

    // Over the scroll bar itself the wheel moves one page a notch as well.
    void wheelOverTheScrollBarMovesOnePageANotch() {
        const std::string path = files_.Write("wheelbar.bin", tavik::test::Letters(40 * 512));
        std::int64_t page = 0;
        PreviewWhile(path, [&] {
            // x 8 is inside the 16-pixel-wide bar.
            const QPointF pxAt(8, 100);
            QWheelEvent wheel(pxAt, FormPrev->ScrollBar1->mapToGlobal(pxAt), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(FormPrev->ScrollBar1, &wheel);
            page = FormPrev->Page;
        });
        QCOMPARE(page, 2);
    }

    void keysThatClose_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("closes");
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << true;
        QTest::newRow("return") << int(Qt::Key_Return) << 0 << true;
        QTest::newRow("keypad-enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
        // Space is sent to the focused scroll bar as well, and the preview must stay open after
        // it.
        QTest::newRow("space-pages-on") << int(Qt::Key_Space) << 0 << false;
    }
    // Esc or Return closes the preview, wherever its focus is.
    void keysThatClose() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, closes);
        const std::string path = files_.Write("keys.bin", tavik::test::Letters(600));
        bool open = true;
        PreviewWhile(path, [&] {
            QVERIFY(QTest::qWaitForWindowActive(FormPrev));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                            Qt::KeyboardModifiers(modifiers));
            open = FormPrev->isVisible();
        });
        QCOMPARE(open, !closes);
    }

    void clickOnThePageCloses() {
        const std::string path = files_.Write("click.bin", tavik::test::Letters(40 * 512));
        bool openAfterBarClick = false;
        bool openAfterRightClick = false;
        bool openAfterPageClick = true;
        std::int64_t pageAfterBarClick = 0;
        PreviewWhile(path, [&] {
            // y 180 is low in the 203-pixel bar, below the thumb at page 1, so the click pages
            // down by 16, from 1 to 17, and must not close the preview.
            QTest::mouseClick(FormPrev->ScrollBar1, Qt::LeftButton, {}, QPoint(8, 180));
            openAfterBarClick = FormPrev->isVisible();
            pageAfterBarClick = FormPrev->Page;
            QTest::mouseClick(FormPrev->Image1, Qt::RightButton, {}, QPoint(200, 300));
            openAfterRightClick = FormPrev->isVisible();
            QTest::mouseClick(FormPrev->Image1, Qt::LeftButton, {}, QPoint(200, 300));
            openAfterPageClick = FormPrev->isVisible();
        });
        QVERIFY(openAfterBarClick);
        QCOMPARE(pageAfterBarClick, 17);
        QVERIFY(openAfterRightClick);
        QVERIFY(!openAfterPageClick);
    }

    // The preview asks only to read: a file with no write bit at all is shown.
    void readOnlyFilePreviews() {
        const std::string path = files_.Write("ro.bin", tavik::test::Letters(600));
        // Only read bits remain, for owner, group and others.
        std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
        tavik::test::ExceptionBoxWatcher watcher;
        bool shown = false;
        PreviewWhile(path, [&] { shown = FormPrev->isVisible(); });
        QVERIFY(shown);
        QCOMPARE(watcher.Count(), 0);
        // 600 bytes still give a full page of 512 bytes to show.
        QCOMPARE(FormPrev->PageBytes, 512);
        // 600 is 0x258 in the header.
        QCOMPARE(LastHeader(record_), QString("[00000000/00000258](ro.bin)"));
    }

    void missingFileShowsTheErrorBoxAndNoPreview() {
        ShowCounter shows(FormPrev);
        tavik::test::ExceptionBoxWatcher watcher;
        const std::string path = files_.PathOf("missing.bin");
        // Running OpenPreview as an event handler turns its exception into the error box the
        // watcher counts; the handler then reports failure with false.
        QVERIFY(!tavik::components::RunEventHandler([&] { tavik::OpenPreview(path); }));
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Caption, QString("Tavik"));
        QCOMPARE(watcher.Last().Text, QString("ﾌｧｲﾙが見つかりません."));
        QCOMPARE(shows.Count, 0);
        QVERIFY(!FormPrev->isVisible());
    }

    // Root reads every file, so ctest runs this case once more as an unprivileged user.
    void fileWithoutReadPermissionShowsAccessDenied() {
        // Root could read the file despite its permissions, so the denied case cannot come about.
        if (::geteuid() == 0) {
            QSKIP("root reads every file");
        }
        const std::string path = files_.Write("secret.bin", tavik::test::Letters(100));
        // With no permission bits at all, opening the file for reading fails with access denied.
        std::filesystem::permissions(path, std::filesystem::perms::none);
        ShowCounter shows(FormPrev);
        tavik::test::ExceptionBoxWatcher watcher;
        QVERIFY(!tavik::components::RunEventHandler([&] { tavik::OpenPreview(path); }));
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Text, QString("ﾌｧｲﾙへのｱｸｾｽが拒否されました."));
        QCOMPARE(shows.Count, 0);
    }

    // A file shown before and deleted since: the size of the last preview stays, the open
    // reports the missing file once.
    void vanishedFileShowsTheErrorBoxOnce() {
        const std::string path = files_.Write("gone.bin", tavik::test::Letters(3000));
        // Paging to position 4 leaves a preview of this 3000-byte file behind before the file is
        // removed.
        PreviewWhile(path, [] { FormPrev->ScrollBar1->SetPosition(4); });
        std::filesystem::remove(path);
        ShowCounter shows(FormPrev);
        tavik::test::ExceptionBoxWatcher watcher;
        int code = 0;
        // OpenPreview is called directly, not through an event handler, so its IoError reaches the
        // test and no box is shown.
        try {
            tavik::OpenPreview(path);
        } catch (const tavik::rtl::IoError& error) {
            code = error.Code();
        }
        QCOMPARE(code, tavik::rtl::kErrFileNotFound);
        QCOMPARE(watcher.Count(), 0);
        QCOMPARE(shows.Count, 0);
        // The failed open leaves the size of the earlier preview in place.
        QCOMPARE(FormPrev->FileSize, 3000);
    }

    // A page that cannot be read while paging: the box, and the preview stays open.
    void fileVanishingWhilePagingShowsTheBoxAndStaysOpen() {
        const std::string path = files_.Write("paging.bin", tavik::test::Letters(3000));
        tavik::test::ExceptionBoxWatcher watcher;
        bool openAfterFailure = false;
        PreviewWhile(path, [&] {
            // The file goes away while its preview is open, so reading page 2 fails.
            std::filesystem::remove(path);
            FormPrev->ScrollBar1->SetPosition(2);
            openAfterFailure = FormPrev->isVisible();
        });
        QVERIFY(openAfterFailure);
        QCOMPARE(watcher.Count(), 1);
        // The read failure shows the box once, and the preview stays open for the closing code in
        // PreviewWhile.
        QCOMPARE(watcher.Last().Text, QString("ﾌｧｲﾙが見つかりません."));
    }

private:
    // Holds the test files that Write creates and PathOf names.
    tavik::test::FileFolder files_;
    // Owns the preview window that the global FormPrev points to.
    std::unique_ptr<TFormPrev> form_;
    // Collects what the preview's canvas draws.
    CanvasRecord record_;
};

QTEST_MAIN(FormPrevTest)
#include "form_prev_test.moc"
