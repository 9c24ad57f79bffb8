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

// The message as the window's error box shows it: "." appended when its last character sorts
// after "." ("ﾌｧｲﾙが見つかりません."), none after ")" ("I/O ｴﾗｰ (183)").
std::string BoxText(std::string_view message);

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
