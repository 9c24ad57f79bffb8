/*
 * Builds the lines tavik-convert --restore prints about files: why a file was not restored, notes
 * on restored files, per-file lines and the summary. NotRestoredReason supplies the reason text
 * that NotRestoredLine and RestoreFileLine append after the path. Count folds each outcome into a
 * RestoreTally, which RestoreSummaryLine then reads.
 */
#include "restore_text.h"

#include "platform/runtime/io_error.h"
#include "report_text.h"

namespace tavik::cli {

std::string NotRestoredReason(const RestoreReport& report) {
    const std::string backup = PrintablePath(report.BackupPath);
    // Only these four outcomes have a reason; every other outcome yields an empty string, which
    // callers append as it is.
    switch (report.Outcome) {
    case RestoreOutcome::NotTheConversion:
        return "changed since its conversion (" + backup + " does not convert to it)";
    case RestoreOutcome::NoBackup:
        return "no " + backup;
    case RestoreOutcome::BackupNotAFile:
        return backup + " is not a regular file";
    case RestoreOutcome::SourceUnknown:
        return backup + " reads as no encoding to convert from";
    default:
        return {};
    }
}

std::string NotRestoredLine(const RestoreReport& report) {
    return PrintablePath(report.Path) + ": not restored: " + NotRestoredReason(report);
}

std::string RestoredNoteLine(const RestoreReport& report) {
    // Nothing is added for any outcome other than Restored, nor for a restored file that was
    // confirmed and has no other names.
    if (report.Outcome != RestoreOutcome::Restored ||
        (report.Confirmed && report.OtherNames == 0)) {
        return {};
    }
    std::string line = PrintablePath(report.Path) + ": restored";
    if (!report.Confirmed) {
        line += ", not confirmed on the disk";
    }
    // The count decides singular or plural: 1 gives "1 other name keeps the conversion", and
    // larger counts give "other names keep".
    if (report.OtherNames > 0) {
        line += "; " + std::to_string(report.OtherNames) +
                (report.OtherNames == 1 ? " other name keeps" : " other names keep") +
                " the conversion";
    }
    return line;
}

std::string RestoreFileLine(const RestoreReport& report, bool dryRun) {
    const std::string path = PrintablePath(report.Path);
    switch (report.Outcome) {
    case RestoreOutcome::Restored:
        return "restored: " + path;
    case RestoreOutcome::WouldRestore:
        return "would restore: " + path;
    case RestoreOutcome::NoBackup:
        // A missing backup prints as skipped rather than not restored, which matches Count putting
        // NoBackup under Skipped.
        return "skipped: " + path + ": " + NotRestoredReason(report);
    case RestoreOutcome::Skipped:
        return "skipped: " + path +
               (report.Skip == SkipReason::None ? ""
                                                : ": " + std::string(SkipReasonText(report.Skip)));
    case RestoreOutcome::Failed:
        return "failed: " + path + ": " + rtl::BoxMessage(rtl::IoErrorMessage(report.Code));
    default:
        // The outcomes left here are the not-restored ones; their reason comes from
        // NotRestoredReason, and a dry run words them "would not restore".
        return (dryRun ? "would not restore: " : "not restored: ") + path + ": " +
               NotRestoredReason(report);
    }
}

void Count(RestoreTally& tally, RestoreOutcome outcome) {
    switch (outcome) {
    case RestoreOutcome::Restored:
    case RestoreOutcome::WouldRestore:
        ++tally.Restored;
        break;
    case RestoreOutcome::Skipped:
    case RestoreOutcome::NoBackup: // nothing to undo: never converted, or restored already
        ++tally.Skipped;
        break;
    case RestoreOutcome::Failed:
        ++tally.Failed;
        break;
    // Every outcome not named above counts as not restored.
    default:
        ++tally.NotRestored;
        break;
    }
}

std::string RestoreSummaryLine(const RestoreTally& tally, bool dryRun, bool stopped) {
    std::string line = stopped ? "stopped: " : "";
    if (dryRun) {
        line += "dry run: " + std::to_string(tally.Restored) + " would be restored, " +
                std::to_string(tally.NotRestored) + " would not be restored, ";
    } else {
        line += std::to_string(tally.Restored) + " restored, " + std::to_string(tally.NotRestored) +
                " not restored, ";
    }
    return line + std::to_string(tally.Skipped) + " skipped, " + std::to_string(tally.Failed) +
           " failed";
}

} // namespace tavik::cli
