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

// "EUC-JP" or "Shift_JIS": the source encoding of the direction.
std::string_view SourceEncodingName(ConvertType direction);

// What a dry run says of the content: "valid EUC-JP", or "not valid Shift_JIS: first invalid
// byte at offset 1234 (0x4D2)".
std::string ValidityText(ConvertType direction, std::optional<std::uint64_t> bFirstInvalid);

// The per-file word for an outcome: "converted", "already converted", "skipped", "failed",
// "would convert".
std::string_view OutcomeWord(FileOutcome outcome);

// Why a file was skipped: "not a regular file", "a new file left by an interrupted run",
// "listed before"; "" for SkipReason::None.
std::string_view SkipReasonText(SkipReason reason);

// The line -v and the dry run print for a file: "WORD: PATH", then ": REASON" for a skipped
// file or ": MESSAGE" (the error box's text) for a failed one.
std::string FileLine(const FileReport& report);

struct Tally {
    std::uint64_t Converted = 0; // or, in a dry run, would be converted
    std::uint64_t AlreadyConverted = 0;
    std::uint64_t Skipped = 0;
    std::uint64_t Failed = 0;
};

void Count(Tally& tally, FileOutcome outcome);

// "3 converted, 0 already converted, 1 skipped, 0 failed"; a dry run says "3 would be
// converted, ..." and starts with "dry run: ", an interrupted run with "stopped: ".
std::string SummaryLine(const Tally& tally, bool dryRun, bool stopped);

} // namespace tavik::cli
