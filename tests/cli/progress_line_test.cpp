// The progress line: its text, and the real tavik-convert with its standard error on a
// pseudo-terminal (openpty) beside the same run with standard error on a pipe.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/progress_line.h"
#include "tests/convert/test_support.h"

namespace tavik::cli {
namespace {

namespace fs = std::filesystem;
using test::PrintTo;

// One row of the text table: a name for the test, the figures given to ProgressText and the exact
// line it must return.
struct TextRow {
    const char* Name;
    ProgressFigures Figures;
    const char* Text;
};

// The expected rate is the bytes done divided by the last figure, and the time left is the
// remaining bytes at that rate. For "hours_left", 1 MiB in 1.0 gives 1.0 MiB/s, and the remaining
// 8191 MiB take 8191 s, which is 2:16:31. A zero last figure ("start") shows "--" for both.
const TextRow kTextRows[] = {
    {"start", {0, 10, 0, 4096, 0.0}, " 0/10 files  0 B/4.0 KiB  --/s  -- left"},
    {"half_way",
     {5, 10, 5 << 20, 10 << 20, 2.0},
     " 5/10 files  5.0 MiB/10.0 MiB  2.5 MiB/s  0:02 left"},
    {"hours_left",
     {1, 2, 1 << 20, std::uint64_t{8} << 30, 1.0},
     " 1/2 files  1.0 MiB/8.0 GiB  1.0 MiB/s  2:16:31 left"},
    {"done", {3, 3, 1536, 1536, 0.5}, " 3/3 files  1.5 KiB/1.5 KiB  3.0 KiB/s  0:00 left"},
};

class ProgressTextRows : public testing::TestWithParam<TextRow> {};

TEST_P(ProgressTextRows, text) {
    EXPECT_EQ(GetParam().Text, ProgressText(GetParam().Figures));
}

// test::RowName() names each instance after the row, so a failure reads as
// Rows/ProgressTextRows.text/half_way.
INSTANTIATE_TEST_SUITE_P(Rows, ProgressTextRows, testing::ValuesIn(kTextRows), test::RowName());

// Status is -1 when the child did not exit normally or no terminal could be opened. Seconds spans
// fork to reap and bounds the drawing count.
struct Captured {
    int Status;
    std::string Err;
    double Seconds;
};

// Runs tavik-convert with `args`, its standard error on a pseudo-terminal or on a pipe, its
// standard output thrown away.
Captured RunBinary(const std::vector<std::string>& args, bool onTerminal) {
    int readEnd = -1;
    int writeEnd = -1;
    if (onTerminal) {
        // The first end given by openpty is the controlling side, which the parent reads. The
        // second is the terminal side, which becomes the child's standard error so that it sees a
        // terminal.
        if (::openpty(&readEnd, &writeEnd, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return {-1, {}, 0};
        }
    } else {
        int fds[2];
        EXPECT_EQ(0, ::pipe(fds));
        readEnd = fds[0];
        writeEnd = fds[1];
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    // Only the child runs this branch. If execv returns, the exit status 127 makes every status
    // check fail.
    if (child == 0) {
        ::dup2(writeEnd, STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDIN_FILENO);
        ::close(readEnd);
        std::vector<char*> argv{const_cast<char*>(TAVIK_CONVERT_PATH)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(TAVIK_CONVERT_PATH, argv.data());
        ::_exit(127);
    }
    ::close(writeEnd);
    std::string err;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
        if (n > 0) {
            err.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break; // end of the pipe, or EIO once the terminal's other side is closed
        }
    }
    ::close(readEnd);
    int status = 0;
    ::waitpid(child, &status, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The output is collected before waitpid, so a child filling the pipe cannot block forever
    // against an unread buffer.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, err, seconds};
}

// Splits captured output into each text drawn between a carriage return and the
// erase-to-end-of-line sequence. For "\r a\x1b[K\r b\x1b[K\r\n" this gives " a" and " b". The
// final "\r\n" has no erase after it, so the loop stops there.
std::vector<std::string> Drawings(const std::string& err) {
    std::vector<std::string> drawings;
    std::size_t at = 0;
    while ((at = err.find('\r', at)) != std::string::npos) {
        const std::size_t end = err.find("\x1b[K", at);
        if (end == std::string::npos) {
            break;
        }
        const std::string line = err.substr(at + 1, end - at - 1);
        if (!line.empty()) {
            drawings.push_back(line);
        }
        // Searching resumes at the escape rather than past it, because the next drawing's '\r'
        // always follows it.
        at = end;
    }
    return drawings;
}

class ProgressOnTerminal : public testing::Test {
protected:
    void SetUp() override {
        // One file large enough to take a few tenths of a second, and a few small ones.
        test::Bytes big(48 << 20, 'a');
        // Each 64-byte block gets a two-byte pair at its start and a newline 40 bytes in. The size
        // is a multiple of 64, so i + 40 stays in range.
        for (std::size_t i = 0; i + 1 < big.size(); i += 64) {
            big[i] = 0xB0;
            big[i + 1] = 0xA1;
            big[i + 40] = '\n';
        }
        test::WriteAll(dir_ / "big.txt", big);
        // Each small file holds 3 bytes. With them the total is 48 MiB plus 60 bytes, which the
        // line shows as 48.0 MiB across 21 files.
        for (int i = 0; i < 20; ++i) {
            test::WriteAll(dir_ / ("small-" + std::to_string(i) + ".txt"), test::Hex("A4 A2 0A"));
        }
    }
    test::TempDir dir_;
};

TEST_F(ProgressOnTerminal, lineIsRedrawnInPlaceAtMostTenTimesASecond) {
    const Captured run = RunBinary({"--euc-to-sjis", "-r", dir_.Path().string()}, true);
    ASSERT_EQ(0, run.Status) << run.Err;
    const auto drawings = Drawings(run.Err);
    ASSERT_GE(drawings.size(), 2u) << run.Err;
    EXPECT_EQ(" 0/21 files  0 B/48.0 MiB  --/s  -- left", drawings.front());
    EXPECT_TRUE(drawings.back().starts_with(" 21/21 files  48.0 MiB/48.0 MiB  "))
        << drawings.back();
    // A fast machine finishes within the first tenth of a second, before a rate is shown.
    EXPECT_TRUE(drawings.back().ends_with("/s  0:00 left") ||
                drawings.back().ends_with("  --/s  -- left"))
        << drawings.back();
    // The run must end with an erase, then a carriage return and newline, so the final drawing is
    // left in place.
    EXPECT_TRUE(run.Err.ends_with("\x1b[K\r\n")) << "the last drawing stays, on a line of its own";
    // The first and the last drawing come outside the tenth-of-a-second rule.
    EXPECT_LE(static_cast<double>(drawings.size()), run.Seconds * 10 + 2)
        << drawings.size() << " drawings in " << run.Seconds << " s";
}

TEST_F(ProgressOnTerminal, quietDrawsNothing) {
    const Captured run = RunBinary({"--euc-to-sjis", "-q", "-r", dir_.Path().string()}, true);
    EXPECT_EQ(0, run.Status);
    // The terminal is present here, so the empty output comes from -q alone.
    EXPECT_EQ("", run.Err);
}

TEST_F(ProgressOnTerminal, noLineWhenStandardErrorIsNoTerminal) {
    const Captured run = RunBinary({"--euc-to-sjis", "-r", dir_.Path().string()}, false);
    EXPECT_EQ(0, run.Status);
    EXPECT_EQ("", run.Err);
}

// The real program's exit statuses and its words on a wrong command line.
TEST(Binary, exitStatuses) {
    test::TempDir dir;
    test::WriteAll(dir / "a.txt", test::Hex("A4 A2 0A"));
    // Status 0 means success, 1 means a named file does not exist, and 2 covers every command line
    // in the list below.
    EXPECT_EQ(0, RunBinary({"--euc-to-sjis", (dir / "a.txt").string()}, false).Status);
    const Captured missing = RunBinary({"--euc-to-sjis", (dir / "b.txt").string()}, false);
    EXPECT_EQ(1, missing.Status);
    EXPECT_NE(std::string::npos, missing.Err.find("ﾌｧｲﾙが見つかりません.")) << missing.Err;
    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"--bogus"},
                                               {(dir / "a.txt").string()},
                                               {"--euc-to-sjis", "--to-eol=lf", "x"},
                                               {"--sjis-to-euc"},
                                               {}}) {
        const Captured run = RunBinary(wrong, false);
        EXPECT_EQ(2, run.Status) << run.Err;
        // Each wrong command line must report under the program's name on standard error.
        EXPECT_TRUE(run.Err.starts_with("tavik-convert: ")) << run.Err;
    }
}

} // namespace
} // namespace tavik::cli
