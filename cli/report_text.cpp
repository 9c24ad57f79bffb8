/*
 * Builds the lines tavik-convert prints about files during a conversion: per-file outcome lines,
 * notes on converted files, dry-run lines and the closing summary. Every path goes through
 * PrintablePath before it is put in a line, and every error code goes through
 * rtl::BoxMessage(rtl::IoErrorMessage(...)). Count folds each file's outcome into a Tally, which
 * SummaryLine then reads.
 */
#include "report_text.h"

#include <cstdio>
#include <utility>

#include "convert/detect.h"
#include "convert/unfaithful_text.h"
#include "platform/runtime/io_error.h"

namespace tavik::cli {

std::string PrintablePath(std::string_view path) {
    std::string text;
    text.reserve(path.size());
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        // ESC (0x1B), for example, becomes the four characters \x1B; escaped holds those four plus
        // the terminator.
        if (b < 0x20 || b == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            text += escaped;
        } else if (c == '\\') {
            text += "\\\\";
        } else {
            text += c;
        }
    }
    return text;
}

std::string ErrorLine(std::string_view path, int code) {
    return PrintablePath(path) + ": " + rtl::BoxMessage(rtl::IoErrorMessage(code));
}

std::string_view OutcomeWord(FileOutcome outcome) {
    switch (outcome) {
    case FileOutcome::Converted:
        return "converted";
    case FileOutcome::AlreadyConverted:
        return "already converted";
    case FileOutcome::Skipped:
        return "skipped";
    case FileOutcome::Failed:
        return "failed";
    case FileOutcome::WouldConvert:
        return "would convert";
    case FileOutcome::LeftUnchanged:
        return "left unchanged";
    }
    // Reached only for a value that is none of the listed enumerators.
    return "?";
}

std::string_view SkipReasonText(SkipReason reason) {
    switch (reason) {
    case SkipReason::None:
        return "";
    case SkipReason::NotAFile:
        return "not a regular file";
    case SkipReason::EngineTemp:
        return "a new file left by an interrupted run";
    case SkipReason::ListedEarlier:
        return "listed before";
    case SkipReason::BackupOfListed:
        return "the backup of another listed file";
    case SkipReason::AlreadyTarget:
        return "already in the target encoding";
    }
    return "";
}

namespace {

// "; reads as EUC-JP", or "" when the file was not read.
std::string Reading(const FileReport& report) {
    return report.Check.ReadsAs == TextReading::Unknown
               ? ""
               : "; reads as " + std::string(ReadingName(report.Check.ReadsAs));
}

// "PATH:LINE:COLUMN" where the file has a place, else "PATH".
std::string PathAndPlace(const FileReport& report) {
    // A file with no source encoding has no place to give, so only the path is printed.
    if (report.Check.Why == tavik::Unfaithful::NoSource) {
        return PrintablePath(report.Path);
    }
    return PrintablePath(report.Path) + ":" + LineColumn(report.Check.Where);
}

} // namespace

std::string FileLine(const FileReport& report) {
    std::string line = std::string(OutcomeWord(report.Outcome)) + ": " + PrintablePath(report.Path);
    // The target is named only when the conversion is known; a negative Conversion falls to the
    // next branch and its generic skip reason text.
    if (report.Outcome == FileOutcome::Skipped && report.Skip == SkipReason::AlreadyTarget &&
        report.Conversion >= 0) {
        line += ": already " + TargetName(report.Conversion) + Reading(report);
    } else if (report.Outcome == FileOutcome::Skipped && report.Skip != SkipReason::None) {
        line += ": " + std::string(SkipReasonText(report.Skip));
    } else if (report.Outcome == FileOutcome::Failed) {
        line += ": " + rtl::BoxMessage(rtl::IoErrorMessage(report.Code));
    }
    return line;
}

std::string ConvertedNoteLine(const FileReport& report) {
    // Empty for any outcome other than Converted, and for a converted file that was confirmed and
    // lost no attribute, so nothing extra is printed.
    if (report.Outcome != FileOutcome::Converted || (report.Confirmed && !report.Lost.Any())) {
        return {};
    }
    std::string line = PrintablePath(report.Path) + ": converted";
    if (!report.Confirmed) {
        line += ", not confirmed on the disk";
    }
    const AttributeLoss& lost = report.Lost;
    // Each pair is a loss flag and its note, appended in this order after "; ", giving for example
    // "PATH: converted; now owned by you; its group could not be kept".
    const std::pair<bool, const char*> notes[] = {
        {lost.OwnerNowYou, "now owned by you"},
        {lost.GroupLost, "its group could not be kept"},
        {lost.PrivilegeBitsLost, "its setuid, setgid or sticky bit could not be kept"},
        {lost.CapabilityLost, "its file capabilities could not be kept"},
    };
    for (const auto& [lostIt, text] : notes) {
        if (lostIt) {
            line += std::string("; ") + text;
        }
    }
    // The count decides singular or plural: 1 gives "1 other name keeps the original", 2 gives "2
    // other names keep the original".
    if (lost.OtherNames > 0) {
        line += "; " + std::to_string(lost.OtherNames) +
                (lost.OtherNames == 1 ? " other name keeps" : " other names keep") +
                " the original";
    }
    return line;
}

std::string UnchangedLine(const FileReport& report, ConvertType direction) {
    return PathAndPlace(report) + ": left unchanged: " + UnfaithfulText(direction, report.Check);
}

std::string DryRunLine(const FileReport& report, ConvertType direction, bool force, bool perFile) {
    // Unlike Reading above, this one starts with ": " because it follows the path directly.
    const std::string reading =
        report.Check.ReadsAs == TextReading::Unknown
            ? ""
            : ": reads as " + std::string(ReadingName(report.Check.ReadsAs));
    const std::string from =
        perFile ? "; " + SourceName(direction) + " to " + TargetName(direction) : "";
    switch (report.Outcome) {
    case FileOutcome::LeftUnchanged:
        return "would be left unchanged: " + PathAndPlace(report) + ": " +
               UnfaithfulText(direction, report.Check);
    case FileOutcome::WouldConvert:
        // With force, a file that is not faithful is still reported as converting, but with its
        // place and its reason.
        if (force && report.Check.Why != Unfaithful::None) {
            return "would convert anyway: " + PrintablePath(report.Path) + ":" +
                   LineColumn(report.Check.Where) + ": " + UnfaithfulText(direction, report.Check);
        }
        return "would convert: " + PrintablePath(report.Path) + reading + from;
    case FileOutcome::AlreadyConverted:
        return FileLine(report) + reading;
    default:
        return FileLine(report);
    }
}

// WouldConvert is counted with Converted, so one Tally serves both real runs and dry runs.
void Count(Tally& tally, FileOutcome outcome) {
    switch (outcome) {
    case FileOutcome::Converted:
    case FileOutcome::WouldConvert:
        ++tally.Converted;
        break;
    case FileOutcome::AlreadyConverted:
        ++tally.AlreadyConverted;
        break;
    case FileOutcome::Skipped:
        ++tally.Skipped;
        break;
    case FileOutcome::Failed:
        ++tally.Failed;
        break;
    case FileOutcome::LeftUnchanged:
        ++tally.LeftUnchanged;
        break;
    }
}

std::string SummaryLine(const Tally& tally, bool dryRun, bool stopped) {
    std::string line = stopped ? "stopped: " : "";
    if (dryRun) {
        line += "dry run: " + std::to_string(tally.Converted) + " would be converted, ";
    } else {
        line += std::to_string(tally.Converted) + " converted, ";
    }
    line += std::to_string(tally.AlreadyConverted) + " already converted, ";
    // This part appears only when nonzero, as in "3 converted, 0 already converted, 2 left
    // unchanged, 1 skipped, 0 failed".
    if (tally.LeftUnchanged > 0) {
        line += std::to_string(tally.LeftUnchanged) +
                (dryRun ? " would be left unchanged, " : " left unchanged, ");
    }
    return line + std::to_string(tally.Skipped) + " skipped, " + std::to_string(tally.Failed) +
           " failed";
}

} // namespace tavik::cli
