/*
 * Reports carries a conversion batch's status-bar text, progress counts and per-entry reports to a
 * StatusSink and the BatchControl callbacks. Entry reports are queued and sent in list order.
 * Settle pairs the queued reports that await the group commit with the committed files in order,
 * and adds each file's confirmation and attribute losses. Fail sends the queue before its own
 * failure. EntryProgress drives StartFile and EndFile, and EndFile is what raises FilesDone.
 */
#include "batch_reports.h"

#include <string>

#include "platform/runtime/file_ops.h"

namespace tavik::batch {
namespace {

FileReport ReportOf(std::size_t index, const std::string& path, FileOutcome outcome) {
    FileReport report;
    report.Index = index;
    report.Path = path;
    report.Outcome = outcome;
    return report;
}

} // namespace

Reports::Reports(const std::vector<TargetEntry>& entries, StatusSink& status,
                 const BatchControl& control)
    : entries_(entries), status_(status), control_(control) {
    for (const TargetEntry& entry : entries) {
        // Only ticked entries count: three entries with two checked give a FilesTotal of 2.
        filesTotal_ += entry.Checked ? 1 : 0;
    }
}

void Reports::Begin() {
    status_.SetState(" Busy");
    status_.Repaint();
}

void Reports::End() {
    status_.SetFile("");
    status_.SetState(" Ready");
}

void Reports::ShowFile(std::size_t index) {
    status_.SetFile(std::string(rtl::NamePart(entries_[index].Path)));
    status_.Repaint();
    // Fail compares with shown_ so that it repaints only when another file is named.
    shown_ = index;
}

void Reports::Read(std::uint64_t bytesRead) const {
    Progress(bytesRead, currentSize_);
}

void Reports::Progress(std::uint64_t bytesDone, std::uint64_t bytesTotal) const {
    if (control_.OnProgress) {
        control_.OnProgress({filesDone_, filesTotal_, bytesDone, bytesTotal});
    }
}

void Reports::StartFile(std::uint64_t size) {
    currentSize_ = size;
    Progress(0, size);
}

void Reports::EndFile() {
    ++filesDone_;
    currentSize_ = 0;
    Progress(0, 0);
}

void Reports::Queue(std::size_t index, FileOutcome outcome, SkipReason skip, bool awaitsSwitch,
                    const Faithfulness& check, ConvertType conversion) {
    FileReport report = ReportOf(index, entries_[index].Path, outcome);
    // Any outcome other than Skipped stores None, whatever reason was passed.
    report.Skip = outcome == FileOutcome::Skipped ? skip : SkipReason::None;
    report.Check = check;
    report.Conversion = conversion;
    queued_.push_back({std::move(report), awaitsSwitch});
}

void Reports::EmitQueued() {
    for (const Queued& q : queued_) {
        if (control_.OnFile) {
            control_.OnFile(q.Report);
        }
    }
    queued_.clear();
}

std::optional<rtl::IoError> Reports::Fail(std::size_t index, const rtl::IoError& error) {
    // Earlier queued reports go first, so the failure report keeps list order.
    EmitQueued();
    if (control_.OnFile) {
        FileReport report = ReportOf(index, entries_[index].Path, FileOutcome::Failed);
        report.Code = error.Code();
        report.OldBackupLost = error.OldBackupLost();
        control_.OnFile(report);
    }
    if (control_.KeepGoing) {
        return std::nullopt;
    }
    if (shown_ != index) {
        ShowFile(index);
    }
    return error.ForPath(entries_[index].Path);
}

std::optional<rtl::IoError> Reports::Settle(const CommitResult& committed) {
    // Rebuilding queued_ keeps the reports that do not await the switch in place among the
    // committed ones.
    std::vector<Queued> queued = std::move(queued_);
    queued_.clear();
    std::size_t g = 0;
    for (Queued& q : queued) {
        if (!q.AwaitsSwitch) {
            queued_.push_back(std::move(q));
            continue;
        }
        // The nth report awaiting the switch takes the nth committed file.
        const Committed& file = committed.Files[g++];
        if (file.Fate == CommitFate::Untouched) {
            // The loop stops here: this report and all later ones that were not moved back are not
            // sent.
            break;
        }
        if (file.Fate == CommitFate::Failed) {
            // A nullopt from Fail means the batch keeps going.
            if (auto failure = Fail(file.Index, *file.Error)) {
                // That file's failure, shown with its name, ends the batch; the files before it
                // are reported, unconfirmed ones as such.
                return failure;
            }
            continue;
        }
        q.Report.Confirmed = file.Confirmed;
        q.Report.Lost = file.Lost;
        queued_.push_back(std::move(q));
    }
    EmitQueued();
    // The folder's sync error is returned even after every file was reported.
    return committed.Unconfirmed;
}

void EntryProgress::Start(std::uint64_t size) {
    started_ = true;
    reports_.StartFile(size);
}

void EntryProgress::End() {
    if (!started_) {
        // Progress then always sees a start before the end.
        Start(0);
    }
    reports_.EndFile();
}

} // namespace tavik::batch
