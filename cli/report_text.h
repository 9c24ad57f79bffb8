#pragma once
// The texts tavik-convert prints about files: paths made safe for a terminal, the engine's
// messages as the window's error box shows them, per-file lines and the summary.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/convert.h"

namespace tavik::cli {

// The path's bytes with every control byte (00-1F, 7F) written as \xHH and a backslash as \\,
// so that a name cannot move the cursor or start an escape sequence; every other byte, UTF-8 or
// not, is written as it is.
std::string PrintablePath(std::string_view path);

// "PATH: MESSAGE" for an error of the run time's code `code`.
std::string ErrorLine(std::string_view path, int code);

// The per-file word for an outcome: "converted", "already converted", "skipped", "failed",
// "would convert", "left unchanged".
std::string_view OutcomeWord(FileOutcome outcome);

// Why a file was skipped: "not a regular file", "a new file left by an interrupted run",
// "listed before", "the backup of another listed file", "already in the target encoding"; ""
// for SkipReason::None.
std::string_view SkipReasonText(SkipReason reason);

// The line of a file left unchanged, in the manner of compilers:
// "PATH:LINE:COLUMN: left unchanged: not EUC-JP text: bytes E3 81; reads as UTF-8", and without
// a place for a file with no source found: "PATH: left unchanged: no source encoding found;
// reads as binary". `direction` is the file's conversion.
std::string UnchangedLine(const FileReport& report, ConvertType direction);

// What a dry run says of a file it looked at (`check` from ExamineFile): "would convert: PATH:
// reads as EUC-JP", "would be left unchanged: PATH:LINE:COLUMN: REASON...", "already converted:
// PATH: reads as Shift_JIS". With `force`, a file that is not faithful would convert. With
// `perFile` (the source found per file) a file that would convert says from what:
// "would convert: PATH: reads as Shift_JIS; Shift_JIS to UTF-8".
std::string DryRunLine(const FileReport& report, ConvertType direction, bool force,
                       bool perFile = false);

// What a converted file's report says beyond "converted", or "" when nothing: "PATH: converted,
// not confirmed on the disk" where the sync after its switch failed; "PATH: converted; now owned
// by you; 2 other names keep the original" for the attributes that could not be kept.
std::string ConvertedNoteLine(const FileReport& report);

// The line -v and the dry run print for a file: "WORD: PATH", then ": REASON" for a skipped
// file or ": MESSAGE" (the error box's text) for a failed one. A file already in the target says
// which and what it reads as: "skipped: PATH: already UTF-8; reads as ASCII".
std::string FileLine(const FileReport& report);

struct Tally {
    std::uint64_t Converted = 0; // or, in a dry run, would be converted
    std::uint64_t AlreadyConverted = 0;
    std::uint64_t LeftUnchanged = 0; // or, in a dry run, would be left unchanged
    std::uint64_t Skipped = 0;
    std::uint64_t Failed = 0;
};

void Count(Tally& tally, FileOutcome outcome);

// "3 converted, 0 already converted, 1 skipped, 0 failed", with "2 left unchanged, " before
// the skipped ones when there are any; a dry run says "3 would be converted, ..." and starts
// with "dry run: ", an interrupted run with "stopped: ".
std::string SummaryLine(const Tally& tally, bool dryRun, bool stopped);

} // namespace tavik::cli
