#pragma once
// The one box at the end of a CONVERT run in which something worth knowing happened: files left
// unchanged (not text of the source encoding, or holding a character the target lacks), skipped
// (a folder, the backup of another ticked entry, the same file listed twice, a file an
// interrupted run left), already converted, untouched after a failure, and converted files with
// a note (not confirmed on the disk, attributes that could not be kept). A run with nothing of
// the kind shows no box.
//
// Caption "Tavik"; a short main text that counts what happened; one line per file in the
// details, which Ctrl+C copies. Where files were left unchanged, "Convert them anyway" runs the
// same batch over exactly those files with the force flag, and "Untick them" clears their check
// marks so that CUT removes them; "Close" closes.

#include <cstddef>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "convert/convert.h"

class QWidget;

namespace tavik {

// The box's object name, by which tests find it among the top-level widgets.
inline constexpr const char* kRunReportBoxName = "TavikRunReportBox";
inline constexpr const char* kConvertAnywayText = "Convert them anyway";
inline constexpr const char* kUntickText = "Untick them";
inline constexpr const char* kCloseText = "Close";

// What one run did: the report of each entry the batch got to, in list order, and the paths of
// the ticked entries it never reached because a file failed before them.
struct RunSummary {
    ConvertType Direction = 0;
    std::vector<FileReport> Reports;
    std::vector<std::string> Untouched;
};

// The summary of a run over `entries` (ticked or not) that gave `reports`; `failed` when a file's
// failure ended it, so that the ticked entries it never reached count as untouched.
RunSummary SummaryOfRun(ConvertType direction, const std::vector<TargetEntry>& entries,
                        const std::vector<FileReport>& reports, bool failed);

// True when the report is one the box lists.
bool IsNoteworthy(const FileReport& report);
// True when the box is to be shown for the run.
bool HasNotes(const RunSummary& run);

// "2 files were left unchanged and 1 was skipped." and so on.
QString RunReportText(const RunSummary& run);
// One line per noteworthy file: "PATH: left unchanged at 3:7: not EUC-JP text: bytes E3 81;
// reads as UTF-8".
QStringList RunReportLines(const RunSummary& run);

enum class RunReportChoice { Close, ConvertAnyway, Untick };

// Shows the box over `parent` and returns once the user has chosen.
RunReportChoice ShowRunReport(QWidget* parent, const RunSummary& run);

} // namespace tavik
