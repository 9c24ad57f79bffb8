// The batch on real folders: what it converts, what it keeps, what it reports, and what is left
// on disk when a file operation fails. Failures come from the real situations.

#include <array>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/in_place.h"
#include "platform/runtime/folder.h"
#include "platform/runtime/io_error.h"
#include "test_support.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Hex;
using test::ReadAll;
using test::RecordingSink;
using test::TempDir;
using test::WriteAll;

const Bytes kEuc = Hex("A4 A2 A4 A4 0A 41 42 0A");     // あい LF AB LF
const Bytes kSjis = Hex("82 A0 82 A2 0A 41 42 0A 1A"); // the same in Shift_JIS

// Every file under `dir` with its bytes (a symbolic link as "-> target").
std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        if (e.is_symlink()) {
            files[name] = test::Raw("-> " + fs::read_symlink(e.path()).string());
        } else if (e.is_regular_file()) {
            files[name] = ReadAll(e.path());
        } else {
            files[name] = test::Raw("<dir>");
        }
    }
    return files;
}

// In a forked child: lowers the open-file limit so that `room` descriptors above the highest
// one open now can still be opened. Ends the child with 99 when the limit cannot be set.
void LimitDescriptorsTo(int room) {
    int highest = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(e.path().filename().string()));
    }
    const auto max = static_cast<rlim_t>(highest + room);
    const rlimit limit{max, max};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        _exit(99);
    }
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Runs the batch and returns the code of the IoError it raised, or 0.
int RunBatch(const std::vector<TargetEntry>& entries, ConvertType type, EolKind src, EolKind dst,
             RecordingSink& sink, std::string* message = nullptr) {
    try {
        ConvertBatch(entries, type, src, dst, sink);
    } catch (const rtl::IoError& e) {
        if (message != nullptr) {
            *message = e.what();
        }
        return e.Code();
    }
    return 0;
}

int RunBatch(const std::vector<TargetEntry>& entries, std::string* message = nullptr) {
    RecordingSink sink;
    return RunBatch(entries, 0, 0, 0, sink, message);
}

TEST(Batch, convertsTickedEntriesInPlaceKeepingBackups) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    WriteAll(dir / "b.txt", kEuc);
    WriteAll(dir / "c.txt", kEuc);
    WriteAll(dir / "c.txt.bak", test::Raw("an older generation"));
    RecordingSink sink;
    ASSERT_EQ(RunBatch({{(dir / "a.txt").string(), true},
                        {(dir / "b.txt").string(), false},
                        {(dir / "c.txt").string(), true}},
                       0, 0, 0, sink),
              0);
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "a.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "a.txt.bak"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "b.txt"));
    EXPECT_FALSE(fs::exists(dir / "b.txt.bak"));
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "c.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "c.txt.bak"));
    EXPECT_EQ(sink.Calls,
              (std::vector<std::string>{"state: Busy", "repaint", "file:a.txt", "repaint",
                                        "file:c.txt", "repaint", "file:", "state: Ready"}));
}

TEST(Batch, sjisToEucWithLineEndings) {
    TempDir dir;
    WriteAll(dir / "s.txt", Hex("82 A0 0D 0A 41 0D 0A 1A"));
    RecordingSink sink;
    ASSERT_EQ(RunBatch({{(dir / "s.txt").string(), true}}, 1, 1, 3, sink), 0);
    EXPECT_BYTES_EQ(Hex("A4 A2 0A 41 0A"), ReadAll(dir / "s.txt"));
    // With SrcEol 0 the destination setting plays no part.
    ASSERT_EQ(RunBatch({{(dir / "s.txt.bak").string(), true}}, 1, 0, 2, sink), 0);
    EXPECT_BYTES_EQ(Hex("A4 A2 0D 0A 41 0D 0A"), ReadAll(dir / "s.txt.bak"));
}

TEST(Batch, nothingTickedChangesNothing) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    const auto before = Snapshot(dir.Path());
    for (const auto& entries : {std::vector<TargetEntry>{},
                                std::vector<TargetEntry>{{(dir / "a.txt").string(), false}}}) {
        RecordingSink sink;
        ASSERT_EQ(RunBatch(entries, 0, 0, 0, sink), 0);
        EXPECT_EQ(sink.Calls,
                  (std::vector<std::string>{"state: Busy", "repaint", "file:", "state: Ready"}));
    }
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST(Batch, directoriesAreSkipped) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    WriteAll(dir / "sub" / "inner.txt", kEuc);
    WriteAll(dir / "a.txt", kEuc);
    ASSERT_EQ(RunBatch({{(dir / "sub").string(), true}, {(dir / "a.txt").string(), true}}), 0);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_FALSE(fs::exists(dir / "sub.bak"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "sub" / "inner.txt"));
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "a.txt"));
}

// A second pass over the same file would delete the backup holding the only copy of the
// original and convert the file twice.
TEST(Batch, fileListedTwiceIsConvertedOnce) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    WriteAll(dir / "sub" / "a.txt", kEuc);
    const std::string plain = (dir / "sub" / "a.txt").string();
    const std::string respelled = (dir / "sub" / "." / ".." / "sub" / "a.txt").string();
    ASSERT_EQ(RunBatch({{plain, true}, {plain, true}, {respelled, true}}), 0);
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "sub" / "a.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "sub" / "a.txt.bak"));
    EXPECT_FALSE(fs::exists(dir / "sub" / "a.txt.bak.bak"));
}

// The new file gets the original's permission bits, whatever the umask says.
TEST(Batch, permissionBitsAreKept) {
    TempDir dir;
    WriteAll(dir / "private.txt", kEuc);
    WriteAll(dir / "tool.sh", kEuc);
    ::chmod((dir / "private.txt").c_str(), 0600);
    ::chmod((dir / "tool.sh").c_str(), 0750);
    const mode_t old = ::umask(000);
    const int code =
        RunBatch({{(dir / "private.txt").string(), true}, {(dir / "tool.sh").string(), true}});
    ::umask(old);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(ModeOf(dir / "private.txt"), 0600u);
    EXPECT_EQ(ModeOf(dir / "tool.sh"), 0750u);
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "tool.sh"));
}

// A link stays a link: the file it points to is converted, its backup beside it.
TEST(Batch, symbolicLinkConvertsItsTarget) {
    TempDir dir;
    fs::create_directory(dir / "real");
    WriteAll(dir / "real" / "t.txt", kEuc);
    fs::create_symlink("real/t.txt", dir / "link.txt");
    ASSERT_EQ(
        RunBatch({{(dir / "link.txt").string(), true}, {(dir / "real/t.txt").string(), true}}), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(fs::read_symlink(dir / "link.txt"), "real/t.txt");
    EXPECT_FALSE(fs::exists(dir / "link.txt.bak"));
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "real" / "t.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "real" / "t.txt.bak"));
}

// ---- Failures: the error, the message, the status bar and what is left on disk.

TEST(BatchFailure, missingFileStopsTheCommand) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    WriteAll(dir / "c.txt", kEuc);
    RecordingSink sink;
    std::string message;
    EXPECT_EQ(RunBatch({{(dir / "a.txt").string(), true},
                        {(dir / "gone.txt").string(), true},
                        {(dir / "c.txt").string(), true}},
                       0, 0, 0, sink, &message),
              2);
    EXPECT_EQ(message, "ﾌｧｲﾙが見つかりません");
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "a.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "c.txt"));
    EXPECT_FALSE(fs::exists(dir / "c.txt.bak"));
    // The status bar keeps " Busy" and the failing file's name.
    EXPECT_EQ(sink.Calls, (std::vector<std::string>{"state: Busy", "repaint", "file:a.txt",
                                                    "repaint", "file:gone.txt", "repaint"}));
}

TEST(BatchFailure, missingFolder) {
    TempDir dir;
    std::string message;
    EXPECT_EQ(RunBatch({{(dir / "nofolder" / "a.txt").string(), true}}, &message), 3);
    EXPECT_EQ(message, "不正なﾌｧｲﾙ名です");
}

// A NUL byte inside a listed name: the system would take only "x.txt", so that "x.txt\0y.txt" +
// ".bak" named x.txt itself, and removing the old backup removed the file. The entry stops with 3
// before anything is looked up; the file, its old backup and the next entry stay as they were.
TEST(BatchFailure, nameWithANulByteIsRefusedBeforeAnythingIsTouched) {
    TempDir dir;
    WriteAll(dir / "x.txt", kEuc);
    WriteAll(dir / "x.txt.bak", kSjis);
    WriteAll(dir / "y.txt", kEuc);
    const std::string both = (dir / "x.txt").string() + std::string(1, '\0') + "y.txt";
    std::string message;
    EXPECT_EQ(RunBatch({{both, true}, {(dir / "y.txt").string(), true}}, &message), 3);
    EXPECT_EQ(message, "不正なﾌｧｲﾙ名です");
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "x.txt"));
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "x.txt.bak"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "y.txt"));
    EXPECT_FALSE(fs::exists(dir / "y.txt.bak"));
}

// The old backup may be the only copy left of a file that has gone: it is kept.
TEST(BatchFailure, missingFileKeepsItsOldBackup) {
    TempDir dir;
    WriteAll(dir / "a.txt.bak", kEuc);
    EXPECT_EQ(RunBatch({{(dir / "a.txt").string(), true}}), 2);
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "a.txt.bak"));
}

// A file nobody may write is not converted: the command stops before anything is touched.
TEST(BatchFailure, readOnlyFileStaysUntouched) {
    TempDir dir;
    WriteAll(dir / "ro.txt", kEuc);
    ::chmod((dir / "ro.txt").c_str(), 0444);
    std::string message;
    EXPECT_EQ(RunBatch({{(dir / "ro.txt").string(), true}}, &message), 5);
    EXPECT_EQ(message, "ﾌｧｲﾙへのｱｸｾｽが拒否されました");
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "ro.txt"));
    EXPECT_EQ(ModeOf(dir / "ro.txt"), 0444u);
    EXPECT_FALSE(fs::exists(dir / "ro.txt.bak"));
}

// Nothing is touched before the checks pass: an old backup of a read-only file stays too.
TEST(BatchFailure, readOnlyFileKeepsItsOldBackup) {
    TempDir dir;
    WriteAll(dir / "ro.txt", kEuc);
    WriteAll(dir / "ro.txt.bak", test::Raw("an older generation"));
    ::chmod((dir / "ro.txt").c_str(), 0444);
    EXPECT_EQ(RunBatch({{(dir / "ro.txt").string(), true}}), 5);
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "ro.txt"));
    EXPECT_BYTES_EQ(test::Raw("an older generation"), ReadAll(dir / "ro.txt.bak"));
}

// A read-only backup cannot be deleted, so the rename finds its name taken.
TEST(BatchFailure, keptReadOnlyBackup) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    WriteAll(dir / "a.txt.bak", test::Raw("old"));
    ::chmod((dir / "a.txt.bak").c_str(), 0444);
    std::string message;
    EXPECT_EQ(RunBatch({{(dir / "a.txt").string(), true}}, &message), 183);
    EXPECT_EQ(message, "I/O ｴﾗｰ (183)");
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "a.txt"));
    EXPECT_BYTES_EQ(test::Raw("old"), ReadAll(dir / "a.txt.bak"));
}

// In a child process with one free descriptor, taken by the folder, opening the file fails with
// "too many open files"; nothing is touched.
TEST(BatchFailure, tooManyOpenFiles) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LimitDescriptorsTo(2);
        // Fill every free descriptor, then give one back: room for the backup only.
        int last = -1;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) {
            last = fd;
        }
        ::close(last);
        RecordingSink sink;
        _exit(RunBatch({{(dir / "a.txt").string(), true}}, 0, 0, 0, sink));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_STREQ(rtl::IoError(4).what(), "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます");
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "a.txt"));
    EXPECT_FALSE(fs::exists(dir / "a.txt.bak"));
}

// Files waiting for their common sync hold descriptors. When the next file finds none free, the
// waiting files are finished and give theirs back, and the file is tried again: a batch that
// works file by file within the limit never fails for the grouping.
TEST(BatchFailure, noFreeDescriptorWhileFilesWaitFinishesThemFirst) {
    TempDir dir;
    std::vector<TargetEntry> entries;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        WriteAll(dir / name, kEuc);
        entries.push_back({(dir / name).string(), true});
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for groups of several files, but only five descriptors free: the folder and two
        // files of two descriptors each.
        LimitDescriptorsTo(64);
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) {
            taken.push_back(fd);
        }
        for (int i = 0; i < 5 && !taken.empty(); ++i) {
            ::close(taken.back());
            taken.pop_back();
        }
        RecordingSink sink;
        _exit(RunBatch(entries, 0, 0, 0, sink));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
        EXPECT_BYTES_EQ(kSjis, ReadAll(dir / name)) << name;
        EXPECT_BYTES_EQ(kEuc, ReadAll(dir / (std::string(name) + ".bak"))) << name;
    }
}

// A small tmpfs, mounted for the test, fills while the new file is written: the file and its old
// backup stay as they were, and no partial new file is left.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const fs::path& at, const char* size) : at_(at) {
        fs::create_directory(at_);
        const std::string options = std::string("size=") + size;
        mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    bool Mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

TEST(BatchFailure, diskFull) {
    TempDir dir;
    SmallTmpfs small(dir / "small", "96k");
    if (!small.Mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root or CAP_SYS_ADMIN): disk-full case "
                        "not run";
    }
    Bytes text;
    while (text.size() < 60 * 1024) {
        text.insert(text.end(), kEuc.begin(), kEuc.end());
    }
    const fs::path file = dir / "small" / "big.txt";
    WriteAll(file, text);
    std::string message;
    WriteAll(file.string() + ".bak", test::Raw("old"));
    EXPECT_EQ(RunBatch({{file.string(), true}}, &message), 112);
    EXPECT_EQ(message, "I/O ｴﾗｰ (112)");
    EXPECT_BYTES_EQ(text, ReadAll(file));
    EXPECT_BYTES_EQ(test::Raw("old"), ReadAll(file.string() + ".bak"));
    EXPECT_EQ(Snapshot(dir / "small").size(), 2u);
}

// The error the batch raises on a full disk carries the system's reason in plain words, and so
// does the one for a name that cannot take ".bak".
TEST(BatchFailure, errorsSayTheSystemsReason) {
    TempDir dir;
    const std::string longName((dir / std::string(253, 'n')).string());
    WriteAll(longName, kEuc);
    try {
        RecordingSink sink;
        ConvertBatch({{longName, true}}, 0, 0, 0, sink);
        ADD_FAILURE() << "a 253-byte name converted";
    } catch (const rtl::IoError& e) {
        EXPECT_EQ(e.Code(), rtl::kErrPathNotFound);
        EXPECT_EQ(rtl::SystemReason(e),
                  "the name with .bak appended would be longer than the file system allows");
    }
    SmallTmpfs small(dir / "small", "96k");
    if (!small.Mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root or CAP_SYS_ADMIN): disk-full case "
                        "not run";
    }
    const fs::path file = dir / "small" / "big.txt";
    Bytes text;
    while (text.size() < 60 * 1024) {
        text.insert(text.end(), kEuc.begin(), kEuc.end());
    }
    WriteAll(file, text);
    try {
        RecordingSink sink;
        ConvertBatch({{file.string(), true}}, 0, 0, 0, sink);
        ADD_FAILURE() << "converted on a full disk";
    } catch (const rtl::IoError& e) {
        EXPECT_EQ(e.Code(), rtl::kErrDiskFull);
        EXPECT_EQ(e.Path(), file.string());
        EXPECT_EQ(rtl::SystemReason(e), "No space left on device");
    }
}

// ---- Controls: stop, progress, per-file reports, keep-going, dry run.

// Text of at least `bytes` bytes, so that its conversion reads several 64 KiB steps.
Bytes LongEuc(std::size_t bytes) {
    Bytes text;
    while (text.size() < bytes) {
        text.insert(text.end(), kEuc.begin(), kEuc.end());
    }
    return text;
}

struct Recorded {
    std::vector<FileReport> Files;
    std::vector<BatchProgress> Progress;
};

BatchControl Recording(Recorded& into) {
    BatchControl control;
    control.OnFile = [&into](const FileReport& r) { into.Files.push_back(r); };
    control.OnProgress = [&into](const BatchProgress& p) { into.Progress.push_back(p); };
    return control;
}

std::vector<FileOutcome> Outcomes(const Recorded& r) {
    std::vector<FileOutcome> outcomes;
    for (const auto& f : r.Files) {
        outcomes.push_back(f.Outcome);
    }
    return outcomes;
}

TEST(BatchControl, stopBetweenFilesLeavesLaterFilesUntouched) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    WriteAll(dir / "b.txt", kEuc);
    std::atomic<bool> stop{false};
    BatchControl control;
    control.Stop = &stop;
    control.OnProgress = [&stop](const BatchProgress& p) { stop = p.FilesDone == 1; };
    RecordingSink sink;
    EXPECT_EQ(ConvertBatch({{(dir / "a.txt").string(), true}, {(dir / "b.txt").string(), true}}, 0,
                           0, 0, sink, control),
              BatchResult::Stopped);
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "a.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "a.txt.bak"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "b.txt"));
    EXPECT_FALSE(fs::exists(dir / "b.txt.bak"));
    // A stopped batch ends like a completed one.
    EXPECT_EQ(sink.Calls, (std::vector<std::string>{"state: Busy", "repaint", "file:a.txt",
                                                    "repaint", "file:", "state: Ready"}));
}

TEST(BatchControl, stopInsideAFileAbandonsItUntouched) {
    TempDir dir;
    const Bytes big = LongEuc(300 * 1024);
    WriteAll(dir / "a.txt", kEuc);
    WriteAll(dir / "big.txt", big);
    WriteAll(dir / "c.txt", kEuc);
    std::atomic<bool> stop{false};
    Recorded seen;
    BatchControl control = Recording(seen);
    control.Stop = &stop;
    control.OnProgress = [&](const BatchProgress& p) {
        seen.Progress.push_back(p);
        if (p.BytesDone > 0) {
            stop = true;
        }
    };
    RecordingSink sink;
    EXPECT_EQ(ConvertBatch({{(dir / "a.txt").string(), true},
                            {(dir / "big.txt").string(), true},
                            {(dir / "c.txt").string(), true}},
                           0, 0, 0, sink, control),
              BatchResult::Stopped);
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "a.txt"));
    EXPECT_BYTES_EQ(big, ReadAll(dir / "big.txt"));
    EXPECT_FALSE(fs::exists(dir / "big.txt.bak"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "c.txt"));
    EXPECT_FALSE(fs::exists(dir / "c.txt.bak"));
    // The abandoned file is not reported as finished; the stop came at its first 64 KiB.
    EXPECT_EQ(Outcomes(seen), std::vector<FileOutcome>{FileOutcome::Converted});
    ASSERT_FALSE(seen.Progress.empty());
    EXPECT_EQ(seen.Progress.back().BytesDone, 64u * 1024);
    EXPECT_EQ(sink.Calls.back(), "state: Ready");
}

TEST(BatchControl, progressInOrder) {
    TempDir dir;
    const Bytes big = LongEuc(150 * 1024);
    WriteAll(dir / "a.txt", kEuc);
    WriteAll(dir / "big.txt", big);
    Recorded seen;
    RecordingSink sink;
    ASSERT_EQ(ConvertBatch({{(dir / "a.txt").string(), true},
                            {(dir / "skip.txt").string(), false},
                            {(dir / "big.txt").string(), true}},
                           0, 0, 0, sink, Recording(seen)),
              BatchResult::Completed);
    const std::uint64_t n = big.size();
    const std::vector<std::array<std::uint64_t, 4>> expected = {
        {0, 2, 0, kEuc.size()}, {1, 2, 0, 0},          {1, 2, 0, n},
        {1, 2, 64 * 1024, n},   {1, 2, 128 * 1024, n}, {2, 2, 0, 0},
    };
    std::vector<std::array<std::uint64_t, 4>> actual;
    for (const auto& p : seen.Progress) {
        actual.push_back({p.FilesDone, p.FilesTotal, p.BytesDone, p.BytesTotal});
    }
    EXPECT_EQ(actual, expected);
}

TEST(BatchControl, onFileReportsEveryTickedEntry) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    WriteAll(dir / "a.txt", kEuc);
    WriteAll(dir / "b.txt", kEuc);
    Recorded seen;
    BatchControl control = Recording(seen);
    control.KeepGoing = true;
    RecordingSink sink;
    const std::vector<TargetEntry> entries = {
        {(dir / "a.txt").string(), true},    {(dir / "b.txt").string(), false},
        {(dir / "sub").string(), true},      {(dir / "gone.txt").string(), true},
        {(dir / "./a.txt").string(), true},  {(dir / "b.txt").string(), true},
        {(dir / "no/x.txt").string(), true},
    };
    EXPECT_EQ(ConvertBatch(entries, 0, 0, 0, sink, control), BatchResult::Completed);
    ASSERT_EQ(seen.Files.size(), 6u);
    using enum FileOutcome;
    using enum SkipReason;
    const std::vector<std::tuple<std::size_t, FileOutcome, int, SkipReason>> expected = {
        {0, Converted, 0, None},        {2, Skipped, 0, NotAFile}, {3, Failed, 2, None},
        {4, Skipped, 0, ListedEarlier}, {5, Converted, 0, None},   {6, Failed, 3, None},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [index, outcome, code, skip] = expected[i];
        EXPECT_EQ(seen.Files[i].Index, index) << i;
        EXPECT_EQ(seen.Files[i].Path, entries[index].Path) << i;
        EXPECT_EQ(seen.Files[i].Outcome, outcome) << i;
        EXPECT_EQ(seen.Files[i].Code, code) << i;
        EXPECT_EQ(seen.Files[i].Skip, skip) << i;
    }
    // Keep-going went past both failures; every file finished once.
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "b.txt"));
    EXPECT_EQ(seen.Progress.back().FilesDone, 6u);
    EXPECT_EQ(sink.Calls.back(), "state: Ready");
}

// Without keep-going the failure is reported, then raised with the entry's path as listed.
TEST(BatchControl, failureIsReportedThenRaisedWithTheEntrysPath) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    WriteAll(dir / "a.txt.bak", test::Raw("old"));
    ::chmod((dir / "a.txt.bak").c_str(), 0444);
    fs::create_symlink("a.txt", dir / "link");
    Recorded seen;
    RecordingSink sink;
    const std::string listed = (dir / "link").string();
    try {
        ConvertBatch({{listed, true}}, 0, 0, 0, sink, Recording(seen));
        ADD_FAILURE() << "no error raised";
    } catch (const rtl::IoError& e) {
        EXPECT_EQ(e.Code(), 183);
        EXPECT_EQ(e.Path(), listed);
        EXPECT_STREQ(e.what(), "I/O ｴﾗｰ (183)");
    }
    ASSERT_EQ(seen.Files.size(), 1u);
    EXPECT_EQ(seen.Files[0].Outcome, FileOutcome::Failed);
    EXPECT_EQ(seen.Files[0].Code, 183);
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "a.txt"));
}

TEST(BatchControl, dryRunChangesNothingAndTellsWhatWouldHappen) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    WriteAll(dir / "a.txt", kEuc);
    WriteAll(dir / "a.txt.bak", test::Raw("an older generation"));
    WriteAll(dir / "kept.txt", kEuc);
    WriteAll(dir / "kept.txt.bak", test::Raw("old"));
    ::chmod((dir / "kept.txt.bak").c_str(), 0444);
    WriteAll(dir / "ro.txt", kEuc);
    ::chmod((dir / "ro.txt").c_str(), 0444);
    const auto before = Snapshot(dir.Path());
    Recorded seen;
    BatchControl control = Recording(seen);
    control.DryRun = true;
    control.KeepGoing = true;
    RecordingSink sink;
    EXPECT_EQ(ConvertBatch({{(dir / "a.txt").string(), true},
                            {(dir / "sub").string(), true},
                            {(dir / "gone.txt").string(), true},
                            {(dir / "kept.txt").string(), true},
                            {(dir / "ro.txt").string(), true}},
                           0, 0, 0, sink, control),
              BatchResult::Completed);
    EXPECT_EQ(Snapshot(dir.Path()), before);
    EXPECT_EQ(Outcomes(seen), (std::vector<FileOutcome>{FileOutcome::WouldConvert,
                                                        FileOutcome::Skipped, FileOutcome::Failed,
                                                        FileOutcome::Failed, FileOutcome::Failed}));
    EXPECT_EQ(seen.Files[2].Code, 2);
    EXPECT_EQ(seen.Files[3].Code, 183);
    EXPECT_EQ(seen.Files[4].Code, 5);
    EXPECT_EQ(sink.Calls.front(), "state: Busy");
    EXPECT_EQ(sink.Calls.back(), "state: Ready");
}

// ---- In place: repeats, leftovers of a crash, links, owners, a second process.

TEST(BatchInPlace, repeatedRunLeavesConvertedFilesAsTheyAre) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    WriteAll(dir / "b.txt", kEuc);
    const std::vector<TargetEntry> entries = {{(dir / "a.txt").string(), true},
                                              {(dir / "b.txt").string(), true}};
    ASSERT_EQ(RunBatch(entries), 0);
    // b.txt is edited after the first run: its backup no longer converts to it.
    const Bytes edited = Hex("A4 A6 0A");
    WriteAll(dir / "b.txt", edited);
    Recorded seen;
    RecordingSink sink;
    ASSERT_EQ(ConvertBatch(entries, 0, 0, 0, sink, Recording(seen)), BatchResult::Completed);
    EXPECT_EQ(Outcomes(seen),
              (std::vector<FileOutcome>{FileOutcome::AlreadyConverted, FileOutcome::Converted}));
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "a.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "a.txt.bak"));
    EXPECT_BYTES_EQ(Hex("82 A4 0A 1A"), ReadAll(dir / "b.txt"));
    EXPECT_BYTES_EQ(edited, ReadAll(dir / "b.txt.bak"));
    // The skip shows in the status bar like any other file.
    EXPECT_EQ(sink.Calls,
              (std::vector<std::string>{"state: Busy", "repaint", "file:a.txt", "repaint",
                                        "file:b.txt", "repaint", "file:", "state: Ready"}));
}

// Only an exact match skips: a backup whose conversion is the file's start, or longer, is not.
TEST(BatchInPlace, backupConvertingToMoreOrLessIsNoRepeat) {
    TempDir dir;
    // Shift_JIS to EUC-JP, so that both files are valid text of the source (the half-width
    // katakana A4 A2) and convert.
    WriteAll(dir / "short.txt", Hex("A4 A2"));
    WriteAll(dir / "short.txt.bak", kSjis);
    WriteAll(dir / "long.txt", Hex("A4 A2 A4 A4 0A 41 42 0A 41"));
    WriteAll(dir / "long.txt.bak", kSjis);
    RecordingSink sink;
    ASSERT_EQ(RunBatch({{(dir / "short.txt").string(), true}, {(dir / "long.txt").string(), true}},
                       1, 0, 0, sink),
              0);
    EXPECT_BYTES_EQ(Hex("A4 A2"), ReadAll(dir / "short.txt.bak"));
    EXPECT_BYTES_EQ(Hex("A4 A2 A4 A4 0A 41 42 0A 41"), ReadAll(dir / "long.txt.bak"));
}

// A program that keeps its descriptor of the file open writes into FILE.bak after the conversion
// too: the descriptor leads to the original, which FILE.bak is from then on.
TEST(BatchInPlace, writerThatKeepsItsDescriptorWritesIntoTheBackup) {
    TempDir dir;
    WriteAll(dir / "log.txt", kEuc);
    const std::string path = (dir / "log.txt").string();
    const int writer = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(RunBatch({{path, true}}), 0);
    const Bytes later = Hex("6C 61 74 65 72 0A"); // "later\n"
    ASSERT_EQ(::write(writer, later.data(), later.size()), static_cast<ssize_t>(later.size()));
    ::close(writer);
    Bytes original = kEuc;
    original.insert(original.end(), later.begin(), later.end());
    EXPECT_BYTES_EQ(original, ReadAll(dir / "log.txt.bak"));
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "log.txt"));
}

TEST(BatchInPlace, leavesNothingButTheFileAndItsBackup) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    for (const bool durable : {true, false}) {
        BatchControl control;
        control.Durable = durable;
        RecordingSink sink;
        WriteAll(dir / "a.txt", kEuc);
        ASSERT_EQ(ConvertBatch({{(dir / "a.txt").string(), true}}, 0, 0, 0, sink, control),
                  BatchResult::Completed);
        EXPECT_EQ(Snapshot(dir.Path()),
                  (std::map<std::string, Bytes>{{"a.txt", kSjis}, {"a.txt.bak", kEuc}}))
            << "durable " << durable;
    }
}

// A hidden new file left by a crashed run is never taken for a user's file.
TEST(BatchInPlace, hiddenNewFileOfACrashedRunIsSkipped) {
    TempDir dir;
    const std::string hidden = ".a.txt.Ab12Cd.tavik-tmp";
    WriteAll(dir / hidden, kEuc);
    WriteAll(dir / "a.txt", kEuc);
    Recorded seen;
    RecordingSink sink;
    ASSERT_EQ(ConvertBatch({{(dir / hidden).string(), true}, {(dir / "a.txt").string(), true}}, 0,
                           0, 0, sink, Recording(seen)),
              BatchResult::Completed);
    EXPECT_EQ(Outcomes(seen),
              (std::vector<FileOutcome>{FileOutcome::Skipped, FileOutcome::Converted}));
    EXPECT_EQ(seen.Files.front().Skip, SkipReason::EngineTemp);
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / hidden));
    EXPECT_FALSE(fs::exists(dir / (hidden + ".bak")));
}

// A file swapped for a pipe or a link between the look-up and the open is refused with 5, and
// nothing waits for a writer.
TEST(BatchInPlace, fileSwappedAfterTheLookUpIsRefused) {
    TempDir dir;
    WriteAll(dir / "other", kEuc);
    for (const char* swap : {"pipe", "link", "file"}) {
        WriteAll(dir / "a.txt", kEuc);
        const rtl::Folder folder(dir.Path().string());
        const auto looked = folder.LookUp("a.txt");
        ASSERT_TRUE(looked);
        // Moved away, not deleted: its inode cannot be reused by the swapped-in file.
        fs::rename(dir / "a.txt", dir / "moved");
        if (swap == std::string("pipe")) {
            ASSERT_EQ(::mkfifo((dir / "a.txt").c_str(), 0666), 0);
        } else if (swap == std::string("link")) {
            fs::create_symlink("other", dir / "a.txt");
        } else {
            fs::copy_file(dir / "other", dir / "a.txt");
        }
        int code = 0;
        try {
            batch::LockForConversion(folder, "a.txt", *looked, false);
        } catch (const rtl::IoError& e) {
            code = e.Code();
        }
        EXPECT_EQ(code, 5) << swap;
        fs::remove(dir / "a.txt");
    }
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "other"));
}

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

// Another user's link in a shared (sticky, world-writable) folder is refused, and so is one in a
// folder of a third user; the folder owner's own link is followed.
TEST(BatchInPlace, linksOfOtherUsersAreRefused) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs root to give links to other users";
    }
    constexpr uid_t kOther = 54321;
    TempDir dir;
    WriteAll(dir / "secret", kEuc);
    ::chmod((dir / "secret").c_str(), 0600);
    fs::create_directory(dir / "shared");
    ::chmod((dir / "shared").c_str(), 01777);
    fs::create_symlink("../secret", dir / "shared" / "planted");
    ASSERT_EQ(::lchown((dir / "shared" / "planted").c_str(), kOther, kOther), 0);
    fs::create_directory(dir / "home");
    ASSERT_EQ(::chown((dir / "home").c_str(), kOther, kOther), 0);
    fs::create_symlink("../secret", dir / "home" / "own");
    ASSERT_EQ(::lchown((dir / "home" / "own").c_str(), kOther, kOther), 0);
    fs::create_symlink("../secret", dir / "home" / "third");
    ASSERT_EQ(::lchown((dir / "home" / "third").c_str(), kOther + 1, kOther + 1), 0);

    for (const char* link : {"shared/planted", "home/third"}) {
        std::string message;
        EXPECT_EQ(RunBatch({{(dir / link).string(), true}}, &message), 5) << link;
        EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "secret"));
        EXPECT_EQ(ModeOf(dir / "secret"), 0600u);
        EXPECT_FALSE(fs::exists(dir / "secret.bak"));
        EXPECT_TRUE(fs::is_symlink(dir / link));
    }
    EXPECT_EQ(RunBatch({{(dir / "home/own").string(), true}}), 0);
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "secret"));
}

// Root converting another user's file: the new file keeps its owner, group, permission bits and
// extended attributes.
TEST(BatchInPlace, ownerGroupAndAttributesAreKept) {
    if (!RunningAsRoot()) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    ASSERT_EQ(::chown((dir / "a.txt").c_str(), 54321, 54322), 0);
    ::chmod((dir / "a.txt").c_str(), 0640);
    const bool xattrs = ::setxattr((dir / "a.txt").c_str(), "user.note", "kept", 4, 0) == 0;
    ASSERT_EQ(RunBatch({{(dir / "a.txt").string(), true}}), 0);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 54321u);
    EXPECT_EQ(st.st_gid, 54322u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "a.txt"));
    if (xattrs) {
        char value[16] = {};
        EXPECT_EQ(::getxattr((dir / "a.txt").c_str(), "user.note", value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}

// Another process holds the file's lock for longer than the batch waits: the batch stops with 5
// and touches nothing.
TEST(BatchInPlace, fileLockedByAnotherProcessStopsWith5) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open((dir / "a.txt").c_str(), O_RDONLY);
        const char ok = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        char done;
        (void)!::read(release[0], &done, 1);
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    const int code = RunBatch({{(dir / "a.txt").string(), true}});
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
    EXPECT_EQ(code, 5);
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "a.txt"));
    EXPECT_FALSE(fs::exists(dir / "a.txt.bak"));
}

struct TempNameRow {
    const char* Name;
    const char* FileName;
    bool IsTemp;
};

class TempName : public testing::TestWithParam<TempNameRow> {};

TEST_P(TempName, recognised) {
    EXPECT_EQ(IsEngineTempName(GetParam().FileName), GetParam().IsTemp);
}

using test::PrintTo;
INSTANTIATE_TEST_SUITE_P(
    Names, TempName,
    testing::Values(TempNameRow{"engine_name", ".a.txt.Xy12Zq.tavik-tmp", true},
                    TempNameRow{"japanese_name", ".日本語.txt.000000.tavik-tmp", true},
                    TempNameRow{"plain_file", "a.txt", false},
                    TempNameRow{"no_leading_dot", "a.txt.Xy12Zq.tavik-tmp", false},
                    TempNameRow{"random_part_too_short", ".a.txt.Xy12Z.tavik-tmp", false},
                    TempNameRow{"random_part_not_alphanumeric", ".a.txt.Xy-2Zq.tavik-tmp", false},
                    TempNameRow{"empty_name_part", "..Xy12Zq.tavik-tmp", false},
                    TempNameRow{"other_suffix", ".a.txt.Xy12Zq.tmp", false}),
    test::RowName());

} // namespace
} // namespace tavik
