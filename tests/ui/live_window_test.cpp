// The window while CONVERT works: the batch on its worker thread, the event loop running, the
// controls held, progress, STOP, errors, closing during a run, and the keyboard shortcuts.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unistd.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "exception_box_watcher.h"
#include "ui/progress_text.h"
#include "ui_fixture.h"

using namespace tavik;
using namespace tavik::components;

namespace {

// Holds the batch on its worker thread at its first report from inside a file (after its first
// 64 KiB), until the test releases it or STOP is asked. The state is shared, so a test that
// fails half-way leaves nothing dangling.
class BatchGate {
public:
    explicit BatchGate(ConvertWorker& worker) : state_(std::make_shared<State>()) {
        worker.OnWorkerProgress = [state = state_, &worker](const BatchProgress& progress) {
            if (progress.BytesDone == 0) {
                return;
            }
            std::unique_lock lock(state->Mutex);
            state->Held = true;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!state->Released && !worker.StopAsked() &&
                   std::chrono::steady_clock::now() < giveUp) {
                state->Changed.wait_for(lock, std::chrono::milliseconds(2));
            }
        };
    }
    ~BatchGate() { Release(); }
    bool Held() const {
        const std::lock_guard lock(state_->Mutex);
        return state_->Held;
    }
    void Release() {
        const std::lock_guard lock(state_->Mutex);
        state_->Released = true;
        state_->Changed.notify_all();
    }

private:
    struct State {
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Held = false;
        bool Released = false;
    };
    std::shared_ptr<State> state_;
};

// Records panels 0 and 2 of the bar each time it paints.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(TStatusBar& bar) : bar_(bar) { bar.installEventFilter(this); }
    QStringList Painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &bar_ && event->type() == QEvent::Paint) {
            Painted << bar_.PanelText(0) + "|" + bar_.PanelText(2);
        }
        return false;
    }

private:
    TStatusBar& bar_;
};

// Counts and closes every window other than `main` that shows modally (a preview, a dialog).
class ModalWatcher {
public:
    explicit ModalWatcher(QWidget& main) : main_(main) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { CloseModal(); });
        timer_.start(10);
    }
    int Shown = 0;

private:
    void CloseModal() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != &main_ && widget->isVisible() && widget->isModal()) {
                ++Shown;
                widget->close();
            }
        }
    }
    QWidget& main_;
    QTimer timer_;
};

// Answers the question asked when the window closes during a run, once it shows.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(10);
    }
    int Asked = 0;
    QString Caption;
    QString Text;

private:
    void Answer() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box != nullptr && box->isVisible() &&
                box->objectName() == TFormMain::kStopQuestionName) {
                ++Asked;
                Caption = box->windowTitle();
                Text = box->text();
                box->button(answer_)->click();
            }
        }
    }
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};

// A sparse file of `bytes` zero bytes: large, but quick to make.
// A file of plain ASCII text, so that it converts faithfully (zeros would be no text at all, and
// the batch would leave the file unchanged).
void MakeSlowFile(const std::string& path, off_t bytes) {
    test::WriteBytes(path, QByteArray(static_cast<qsizetype>(bytes), 'A'));
}

bool AsMade(const QByteArray& bytes) {
    return bytes.count('A') == bytes.size();
}

// Names in `folder` that the engine makes for a new file before it takes the file's name.
QStringList EngineTempFiles(const QString& folder) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString name = it.next().section('/', -1);
        if (IsEngineTempName(QFile::encodeName(name).toStdString())) {
            found << name;
        }
    }
    return found;
}

constexpr off_t kSlowBytes = 1 << 20;

} // namespace

class LiveWindowTest : public QObject, test::WindowFixture {
    Q_OBJECT
private slots:
    void init() {
        OpenWindow();
        gate_ = std::make_unique<BatchGate>(form_->Converter());
    }
    void cleanup() {
        gate_->Release();
        CloseWindow();
        gate_.reset();
    }

    // ---- the window while the batch works ----

    // The batch is held in the middle of a file: timers fire, the window paints, moves and
    // resizes; the bar shows " Busy", the name and the progress, the caption the percentage.
    void eventLoopRunsWhileAFileConverts() {
        const std::string slow = Path("slow.bin");
        MakeSlowFile(slow, kSlowBytes);
        Append(slow, true);
        PaintRecorder painted(*form_->StatusBar1);
        QTest::mouseClick(form_->Btn_CONV, Qt::LeftButton);
        QTRY_VERIFY(gate_->Held());

        bool fired = false;
        QTimer::singleShot(5, [&] { fired = true; });
        QTRY_VERIFY(fired);
        QTRY_VERIFY2(painted.Painted.contains(" Busy|slow.bin"),
                     qPrintable(painted.Painted.join(", ")));
        const QPoint pxMoved = form_->pos() + QPoint(7, 5);
        form_->move(pxMoved);
        form_->resize(520, 420);
        QTRY_COMPARE(form_->pos(), pxMoved);
        QTRY_COMPARE(form_->StatusBar1->width(), 520);
        const int paintsBefore = static_cast<int>(painted.Painted.size());
        form_->StatusBar1->update();
        QTRY_VERIFY(painted.Painted.size() > paintsBefore);

        QTRY_VERIFY(form_->StatusBar1->ProgressShown());
        QCOMPARE(form_->StatusBar1->ProgressText(), QString("0/1"));
        QTRY_COMPARE(form_->StatusBar1->ProgressPermille(), 62); // 64 KiB of 1 MiB
        QCOMPARE(form_->Caption(), QString("Tavik 1.2 - 6%"));
        const QRect pxName = form_->StatusBar1->PanelRect(2);
        QVERIFY(pxName.contains(form_->StatusBar1->ProgressRect()));
        QCOMPARE(form_->Btn_CONV->Caption(), QString("STOP"));
        QCOMPARE(form_->Btn_CONV->Hint(), QString("Stop convert (Esc)"));

        gate_->Release();
        QTRY_VERIFY(!form_->Converter().Running());
        QCOMPARE(test::ReadBytes(slow).size(), kSlowBytes + 1); // the end mark 0x1A
        QCOMPARE(form_->Caption(), QString("Tavik 1.2"));
        QVERIFY(!form_->StatusBar1->ProgressShown());
        QCOMPARE(form_->Btn_CONV->Caption(), QString("CONVERT"));
        QCOMPARE(form_->Btn_CONV->Hint(), QString("Start convert (Ctrl+Return)"));
        QCOMPARE(form_->StatusBar1->PanelText(0), QString(" Ready"));
        QCOMPARE(form_->StatusBar1->PanelText(2), QString());
    }

    // Every way to change the list or the options is refused while the batch runs, and every
    // control is as it was afterwards; the batch works on the list as it was at the click.
    void nothingChangesUnderTheBatch() {
        const std::string slow = Path("slow.bin");
        const std::string other = Path("other.txt");
        MakeSlowFile(slow, kSlowBytes);
        test::WriteBytes(other, "\xA4\xA2");
        Append(slow, true);
        Append(other, false);
        QTest::mouseClick(form_->RG_SRC->ItemButton(3), Qt::LeftButton);
        QTest::mouseClick(form_->RG_DST->ItemButton(1), Qt::LeftButton);
        form_->TargetBox->setFocus();
        const QString before = Snapshot();
        QTest::mouseClick(form_->Btn_CONV, Qt::LeftButton);
        QTRY_VERIFY(gate_->Held());

        ModalWatcher modal(*form_);
        for (QWidget* button : std::initializer_list<QWidget*>{form_->Btn_TARGET, form_->Btn_CLEAR,
                                                               form_->Btn_DROP}) {
            QVERIFY(!button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        for (const QKeyCombination key :
             {Qt::CTRL | Qt::Key_O, Qt::CTRL | Qt::Key_Delete,
              Qt::CTRL | Qt::SHIFT | Qt::Key_Delete, Qt::CTRL | Qt::Key_Return}) {
            QTest::keyClick(form_.get(), key.key(), key.keyboardModifiers());
        }
        for (TRadioGroup* group : {form_->RG_Convert, form_->RG_SRC, form_->RG_DST}) {
            QVERIFY(!group->isEnabled());
            QTest::mouseClick(group->ItemButton(1), Qt::LeftButton);
        }
        Press(Qt::LeftButton, form_->TargetBox->CheckBoxRect(1).center());
        QVERIFY(!form_->TargetBox->Checked(1));
        QTest::keyClick(form_->TargetBox, Qt::Key_Space);
        QVERIFY(!form_->TargetBox->Checked(1));
        Press(Qt::RightButton, form_->TargetBox->ItemRect(0).topLeft() + QPoint(40, 6));
        QVERIFY(!test::DropUriList(*form_, test::FileUrl(Path("dropped.txt"))));
        form_->TargetBox->SetChecked(1, true); // a change the batch must not see
        QCOMPARE(modal.Shown, 0);
        QVERIFY(form_->Converter().Running());
        QVERIFY(!form_->Converter().StopAsked());

        gate_->Release();
        QTRY_VERIFY(!form_->Converter().Running());
        QCOMPARE(modal.Shown, 0);
        QCOMPARE(test::ReadBytes(other), QByteArray("\xA4\xA2")); // unticked at the click
        form_->TargetBox->SetChecked(1, false);
        form_->TargetBox->SetItemIndex(-1);
        QCOMPARE(Snapshot(), before);
        QVERIFY(form_->TargetBox->hasFocus());
        QVERIFY(form_->acceptDrops());
    }

    // Every status call of the batch reaches the bar, in the designed order, none lost; the
    // progress reaches the window at most about 30 times a second.
    void statusCallsArriveInTheDesignedOrder() {
        QStringList expected = {"0: Busy"};
        for (int i = 0; i < 300; ++i) {
            const QByteArray name = QByteArray::number(i) + ".txt";
            test::WriteBytes(Path(name), "A\n");
            Append(Path(name), i % 3 != 1);
            if (i % 3 != 1) {
                expected << "2:" + QString(name);
            }
        }
        expected << "2:"
                 << "0: Ready";
        QStringList calls;
        connect(form_->StatusBar1, &TStatusBar::PanelTextChanged, this,
                [&](int index, const QString& text) {
                    if (index != 1) {
                        calls << QString("%1:%2").arg(index).arg(text);
                    }
                });
        QSignalSpy progressed(&form_->Converter(), &ConvertWorker::Progressed);
        QElapsedTimer elapsed;
        elapsed.start();
        test::ConvertAndWait(*form_);
        const qint64 msRun = elapsed.elapsed();
        QCOMPARE(calls, expected);
        QVERIFY2(progressed.size() <= msRun * ConvertWorker::kDeliveriesPerSecond / 900 + 2,
                 qPrintable(QString("%1 in %2 ms").arg(progressed.size()).arg(msRun)));
    }

    // ---- STOP ----

    void stopLeavesTheFilesAsTheRuleSays_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("stop-button") << false;
        QTest::newRow("escape-key") << true;
    }
    // The file done stays done, the current one stays as it was and the later one untouched;
    // the bar ends as after a normal run.
    void stopLeavesTheFilesAsTheRuleSays() {
        QFETCH(bool, byKey);
        const std::string done = Path("done.txt");
        const std::string current = Path("current.bin");
        const std::string later = Path("later.txt");
        test::WriteBytes(done, "\xA4\xA2");
        MakeSlowFile(current, kSlowBytes);
        test::WriteBytes(later, "\xA4\xA2");
        for (const std::string& path : {done, current, later}) {
            Append(path, true);
        }
        QTest::mouseClick(form_->Btn_CONV, Qt::LeftButton);
        QTRY_VERIFY(gate_->Held());
        if (byKey) {
            QTest::keyClick(form_.get(), Qt::Key_Escape);
        } else {
            QTest::mouseClick(form_->Btn_CONV, Qt::LeftButton);
        }
        QVERIFY(form_->Converter().StopAsked());
        gate_->Release();
        QTRY_VERIFY(!form_->Converter().Running());

        QCOMPARE(test::ReadBytes(done).toHex(' '), QByteArray("82 a0 1a"));
        QCOMPARE(test::ReadBytes(done + ".bak").toHex(' '), QByteArray("a4 a2"));
        const QByteArray currentBytes = test::ReadBytes(current);
        QCOMPARE(currentBytes.size(), kSlowBytes);
        QVERIFY(AsMade(currentBytes));
        QCOMPARE(test::ReadBytes(later).toHex(' '), QByteArray("a4 a2"));
        QCOMPARE(test::ReadBytes(later + ".bak"), QByteArray("<missing>"));
        QCOMPARE(EngineTempFiles(dir_->path()), QStringList());
        QCOMPARE(form_->StatusBar1->PanelText(0), QString(" Ready"));
        QCOMPARE(form_->StatusBar1->PanelText(2), QString());
        QCOMPARE(form_->Caption(), QString("Tavik 1.2"));
        QVERIFY(form_->Btn_TARGET->isEnabled());
    }

    // ---- errors ----

    // The worker's error reaches the box through the one dispatch with the designed texts; the
    // bar keeps " Busy" and the file's name, and the window is usable at once.
    void errorInTheWorkerShowsTheBox() {
        const std::string missing = Path("missing.txt");
        const std::string fine = Path("fine.txt");
        test::WriteBytes(fine, "\xA4\xA2");
        Append(missing, true);
        test::ExceptionBoxWatcher watcher;
        test::ConvertAndWait(*form_);
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Caption, QString("Tavik"));
        QCOMPARE(watcher.Last().Text, QString("ﾌｧｲﾙが見つかりません."));
        QCOMPARE(watcher.Last().InformativeText, form_->TargetBox->ItemText(0));
        QCOMPARE(form_->StatusBar1->PanelText(0), QString(" Busy"));
        QCOMPARE(form_->StatusBar1->PanelText(2), QString("missing.txt"));
        QCOMPARE(form_->Caption(), QString("Tavik 1.2"));
        QVERIFY(!form_->StatusBar1->ProgressShown());

        QTest::mouseClick(form_->Btn_CLEAR, Qt::LeftButton);
        Append(fine, true);
        test::ConvertAndWait(*form_);
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(test::ReadBytes(fine).toHex(' '), QByteArray("82 a0 1a"));
        QCOMPARE(form_->StatusBar1->PanelText(0), QString(" Ready"));
    }

    // ---- closing during a run ----

    void closingDuringARunAsks_data() {
        QTest::addColumn<bool>("stop");
        QTest::newRow("yes-stops-then-closes") << true;
        QTest::newRow("no-keeps-converting") << false;
    }
    // On yes the close returns only once the batch has stopped: the current file whole, the
    // later one untouched. On no the window stays and the batch goes on to its end. (The held
    // batch lets go as soon as STOP is asked.)
    void closingDuringARunAsks() {
        QFETCH(bool, stop);
        const std::string current = Path("current.bin");
        const std::string later = Path("later.txt");
        MakeSlowFile(current, kSlowBytes);
        test::WriteBytes(later, "\xA4\xA2");
        Append(current, true);
        Append(later, true);
        QTest::mouseClick(form_->Btn_CONV, Qt::LeftButton);
        QTRY_VERIFY(gate_->Held());
        QuestionAnswerer answerer(stop ? QMessageBox::Yes : QMessageBox::No);
        QTest::mouseClick(form_->Btn_CLOSE, Qt::LeftButton);
        QCOMPARE(answerer.Asked, 1);
        QCOMPARE(answerer.Caption, QString("Tavik"));
        QVERIFY(!answerer.Text.isEmpty());
        if (stop) {
            QVERIFY(!form_->Converter().Running());
            QVERIFY(!form_->isVisible());
            QCOMPARE(test::ReadBytes(current).size(), kSlowBytes);
            QVERIFY(AsMade(test::ReadBytes(current)));
            QCOMPARE(test::ReadBytes(later).toHex(' '), QByteArray("a4 a2"));
            QCOMPARE(EngineTempFiles(dir_->path()), QStringList());
            QVERIFY(!form_->acceptDrops());
        } else {
            QVERIFY(form_->isVisible());
            QVERIFY(form_->Converter().Running());
            gate_->Release();
            QTRY_VERIFY(!form_->Converter().Running());
            QCOMPARE(test::ReadBytes(later).toHex(' '), QByteArray("82 a0 1a"));
            QCOMPARE(test::ReadBytes(current).size(), kSlowBytes + 1);
        }
    }

    void closingWithoutARunAsksNothing() {
        QuestionAnswerer answerer(QMessageBox::No);
        QTest::keyClick(form_.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(answerer.Asked, 0);
        QVERIFY(!form_->isVisible());
    }

    // ---- the keyboard ----

    void shortcutsClickTheirButton_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("clicked");
        QTest::newRow("ctrl-o-add") << int(Qt::Key_O) << int(Qt::ControlModifier) << "Btn_TARGET";
        QTest::newRow("ctrl-shift-delete-clear")
            << int(Qt::Key_Delete) << int(Qt::ControlModifier | Qt::ShiftModifier) << "Btn_CLEAR";
        QTest::newRow("ctrl-delete-cut")
            << int(Qt::Key_Delete) << int(Qt::ControlModifier) << "Btn_DROP";
        QTest::newRow("ctrl-return-convert")
            << int(Qt::Key_Return) << int(Qt::ControlModifier) << "Btn_CONV";
        QTest::newRow("ctrl-keypad-enter-convert")
            << int(Qt::Key_Enter) << int(Qt::ControlModifier | Qt::KeypadModifier) << "Btn_CONV";
        QTest::newRow("ctrl-q-close") << int(Qt::Key_Q) << int(Qt::ControlModifier) << "Btn_CLOSE";
        QTest::newRow("escape-without-a-run-nothing") << int(Qt::Key_Escape) << 0 << "";
        QTest::newRow("delete-alone-nothing") << int(Qt::Key_Delete) << 0 << "";
    }
    // Wherever the focus is, the key does what a click on its button does.
    void shortcutsClickTheirButton() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, clicked);
        QStringList clicks;
        for (TSpeedButton* button : {form_->Btn_TARGET, form_->Btn_CLEAR, form_->Btn_DROP,
                                     form_->Btn_CONV, form_->Btn_CLOSE}) {
            button->OnClick = [&clicks, button](TObject*) { clicks << button->objectName(); };
        }
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        for (QWidget* focus :
             std::initializer_list<QWidget*>{form_->TargetBox, form_->RG_SRC->ItemButton(0)}) {
            focus->setFocus();
            clicks.clear();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                            Qt::KeyboardModifiers(modifiers));
            QCOMPARE(clicks.join(","), clicked);
        }
    }

    // ---- what the progress reads ----

    void progressTexts_data() {
        QTest::addColumn<BatchProgress>("progress");
        QTest::addColumn<int>("permille");
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("caption");
        QTest::newRow("nothing-ticked") << BatchProgress{0, 0, 0, 0} << 0 << "0/0"
                                        << "Tavik 1.2 - 0%";
        QTest::newRow("between-files") << BatchProgress{37, 100, 0, 0} << 370 << "37/100"
                                       << "Tavik 1.2 - 37%";
        QTest::newRow("small-file-half-read") << BatchProgress{1, 4, 512, 1024} << 375 << "1/4"
                                              << "Tavik 1.2 - 37%";
        QTest::newRow("large-file-shows-its-mib")
            << BatchProgress{0, 1, 412ull << 20, 1ull << 30} << 402 << "0/1  412/1024 MiB"
            << "Tavik 1.2 - 40%";
        QTest::newRow("all-done") << BatchProgress{3, 3, 0, 0} << 1000 << "3/3"
                                  << "Tavik 1.2 - 100%";
        QTest::newRow("file-grew-while-read") << BatchProgress{0, 1, 3000, 2000} << 1000 << "0/1"
                                              << "Tavik 1.2 - 100%";
    }
    void progressTexts() {
        QFETCH(BatchProgress, progress);
        QFETCH(int, permille);
        QFETCH(QString, bar);
        QFETCH(QString, caption);
        QCOMPARE(ProgressPermille(progress), permille);
        QCOMPARE(ProgressBarText(progress), bar);
        QCOMPARE(CaptionWithPercent("Tavik 1.2", ProgressPermille(progress)), caption);
    }

private:
    // The list, the options and every control's state, as one text to compare.
    QString Snapshot() const {
        QStringList parts;
        for (int i = 0; i < form_->TargetBox->Count(); ++i) {
            parts << QString::fromStdString(form_->TargetBox->Item(i)) +
                         (form_->TargetBox->Checked(i) ? "+" : "-");
        }
        for (TRadioGroup* group : {form_->RG_Convert, form_->RG_SRC, form_->RG_DST}) {
            parts << QString("%1=%2%3")
                         .arg(group->objectName())
                         .arg(group->ItemIndex())
                         .arg(group->isEnabled() ? "" : " disabled");
        }
        for (TSpeedButton* button : {form_->Btn_TARGET, form_->Btn_CLEAR, form_->Btn_DROP,
                                     form_->Btn_CONV, form_->Btn_CLOSE}) {
            parts << button->Caption() + (button->isEnabled() ? "" : " disabled") + " " +
                         button->Hint();
        }
        parts << form_->Caption() << form_->StatusBar1->PanelText(1)
              << (form_->TargetBox->MarksEnabled() ? "marks" : "marks held");
        return parts.join("\n");
    }

    std::unique_ptr<BatchGate> gate_;
};

QTEST_MAIN(LiveWindowTest)
#include "live_window_test.moc"
