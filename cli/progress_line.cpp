/*
 * Formats and draws a one-line progress display on a terminal stream. Update stores every set of
 * figures it is given but draws only when kRedrawEvery has passed since the last drawing. Finish
 * draws the stored figures whatever the time and ends the line, and Erase clears a drawn line so
 * that other output can be written. The drawn_ flag is set by Draw and cleared by Erase and
 * Finish, so Erase writes nothing when no progress line is showing.
 */
#include "progress_line.h"

#include <cmath>
#include <cstdio>

namespace tavik::cli {
namespace {

// The ANSI "erase to end of line" sequence; written after the text, it removes what a longer
// earlier line left on the terminal.
constexpr const char* kEraseToEnd = "\x1b[K";

std::string Duration(double seconds) {
    // Rounded to whole seconds: 3725.4 s becomes 3725, which is at least 3600 and prints as
    // 1:02:05, while 65 s prints as 1:05 with the minutes unpadded.
    const auto total = static_cast<std::uint64_t>(std::llround(seconds));
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(total / 3600),
                      static_cast<unsigned long long>(total / 60 % 60),
                      static_cast<unsigned long long>(total % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(total / 60),
                      static_cast<unsigned long long>(total % 60));
    }
    return text;
}

} // namespace

std::string ByteCount(std::uint64_t bytes) {
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    // Already divided once, so the value starts in KiB, and each further division moves one unit
    // up; the loop stops at TiB so units[unit] stays in range. For example, 1572864 bytes gives
    // 1536 KiB, then 1.5 MiB.
    double value = static_cast<double>(bytes) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string ProgressText(const ProgressFigures& f) {
    std::string text(1, ' ');
    text += std::to_string(f.FilesDone) + "/" + std::to_string(f.FilesTotal) + " files  " +
            ByteCount(f.BytesDone) + "/" + ByteCount(f.BytesTotal) + "  ";
    // Under a tenth of a second the rate would mean little, and with no bytes done it would be
    // zero and the time left a division by zero.
    if (f.Seconds < 0.1 || f.BytesDone == 0) {
        return text + "--/s  -- left";
    }
    const double rate = static_cast<double>(f.BytesDone) / f.Seconds;
    // Clamped at zero so that BytesDone above BytesTotal cannot wrap the unsigned subtraction.
    const std::uint64_t left = f.BytesTotal > f.BytesDone ? f.BytesTotal - f.BytesDone : 0;
    return text + ByteCount(static_cast<std::uint64_t>(rate)) + "/s  " +
           Duration(static_cast<double>(left) / rate) + " left";
}

// lastDrawn_ starts one interval in the past, so the first Update draws at once.
ProgressLine::ProgressLine(std::ostream& terminal)
    : terminal_(terminal), start_(Clock::now()), lastDrawn_(start_ - kRedrawEvery) {
}

void ProgressLine::Update(std::uint64_t filesDone, std::uint64_t filesTotal,
                          std::uint64_t bytesDone, std::uint64_t bytesTotal) {
    const Clock::time_point now = Clock::now();
    // Stored even when the drawing is skipped below, so Finish can show the latest figures.
    last_ = {filesDone, filesTotal, bytesDone, bytesTotal,
             std::chrono::duration<double>(now - start_).count()};
    if (now - lastDrawn_ < kRedrawEvery) {
        return;
    }
    lastDrawn_ = now;
    Draw(last_);
}

void ProgressLine::Erase() {
    if (drawn_) {
        terminal_ << '\r' << kEraseToEnd << std::flush;
        drawn_ = false;
    }
}

void ProgressLine::Finish() {
    // The time is taken again so that the final line's rate and time left use the whole elapsed
    // time.
    last_.Seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    Draw(last_);
    terminal_ << '\n' << std::flush;
    drawn_ = false;
}

void ProgressLine::Draw(const ProgressFigures& figures) {
    terminal_ << '\r' << ProgressText(figures) << kEraseToEnd << std::flush;
    drawn_ = true;
}

} // namespace tavik::cli
