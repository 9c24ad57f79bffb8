// The run time's layer under the engine: error codes and messages, formatted strings, names,
// and the file operations' refusals, each from the real situation.

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/binary_file.h"
#include "platform/runtime/file_ops.h"
#include "platform/runtime/format.h"
#include "platform/runtime/io_error.h"
#include "test_support.h"

namespace tavik::rtl {
namespace {

using test::Bytes;
using test::TempDir;
using test::WriteAll;

// The code of the IoError that `action` raises, or 0.
template <class Action> int CodeOf(Action&& action) {
    // Only IoError is caught here: any other exception passes out of CodeOf to the test, and an
    // action that returns normally yields 0.
    try {
        action();
    } catch (const IoError& e) {
        return e.Code();
    }
    return 0;
}

TEST(IoErrorMessage, textsOfTheTable) {
    // Codes 2 to 5 each get their own text; any other code, such as 183 and 112 below, falls back
    // to a generic text that carries the number in parentheses.
    EXPECT_STREQ(IoError(2).what(), "ﾌｧｲﾙが見つかりません");
    EXPECT_STREQ(IoError(3).what(), "不正なﾌｧｲﾙ名です");
    EXPECT_STREQ(IoError(4).what(), "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます");
    EXPECT_STREQ(IoError(5).what(), "ﾌｧｲﾙへのｱｸｾｽが拒否されました");
    EXPECT_STREQ(IoError(183).what(), "I/O ｴﾗｰ (183)");
    EXPECT_STREQ(IoError(112).what(), "I/O ｴﾗｰ (112)");
    // Code() returns the number given to the constructor even when the text is the generic one.
    EXPECT_EQ(IoError(183).Code(), 183);
}

TEST(CodeFromErrno, mapsErrnoToTheProgramsCodes) {
    TempDir dir;
    // Two missing names are used, one in a folder that exists and one in a folder that does not,
    // because ENOENT maps to different codes depending on which part is absent.
    const std::string inExistingFolder = (dir / "missing").string();
    const std::string inMissingFolder = (dir / "nofolder" / "missing").string();
    // ENOENT gives 2 when the folder is there and 3 when it is not, so CodeFromErrno has to look
    // at the path as well as the errno.
    EXPECT_EQ(CodeFromErrno(ENOENT, inExistingFolder), 2);
    EXPECT_EQ(CodeFromErrno(ENOENT, inMissingFolder), 3);
    // Every other errno in the table maps to a single code whatever the path is; EIO is checked to
    // come out as kErrOther.
    const std::pair<int, int> table[] = {
        {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},    {EMFILE, 4},      {ENFILE, 4},
        {EACCES, 5},   {EPERM, 5},        {EROFS, 5},    {ETXTBSY, 5},     {EISDIR, 5},
        {EEXIST, 183}, {ENOSPC, 112},     {EDQUOT, 112}, {EIO, kErrOther},
    };
    for (const auto& [err, code] : table) {
        // Streaming the errno names the failing row when an expectation does not hold.
        EXPECT_EQ(CodeFromErrno(err, inExistingFolder), code) << "errno " << err;
    }
}

// One Format case: Args fill the % directives from left to right, Expected is the exact output,
// and Name is passed on for naming the instance.
struct FormatRow {
    const char* Name;
    const char* Format;
    std::vector<FormatArg> Args;
    const char* Expected;
};

class FormatCase : public testing::TestWithParam<FormatRow> {};

TEST_P(FormatCase, formats) {
    const FormatRow& row = GetParam();
    EXPECT_EQ(Format(row.Format, row.Args), row.Expected);
}

using test::PrintTo;
// The rows cover right and left padding to a width, a value wider than its width that is not cut,
// and %x giving upper-case hex padded with zeros to the precision. For example, 1000 (0x3E8) with
// %.8x gives 000003E8, which is three digits plus five zeros. A directive with no argument left
// prints nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, FormatCase,
    testing::Values(
        FormatRow{"count_right_aligned", " %4d Files", {std::int64_t{0}}, "    0 Files"},
        FormatRow{"count_wider_than_width", " %4d Files", {std::int64_t{12345}}, " 12345 Files"},
        FormatRow{"hex_upper_zero_padded", "[%.8x]", {std::int64_t{0x3E8}}, "[000003E8]"},
        FormatRow{"hex_beyond_eight_digits", "[%.8x]", {std::int64_t{0x100000000}}, "[100000000]"},
        FormatRow{"two_hex_digits", "%.2x", {std::int64_t{0x0A}}, "0A"},
        FormatRow{"header",
                  "[%.8x/%.8x](%s)",
                  {std::int64_t{512}, std::int64_t{1000}, std::string_view("a.txt")},
                  "[00000200/000003E8](a.txt)"},
        FormatRow{"error_code", "I/O ｴﾗｰ (%d)", {std::int64_t{183}}, "I/O ｴﾗｰ (183)"},
        FormatRow{"negative", "%d", {std::int64_t{-7}}, "-7"},
        FormatRow{"left_aligned", "%-4d|", {std::int64_t{7}}, "7   |"},
        FormatRow{"percent_sign", "100%%", {}, "100%"},
        FormatRow{"missing_argument_is_nothing", "[%d]", {}, "[]"}),
    test::RowName());

struct BoxMessageRow {
    const char* Name;
    const char* Message;
    const char* Shown;
};

class BoxMessageCase : public testing::TestWithParam<BoxMessageRow> {};

// The "." rule of the error box and of tavik-convert's lines.
TEST_P(BoxMessageCase, addsThePeriodAfterALastByteThatSortsAfterIt) {
    // A period is added only to a non-empty message whose last byte compares greater than '.': '/'
    // gets one and '-' does not. A final '.' or ')' is not greater, so it gets none. The high last
    // byte of a multibyte Japanese character does get one, so bytes compare as unsigned.
    EXPECT_EQ(BoxMessage(GetParam().Message), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, BoxMessageCase,
    testing::Values(BoxMessageRow{"error_number_in_parentheses", "I/O ｴﾗｰ (183)", "I/O ｴﾗｰ (183)"},
                    BoxMessageRow{"japanese_last_character", "ﾌｧｲﾙが見つかりません",
                                  "ﾌｧｲﾙが見つかりません."},
                    BoxMessageRow{"ascii_letter", "Failed", "Failed."},
                    BoxMessageRow{"already_ends_with_period", "Done.", "Done."},
                    BoxMessageRow{"hyphen_sorts_before_period", "a-", "a-"},
                    BoxMessageRow{"slash_sorts_after_period", "a/", "a/."},
                    BoxMessageRow{"empty", "", ""}),
    test::RowName());

TEST(NamePart, isWhatFollowsTheLastSlash) {
    // NamePart keeps what follows the last '/'. It gives the whole string when there is no slash
    // and an empty string when the path ends in '/'. Multibyte names pass through untouched, since
    // only '/' is looked for.
    EXPECT_EQ(NamePart("/home/user/a.txt"), "a.txt");
    EXPECT_EQ(NamePart("a.txt"), "a.txt");
    EXPECT_EQ(NamePart("/home/user/"), "");
    EXPECT_EQ(NamePart("/日本語/ファイル.txt"), "ファイル.txt");
    // FolderPart is what comes before the last slash, except that a file directly under the root
    // gets "/" and a bare name gets ".".
    EXPECT_EQ(FolderPart("/a.txt"), "/");
    EXPECT_EQ(FolderPart("a.txt"), ".");
    EXPECT_EQ(FolderPart("/x/y/a.txt"), "/x/y");
}

TEST(BinaryFile, readOnlyFileRefusesWritingEvenForRoot) {
    TempDir dir;
    const std::string path = (dir / "ro").string();
    WriteAll(path, Bytes{1, 2, 3});
    ::chmod(path.c_str(), 0444);
    BinaryFile file;
    // The default access of Open includes writing, so the read-only file is refused with
    // kErrAccessDenied and its bytes stay unchanged.
    EXPECT_EQ(CodeOf([&] { file.Open(path); }), kErrAccessDenied);
    EXPECT_EQ(test::ReadAll(path), (Bytes{1, 2, 3}));
    // The same object is reused after the refused open, and read access succeeds.
    file.Open(path, FileAccess::Read);
    std::uint8_t buf[8];
    // Eight bytes are asked for and the three that exist are returned; AtEnd then confirms the end
    // of the file was reached.
    EXPECT_EQ(file.ReadBlock(buf), 3u);
    EXPECT_TRUE(file.AtEnd());
}

// Create never opens an existing name, nor writes through a link to a file elsewhere.
TEST(BinaryFile, createRefusesEveryExistingName) {
    TempDir dir;
    WriteAll(dir / "ro", Bytes{1, 2, 3});
    ::chmod((dir / "ro").c_str(), 0444);
    WriteAll(dir / "rw", Bytes{4, 5});
    WriteAll(dir / "elsewhere", Bytes{6});
    // 'link' points at an existing file and 'dangling' at a name that does not exist; Create must
    // neither follow one nor write through it.
    std::filesystem::create_symlink("elsewhere", dir / "link");
    std::filesystem::create_symlink("nothing", dir / "dangling");
    BinaryFile file;
    for (const char* name : {"ro", "rw", "link", "dangling"}) {
        // All four names fail with kErrAlreadyExists, including the dangling link, which following
        // would have turned into a new file.
        EXPECT_EQ(CodeOf([&] { file.Create((dir / name).string(), 0666); }), kErrAlreadyExists)
            << name;
    }
    EXPECT_EQ(test::ReadAll(dir / "ro"), (Bytes{1, 2, 3}));
    EXPECT_EQ(test::ReadAll(dir / "rw"), (Bytes{4, 5}));
    EXPECT_EQ(test::ReadAll(dir / "elsewhere"), (Bytes{6}));
    // The absence of 'nothing' shows that the dangling link was not followed.
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing"));
}

// A pipe put where a file was expected neither blocks the open nor is read.
TEST(BinaryFile, openRefusesAPipeWithoutWaiting) {
    TempDir dir;
    // This FIFO has no writer, so a plain blocking open for reading would wait for one forever. If
    // Open did not avoid that, the test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    BinaryFile file;
    EXPECT_EQ(CodeOf([&] { file.Open((dir / "pipe").string(), FileAccess::Read); }),
              kErrAccessDenied);
    // The default access, which includes writing, is refused in the same way.
    EXPECT_EQ(CodeOf([&] { file.Open((dir / "pipe").string()); }), kErrAccessDenied);
}

TEST(BinaryFile, compareModeFindsTheFirstDifference) {
    TempDir dir;
    WriteAll(dir / "f", Bytes{1, 2, 3, 4});
    const int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    BinaryFile sink;
    const std::uint8_t same[] = {1, 2, 3, 4};
    const std::uint8_t other[] = {1, 2, 9};
    const std::uint8_t longer[] = {1, 2, 3, 4, 5};
    // CompareWith makes the sink compare written bytes with what fd holds instead of writing them.
    // Each round here reuses the same descriptor and still compares from the file's start.
    sink.CompareWith(fd, "f");
    EXPECT_EQ(sink.WriteBlock({same, 2}), 2u);
    // Two matching bytes are only a prefix of the 4-byte file, so nothing differs but the whole
    // does not match.
    EXPECT_FALSE(sink.MatchesWhole());
    sink.CompareWith(fd, "f");
    EXPECT_EQ(sink.WriteBlock(same), 4u);
    EXPECT_TRUE(sink.MatchesWhole());
    EXPECT_FALSE(sink.Differs());
    sink.CompareWith(fd, "f");
    // 9 differs from 3 at the third byte, and WriteBlock still reports all three bytes as taken.
    EXPECT_EQ(sink.WriteBlock(other), 3u);
    EXPECT_TRUE(sink.Differs());
    // After the difference the rest is taken unseen, and the whole never matches again.
    EXPECT_EQ(sink.WriteBlock({same + 3, 1}), 1u);
    EXPECT_FALSE(sink.MatchesWhole());
    sink.CompareWith(fd, "f");
    EXPECT_FALSE(sink.Differs());
    // Five bytes against a 4-byte file: the extra byte counts as a difference.
    EXPECT_EQ(sink.WriteBlock(longer), 5u);
    EXPECT_TRUE(sink.Differs());
    EXPECT_FALSE(sink.MatchesWhole());
    sink.Abandon();
    // The descriptor is not the sink's: it stays open.
    EXPECT_EQ(::close(fd), 0);
}

TEST(BinaryFile, openRefusals) {
    TempDir dir;
    BinaryFile file;
    // A missing name in an existing folder gives kErrFileNotFound and one in a missing folder
    // gives kErrPathNotFound, the same split as the ENOENT mapping. A directory is refused with
    // kErrAccessDenied for either access.
    EXPECT_EQ(CodeOf([&] { file.Open((dir / "missing").string()); }), kErrFileNotFound);
    EXPECT_EQ(CodeOf([&] { file.Open((dir / "no" / "missing").string()); }), kErrPathNotFound);
    EXPECT_EQ(CodeOf([&] { file.Open(dir.Path().string()); }), kErrAccessDenied);
    EXPECT_EQ(CodeOf([&] { file.Open(dir.Path().string(), FileAccess::Read); }), kErrAccessDenied);
    EXPECT_EQ(CodeOf([&] { file.Create((dir / "no" / "new").string()); }), kErrPathNotFound);
}

TEST(BinaryFile, blocksMoveAcrossTheBufferAndSeekReadsAnywhere) {
    TempDir dir;
    // 200000 bytes are not a multiple of 512, so the last write is 200000 - 390*512 = 320 bytes.
    Bytes data(200000);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The i/256 term shifts the pattern each 256 bytes, so that i*7 alone does not make every
        // 256-byte stretch identical.
        data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    }
    const std::string path = (dir / "f").string();
    {
        BinaryFile out;
        out.Create(path);
        for (std::size_t at = 0; at < data.size(); at += 512) {
            const std::size_t n = std::min<std::size_t>(512, data.size() - at);
            EXPECT_EQ(out.WriteBlock({data.data() + at, n}), n);
        }
        out.Close();
    }
    BinaryFile in;
    in.Open(path);
    Bytes back;
    std::uint8_t block[512];
    // The loop stops on AtEnd and not on a short count; the final pass returns the 320-byte tail.
    while (!in.AtEnd()) {
        const std::size_t n = in.ReadBlock(block);
        back.insert(back.end(), block, block + n);
    }
    EXPECT_BYTES_EQ(data, back);
    // The seek lands in the middle of the file after the buffer was left at its end, so the 512
    // bytes must be read again from offset 150000.
    in.Seek(150000);
    ASSERT_EQ(in.ReadBlock(block), 512u);
    EXPECT_EQ(Bytes(block, block + 512), Bytes(data.begin() + 150000, data.begin() + 150512));
}

// Blocks as large as the buffer move straight between the file and the caller's memory when the
// buffer is empty, smaller ones through it: mixed in any order, reading and writing, the file
// holds and gives back the same bytes as with small blocks alone.
TEST(BinaryFile, largeAndSmallBlocksInAnyOrderMoveTheSameBytes) {
    constexpr std::size_t kBuf = BinaryFile::kBufferBytes;
    TempDir dir;
    // Nine whole buffers plus 123 bytes, so the last write and the last read are partial.
    Bytes data(9 * kBuf + 123);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
    }
    // The sizes repeat in a cycle that mixes exactly one buffer, just under and just over one, two
    // buffers, and small blocks. Direct transfers therefore come both with an empty buffer and
    // right after small buffered ones.
    const std::vector<std::size_t> writes{kBuf, 3, kBuf, kBuf + 1, 512, 2 * kBuf, kBuf - 1, 1};
    const std::vector<std::size_t> reads{kBuf, 7, kBuf, kBuf + 5000, 512, 2 * kBuf + 1, kBuf - 1};
    const std::string path = (dir / "f").string();
    {
        BinaryFile out;
        out.Create(path);
        for (std::size_t at = 0, k = 0; at < data.size(); ++k) {
            // k walks the cycle, and the last size is clipped to the bytes that remain.
            const std::size_t n = std::min(writes[k % writes.size()], data.size() - at);
            ASSERT_EQ(out.WriteBlock({data.data() + at, n}), n);
            at += n;
        }
        out.Close();
    }
    // Reads with the cycled sizes until one returns fewer bytes than asked, which must coincide
    // with AtEnd. The block holds 3*kBuf, so the largest request, 2*kBuf+1, fits.
    const auto readAll = [&](BinaryFile& in) {
        Bytes back;
        Bytes block(3 * kBuf);
        for (std::size_t k = 0;; ++k) {
            const std::size_t want = reads[k % reads.size()];
            const std::size_t n = in.ReadBlock({block.data(), want});
            back.insert(back.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
            if (n < want) {
                EXPECT_TRUE(in.AtEnd());
                return back;
            }
        }
    };
    BinaryFile in;
    in.Open(path);
    EXPECT_BYTES_EQ(data, readAll(in));

    // A large write after a small read lands right after what was read, not after the
    // read-ahead; a large read after a seek starts where the seek went.
    in.Seek(0);
    std::uint8_t small[512];
    ASSERT_EQ(in.ReadBlock(small), sizeof small);
    const Bytes patch(kBuf + 10, 0xEE);
    // The kBuf+10 bytes of 0xEE overwrite offsets 512 to kBuf+521. The next line mirrors them into
    // data so that both readings below are compared with the patched content.
    ASSERT_EQ(in.WriteBlock(patch), patch.size());
    std::copy(patch.begin(), patch.end(), data.begin() + sizeof small);
    in.Seek(0);
    EXPECT_BYTES_EQ(data, readAll(in));
    // 3*kBuf+1 lies off a buffer boundary, and the request is a whole buffer, so it takes the
    // direct path.
    in.Seek(3 * kBuf + 1);
    Bytes block(kBuf);
    ASSERT_EQ(in.ReadBlock(block), kBuf);
    EXPECT_EQ(block, Bytes(data.begin() + 3 * kBuf + 1, data.begin() + 4 * kBuf + 1));
    in.Close();
}

// Full buffers are written behind the caller: a write that fails there is raised by the next
// write that needs a buffer, or by Close when none came, and never lost.
TEST(BinaryFile, failedWriteBehindRaisesLaterNeverLost) {
    constexpr std::size_t kBuf = BinaryFile::kBufferBytes;
    // kBuf+1 bytes: one full buffer goes off to be written behind and one byte stays behind.
    const Bytes bytes(kBuf + 1, 'a');
    for (const bool moreWrites : {true, false}) {
        BinaryFile out;
        // /dev/full opens, but every write to it fails with ENOSPC, which the test expects to
        // surface as kErrDiskFull.
        out.Attach(::open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full", true);
        // The first call still reports every byte, because the failure happens behind it.
        EXPECT_EQ(out.WriteBlock(bytes), bytes.size()) << "the first buffer is on its way";
        // With moreWrites the code must come from one of the later writes or from Close; without
        // them, Close alone must raise it.
        const int code = CodeOf([&] {
            if (moreWrites) {
                out.WriteBlock(bytes);
                out.WriteBlock(bytes);
            }
            out.Close();
        });
        EXPECT_EQ(code, kErrDiskFull) << (moreWrites ? "more writes" : "Close");
        // Abandon is called in whatever state the raise left behind, and afterwards the file must
        // be closed.
        out.Abandon();
        EXPECT_FALSE(out.IsOpen());
    }
}

// A read ahead that fails is raised by the read that needs its bytes, not before, and once.
TEST(BinaryFile, aFailedReadAheadIsRaisedWhereItsBytesAreNeeded) {
    constexpr std::size_t kBuf = BinaryFile::kBufferBytes;
    int fds[2];
    // Non-blocking, so the read ahead that finds the pipe empty gets EAGAIN instead of waiting.
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    // A capacity of 4*kBuf lets the whole 2*kBuf+1000 write below fit without blocking the test.
    if (::fcntl(fds[1], F_SETPIPE_SZ, 4 * kBuf) < static_cast<int>(4 * kBuf)) {
        ::close(fds[0]);
        ::close(fds[1]);
        GTEST_SKIP() << "the system gives no pipe of 256 KiB";
    }
    // Two whole buffers, then a part of one: the read ahead of the third meets an empty pipe
    // that never blocks (EAGAIN).
    const Bytes sent(2 * kBuf + 1000, 'x');
    ASSERT_EQ(::write(fds[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    BinaryFile in;
    in.Attach(fds[0], "pipe", true);
    Bytes block(kBuf);
    EXPECT_EQ(in.ReadBlock(block), kBuf);
    EXPECT_EQ(in.ReadBlock(block), kBuf) << "the second buffer starts the reading ahead";
    // Only a non-zero code is required here, not a particular one.
    EXPECT_NE(CodeOf([&] { in.ReadBlock(block); }), 0);
    in.Abandon();
    ::close(fds[1]);
}

// Where the system starts no thread for the writes behind (the user is at its process limit),
// they are written in place: the file is the same.
TEST(BinaryFile, writesInPlaceWhereNoThreadStarts) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to run a child as another user at a process limit of 0";
    }
    TempDir dir;
    // 0777 lets the child create the file after it stops being root.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string path = (dir / "f").string();
    Bytes data(5 * BinaryFile::kBufferBytes + 77);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 31 + i / 509);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The root user is not held to the limit: the child becomes nobody first.
        const rlimit none{0, 0};
        // The group is set before the user, because once setresuid drops root, setresgid is no
        // longer permitted. A limit of 0 then makes every new thread of this user fail to start.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0 ||
            ::setrlimit(RLIMIT_NPROC, &none) != 0) {
            ::_exit(2);
        }
        // Exit status 0 means written, 1 means an exception, and 2 means the setup failed. _exit
        // skips gtest teardown and static destructors in the forked copy.
        int status = 0;
        try {
            BinaryFile out;
            out.Create(path);
            // 1000-byte writes are not a multiple of the buffer size, so buffers fill in the
            // middle of a write.
            for (std::size_t at = 0; at < data.size(); at += 1000) {
                out.WriteBlock({data.data() + at, std::min<std::size_t>(1000, data.size() - at)});
            }
            out.Close();
        } catch (...) {
            status = 1;
        }
        ::_exit(status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not write (2: not set up)";
    // The parent, still root, reads the file the child wrote.
    EXPECT_BYTES_EQ(data, test::ReadAll(path));
}

// A write that fails while the buffer drains is reported, at the latest by Close.
TEST(BinaryFile, failedBufferedWriteRaisesAtClose) {
    BinaryFile out;
    out.Attach(::open("/dev/full", O_WRONLY | O_CLOEXEC), "/dev/full", true);
    const std::uint8_t bytes[16] = {};
    // Sixteen bytes only fill part of the buffer, so nothing reaches the device yet and nothing
    // fails.
    EXPECT_EQ(out.WriteBlock(bytes), 16u);
    // Close drains the buffer into /dev/full and raises disk full, and the file ends up closed
    // even so.
    EXPECT_EQ(CodeOf([&] { out.Close(); }), kErrDiskFull);
    EXPECT_FALSE(out.IsOpen());
}

TEST(BinaryFile, createKeepsExactPermissionsWhateverTheUmask) {
    TempDir dir;
    // A umask of 077 would strip the group and other bits; Create must still give exactly the mode
    // asked for.
    const mode_t old = ::umask(077);
    BinaryFile out;
    out.Create((dir / "shared").string(), 0644);
    EXPECT_EQ(out.Permissions(), 0644u);
    out.Close();
    // Without a mode argument the file gets 0600.
    out.Create((dir / "default").string());
    EXPECT_EQ(out.Permissions(), 0600u);
    out.Close();
    ::umask(old);
}

TEST(FileOps, renameNeverReplaces) {
    TempDir dir;
    WriteAll(dir / "a", Bytes{1});
    WriteAll(dir / "b", Bytes{2});
    // An existing target is refused instead of being replaced, and b keeps its content.
    EXPECT_EQ(CodeOf([&] { RenameFile((dir / "a").string(), (dir / "b").string()); }),
              kErrAlreadyExists);
    EXPECT_EQ(test::ReadAll(dir / "b"), Bytes{2});
    EXPECT_EQ(CodeOf([&] { RenameFile((dir / "x").string(), (dir / "y").string()); }),
              kErrFileNotFound);
    // A rename to a free name moves the file, and the old name disappears.
    RenameFile((dir / "a").string(), (dir / "c").string());
    EXPECT_EQ(test::ReadAll(dir / "c"), Bytes{1});
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

TEST(FileOps, existenceAndSize) {
    TempDir dir;
    WriteAll(dir / "f", Bytes(1234));
    std::filesystem::create_directory(dir / "d");
    EXPECT_TRUE(FileExists((dir / "f").string()));
    // A directory does not count as a file.
    EXPECT_FALSE(FileExists((dir / "d").string()));
    EXPECT_FALSE(FileExists((dir / "none").string()));
    EXPECT_EQ(FindFileSize((dir / "f").string()), 1234);
    // For a missing name, FindFileSize gives a result that tests false instead of raising.
    EXPECT_FALSE(FindFileSize((dir / "none").string()));
    // Deleting a missing name raises kErrFileNotFound.
    EXPECT_EQ(CodeOf([&] { DeleteFile((dir / "none").string()); }), kErrFileNotFound);
}

} // namespace
} // namespace tavik::rtl
