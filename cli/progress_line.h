#pragma once
// The progress line on a terminal: files done of total, bytes, rate and time left, redrawn in
// place ("\r", the line, then "erase to its end") at most ten times a second.

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace tavik::cli {

struct ProgressFigures {
    std::uint64_t FilesDone;
    std::uint64_t FilesTotal;
    std::uint64_t BytesDone;
    std::uint64_t BytesTotal;
    double Seconds; // since the run started
};

// " 120/1000 files  1.2 MiB/9.8 MiB  3.4 MiB/s  0:03 left"; the rate and time left show as
// "--" until a tenth of a second has passed and some bytes are done.
std::string ProgressText(const ProgressFigures& figures);

// "512 B", "1.5 KiB", "12.0 MiB", "3.2 GiB".
std::string ByteCount(std::uint64_t bytes);

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kRedrawEvery = std::chrono::milliseconds(100);

    explicit ProgressLine(std::ostream& terminal);

    // Draws the figures, unless the last drawing is less than kRedrawEvery old.
    void Update(std::uint64_t filesDone, std::uint64_t filesTotal, std::uint64_t bytesDone,
                std::uint64_t bytesTotal);
    // Erases the line, so that other output can take its place; the next Update draws it again.
    void Erase();
    // Draws the last figures once more whatever the time, and ends the line.
    void Finish();

private:
    void Draw(const ProgressFigures& figures);

    std::ostream& terminal_;
    Clock::time_point start_;
    Clock::time_point lastDrawn_;
    bool drawn_ = false;
    ProgressFigures last_{};
};

} // namespace tavik::cli
