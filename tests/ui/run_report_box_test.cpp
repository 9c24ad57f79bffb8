// The box at the end of a run: shown once, after the status bar says " Ready", for runs with
// files left unchanged, skipped, already converted or untouched after a failure; never after a
// plain run. Its lines, its Ctrl+C, its two action buttons ("Convert them anyway" converts exactly
// the files left unchanged, "Untick them" clears their marks), and the error box's plain reason.

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "convert/convert.h"
#include "exception_box_watcher.h"
#include "platform/components/event_dispatch.h"
#include "platform/runtime/binary_file.h"
#include "platform/runtime/io_error.h"
#include "ui/run_report_box.h"
#include "ui_fixture.h"

#include <cerrno>

using namespace tavik;

namespace {

// What the box showed, and the button the test pressed in it.
struct SeenBox {
    QString Caption;
    QString Text;
    QStringList Details;
    QStringList Buttons; // sorted by text
    QString Copied;
    QString StateWhenShown; // status panel 0 as the box appeared
};

// Presses `press` (a button's text) in the run report box once it shows, after recording it.
class ReportBoxAnswerer {
public:
    ReportBoxAnswerer(const TFormMain* form, QString press)
        : form_(form), press_(std::move(press)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
        timer_.start(10);
    }
    std::vector<SeenBox> Seen;

private:
    void Answer() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (box == nullptr || !box->isVisible() || box->objectName() != kRunReportBoxName) {
                continue;
            }
            SeenBox seen;
            seen.Caption = box->windowTitle();
            seen.Text = box->text();
            seen.Details = box->detailedText().split('\n');
            for (QAbstractButton* button : box->buttons()) {
                // Qt's own button that shows the details is not one of the box's choices.
                if (!button->text().contains("Details")) {
                    seen.Buttons << button->text();
                }
            }
            QApplication::clipboard()->clear();
            QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
            seen.Copied = QApplication::clipboard()->text();
            seen.StateWhenShown = form_ != nullptr ? form_->StatusBar1->PanelText(0) : QString();
            seen.Buttons.sort();
            Seen.push_back(seen);
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == press_) {
                    button->click();
                    return;
                }
            }
            box->reject();
        }
    }
    const TFormMain* form_;
    QString press_;
    QTimer timer_;
};

FileReport Report(std::size_t index, std::string path, FileOutcome outcome) {
    FileReport r{};
    r.Index = index;
    r.Path = std::move(path);
    r.Outcome = outcome;
    return r;
}

const QByteArray kEuc = "\xA4\xA2\xA4\xA4\x0A";          // あい LF
const QByteArray kSjis = "\x82\xA0\x82\xA2\x0A\x1A";     // the same, converted
const QByteArray kUtf8 = "\xE3\x81\x82\xE3\x81\x84\x0A"; // あい LF in UTF-8

} // namespace

class RunReportBoxTest : public QObject, test::WindowFixture {
    Q_OBJECT
private slots:
    void init() { OpenWindow(); }
    void cleanup() { CloseWindow(); }

    // ---- the box's texts, from reports of every kind ----

    void lines_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("skip");
        QTest::addColumn<QString>("line");
        QTest::newRow("folder") << int(FileOutcome::Skipped) << int(SkipReason::NotAFile)
                                << "/d/x: skipped: a folder or another thing that is no regular "
                                   "file";
        QTest::newRow("backup-of-another-entry")
            << int(FileOutcome::Skipped) << int(SkipReason::BackupOfListed)
            << "/d/x: skipped: the backup (.bak) of another ticked entry";
        QTest::newRow("listed-twice") << int(FileOutcome::Skipped) << int(SkipReason::ListedEarlier)
                                      << "/d/x: skipped: the same file is listed before";
        QTest::newRow("already-converted")
            << int(FileOutcome::AlreadyConverted) << int(SkipReason::None)
            << "/d/x: already converted (its .bak converts exactly to it), left as it is";
    }
    void lines() {
        QFETCH(int, outcome);
        QFETCH(int, skip);
        QFETCH(QString, line);
        RunSummary run;
        run.Reports.push_back(Report(0, "/d/x", static_cast<FileOutcome>(outcome)));
        run.Reports.back().Skip = static_cast<SkipReason>(skip);
        run.Reports.push_back(Report(1, "/d/plain", FileOutcome::Converted));
        QVERIFY(HasNotes(run));
        QCOMPARE(RunReportLines(run), QStringList{line});
    }

    void leftUnchangedLineSaysWhyWhatAndWhere() {
        RunSummary run;
        run.Direction = 0;
        FileReport r = Report(0, "/d/u.txt", FileOutcome::LeftUnchanged);
        r.Check.Why = Unfaithful::NotSourceText;
        r.Check.ReadsAs = TextReading::Utf8;
        r.Check.Where.Line = 3;
        r.Check.Where.Column = 7;
        r.Check.Where.ByteCount = 2;
        r.Check.Where.Bytes[0] = 0xE3;
        r.Check.Where.Bytes[1] = 0x81;
        run.Reports.push_back(r);
        QCOMPARE(RunReportLines(run),
                 QStringList{"/d/u.txt: left unchanged at 3:7: not EUC-JP text: bytes E3 81; "
                             "reads as UTF-8"});
        QVERIFY(RunReportText(run).startsWith("1 file was left unchanged"));
    }

    void untouchedAfterAFailureAndConvertedWithANote() {
        const std::vector<TargetEntry> entries = {
            {"/d/a", true}, {"/d/b", true}, {"/d/c", false}, {"/d/e", true}};
        std::vector<FileReport> reports = {Report(0, "/d/a", FileOutcome::Converted),
                                           Report(1, "/d/b", FileOutcome::Failed)};
        reports[0].Confirmed = false;
        const RunSummary run = SummaryOfRun(0, entries, reports, true);
        QCOMPARE(run.Untouched, std::vector<std::string>{"/d/e"});
        QCOMPARE(RunReportLines(run),
                 (QStringList{"/d/a: converted, but the disk did not confirm it is stored durably",
                              "/d/e: not touched after the failure"}));
        // Without a failure (a stop), the entries not reached are not listed.
        QVERIFY(SummaryOfRun(0, entries, reports, false).Untouched.empty());
    }

    void plainRunHasNoNotes() {
        RunSummary run;
        run.Reports.push_back(Report(0, "/d/a", FileOutcome::Converted));
        run.Reports.push_back(Report(1, "/d/b", FileOutcome::Failed)); // its own error box
        QVERIFY(!HasNotes(run));
    }

    // The two action buttons stand only where files were left unchanged; each is one choice.
    void buttons_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("choice");
        QTest::newRow("convert-anyway")
            << QString(kConvertAnywayText) << int(RunReportChoice::ConvertAnyway);
        QTest::newRow("untick") << QString(kUntickText) << int(RunReportChoice::Untick);
        QTest::newRow("close") << QString(kCloseText) << int(RunReportChoice::Close);
    }
    void buttons() {
        QFETCH(QString, press);
        QFETCH(int, choice);
        RunSummary run;
        run.Reports.push_back(Report(0, "/d/u", FileOutcome::LeftUnchanged));
        ReportBoxAnswerer answerer(nullptr, press);
        QCOMPARE(int(ShowRunReport(form_.get(), run)), choice);
        QCOMPARE(answerer.Seen.size(), std::size_t{1});
        QCOMPARE(answerer.Seen[0].Caption, QString("Tavik"));
        QCOMPARE(answerer.Seen[0].Buttons,
                 (QStringList{kCloseText, kConvertAnywayText, kUntickText}));
    }

    // ---- the box after real runs ----

    // Already converted and skipped entries: one box, after " Ready", only Close; Ctrl+C copies
    // its lines. The status calls are the designed ones, in order, all before the box.
    void boxAfterARunWithSkippedAndAlreadyConvertedEntries() {
        const std::string a = Path("a.txt");
        test::WriteBytes(a, kEuc);
        Append(a, true);
        test::ConvertAndWait(*form_);
        QCOMPARE(test::ReadBytes(a), kSjis);
        QVERIFY(QDir().mkdir(QString::fromStdString(Path("folder"))));
        Append(a + ".bak", true);
        Append(Path("folder"), true);
        Append(a, true);
        QStringList calls;
        connect(form_->StatusBar1, &TStatusBar::PanelTextChanged, this,
                [&](int index, const QString& text) {
                    if (index != 1) {
                        calls << QString("%1:%2").arg(index).arg(text);
                    }
                });
        ReportBoxAnswerer answerer(form_.get(), kCloseText);
        test::ConvertAndWait(*form_);
        QTRY_COMPARE(answerer.Seen.size(), std::size_t{1});
        const SeenBox& box = answerer.Seen[0];
        QCOMPARE(calls, (QStringList{"0: Busy", "2:a.txt", "2:a.txt.bak", "2:folder", "2:a.txt",
                                     "2:", "0: Ready"}));
        QCOMPARE(box.StateWhenShown, QString(" Ready"));
        QCOMPARE(box.Caption, QString("Tavik"));
        QCOMPARE(box.Text, QString("3 files were skipped.\n1 file was already converted."));
        const QString shownA = form_->TargetBox->ItemText(0);
        QCOMPARE(box.Details,
                 (QStringList{
                     shownA + ": already converted (its .bak converts exactly to it), left as it "
                              "is",
                     form_->TargetBox->ItemText(1) +
                         ": skipped: the backup (.bak) of another ticked entry",
                     form_->TargetBox->ItemText(2) +
                         ": skipped: a folder or another thing that is no regular file",
                     shownA + ": skipped: the same file is listed before"}));
        QCOMPARE(box.Buttons, QStringList{kCloseText});
        QVERIFY2(box.Copied.contains(box.Details.join('\n')), qPrintable(box.Copied));
        QCOMPARE(test::ReadBytes(a), kSjis);
        QCOMPARE(test::ReadBytes(a + ".bak"), kEuc);
    }

    // A run with nothing to tell shows no box; the status calls are the designed ones.
    void noBoxAfterAPlainRun() {
        test::WriteBytes(Path("a.txt"), kEuc);
        test::WriteBytes(Path("b.txt"), "plain\n");
        Append(Path("a.txt"), true);
        Append(Path("b.txt"), true);
        QStringList calls;
        connect(form_->StatusBar1, &TStatusBar::PanelTextChanged, this,
                [&](int index, const QString& text) {
                    if (index != 1) {
                        calls << QString("%1:%2").arg(index).arg(text);
                    }
                });
        ReportBoxAnswerer answerer(form_.get(), kCloseText);
        test::ConvertAndWait(*form_);
        QTest::qWait(100);
        QCOMPARE(answerer.Seen.size(), std::size_t{0});
        QCOMPARE(calls, (QStringList{"0: Busy", "2:a.txt", "2:b.txt", "2:", "0: Ready"}));
    }

    // After a failure: the designed error box first, then the box names the files the batch did
    // not reach.
    void untouchedFilesAfterAFailure() {
        test::WriteBytes(Path("later.txt"), kEuc);
        Append(Path("missing.txt"), true);
        Append(Path("later.txt"), true);
        test::ExceptionBoxWatcher errors;
        ReportBoxAnswerer answerer(form_.get(), kCloseText);
        test::ConvertAndWait(*form_);
        QTRY_COMPARE(answerer.Seen.size(), std::size_t{1});
        QCOMPARE(errors.Count(), 1);
        QCOMPARE(errors.Last().Text, QString("ﾌｧｲﾙが見つかりません."));
        QCOMPARE(answerer.Seen[0].Details,
                 QStringList{form_->TargetBox->ItemText(1) + ": not touched after the failure"});
        QCOMPARE(test::ReadBytes(Path("later.txt")), kEuc);
    }

    // "Convert them anyway" converts exactly the files left unchanged, with the force flag.
    void convertThemAnywayConvertsExactlyThoseFiles() {
        test::WriteBytes(Path("a.txt"), kEuc);
        test::WriteBytes(Path("u.txt"), kUtf8);
        test::WriteBytes(Path("v.txt"), "\x89PNG\x0D\x0A\x1A\x0A\x00\x00");
        Append(Path("a.txt"), true);
        Append(Path("u.txt"), true);
        Append(Path("v.txt"), false);
        ReportBoxAnswerer answerer(form_.get(), kConvertAnywayText);
        test::ConvertAndWait(*form_);
        QTRY_COMPARE(answerer.Seen.size(), std::size_t{1});
        QCOMPARE(answerer.Seen[0].Buttons,
                 (QStringList{kCloseText, kConvertAnywayText, kUntickText}));
        QTRY_VERIFY(!form_->Converter().Running());
        QTRY_COMPARE(test::ReadBytes(Path("u.txt.bak")), kUtf8);
        QCOMPARE(test::ReadBytes(Path("a.txt.bak")), kEuc);
        QCOMPARE(test::ReadBytes(Path("a.txt")), kSjis); // converted once, by the first run
        QCOMPARE(test::ReadBytes(Path("v.txt.bak")), QByteArray("<missing>"));
        QCOMPARE(answerer.Seen.size(), std::size_t{1}); // the forced run had nothing to tell
    }

    // "Untick them" clears the marks of the files left unchanged, and only theirs.
    void untickThemClearsTheirMarks() {
        test::WriteBytes(Path("a.txt"), kEuc);
        test::WriteBytes(Path("u.txt"), kUtf8);
        Append(Path("a.txt"), true);
        Append(Path("u.txt"), true);
        ReportBoxAnswerer answerer(form_.get(), kUntickText);
        test::ConvertAndWait(*form_);
        QTRY_COMPARE(answerer.Seen.size(), std::size_t{1});
        QTRY_VERIFY(!form_->TargetBox->Checked(1));
        QVERIFY(form_->TargetBox->Checked(0));
        QCOMPARE(test::ReadBytes(Path("u.txt")), kUtf8);
        QTest::mouseClick(form_->Btn_DROP, Qt::LeftButton);
        QCOMPARE(form_->TargetBox->Count(), 1);
    }

    // ---- the error box's reason ----

    void errorBoxSaysTheSystemsReason_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("err");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk-full")
            << rtl::kErrDiskFull << ENOSPC << QByteArray("a.txt") << "No space left on device";
        QTest::newRow("name-too-long-with-bak")
            << rtl::kErrPathNotFound << 0 << QByteArray(253, 'n')
            << "the name with .bak appended would be longer than the file system allows";
        QTest::newRow("not-found-says-it-already")
            << rtl::kErrFileNotFound << ENOENT << QByteArray("a.txt") << QString();
    }
    void errorBoxSaysTheSystemsReason() {
        QFETCH(int, code);
        QFETCH(int, err);
        QFETCH(QByteArray, name);
        QFETCH(QString, reason);
        const std::string path = "/tmp/" + name.toStdString();
        test::ExceptionBoxWatcher watcher;
        components::ShowException(std::make_exception_ptr(rtl::IoError(code, path, err)));
        QCOMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Text,
                 QString::fromStdString(rtl::BoxMessage(rtl::IoErrorMessage(code))));
        const QString shownPath = QString::fromStdString(path);
        QCOMPARE(watcher.Last().InformativeText,
                 reason.isEmpty() ? shownPath : shownPath + "\n" + reason);
    }

    // A 253-byte name fails with 3 in a real run, and the box says why.
    void nameTooLongForItsBackupInARealRun() {
        const std::string path = Path(QByteArray(253, 'n'));
        test::WriteBytes(path, kEuc);
        Append(path, true);
        test::ExceptionBoxWatcher watcher;
        test::ConvertAndWait(*form_);
        QTRY_COMPARE(watcher.Count(), 1);
        QCOMPARE(watcher.Last().Text, QString("不正なﾌｧｲﾙ名です."));
        QCOMPARE(watcher.Last().InformativeText,
                 form_->TargetBox->ItemText(0) +
                     "\nthe name with .bak appended would be longer than the file system allows");
    }
};

QTEST_MAIN(RunReportBoxTest)
#include "run_report_box_test.moc"
