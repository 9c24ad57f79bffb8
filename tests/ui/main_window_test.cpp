// The main window: its designed layout, defaults, options, CONVERT, errors and CLOSE.
#include <memory>
#include <sys/stat.h>

#include <QFile>
#include <QFontInfo>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTest>
#include <QToolTip>

#include "exception_box_watcher.h"
#include "platform/components/fonts.h"
#include "platform/components/hints.h"
#include "preview/UnitPrev.h"
#include "ui_fixture.h"

using namespace tavik;
using namespace tavik::components;
using tavik::test::Component;

// Qt Test runs each private slot as one test, in the order declared, with init before and cleanup
// after each one. Every test, and every data row, therefore starts from a freshly opened window
// held in form_.
class MainWindowTest : public QObject, test::WindowFixture {
    Q_OBJECT
private slots:
    // Runs again before every data row of a data-driven test, so option changes in one row never
    // carry into the next.
    void init() { OpenWindow(); }
    void cleanup() { CloseWindow(); }

    // Hints are drawn in the window's face, not the toolkit's default one.
    void hintsUseTheWindowsFace() {
        // DrawnFace is applied to both fonts, so the check is on the face actually drawn, not only
        // the family requested. The 12-pixel size matches the form font checked in fonts().
        QCOMPARE(DrawnFace(QToolTip::font()), DrawnFace(form_->font()));
        QCOMPARE(QToolTip::font().pixelSize(), 12);
    }

    // Every key the window and the preview answer to is in tavik(1), spelled as the manual
    // spells keys.
    void manualListsEveryKey() {
        // The manual page path comes from the TAVIK_MAN_PAGE macro, so the installed manual source
        // is read directly.
        QFile manual(QStringLiteral(TAVIK_MAN_PAGE));
        QVERIFY(manual.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(manual.readAll());
        // Keeps the text after the first ".SH KEYS" up to the next ".SH ", which is the body of
        // the KEYS section. If the heading is absent, the result is empty and the next check
        // fails.
        const QString keys = text.section(".SH KEYS", 1).section(".SH ", 0, 0);
        QVERIFY(!keys.isEmpty());
        const QList<QShortcut*> shortcuts =
            form_->findChildren<QShortcut*>() + FormPrev->findChildren<QShortcut*>();
        // The floor of 11 stops the loop below from passing when the shortcuts were not found at
        // all.
        QVERIFY(shortcuts.size() >= 11);
        for (const QShortcut* shortcut : shortcuts) {
            QString key = shortcut->key().toString(QKeySequence::PortableText);
            // PortableText spells Delete as "Del" and prefixes keypad keys with "Num+". For
            // example, "Ctrl+Shift+Del" becomes "Ctrl+Shift+Delete", the spelling also used in the
            // CLEAR button's hint.
            key.replace("Del", "Delete").remove("Num+");
            QVERIFY2(keys.contains(key), qPrintable(key + " is not in tavik(1)"));
        }
    }

    // Columns: the object name, the parent's object name (empty means the form itself), and the
    // geometry in parent coordinates.
    void componentBounds_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("bounds");
        // The header, list and status bar stack vertically: 0 to 141, 141 to 326, and 326 to 348.
        // This sums to the client height of 348 checked in windowSettings.
        QTest::newRow("HeaderControl1") << "HeaderControl1"
                                        << "" << QRect(0, 0, 410, 141);
        QTest::newRow("Panel1") << "Panel1"
                                << "" << QRect(2, 2, 405, 135);
        // The five buttons are 75 wide and start at x 16, 91, 166, 241 and 316, so each one
        // touches the next.
        QTest::newRow("Btn_TARGET") << "Btn_TARGET"
                                    << "Panel1" << QRect(16, 8, 75, 25);
        QTest::newRow("Btn_CLEAR") << "Btn_CLEAR"
                                   << "Panel1" << QRect(91, 8, 75, 25);
        QTest::newRow("Btn_DROP") << "Btn_DROP"
                                  << "Panel1" << QRect(166, 8, 75, 25);
        QTest::newRow("Btn_CONV") << "Btn_CONV"
                                  << "Panel1" << QRect(241, 8, 75, 25);
        QTest::newRow("Btn_CLOSE") << "Btn_CLOSE"
                                   << "Panel1" << QRect(316, 8, 75, 25);
        QTest::newRow("RG_Convert") << "RG_Convert"
                                    << "Panel1" << QRect(16, 40, 109, 67);
        QTest::newRow("RG_SRC") << "RG_SRC"
                                << "Panel1" << QRect(170, 40, 93, 67);
        QTest::newRow("StaticText3") << "StaticText3"
                                     << "Panel1" << QRect(272, 70, 21, 17);
        QTest::newRow("RG_DST") << "RG_DST"
                                << "Panel1" << QRect(298, 40, 93, 67);
        QTest::newRow("StaticText2") << "StaticText2"
                                     << "Panel1" << QRect(18, 110, 133, 16);
        QTest::newRow("StaticText1") << "StaticText1"
                                     << "Panel1" << QRect(300, 114, 98, 16);
        QTest::newRow("TargetBox") << "TargetBox"
                                   << "" << QRect(0, 141, 410, 185);
        QTest::newRow("StatusBar1") << "StatusBar1"
                                    << "" << QRect(0, 326, 410, 22);
    }
    // Labels grow to their caption where the stand-in font is wider than the designed one.
    void componentBounds() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, bounds);
        auto* control = Component<QWidget>(*form_, name.toLatin1().constData());
        QVERIFY(control != nullptr);
        // An empty parent column means the control must be a direct child of the form.
        QWidget* expectedParent =
            parent.isEmpty() ? form_.get() : Component<QWidget>(*form_, parent.toLatin1());
        QCOMPARE(control->parentWidget(), expectedParent);
        // Labels have a fixed position and height, but their width is the larger of the designed
        // width and the caption's advance. For example, StaticText3 is designed 21 wide: an
        // advance of 24 expects 24, while an advance of 18 still expects 21.
        if (auto* label = qobject_cast<TStaticText*>(control)) {
            QCOMPARE(control->pos(), bounds.topLeft());
            QCOMPARE(control->height(), bounds.height());
            const int pxText = label->fontMetrics().horizontalAdvance(label->Caption());
            QCOMPARE(control->width(), std::max(bounds.width(), pxText));
        } else {
            // Every other control must match its designed rectangle exactly.
            QCOMPARE(control->geometry(), bounds);
        }
    }

    void windowSettings() {
        QCOMPARE(form_->Caption(), QString("Tavik 1.2"));
        QCOMPARE(form_->ClientWidth(), 410);
        QCOMPARE(form_->ClientHeight(), 348);
        // No minimum or maximum size is set, which is what lets the resize test shrink the window
        // below its designed height.
        QCOMPARE(form_->minimumSize(), QSize(0, 0));
        QCOMPARE(form_->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        QVERIFY(form_->windowFlags().testFlag(Qt::Window));
        QVERIFY(!form_->windowFlags().testFlag(Qt::Dialog));
        QVERIFY(!form_->windowIcon().isNull());
        const QPoint pxScreenCentre = QGuiApplication::primaryScreen()->geometry().center();
        // The frame geometry includes decorations. A 1-pixel tolerance absorbs the rounding of
        // QRect::center on odd sizes.
        QVERIFY(qAbs(form_->frameGeometry().center().x() - pxScreenCentre.x()) <= 1);
        QVERIFY(qAbs(form_->frameGeometry().center().y() - pxScreenCentre.y()) <= 1);
        QVERIFY(HintShown(form_.get()));
    }

    void fonts() {
        const QFont font = form_->font();
        // The requested family must be exactly this name even where it is not installed. QFontInfo
        // then reports the face actually resolved, which may be the other accepted one.
        QCOMPARE(font.family(), QString("ＭＳ Ｐゴシック"));
        QCOMPARE(font.pixelSize(), 12);
        QVERIFY(!font.bold());
        const QString face = QFontInfo(font).family();
        QVERIFY2(face == "ＭＳ Ｐゴシック" || face == "IPAPGothic", qPrintable(face));
        for (QWidget* child : form_->findChildren<QWidget*>()) {
            // Unnamed children are internal widgets and are skipped. StaticText3 is the one named
            // control with its own font, checked below.
            if (child == form_->StaticText3 || child->objectName().isEmpty()) {
                continue;
            }
            QCOMPARE(child->font(), font);
        }
        QCOMPARE(form_->StaticText3->font().family(), QString("ＭＳ Ｐゴシック"));
        QCOMPARE(form_->StaticText3->font().pixelSize(), 13);
        QVERIFY(form_->StaticText3->font().bold());
    }

    void buttons_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        // Row names are the captions, not object names: "ADD" is Btn_TARGET and "CUT" is Btn_DROP.
        QTest::newRow("ADD") << "Btn_TARGET"
                             << "ADD"
                             << "Add to list (Ctrl+O)";
        QTest::newRow("CLEAR") << "Btn_CLEAR"
                               << "CLEAR"
                               << "Clear list (Ctrl+Shift+Delete)";
        QTest::newRow("CUT") << "Btn_DROP"
                             << "CUT"
                             << "Cut from list (Ctrl+Delete)";
        QTest::newRow("CONVERT") << "Btn_CONV"
                                 << "CONVERT"
                                 << "Start convert (Ctrl+Return)";
        QTest::newRow("CLOSE") << "Btn_CLOSE"
                               << "CLOSE"
                               << "Goodbye (Ctrl+Q)";
    }
    void buttons() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        auto* button = Component<TSpeedButton>(*form_, name.toLatin1());
        QVERIFY(button != nullptr);
        QCOMPARE(button->Caption(), caption);
        QCOMPARE(button->Hint(), hint);
        QVERIFY(button->Flat());
        // With NoFocus the buttons never enter the Tab chain, which is why tabOrder sees only
        // groups and the list.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY(HintShown(button));
    }

    void labels() {
        QCOMPARE(form_->StaticText2->Caption(), QString("Let's drop file into below!"));
        QCOMPARE(form_->StaticText3->Caption(), QString("->"));
        QVERIFY(form_->StaticText1->Caption().contains("2026"));
        QVERIFY(!form_->StaticText1->Hint().isEmpty());
        // The flag is a dynamic property. Comparing with QVariant(true) requires a stored bool
        // true, not merely any truthy value.
        QCOMPARE(form_->StaticText1->property("tavikShowHint"), QVariant(true));
        for (TStaticText* label : {form_->StaticText1, form_->StaticText2, form_->StaticText3}) {
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        }
    }

    void statusBarAtStart() {
        TStatusBar* bar = form_->StatusBar1;
        QCOMPARE(bar->PanelCount(), 3);
        // Panel widths 50 + 70 + 290 add up to the client width of 410. The last panel takes the
        // rest, so at width 600 it becomes 480.
        QCOMPARE(bar->PanelRect(0), QRect(0, 0, 50, 22));
        QCOMPARE(bar->PanelRect(1), QRect(50, 0, 70, 22));
        QCOMPARE(bar->PanelRect(2), QRect(120, 0, 290, 22));
        QCOMPARE(bar->PanelText(0), QString(" Ready"));
        QCOMPARE(bar->PanelText(1), QString());
        QCOMPARE(bar->PanelText(2), QString());
        QVERIFY(!bar->SimplePanel());
        QVERIFY(bar->SizeGrip());
        QCOMPARE(form_->TargetBox->Count(), 0);
        QCOMPARE(form_->TargetBox->ItemHeight(), 12);
    }

    void optionsAtStart() {
        QCOMPARE(form_->RG_Convert->Caption(), QString("Convert Type"));
        QCOMPARE(Items(form_->RG_Convert), QStringList({"EUC to SJIS", "SJIS to EUC"}));
        QCOMPARE(Items(form_->RG_SRC), QStringList({"(NONE)", "CR+LF", "CR", "LF"}));
        QCOMPARE(Items(form_->RG_DST), QStringList({"(NONE)", "CR+LF", "CR", "LF"}));
        QCOMPARE(form_->RG_SRC->Caption(), QString("EUC"));
        QCOMPARE(form_->RG_DST->Caption(), QString("SJIS"));
        QCOMPARE(form_->RG_Convert->ItemIndex(), 0);
        QCOMPARE(form_->RG_SRC->ItemIndex(), 0);
        QCOMPARE(form_->RG_DST->ItemIndex(), 0);
        QVERIFY(form_->RG_Convert->isEnabled());
        QVERIFY(form_->RG_SRC->isEnabled());
        // RG_DST starts disabled because RG_SRC is on item 0. Its own item 0 is still checked.
        QVERIFY(!form_->RG_DST->isEnabled());
        QVERIFY(form_->RG_DST->ItemButton(0)->isChecked());
    }

    void resizeStretchesBackdropListAndStatusBar() {
        // At 600x500 the status bar sits at 500 - 22 = 478, and the list fills 141 to 478, a
        // height of 337. Panel1 and the buttons keep their designed geometry.
        form_->resize(600, 500);
        QCOMPARE(form_->HeaderControl1->geometry(), QRect(0, 0, 600, 141));
        QCOMPARE(form_->StatusBar1->geometry(), QRect(0, 478, 600, 22));
        QCOMPARE(form_->TargetBox->geometry(), QRect(0, 141, 600, 337));
        QCOMPARE(form_->Panel1->geometry(), QRect(2, 2, 405, 135));
        QCOMPARE(form_->Btn_CLOSE->geometry(), QRect(316, 8, 75, 25));
        QCOMPARE(form_->StatusBar1->PanelRect(2), QRect(120, 0, 480, 22));
        form_->resize(300, 200);
        // At height 200 the list gets 200 - 141 - 22 = 37. Panel1 stays 405 wide even though the
        // window is only 300.
        QCOMPARE(form_->TargetBox->geometry(), QRect(0, 141, 300, 37));
        QCOMPARE(form_->Panel1->geometry(), QRect(2, 2, 405, 135));
    }

    // Tab visits the groups that are enabled, then the list, and comes round again.
    void tabOrder() {
        // Key clicks and focus only reach the widgets once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        form_->RG_Convert->ItemButton(0)->setFocus(Qt::TabFocusReason);
        // With RG_SRC on item 0, RG_DST is disabled and skipped, so after TargetBox the trail
        // wraps to RG_Convert.
        QCOMPARE(FocusTrail(4), QStringList({"RG_SRC", "TargetBox", "RG_Convert", "RG_SRC"}));
        // Choosing item 2 in RG_SRC enables RG_DST, which then joins the chain between RG_SRC and
        // TargetBox.
        QTest::mouseClick(form_->RG_SRC->ItemButton(2), Qt::LeftButton);
        form_->RG_Convert->ItemButton(0)->setFocus(Qt::TabFocusReason);
        QCOMPARE(FocusTrail(4), QStringList({"RG_SRC", "RG_DST", "TargetBox", "RG_Convert"}));
    }

    void choosingSjisToEucSwapsCaptionsOnly() {
        // The line-ending choices are set first, so the test shows the direction switch keeps both
        // indices and swaps only the two captions.
        Click(form_->RG_SRC, 3);
        Click(form_->RG_DST, 1);
        Click(form_->RG_Convert, 1);
        QCOMPARE(form_->RG_Convert->ItemIndex(), 1);
        QCOMPARE(form_->RG_SRC->Caption(), QString("SJIS"));
        QCOMPARE(form_->RG_DST->Caption(), QString("EUC"));
        QCOMPARE(form_->RG_SRC->ItemIndex(), 3);
        QCOMPARE(form_->RG_DST->ItemIndex(), 1);
        QVERIFY(form_->RG_DST->isEnabled());
        Click(form_->RG_Convert, 0);
        QCOMPARE(form_->RG_SRC->Caption(), QString("EUC"));
        QCOMPARE(form_->RG_DST->Caption(), QString("SJIS"));
    }

    void sourceLineEndingEnablesDestination() {
        Click(form_->RG_SRC, 2);
        QVERIFY(form_->RG_DST->isEnabled());
        Click(form_->RG_DST, 3);
        // Returning RG_SRC to item 0 disables RG_DST but keeps its choice: index 3 stays selected
        // and its button stays checked.
        Click(form_->RG_SRC, 0);
        QVERIFY(!form_->RG_DST->isEnabled());
        QCOMPARE(form_->RG_DST->ItemIndex(), 3);
        QVERIFY(form_->RG_DST->ItemButton(3)->isChecked());
    }

    void arrowKeyChangesSourceAndEnablesDestination() {
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        form_->RG_SRC->ItemButton(0)->setFocus(Qt::TabFocusReason);
        // The arrow key moves the check to the neighbouring item, so RG_SRC goes from 0 to 1 and
        // RG_DST becomes enabled.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(form_->RG_SRC->ItemIndex(), 1);
        QVERIFY(form_->RG_DST->isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(form_->RG_SRC->ItemIndex(), 0);
        QVERIFY(!form_->RG_DST->isEnabled());
    }

    // direction, srcEol and dstEol are the item indices clicked in RG_Convert, RG_SRC and RG_DST.
    // before is the file's content, and after is the content expected once CONVERT finishes.
    void convert_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("srcEol");
        QTest::addColumn<int>("dstEol");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("euc-hiragana-a-and-lf")
            << 0 << 0 << 0 << QByteArray("\xA4\xA2\x0A") << QByteArray("\x82\xA0\x0A\x1A");
        QTest::newRow("euc-lf-to-crlf")
            << 0 << 3 << 1 << QByteArray("A\nB\n") << QByteArray("A\r\nB\r\n\x1A");
        QTest::newRow("euc-pair-then-lf-to-crlf")
            << 0 << 3 << 1 << QByteArray("\xA4\xA2\x0A") << QByteArray("\x82\xA0\x0D\x0A\x1A");
        QTest::newRow("sjis-final-eof-mark-left-out")
            << 1 << 0 << 0 << QByteArray("\x82\xA0\x1A") << QByteArray("\xA4\xA2");
        QTest::newRow("sjis-half-width-kana")
            << 1 << 0 << 0 << QByteArray("\xB1\x1A") << QByteArray("\x8E\xB1");
    }
    // Options are chosen through the controls; the unticked entry is left alone.
    void convert() {
        QFETCH(int, direction);
        QFETCH(int, srcEol);
        QFETCH(int, dstEol);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        // Both files get identical content, and the second argument of Append ticks only the first
        // one. Any difference afterwards is due to the tick.
        const std::string ticked = test::PathIn(dir, "ticked.txt");
        const std::string unticked = test::PathIn(dir, "unticked.txt");
        test::WriteBytes(ticked, before);
        test::WriteBytes(unticked, before);
        Append(ticked, true);
        Append(unticked, false);
        Click(form_->RG_Convert, direction);
        Click(form_->RG_SRC, srcEol);
        // Rows with srcEol 0 also use dstEol 0. RG_DST is disabled then, so a click cannot change
        // it, and Click's index check holds only because 0 is already selected.
        Click(form_->RG_DST, dstEol);

        // The watcher is created before CONVERT, so it counts every error box the run shows.
        test::ExceptionBoxWatcher watcher;
        test::ConvertAndWait(*form_);
        QCOMPARE(watcher.Count(), 0);
        // Comparing hex with spaces makes a failing row print readable byte lists.
        QCOMPARE(test::ReadBytes(ticked).toHex(' '), after.toHex(' '));
        QCOMPARE(test::ReadBytes(ticked + ".bak").toHex(' '), before.toHex(' '));
        QCOMPARE(test::ReadBytes(unticked), before);
        // No backup may exist for the unticked entry; "<missing>" is what ReadBytes gives here for
        // that absent file.
        QCOMPARE(test::ReadBytes(unticked + ".bak"), QByteArray("<missing>"));
        // After a run without errors, panel 0 returns to " Ready", panel 2 is emptied, and both
        // entries stay listed.
        QCOMPARE(form_->StatusBar1->PanelText(0), QString(" Ready"));
        QCOMPARE(form_->StatusBar1->PanelText(2), QString());
        QCOMPARE(form_->TargetBox->Count(), 2);
    }

    void errorBox_data() {
        QTest::addColumn<bool>("keepReadOnlyBackup");
        QTest::addColumn<QString>("text");
        // The first row writes broken.txt and a read-only broken.txt.bak. The second row writes
        // nothing, so the listed file does not exist.
        QTest::newRow("read-only-backup-kept") << true << "I/O ｴﾗｰ (183)";
        QTest::newRow("file-missing") << false << "ﾌｧｲﾙが見つかりません.";
    }
    // A failed CONVERT shows the error with the application's title and the file's path
    // beneath it; the window stays open with " Busy" and the name of the file that failed.
    void errorBox() {
        QFETCH(bool, keepReadOnlyBackup);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const std::string path = test::PathIn(dir, "broken.txt");
        if (keepReadOnlyBackup) {
            test::WriteBytes(path, "A");
            test::WriteBytes(path + ".bak", "old");
            // Mode 0444 leaves the old backup readable but not writable. chmod returns 0 on
            // success.
            QVERIFY(::chmod((path + ".bak").c_str(), 0444) == 0);
        }
        Append(path, true);
        test::ExceptionBoxWatcher watcher;
        test::ConvertAndWait(*form_);
        // QTRY_COMPARE keeps polling because the box may appear after ConvertAndWait has returned.
        QTRY_COMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Caption, QString("Tavik"));
        QCOMPARE(watcher.Last().Text, text);
        // The path beneath the error text must equal the list's own display text for the entry.
        QCOMPARE(watcher.Last().InformativeText, form_->TargetBox->ItemText(0));
        QCOMPARE(watcher.Last().Icon, QMessageBox::Critical);
        QVERIFY(form_->isVisible());
        // Unlike a run without errors, the status is not reset: it keeps " Busy" and the failing
        // file's name.
        QCOMPARE(form_->StatusBar1->PanelText(0), QString(" Busy"));
        QCOMPARE(form_->StatusBar1->PanelText(2), QString("broken.txt"));
        if (keepReadOnlyBackup) {
            // The failed run must leave both the file and its read-only backup as they were.
            QCOMPARE(test::ReadBytes(path), QByteArray("A"));
            QCOMPARE(test::ReadBytes(path + ".bak"), QByteArray("old"));
        }
    }

    void dropRegistrationFollowsTheWindow() {
        QVERIFY(form_->acceptDrops());
        // Close must both stop accepting drops and hide the window.
        form_->Close();
        QVERIFY(!form_->acceptDrops());
        QVERIFY(!form_->isVisible());
    }

    // Last: the program's own loop, ended by CLOSE. Run destroys the forms it created.
    void closeEndsTheProgram() {
        // The fixture's form is released first, so only the forms from the program's own start
        // remain. FormMain must already be set before Run.
        form_.reset();
        QVERIFY(FormMain != nullptr);
        // The timer fires 50 ms into the loop that Run enters, checks the window is shown, and
        // clicks CLOSE. With FormMain as context, the lambda is dropped if that form is gone
        // first.
        QTimer::singleShot(50, FormMain, [] {
            QVERIFY(FormMain->isVisible());
            QTest::mouseClick(FormMain->Btn_CLOSE, Qt::LeftButton);
        });
        QTimer failsafe;
        failsafe.setSingleShot(true);
        // If CLOSE does not end the loop within 5 seconds, exit(1) ends it and the QCOMPARE on
        // Run's result fails.
        QObject::connect(&failsafe, &QTimer::timeout, [] { QApplication::exit(1); });
        failsafe.start(5000);
        QCOMPARE(Application().Run(), 0);
        // A still-active failsafe shows that the loop ended through CLOSE, before the 5 seconds
        // ran out.
        QVERIFY(failsafe.isActive());
    }

private:
    static QStringList Items(const TRadioGroup* group) {
        QStringList items;
        for (int i = 0; i < group->ItemCount(); ++i) {
            items << group->Item(i);
        }
        return items;
    }

    // On mismatch, QCOMPARE inside this helper returns only from the helper. The test is already
    // marked failed, but the caller's following lines still run.
    static void Click(TRadioGroup* group, int index) {
        QTest::mouseClick(group->ItemButton(index), Qt::LeftButton);
        QCOMPARE(group->ItemIndex(), index);
    }

    // The components that hold the focus after each of `count` presses of Tab.
    QStringList FocusTrail(int count) {
        QStringList trail;
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // Focus usually lands on an unnamed inner widget, such as a group's radio button.
            // Climbing to the nearest named ancestor reports the group's own name.
            while (focus != nullptr && focus->objectName().isEmpty()) {
                focus = focus->parentWidget();
            }
            trail << (focus != nullptr ? focus->objectName() : QString("<none>"));
        }
        return trail;
    }
};

// QTEST_MAIN creates the application object and runs the slots in declaration order, which is what
// keeps closeEndsTheProgram last.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
