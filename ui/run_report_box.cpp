/*
 * Builds the box shown at the end of a run. SummaryOfRun pairs the reports with the ticked entries
 * that a failure kept the run from reaching. IsNoteworthy picks the reports that HasNotes, the
 * counted main text and the per-file detail lines all use, so these three always agree.
 * ShowRunReport puts the text and lines into a ReportBox and turns the button the user clicked
 * into a RunReportChoice.
 */
#include "run_report_box.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include "convert/unfaithful_text.h"
#include "platform/components/application.h"
#include "platform/components/display_name.h"

namespace tavik {
namespace {

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

QString SkipText(SkipReason reason) {
    switch (reason) {
    case SkipReason::NotAFile:
        return "skipped: a folder or another thing that is no regular file";
    case SkipReason::EngineTemp:
        return "skipped: a new file an interrupted run left behind";
    case SkipReason::ListedEarlier:
        return "skipped: the same file is listed before";
    case SkipReason::BackupOfListed:
        return "skipped: the backup (.bak) of another ticked entry";
    case SkipReason::AlreadyTarget: // the window never finds a source per file
    case SkipReason::None:
        break;
    }
    // AlreadyTarget, None and any value outside the enum all land here and read as a plain
    // "skipped".
    return "skipped";
}

// What of a converted file's attributes could not be kept, or "".
QString LossText(const AttributeLoss& lost) {
    QStringList parts;
    if (lost.OwnerNowYou) {
        parts << "its owner is now you";
    }
    if (lost.GroupLost) {
        parts << "its group could not be kept";
    }
    if (lost.PrivilegeBitsLost) {
        parts << "its setuid, setgid or sticky bit could not be set again";
    }
    if (lost.CapabilityLost) {
        parts << "its file capabilities could not be set again";
    }
    if (lost.OtherNames > 0) {
        // For example, OtherNames of 2 reads "its 2 other hard link(s) keep the original content".
        parts
            << QString("its %1 other hard link(s) keep the original content").arg(lost.OtherNames);
    }
    return parts.join("; ");
}

QString LineOf(const FileReport& r, ConvertType direction) {
    const QString path = components::DisplayName(r.Path);
    switch (r.Outcome) {
    case FileOutcome::LeftUnchanged:
        return path + ": left unchanged at " + Utf8(LineColumn(r.Check.Where)) + ": " +
               Utf8(UnfaithfulText(direction, r.Check));
    case FileOutcome::Skipped:
        return path + ": " + SkipText(r.Skip);
    case FileOutcome::AlreadyConverted:
        return path + ": already converted (its .bak converts exactly to it), left as it is";
    case FileOutcome::Converted: {
        // Only noteworthy reports reach this case, so a converted file has at least one note and
        // the "but" is always followed by text.
        QStringList notes;
        if (!r.Confirmed) {
            notes << "the disk did not confirm it is stored durably";
        }
        if (r.Lost.Any()) {
            notes << LossText(r.Lost);
        }
        return path + ": converted, but " + notes.join("; ");
    }
    // Other outcomes are not noteworthy, so RunReportLines never asks for them; they yield just
    // the path.
    default:
        break;
    }
    return path;
}

// "1 file was" / "3 files were".
QString Files(std::size_t count, const char* what) {
    return count == 1 ? QString("1 file was %1").arg(what)
                      : QString("%1 files were %2").arg(count).arg(what);
}

std::size_t CountOf(const RunSummary& run, FileOutcome outcome) {
    std::size_t count = 0;
    for (const FileReport& r : run.Reports) {
        // Only noteworthy reports are counted, so a Converted count includes just the files that
        // carry a note.
        count += r.Outcome == outcome && IsNoteworthy(r) ? 1 : 0;
    }
    return count;
}

// A message box whose Ctrl+C copies its main text and every line of its details.
class ReportBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Any key other than Copy goes to QMessageBox, so Enter and Esc keep working. Copy is
        // handled here and is not passed on.
        if (event != QKeySequence::Copy) {
            QMessageBox::keyPressEvent(event);
            return;
        }
        QApplication::clipboard()->setText(text() + '\n' + detailedText() + '\n');
    }
};

} // namespace

RunSummary SummaryOfRun(ConvertType direction, const std::vector<TargetEntry>& entries,
                        const std::vector<FileReport>& reports, bool failed) {
    // Without a failure, Untouched stays empty.
    RunSummary run{direction, reports, {}};
    if (failed) {
        std::vector<bool> reported(entries.size(), false);
        for (const FileReport& r : reports) {
            // A report Index past the end of the entry list is ignored instead of being written
            // out of range.
            if (r.Index < reported.size()) {
                reported[r.Index] = true;
            }
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Unticked entries never count. For example, with A ticked and reported, B ticked and
            // unreported, and C unticked, Untouched is [B].
            if (entries[i].Checked && !reported[i]) {
                run.Untouched.push_back(entries[i].Path);
            }
        }
    }
    return run;
}

bool IsNoteworthy(const FileReport& report) {
    switch (report.Outcome) {
    case FileOutcome::LeftUnchanged:
    case FileOutcome::Skipped:
    case FileOutcome::AlreadyConverted:
        return true;
    case FileOutcome::Converted:
        // A converted file is listed only if the disk did not confirm it or some attribute was
        // lost.
        return !report.Confirmed || report.Lost.Any();
    default:
        return false; // a failure has the error box of its own
    }
}

bool HasNotes(const RunSummary& run) {
    if (!run.Untouched.empty()) {
        return true;
    }
    for (const FileReport& r : run.Reports) {
        if (IsNoteworthy(r)) {
            return true;
        }
    }
    return false;
}

QString RunReportText(const RunSummary& run) {
    QStringList parts;
    // Categories with a count of zero are left out, and the rest keep this fixed order.
    if (const std::size_t n = CountOf(run, FileOutcome::LeftUnchanged)) {
        parts << Files(n, "left unchanged (the details say why)");
    }
    if (const std::size_t n = CountOf(run, FileOutcome::Skipped)) {
        parts << Files(n, "skipped");
    }
    if (const std::size_t n = CountOf(run, FileOutcome::AlreadyConverted)) {
        parts << Files(n, "already converted");
    }
    if (!run.Untouched.empty()) {
        parts << Files(run.Untouched.size(), "not touched after the failure");
    }
    if (const std::size_t n = CountOf(run, FileOutcome::Converted)) {
        parts << Files(n, "converted with a note");
    }
    // For example, 2 files left unchanged and 1 skipped give "2 files were left unchanged (the
    // details say why).\n1 file was skipped."
    return parts.join(".\n") + ".";
}

QStringList RunReportLines(const RunSummary& run) {
    QStringList lines;
    for (const FileReport& r : run.Reports) {
        if (IsNoteworthy(r)) {
            lines << LineOf(r, run.Direction);
        }
    }
    // Untouched entries come after all the report lines, in their entry order.
    for (const std::string& path : run.Untouched) {
        lines << components::DisplayName(path) + ": not touched after the failure";
    }
    return lines;
}

RunReportChoice ShowRunReport(QWidget* parent, const RunSummary& run) {
    const bool leftUnchanged = CountOf(run, FileOutcome::LeftUnchanged) > 0;
    // A Warning icon is used when files were left unchanged or not reached; otherwise the box
    // shows Information.
    ReportBox box(
        leftUnchanged || !run.Untouched.empty() ? QMessageBox::Warning : QMessageBox::Information,
        components::Application().Title(), RunReportText(run), QMessageBox::NoButton, parent);
    box.setObjectName(kRunReportBoxName);
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(RunReportLines(run).join('\n'));
    QPushButton* anyway = nullptr;
    QPushButton* untick = nullptr;
    // The two action buttons act on the files left unchanged, so they appear only when there are
    // some.
    if (leftUnchanged) {
        anyway = box.addButton(kConvertAnywayText, QMessageBox::ActionRole);
        untick = box.addButton(kUntickText, QMessageBox::ActionRole);
    }
    QPushButton* close = box.addButton(kCloseText, QMessageBox::RejectRole);
    // Close is both the default and the escape button, so Enter and Esc both give Close.
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    box.exec();
    // The null check matters because anyway and untick stay null when they were not added. A null
    // clickedButton would otherwise equal them and return an action.
    if (box.clickedButton() != nullptr && box.clickedButton() == anyway) {
        return RunReportChoice::ConvertAnyway;
    }
    if (box.clickedButton() != nullptr && box.clickedButton() == untick) {
        return RunReportChoice::Untick;
    }
    return RunReportChoice::Close;
}

} // namespace tavik
