// The restore on real folders, after real conversions by the batch: what it gives back, what it
// leaves alone and reports, and the times --keep-time keeps. The restore's kills and faults are in
// tests/crash/restore_crash_test.cpp.

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/restore.h"
#include "platform/runtime/io_error.h"
#include "platform/runtime/unique_fd.h"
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

const Bytes kEuc = Hex("A4 A2 A4 A4 0D 0A 41 42 0D 0A");  // あい CR LF AB CR LF
const Bytes kSjis = Hex("82 A0 82 A2 0D 0A 41 42 0D 0A"); // the same in Shift_JIS, no 0x1A

// A time long past, with nanoseconds, that no conversion could give a file by chance.
constexpr struct timespec kOldMtime = {981173106, 123456789};
// Exactly one day (86400 s) after kOldMtime, with different nanoseconds, so an access time swapped
// with a modification time would not compare equal.
constexpr struct timespec kOldAtime = {981259506, 987654321};

// utimensat takes access then modification time. AT_SYMLINK_NOFOLLOW sets the times of a link
// itself. A failed ASSERT here returns only from this helper, and the caller's test goes on.
void SetTimes(const fs::path& path, struct timespec atime, struct timespec mtime) {
    const struct timespec times[2] = {atime, mtime};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// lstat describes a link itself rather than what it leads to. EXPECT is used because ASSERT cannot
// be used in a function that returns a value; on failure the zeroed struct comes back.
struct stat Stat(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// For failure messages only. The nanoseconds are not zero-padded, so {5, 42} prints as "5.42".
std::string Text(const struct timespec& t) {
    return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
}

// The names in `dir`, sorted.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    // Sorted so the comparison with a literal list does not depend on the order in which the
    // directory is read.
    std::sort(names.begin(), names.end());
    return names;
}

struct Options {
    // Tests that pass {} get this direction with both line-ending kinds 0, the same options
    // SetUp's conversion uses.
    ConvertType Type = kEucToSjis;
    EolKind Src = 0;
    EolKind Dst = 0;
};

// Ticks every path and throws away the sink and the reports: the callers check the files
// afterwards.
void Convert(const std::vector<fs::path>& paths, const Options& o, BatchControl control = {}) {
    std::vector<TargetEntry> entries;
    for (const auto& path : paths) {
        entries.push_back({path.string(), true});
    }
    RecordingSink sink;
    ConvertBatch(entries, o.Type, o.Src, o.Dst, sink, control);
}

struct Restored {
    BatchResult Result = BatchResult::Completed;
    std::vector<RestoreReport> Reports;
    std::vector<std::string> Calls; // what the status sink was told
};

// Reports arrive through the callback as the batch goes. If RestoreBatch throws, nothing is
// returned and the exception reaches the test, which is how the tests that expect rtl::IoError see
// it.
Restored Restore(const std::vector<TargetEntry>& entries, const Options& o,
                 BatchControl control = {}) {
    Restored restored;
    RecordingSink sink;
    restored.Result = RestoreBatch(entries, o.Type, o.Src, o.Dst, sink, control,
                                   [&](const RestoreReport& r) { restored.Reports.push_back(r); });
    restored.Calls = sink.Calls;
    return restored;
}

Restored Restore(const std::vector<fs::path>& paths, const Options& o, BatchControl control = {}) {
    std::vector<TargetEntry> entries;
    for (const auto& path : paths) {
        entries.push_back({path.string(), true});
    }
    return Restore(entries, o, control);
}

// ---- after a conversion, each pair and line ending ----

struct PairRow {
    const char* Name;
    Options Given;
    Bytes Original;
};

// Each row must convert to bytes that differ from its Original, or the guard in the test stops it.
// For the empty row, that means the conversion writes something for no input.
const PairRow kPairs[] = {
    {"euc_to_sjis", {kEucToSjis, 0, 0}, kEuc},
    {"sjis_to_euc", {kSjisToEuc, 0, 0}, kSjis},
    {"euc_to_sjis_crlf_to_lf", {kEucToSjis, 1, 3}, kEuc},
    {"sjis_to_euc_crlf_removed", {kSjisToEuc, 1, 0}, kSjis},
    {"euc_to_sjis_empty_file", {kEucToSjis, 0, 0}, {}},
};

class AfterConversion : public testing::TestWithParam<PairRow> {};

TEST_P(AfterConversion, givesBackTheOriginalWithItsTimesAndNoBackupIsLeft) {
    const PairRow& row = GetParam();
    TempDir dir;
    const fs::path file = dir / "doc.txt";
    WriteAll(file, row.Original);
    SetTimes(file, kOldAtime, kOldMtime);
    // Taken before the conversion, while doc.txt is still the original file.
    const ino_t originalInode = Stat(file).st_ino;
    Convert({file}, row.Given);
    // Without a backup and a changed file there would be nothing to undo, and the checks below
    // would prove nothing.
    ASSERT_TRUE(fs::exists(dir / "doc.txt.bak"));
    ASSERT_NE(ReadAll(file), row.Original) << "the conversion changed nothing to restore";

    const Restored r = Restore({file}, row.Given);
    ASSERT_EQ(r.Reports.size(), 1u);
    EXPECT_EQ(r.Reports[0].Outcome, RestoreOutcome::Restored);
    EXPECT_TRUE(r.Reports[0].Confirmed);
    EXPECT_EQ(r.Reports[0].OtherNames, 0u);
    EXPECT_EQ(r.Result, BatchResult::Completed);
    EXPECT_BYTES_EQ(row.Original, ReadAll(file));
    EXPECT_FALSE(fs::exists(dir / "doc.txt.bak"));
    const struct stat after = Stat(file);
    // The original itself has its name back: its inode, its modification time.
    EXPECT_EQ(after.st_ino, originalInode);
    EXPECT_TRUE(SameTime(after.st_mtim, kOldMtime)) << Text(after.st_mtim);
    // Only doc.txt may remain: no backup and no other name left behind by the restore.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"doc.txt"});
}

INSTANTIATE_TEST_SUITE_P(Pairs, AfterConversion, testing::ValuesIn(kPairs), test::RowName{});

// ---- what is left alone ----

class Restoring : public testing::Test {
protected:
    // doc.txt converted from kEuc, doc.txt.bak its original.
    void SetUp() override {
        // Converted with the default options; converted_ keeps the result so tests can compare
        // against it without knowing the target bytes.
        WriteAll(file_, kEuc);
        Convert({file_}, {});
        converted_ = ReadAll(file_);
    }
    // FILE and FILE.bak exactly as the conversion left them.
    void ExpectAsConverted() const {
        EXPECT_BYTES_EQ(converted_, ReadAll(file_));
        EXPECT_BYTES_EQ(kEuc, ReadAll(backup_));
    }
    TempDir dir_;
    // dir_ is declared before file_ and backup_, so it is built first and these paths can be made
    // from it.
    fs::path file_ = dir_ / "doc.txt";
    fs::path backup_ = dir_ / "doc.txt.bak";
    Bytes converted_;
};

struct LeftAloneRow {
    const char* Name;
    // Captureless lambdas in the rows convert to this plain function pointer.
    void (*Change)(const fs::path& file, const fs::path& backup);
    Options Given; // the options of the restore
    RestoreOutcome Expected;
};

// Each row must end in NotTheConversion with both files untouched. Three rows change the converted
// file by one byte; two leave it alone and give the restore options other than those SetUp
// converted with.
const LeftAloneRow kLeftAlone[] = {
    {"edited_one_byte_more",
     [](const fs::path& file, const fs::path&) {
         Bytes bytes = ReadAll(file);
         bytes.push_back('x');
         WriteAll(file, bytes);
     },
     {},
     RestoreOutcome::NotTheConversion},
    {"edited_one_byte_changed",
     [](const fs::path& file, const fs::path&) {
         Bytes bytes = ReadAll(file);
         // Flipping the lowest bit keeps the length the same: a leading 0x82 becomes 0x83.
         bytes[0] ^= 1;
         WriteAll(file, bytes);
     },
     {},
     RestoreOutcome::NotTheConversion},
    {"edited_cut_short",
     [](const fs::path& file, const fs::path&) {
         Bytes bytes = ReadAll(file);
         // Needs a non-empty converted file, which kEuc's conversion always is.
         bytes.pop_back();
         WriteAll(file, bytes);
     },
     {},
     RestoreOutcome::NotTheConversion},
    {"other_direction_given",
     [](const fs::path&, const fs::path&) {},
     {kSjisToEuc, 0, 0},
     RestoreOutcome::NotTheConversion},
    {"other_line_endings_given",
     [](const fs::path&, const fs::path&) {},
     {kEucToSjis, 1, 3},
     RestoreOutcome::NotTheConversion},
};

// SetUp of Restoring runs before each row, so every row starts from a fresh conversion.
class LeftAlone : public Restoring, public testing::WithParamInterface<LeftAloneRow> {};

TEST_P(LeftAlone, reportsItAndTouchesNeither) {
    const LeftAloneRow& row = GetParam();
    row.Change(file_, backup_);
    // Read after the change, so the file is compared with its edited bytes rather than with
    // converted_.
    const Bytes file = ReadAll(file_);
    const Restored r = Restore({file_}, row.Given);
    ASSERT_EQ(r.Reports.size(), 1u);
    EXPECT_EQ(r.Reports[0].Outcome, row.Expected);
    EXPECT_TRUE(IsLeftAlone(r.Reports[0].Outcome));
    // The backup's path is reported even though nothing was done with it.
    EXPECT_EQ(r.Reports[0].BackupPath, backup_.string());
    EXPECT_BYTES_EQ(file, ReadAll(file_));
    EXPECT_BYTES_EQ(kEuc, ReadAll(backup_));
}

INSTANTIATE_TEST_SUITE_P(Rows, LeftAlone, testing::ValuesIn(kLeftAlone), test::RowName{});

TEST_F(Restoring, missingBackupIsReported) {
    // With no backup the restore reports NoBackup instead of throwing, and the converted file
    // stays.
    fs::remove(backup_);
    const Restored r = Restore({file_}, {});
    ASSERT_EQ(r.Reports.size(), 1u);
    EXPECT_EQ(r.Reports[0].Outcome, RestoreOutcome::NoBackup);
    EXPECT_BYTES_EQ(converted_, ReadAll(file_));
}

TEST_F(Restoring, backupThatIsNoRegularFileStays) {
    // A link to the original, and a folder: neither takes the name.
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::rename(backup_, elsewhere);
    // The relative target resolves in the link's own folder, so the link leads to the moved
    // backup.
    fs::create_symlink("elsewhere", backup_);
    Restored r = Restore({file_}, {});
    ASSERT_EQ(r.Reports.size(), 1u);
    EXPECT_EQ(r.Reports[0].Outcome, RestoreOutcome::BackupNotAFile);
    EXPECT_TRUE(fs::is_symlink(backup_));
    EXPECT_BYTES_EQ(converted_, ReadAll(file_));

    // Removes the link itself; the moved backup stays as elsewhere.
    fs::remove(backup_);
    fs::create_directory(backup_);
    r = Restore({file_}, {});
    // at(0) throws if no report came, instead of reading past an empty vector.
    EXPECT_EQ(r.Reports.at(0).Outcome, RestoreOutcome::BackupNotAFile);
    EXPECT_TRUE(fs::is_directory(backup_));
    EXPECT_BYTES_EQ(converted_, ReadAll(file_));
}

TEST_F(Restoring, dryRunSaysWhatItWouldRestoreAndChangesNothing) {
    BatchControl control;
    control.DryRun = true;
    const Restored r = Restore({file_}, {}, control);
    ASSERT_EQ(r.Reports.size(), 1u);
    EXPECT_EQ(r.Reports[0].Outcome, RestoreOutcome::WouldRestore);
    ExpectAsConverted();
}

TEST_F(Restoring, aReadOnlyFileStopsWith5) {
    // Replaces every permission bit with read-only for all, so the restore cannot write the file
    // and must throw with the file's path.
    fs::permissions(file_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    try {
        Restore({file_}, {});
        FAIL() << "no error";
    } catch (const rtl::IoError& e) {
        EXPECT_EQ(e.Code(), rtl::kErrAccessDenied);
        EXPECT_EQ(e.Path(), file_.string());
    }
    ExpectAsConverted();
}

TEST_F(Restoring, aFileAnotherTavikHoldsStopsWith5AfterItsWait) {
    // flock locks belong to an open file description, so this lock conflicts with the restore's
    // own lock on the file even within one process.
    const int held = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    try {
        Restore({file_}, {});
        // ADD_FAILURE rather than FAIL, so the test still goes on to close the descriptor and
        // release the lock.
        ADD_FAILURE() << "no error";
    } catch (const rtl::IoError& e) {
        EXPECT_EQ(e.Code(), rtl::kErrAccessDenied);
    }
    ::close(held);
    ExpectAsConverted();
}

TEST_F(Restoring, aStopBeforeTheFirstFileLeavesEverythingAlone) {
    // Already set before the call, so not one entry is looked at and no report comes.
    std::atomic<bool> stop{true};
    BatchControl control;
    control.Stop = &stop;
    const Restored r = Restore({file_}, {}, control);
    EXPECT_EQ(r.Result, BatchResult::Stopped);
    EXPECT_TRUE(r.Reports.empty());
    ExpectAsConverted();
}

TEST_F(Restoring, statusBarIsBusyThenReady) {
    const Restored r = Restore({file_}, {});
    // The file shown is the bare name doc.txt, not its full path, and it is set to empty before
    // the state goes back to Ready.
    EXPECT_EQ(r.Calls, (std::vector<std::string>{"state: Busy", "repaint", "file:doc.txt",
                                                 "repaint", "file:", "state: Ready"}));
}

// ---- several entries ----

TEST_F(Restoring, aFailureStopsTheRunAfterTheFilesBeforeIt) {
    const fs::path second = dir_ / "second.txt";
    WriteAll(second, kEuc);
    Convert({second}, {});
    try {
        // missing.txt sits between two restorable files. Without KeepGoing the exception ends the
        // run, so doc.txt is already restored while second.txt keeps its conversion and its
        // backup.
        Restore({file_, dir_ / "missing.txt", second}, {});
        FAIL() << "no error";
    } catch (const rtl::IoError& e) {
        EXPECT_EQ(e.Code(), rtl::kErrFileNotFound);
        EXPECT_EQ(e.Path(), (dir_ / "missing.txt").string());
    }
    EXPECT_BYTES_EQ(kEuc, ReadAll(file_));
    EXPECT_FALSE(fs::exists(backup_));
    EXPECT_BYTES_EQ(converted_, ReadAll(second));
    EXPECT_TRUE(fs::exists(dir_ / "second.txt.bak"));
}

TEST_F(Restoring, keepGoingReportsTheFailureAndGoesOn) {
    const fs::path second = dir_ / "second.txt";
    WriteAll(second, kEuc);
    Convert({second}, {});
    BatchControl control;
    control.KeepGoing = true;
    const Restored r = Restore({file_, dir_ / "missing.txt", second}, {}, control);
    ASSERT_EQ(r.Reports.size(), 3u);
    EXPECT_EQ(r.Reports[0].Outcome, RestoreOutcome::Restored);
    EXPECT_EQ(r.Reports[1].Outcome, RestoreOutcome::Failed);
    EXPECT_EQ(r.Reports[1].Code, rtl::kErrFileNotFound);
    EXPECT_EQ(r.Reports[2].Outcome, RestoreOutcome::Restored);
    for (std::size_t i = 0; i < r.Reports.size(); ++i) {
        // Index is each entry's place in the list, the failed one included.
        EXPECT_EQ(r.Reports[i].Index, i);
    }
    EXPECT_BYTES_EQ(kEuc, ReadAll(second));
    // Both backups are gone, and missing.txt was never created.
    EXPECT_EQ(Names(dir_.Path()), (std::vector<std::string>{"doc.txt", "second.txt"}));
}

TEST_F(Restoring, skipsAsTheBatchDoes) {
    fs::create_directory(dir_ / "folder");
    const std::vector<TargetEntry> entries = {
        {file_.string(), true},
        {backup_.string(), true},                   // the backup of a ticked entry
        {(dir_ / "." / "doc.txt").string(), true},  // the same file again
        {(dir_ / "folder").string(), true},         // no regular file
        {(dir_ / "unticked.txt").string(), false}}; // not looked at
    // The unticked entry gives no report, so five entries give four reports, in list order.
    const Restored r = Restore(entries, {});
    ASSERT_EQ(r.Reports.size(), 4u);
    EXPECT_EQ(r.Reports[0].Outcome, RestoreOutcome::Restored);
    const SkipReason why[] = {SkipReason::BackupOfListed, SkipReason::ListedEarlier,
                              SkipReason::NotAFile};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.Reports[i + 1].Outcome, RestoreOutcome::Skipped) << i;
        EXPECT_EQ(r.Reports[i + 1].Skip, why[i]) << i;
    }
    EXPECT_BYTES_EQ(kEuc, ReadAll(file_));
}

TEST_F(Restoring, aNameWithANulByteFailsBeforeAnythingIsLookedUp) {
    // std::string keeps the NUL byte. A C path would end at it and name the real doc.txt, so the
    // restore must fail with PathNotFound rather than restore doc.txt.
    const std::string path = file_.string() + std::string(1, '\0') + "x";
    BatchControl control;
    control.KeepGoing = true;
    const Restored r = Restore(std::vector<TargetEntry>{{path, true}}, {}, control);
    ASSERT_EQ(r.Reports.size(), 1u);
    EXPECT_EQ(r.Reports[0].Outcome, RestoreOutcome::Failed);
    EXPECT_EQ(r.Reports[0].Code, rtl::kErrPathNotFound);
    ExpectAsConverted();
}

// Many folders, few descriptors: 40 folders with nothing to restore, then 20 with a file each.
// The restore keeps only a few folders open, and each group's folders until they are synced.
TEST(RestoreFolders, manyFoldersUnderALowOpenFileLimit) {
    TempDir dir;
    std::vector<fs::path> paths;
    for (int i = 0; i < 60; ++i) {
        const fs::path folder = dir / ("f" + std::to_string(i));
        fs::create_directory(folder);
        paths.push_back(folder / "doc.txt");
        WriteAll(paths.back(), kEuc);
        if (i >= 40) {
            // Only folders 40 to 59 get a backup; the first 40 must report NoBackup.
            Convert({paths.back()}, {});
        }
    }
    // The limit is lowered in a child only, so the parent and the other tests keep theirs. The
    // child reports through exit codes and _exit, which skips the destructors and exit handlers
    // copied from the parent.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Exactly 24 descriptors free below the limit (new ones take the lowest free number).
        std::set<int> open;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            open.insert(std::stoi(e.path().filename().string()));
        }
        int free = 0;
        int below = 0;
        // Walks numbers upward until 24 unused ones are counted. If only 0 to 3 were open, the
        // free numbers 4 to 27 would end the loop with below at 28.
        for (; free < 24; ++below) {
            free += open.contains(below) ? 0 : 1;
        }
        // Each group of restored files keeps up to 17 folders open, and a file and its backup.
        const auto max = static_cast<rlim_t>(below);
        // Soft and hard limits are both lowered; the child never needs them raised again.
        const rlimit limit{max, max};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ::_exit(99);
        }
        try {
            const Restored r = Restore(paths, {});
            for (std::size_t i = 0; i < r.Reports.size(); ++i) {
                const RestoreOutcome expected =
                    i >= 40 ? RestoreOutcome::Restored : RestoreOutcome::NoBackup;
                if (r.Reports[i].Outcome != expected) {
                    ::_exit(10);
                }
            }
            ::_exit(r.Reports.size() == paths.size() ? 0 : 11);
        } catch (const rtl::IoError& e) {
            ::_exit(e.Code() == rtl::kErrTooManyOpenFiles ? 12 : 13);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Fails if the child was ended by a signal rather than exiting.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 99) << "the open-file limit could not be lowered";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: an outcome, 11: the reports, 12: out of descriptors";
    // Every folder must hold kEuc with no backup: the first 40 always did, and the rest only do if
    // the child restored them.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_BYTES_EQ(kEuc, ReadAll(paths[i]));
        EXPECT_FALSE(fs::exists(paths[i].string() + ".bak")) << i;
    }
}

// ---- links ----

TEST_F(Restoring, throughALinkTheFileItLeadsToIsRestoredAndTheLinkStays) {
    const fs::path link = dir_ / "link.txt";
    // The relative target resolves in dir_, so the link leads to doc.txt.
    fs::create_symlink("doc.txt", link);
    const Restored r = Restore({link}, {});
    ASSERT_EQ(r.Reports.size(), 1u);
    EXPECT_EQ(r.Reports[0].Outcome, RestoreOutcome::Restored);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_BYTES_EQ(kEuc, ReadAll(file_));
    EXPECT_FALSE(fs::exists(backup_));
}

TEST_F(Restoring, otherNamesOfTheConversionKeepItAndAreReported) {
    const fs::path other = dir_ / "other-name.txt";
    // A second name for the converted file. After the restore it still holds the converted bytes,
    // while doc.txt holds the original and the report counts one other name.
    fs::create_hard_link(file_, other);
    const Restored r = Restore({file_}, {});
    ASSERT_EQ(r.Reports.size(), 1u);
    EXPECT_EQ(r.Reports[0].Outcome, RestoreOutcome::Restored);
    EXPECT_EQ(r.Reports[0].OtherNames, 1u);
    EXPECT_BYTES_EQ(kEuc, ReadAll(file_));
    EXPECT_BYTES_EQ(converted_, ReadAll(other));
    EXPECT_FALSE(fs::exists(backup_));
}

TEST(RestoreLinks, theOriginalsOtherNamesAreItsNamesAgain) {
    // A file with a second name is converted: the second name keeps the original, and FILE.bak
    // is one more name of it. Restored, FILE is that file again, with all its names.
    TempDir dir;
    const fs::path file = dir / "doc.txt";
    WriteAll(file, kEuc);
    fs::create_hard_link(file, dir / "second-name.txt");
    Convert({file}, {});
    const Restored r = Restore({file}, {});
    EXPECT_EQ(r.Reports.at(0).Outcome, RestoreOutcome::Restored);
    EXPECT_EQ(Stat(file).st_ino, Stat(dir / "second-name.txt").st_ino);
    // Two names, doc.txt and second-name.txt: the backup name is gone.
    EXPECT_EQ(Stat(file).st_nlink, 2u);
    EXPECT_FALSE(fs::exists(dir / "doc.txt.bak"));
}

TEST(RestoreLinks, fileAndBackupOneFileAlreadyLosesOnlyTheBackupName) {
    // What a conversion killed between its two names leaves: FILE.bak a second name of FILE. A
    // file whose conversion is itself (ASCII, Shift_JIS to EUC-JP) then matches: FILE stays.
    TempDir dir;
    const fs::path file = dir / "doc.txt";
    WriteAll(file, test::Raw("plain ASCII\n"));
    fs::create_hard_link(file, dir / "doc.txt.bak");
    const Restored r = Restore({file}, {kSjisToEuc, 0, 0});
    EXPECT_EQ(r.Reports.at(0).Outcome, RestoreOutcome::Restored);
    EXPECT_BYTES_EQ(test::Raw("plain ASCII\n"), ReadAll(file));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"doc.txt"});
}

// ---- the per-file source ----

TEST(BackupConversion, isTheGivenOneWithoutEachFilesOwnSource) {
    // With the last argument false, a descriptor of -1 is accepted, and the given conversion comes
    // back unchanged for each type tried.
    EXPECT_EQ(BackupConversion(-1, "x.bak", kSjisToEuc, false), kSjisToEuc);
    EXPECT_EQ(BackupConversion(-1, "x.bak", kUtf8ToSjis, false), kUtf8ToSjis);
}

// With each file's own source, the backup's reading says what it was converted from: an EUC-JP
// and a Shift_JIS file converted to UTF-8 by one run are restored by one run; a backup that
// reads as no source, or as the target itself, names no conversion and its file stays.
TEST(BackupConversion, eachFilesOwnSourceRestoresFromWhatItsBackupReadsAs) {
    TempDir dir;
    const fs::path euc = dir / "euc.txt";
    const fs::path sjis = dir / "sjis.txt";
    WriteAll(euc, kEuc);
    WriteAll(sjis, kSjis);
    BatchControl control;
    control.AutoSource = true;
    Convert({euc, sjis}, {kEucToUtf8, 0, 0}, control);
    // kEuc and kSjis both convert to these same bytes, so only the backups can tell which file
    // came from which encoding.
    const Bytes utf8 = Hex("E3 81 82 E3 81 84 0D 0A 41 42 0D 0A");
    EXPECT_BYTES_EQ(utf8, ReadAll(euc));
    EXPECT_BYTES_EQ(utf8, ReadAll(sjis));

    // The type given names Shift_JIS as the source, yet euc.txt is restored too, which only its
    // backup's own reading can account for.
    const Restored r = Restore({euc, sjis}, {kSjisToUtf8, 0, 0}, control);
    ASSERT_EQ(r.Reports.size(), 2u);
    EXPECT_EQ(r.Reports[0].Outcome, RestoreOutcome::Restored);
    EXPECT_EQ(r.Reports[1].Outcome, RestoreOutcome::Restored);
    EXPECT_BYTES_EQ(kEuc, ReadAll(euc));
    EXPECT_BYTES_EQ(kSjis, ReadAll(sjis));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"euc.txt", "sjis.txt"}));
}

TEST(BackupConversion, aBackupOfNoSourceOrOfTheTargetItselfNamesNone) {
    TempDir dir;
    const fs::path binary = dir / "x.bin";
    const fs::path utf8 = dir / "y.txt";
    WriteAll(binary, Hex("00 01 02 03 00 FF"));
    WriteAll(utf8, Hex("E3 81 82 E3 81 84 E3 81 86 E3 81 88 0A"));
    for (const fs::path& path : {binary, utf8}) {
        // UniqueFd closes the descriptor at the end of each pass of the loop.
        const rtl::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(fd.Get(), 0);
        // Neither the bytes with 00 and FF nor text that is already UTF-8 names a conversion to
        // restore.
        EXPECT_EQ(BackupConversion(fd.Get(), path.string(), kEucToUtf8, true), std::nullopt)
            << path;
    }
}

TEST_F(Restoring, eachFilesOwnSourceRestoresTheBackupsConversion) {
    BatchControl control;
    control.AutoSource = true;
    // The default options and a backup that reads as EUC-JP name the same conversion SetUp made,
    // so the file is restored.
    const Restored r = Restore({file_}, {}, control);
    ASSERT_EQ(r.Reports.size(), 1u);
    EXPECT_EQ(r.Reports[0].Outcome, RestoreOutcome::Restored);
    EXPECT_BYTES_EQ(kEuc, ReadAll(file_));
    EXPECT_FALSE(fs::exists(backup_));
}

// ---- the times the conversion keeps ----

TEST(KeepTime, theConvertedFileHasTheOriginalsTimesToTheNanosecond) {
    TempDir dir;
    const fs::path file = dir / "doc.txt";
    WriteAll(file, kEuc);
    SetTimes(file, kOldAtime, kOldMtime);
    BatchControl control;
    control.KeepTime = true;
    Convert({file}, {}, control);
    // Looked at before the file is read: a read may set its access time.
    const struct stat st = Stat(file);
    EXPECT_TRUE(SameTime(st.st_mtim, kOldMtime)) << Text(st.st_mtim);
    EXPECT_TRUE(SameTime(st.st_atim, kOldAtime)) << Text(st.st_atim);
    // Compared only after the times were taken.
    EXPECT_NE(ReadAll(file), kEuc);
    // The backup keeps the original's modification time as well.
    EXPECT_TRUE(SameTime(Stat(dir / "doc.txt.bak").st_mtim, kOldMtime));
}

TEST(KeepTime, withoutItTheConvertedFileHasTheTimeOfItsConversion) {
    TempDir dir;
    const fs::path file = dir / "doc.txt";
    WriteAll(file, kEuc);
    SetTimes(file, kOldAtime, kOldMtime);
    struct timespec before {};
    ::clock_gettime(CLOCK_REALTIME, &before);
    Convert({file}, {});
    const struct stat st = Stat(file);
    // The file system's clock may lag the system's by a tick: a second covers it.
    EXPECT_GE(st.st_mtim.tv_sec, before.tv_sec - 1) << Text(st.st_mtim);
    EXPECT_FALSE(SameTime(st.st_mtim, kOldMtime));
}

TEST(KeepTime, aRepeatedRunAndADryRunChangeNoTime) {
    TempDir dir;
    const fs::path file = dir / "doc.txt";
    WriteAll(file, kEuc);
    BatchControl keep;
    keep.KeepTime = true;
    Convert({file}, {}, keep);
    // The old times are set again after the first conversion, so any later rewrite of doc.txt
    // would show as a new modification time.
    SetTimes(file, kOldAtime, kOldMtime);
    keep.DryRun = true;
    Convert({file}, {}, keep);
    keep.DryRun = false;
    WriteAll(dir / "fresh.txt", kEuc);
    // doc.txt is already converted and keeps its old time, while fresh.txt.bak shows that this run
    // did convert a file rather than doing nothing.
    Convert({file, dir / "fresh.txt"}, {}, keep);
    EXPECT_TRUE(SameTime(Stat(file).st_mtim, kOldMtime)) << Text(Stat(file).st_mtim);
    EXPECT_TRUE(fs::exists(dir / "fresh.txt.bak"));
}

} // namespace
} // namespace tavik
