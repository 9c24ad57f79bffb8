#pragma once
// The texts tavik-convert --restore prints about files, in the manner of the conversion's
// (report_text.h): per-file lines, the lines of files left alone, and the summary.

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/restore.h"

namespace tavik::cli {

// Why a file was not restored: "changed since its conversion (PATH.bak does not convert to it)",
// "no PATH.bak", "PATH.bak is not a regular file", "PATH.bak reads as no encoding to convert
// from"; "" for the other outcomes.
std::string NotRestoredReason(const RestoreReport& report);

// The line on standard error of a file left alone: "PATH: not restored: REASON".
std::string NotRestoredLine(const RestoreReport& report);

// What a restored file's report says beyond "restored", or "" when nothing: "PATH: restored, not
// confirmed on the disk", "PATH: restored; 1 other name keeps the conversion".
std::string RestoredNoteLine(const RestoreReport& report);

// The line -v prints for a file: "restored: PATH", "not restored: PATH: REASON", "skipped: PATH:
// REASON", "failed: PATH: MESSAGE"; a dry run says "would restore: PATH" and "would not restore:
// PATH: REASON" instead of the first two.
std::string RestoreFileLine(const RestoreReport& report, bool dryRun);

struct RestoreTally {
    std::uint64_t Restored = 0; // or, in a dry run, would be restored
    std::uint64_t NotRestored = 0;
    std::uint64_t Skipped = 0;
    std::uint64_t Failed = 0;
};

void Count(RestoreTally& tally, RestoreOutcome outcome);

// "3 restored, 1 not restored, 0 skipped, 0 failed"; a dry run says "dry run: 3 would be
// restored, 1 would not be restored, ...", an interrupted run starts with "stopped: ".
std::string RestoreSummaryLine(const RestoreTally& tally, bool dryRun, bool stopped);

} // namespace tavik::cli
