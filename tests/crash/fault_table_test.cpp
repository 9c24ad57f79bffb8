// The in-place step under injected faults: each system call of the step meets each errno (and an
// interrupted, a short and a no-progress transfer) in a child process that runs the batch under
// the fault shim. Each row says what the user is shown and what FILE and FILE.bak hold after.
// The rows run EUC-JP to Shift_JIS; the "utf8_" rows run each call of the step again over
// Shift_JIS to UTF-8.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "child.h"
#include "convert/job.h"
#include "file_set.h"
#include "platform/runtime/io_error.h"

namespace tavik::crash {
namespace {

namespace fs = std::filesystem;

enum class Expect {
    Untouched,       // stops with the code; FILE and the old FILE.bak exactly as they were
    KeepsFile,       // stops with the code; FILE is its original, whatever FILE.bak holds
    StopsWhole,      // stops with the code; FILE whole, the original recoverable
    Converts,        // completes; FILE converted, FILE.bak its original
    Safe,            // completes as Converts does, or stops with the code as StopsWhole does
    AnyError,        // stops with some code, FILE and the old FILE.bak exactly as they were
    SecondStays,     // of two files, the first converts; the second stops with the code, untouched
    BothConvert,     // of two files, both convert and the batch completes
    BothUntouched,   // of two files, the first stops with the code; both exactly as they were
    KeepsOrConverts, // completes as Converts does, or stops with some code, FILE and the old
                     // FILE.bak exactly as they were, unless the error says that the old backup
                     // is gone (then FILE is its original)
};

bool OfTwoFiles(Expect outcome) {
    return outcome == Expect::SecondStays || outcome == Expect::BothConvert ||
           outcome == Expect::BothUntouched;
}

struct FaultRow {
    std::string Name;
    std::string Call; // the shim's name of the call that is counted
    int At; // which counted call meets the fault (from 1; 0: the second file's first; -1: the
            // last of a run of both files without faults)
    std::string File; // only calls on a file of this name count ("" for any)
    std::string Do;   // the shim's action
    int Times;        // how many calls meet it, 0 for all from At on
    Expect Outcome;
    int Code;       // the error code shown, for the rows that stop (-1: any)
    bool MustReach; // the step must make this call; a run without it fails the row
    // A fault of the engine that is known and not mended yet: the row is skipped with this text.
    std::string KnownFault = {};
    // What the folder's file system lacks, as the shim's TAVIK_FAULT_FS says ("" for nothing).
    std::string Fs = {};
    int Type = kEucToSjis; // the conversion
};

constexpr uid_t kOtherUser = 4242;
constexpr gid_t kOtherGroup = 4343;

constexpr int kEio = rtl::kErrOther;
constexpr int kFull = rtl::kErrDiskFull;
constexpr int kDenied = rtl::kErrAccessDenied;
constexpr int kExists = rtl::kErrAlreadyExists;

struct ErrnoCase {
    const char* Name;
    int Code; // what the user is shown for it
};
constexpr ErrnoCase kErrnos[] = {
    {"EIO", kEio}, {"ENOSPC", kFull}, {"EDQUOT", kFull}, {"EPERM", kDenied}, {"EROFS", kDenied},
};

// What each call of the step for one file FILE with an old FILE.bak may do under an errno: read
// FILE, write the new file beside it (its permission bits, its owner), sync it, remove the old
// FILE.bak, link FILE to FILE.bak, rename the new file over FILE, sync the folder.
struct StepCall {
    const char* Call;
    const char* File; // only calls on a file of this name count ("" for any)
    Expect Outcome;
    bool MustReach;
};
constexpr StepCall kStepCalls[] = {
    // The first read of any file: the old backup, read to see whether FILE is its conversion.
    {"read", "", Expect::Untouched, true},
    {"read", "doc.txt", Expect::Untouched, true},
    {"write", "", Expect::Untouched, true},
    {"fchmod", "", Expect::Untouched, false},
    // Root converts a file of another user's: the new file is given its owner.
    {"fchown", "", Expect::Untouched, true},
    {"fdatasync", "", Expect::Untouched, true},
    {"close", "", Expect::Safe, true},
    {"linkat", "", Expect::Safe, true},
    {"renameat", "", Expect::KeepsFile, true},
    {"fsync", "", Expect::StopsWhole, true},
};

// File systems that lack hard links (FAT, exFAT, another user's file under protected_hardlinks),
// an exchange of two names, or both, as the shim makes them.
struct FsCase {
    const char* Tag;
    const char* Fs;
};
constexpr FsCase kFileSystems[] = {
    {"links", ""},
    {"nolinks_EPERM", "nolinks=EPERM"},
    {"nolinks_ENOTSUP", "nolinks=ENOTSUP"},
    {"noexchange", "noexchange"},
    {"nolinks_noexchange", "nolinks=EPERM,noexchange"},
};
constexpr const char* kSwitchErrnos[] = {"EDQUOT", "EPERM", "EXDEV", "EIO"};
constexpr int kSwitchCalls = 6;

// Each rename and link of the switch of names, in turn, meets each errno: the file and its old
// backup are as they were, or the file is converted, or the error says the old backup is gone.
// With links refused everywhere, the switch falls back and the file converts.
void AddSwitchRows(std::vector<FaultRow>& rows) {
    for (const FsCase& fs : kFileSystems) {
        for (const char* call : {"renameat", "linkat"}) {
            for (int at = 1; at <= kSwitchCalls; ++at) {
                for (const char* e : kSwitchErrnos) {
                    FaultRow row{std::string(fs.Tag) + "_" + call + "_" + std::to_string(at) + "_" +
                                     e,
                                 call,
                                 at,
                                 "",
                                 e,
                                 1,
                                 Expect::KeepsOrConverts,
                                 -1,
                                 false};
                    row.Fs = fs.Fs;
                    rows.push_back(std::move(row));
                }
            }
        }
        if (fs.Fs[0] != '\0') {
            FaultRow row{std::string(fs.Tag) + "_converts",
                         "fsync",
                         0,
                         "",
                         "",
                         0,
                         Expect::Converts,
                         0,
                         false};
            row.Fs = fs.Fs;
            rows.push_back(std::move(row));
        }
    }
}

// Each call of the step over a UTF-8 pair, with a full disk and an I/O error; a fault in the
// middle of the file; the second of two files; the switch without links and exchanges.
void AddUtf8Rows(std::vector<FaultRow>& rows) {
    for (const StepCall& step : kStepCalls) {
        for (const ErrnoCase& e : {kErrnos[0], kErrnos[1]}) {
            const std::string on = step.File[0] != '\0' ? std::string("_of_source") : "";
            FaultRow row{"utf8_" + std::string(step.Call) + on + "_" + e.Name,
                         step.Call,
                         1,
                         step.File,
                         e.Name,
                         1,
                         step.Outcome,
                         e.Code,
                         step.MustReach};
            row.Type = kSjisToUtf8;
            rows.push_back(std::move(row));
        }
    }
    const std::vector<FaultRow> more = {
        {"utf8_third_write_ENOSPC", "write", 3, "", "ENOSPC", 1, Expect::Untouched, kFull, true},
        {"utf8_second_read_of_source_EIO", "read", 2, "doc.txt", "EIO", 1, Expect::Untouched, kEio,
         true},
        {"utf8_every_write_short", "write", 1, "", "short", 0, Expect::Converts, 0, true},
        {"utf8_second_file_write_ENOSPC", "write", 0, "", "ENOSPC", 1, Expect::SecondStays, kFull,
         true},
        {"utf8_unlinkat_EIO", "unlinkat", 1, "", "EIO", 1, Expect::Converts, 0, true},
    };
    for (FaultRow row : more) {
        row.Type = kSjisToUtf8;
        rows.push_back(std::move(row));
    }
    for (const FsCase& fs : kFileSystems) {
        FaultRow row{std::string("utf8_") + fs.Tag + "_renameat_1_EIO",
                     "renameat",
                     1,
                     "",
                     "EIO",
                     1,
                     Expect::KeepsOrConverts,
                     -1,
                     false};
        row.Fs = fs.Fs;
        row.Type = kSjisToUtf8;
        rows.push_back(std::move(row));
    }
}

std::vector<FaultRow> Rows() {
    std::vector<FaultRow> rows;
    for (const StepCall& step : kStepCalls) {
        for (const ErrnoCase& e : kErrnos) {
            const std::string on = step.File[0] != '\0' ? std::string("_of_source") : "";
            rows.push_back({std::string(step.Call) + on + "_" + e.Name, step.Call, 1, step.File,
                            e.Name, 1, step.Outcome, e.Code, step.MustReach});
        }
    }
    // The old backup goes last, from under a hidden name, once the conversion stands: where it
    // cannot be removed it stays there, and the file is converted.
    for (const ErrnoCase& e : kErrnos) {
        rows.push_back({std::string("unlinkat_") + e.Name, "unlinkat", 1, "", e.Name, 1,
                        Expect::Converts, 0, true});
    }
    const std::vector<FaultRow> more = {
        // A fault in the middle of the file, after some of it is written.
        {"third_write_EIO", "write", 3, "", "EIO", 1, Expect::Untouched, kEio, true},
        {"third_write_ENOSPC", "write", 3, "", "ENOSPC", 1, Expect::Untouched, kFull, true},
        {"second_read_of_source_EIO", "read", 2, "doc.txt", "EIO", 1, Expect::Untouched, kEio,
         true},
        // From the third read on, the source is read ahead of the conversion, on the file's own
        // thread.
        {"third_read_of_source_EIO", "read", 3, "doc.txt", "EIO", 1, Expect::Untouched, kEio, true},
        // A disk that stays full, an I/O error that stays.
        {"every_write_ENOSPC", "write", 1, "", "ENOSPC", 0, Expect::Untouched, kFull, true},
        {"every_fdatasync_EIO", "fdatasync", 1, "", "EIO", 0, Expect::Untouched, kEio, true},
        // An interrupted call is made again; the result is the same as without the signal.
        {"read_EINTR", "read", 1, "", "EINTR", 1, Expect::Converts, 0, true},
        {"write_EINTR", "write", 1, "", "EINTR", 1, Expect::Converts, 0, true},
        {"read_EINTR_twice", "read", 1, "", "EINTR", 2, Expect::Converts, 0, true},
        {"fdatasync_EINTR", "fdatasync", 1, "", "EINTR", 1, Expect::Converts, 0, true},
        {"fsync_EINTR", "fsync", 1, "", "EINTR", 1, Expect::Converts, 0, true},
        {"close_EINTR", "close", 1, "", "EINTR", 1, Expect::Converts, 0, true},
        {"linkat_EINTR", "linkat", 1, "", "EINTR", 1, Expect::Safe, -1, true},
        {"renameat_EINTR", "renameat", 1, "", "EINTR", 1, Expect::Safe, -1, true},
        {"unlinkat_EINTR", "unlinkat", 1, "", "EINTR", 1, Expect::Safe, -1, true},
        // Short transfers are resumed.
        {"every_read_short", "read", 1, "", "short", 0, Expect::Converts, 0, true},
        {"every_write_short", "write", 1, "", "short", 0, Expect::Converts, 0, true},
        // A write that moves nothing, forever: an error, not a hang.
        {"every_write_moves_nothing", "write", 1, "", "zero", 0, Expect::AnyError, 0, true},
        {"one_write_moves_nothing", "write", 1, "", "zero", 1, Expect::Safe, -1, true},
        // A file system without hard links: the step falls back or stops, never loses.
        {"linkat_EXDEV", "linkat", 1, "", "EXDEV", 1, Expect::Safe, -1, true},
        {"linkat_EMLINK", "linkat", 1, "", "EMLINK", 1, Expect::Safe, -1, true},
        // Of two files, the second meets a full disk: the first stays converted, the second as
        // it was.
        {"second_file_write_ENOSPC", "write", 0, "", "ENOSPC", 1, Expect::SecondStays, kFull, true},
        // Two files are made durable together, with one flush of the file system; each is
        // waited for first, so that a failed write of its content is its own error.
        {"second_file_writeback_EIO", "sync_file_range", -1, "", "EIO", 1, Expect::SecondStays,
         kEio, true},
        // A failed flush may be any file's: each file is then synced by itself.
        {"syncfs_EIO", "syncfs", 1, "", "EIO", 1, Expect::BothConvert, 0, true},
        {"syncfs_EIO_then_every_fdatasync_EIO", "syncfs,fdatasync", 1, "", "EIO", 0,
         Expect::BothUntouched, kEio, true},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    AddSwitchRows(rows);
    AddUtf8Rows(rows);
    return rows;
}

// Rows print as their name, never as bytes.
void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.Name;
}

std::string RowName(const testing::TestParamInfo<FaultRow>& info) {
    return info.param.Name;
}

class FaultTable : public testing::TestWithParam<FaultRow> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavik-fault-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        top_ = pattern;
        folder_ = top_ + "/files";
        fs::create_directories(folder_);
        options_.Type = GetParam().Type;
        std::mt19937_64 rng(11);
        first_ = {"doc.txt", MakeText(rng, 200 * 1024, options_), MakeText(rng, 3000, options_)};
        second_ = {"two.txt", MakeText(rng, 150 * 1024, options_), MakeText(rng, 1000, options_)};
    }
    void TearDown() override { fs::remove_all(top_); }

    // The files as another user's when the test runs as root, so that the step has an owner to
    // give the new file.
    void Lay(const std::vector<FileCase>& files) {
        LayFiles(folder_, files);
        if (::geteuid() == 0) {
            for (const auto& path : Paths(folder_, files)) {
                ASSERT_EQ(::chown(path.c_str(), kOtherUser, kOtherGroup), 0);
            }
        }
    }

    // The counted calls of a run without faults.
    std::vector<std::string> CleanLog(const std::vector<FileCase>& files) {
        Lay(files);
        const std::string log = top_ + "/clean.log";
        ChildCommand command{Argv(files), ShimEnv(log)};
        RunChild(command);
        fs::remove_all(folder_);
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::vector<std::string> Argv(const std::vector<FileCase>& files) const {
        std::vector<std::string> argv = {DriverPath(), "--type", std::to_string(options_.Type)};
        for (const auto& path : Paths(folder_, files)) {
            argv.push_back(path);
        }
        return argv;
    }

    std::map<std::string, std::string> ShimEnv(const std::string& log) const {
        return {{"LD_PRELOAD", ShimPath()},
                {"TAVIK_FAULT_DIR", folder_},
                {"TAVIK_FAULT_LOG", log},
                {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    }

    std::string top_;
    std::string folder_;
    ConvertOptions options_;
    FileCase first_;
    FileCase second_;
};

std::size_t CountOf(const std::vector<std::string>& log, const std::string& call) {
    return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [&](const auto& line) {
        std::istringstream in(line);
        std::string index, name;
        in >> index >> name;
        return name == call;
    }));
}

bool FaultFired(const std::string& log) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("fault ")) {
            return true;
        }
    }
    return false;
}

TEST_P(FaultTable, KeepsTheRule) {
    const FaultRow& row = GetParam();
    if (!row.KnownFault.empty()) {
        GTEST_SKIP() << row.KnownFault;
    }
    const bool two = OfTwoFiles(row.Outcome);
    const std::vector<FileCase> files =
        two ? std::vector<FileCase>{first_, second_} : std::vector<FileCase>{first_};
    int at = row.At;
    if (two && row.At == 0) {
        // The first call of that name after those of the first file.
        at = static_cast<int>(CountOf(CleanLog({first_}), row.Call)) + 1;
    } else if (row.At < 0) {
        at = static_cast<int>(CountOf(CleanLog(files), row.Call));
    }
    Lay(files);
    const std::string log = top_ + "/fault.log";
    auto env = ShimEnv(log);
    env["TAVIK_FAULT_CALLS"] = row.Call;
    env["TAVIK_FAULT_AT"] = std::to_string(at);
    env["TAVIK_FAULT_DO"] = row.Do;
    env["TAVIK_FAULT_NAME"] = row.File;
    env["TAVIK_FAULT_TIMES"] = std::to_string(row.Times);
    env["TAVIK_FAULT_FS"] = row.Fs;
    const ChildResult result = RunChild({Argv(files), env, std::chrono::seconds(15)});

    ASSERT_FALSE(result.TimedOut) << "the batch hangs";
    ASSERT_TRUE(result.Exited) << "the batch died of signal " << result.Signal;
    ASSERT_NE(result.ExitCode, 3) << "the batch raised something other than an I/O error";
    if (!row.Do.empty() && !FaultFired(log)) {
        const bool ownerToGive = row.Call != "fchown" || ::geteuid() == 0;
        if (row.MustReach && ownerToGive) {
            FAIL() << "the step made no " << row.Call << " call number " << at;
        }
        GTEST_SKIP() << "this step makes no " << row.Call << " call here";
    }
    const int code = ShownCode(result);
    const std::string file = folder_ + "/" + first_.Name;
    const auto now = ReadIfThere(file);
    const auto backup = ReadIfThere(file + ".bak");
    const Bytes conversion = Converted(options_, first_.Content);
    const auto whole = CheckAfterCrash(folder_, files, options_);
    EXPECT_TRUE(whole.empty()) << testing::PrintToString(whole);

    switch (row.Outcome) {
    case Expect::Untouched:
        EXPECT_EQ(code, row.Code);
        EXPECT_TRUE(now == first_.Content) << "FILE changed";
        EXPECT_TRUE(backup == first_.OldBackup) << "the old FILE.bak changed";
        break;
    case Expect::AnyError:
        EXPECT_NE(code, 0) << "reported as done";
        EXPECT_TRUE(now == first_.Content) << "FILE changed";
        EXPECT_TRUE(backup == first_.OldBackup) << "the old FILE.bak changed";
        break;
    case Expect::KeepsFile:
        EXPECT_EQ(code, row.Code);
        EXPECT_TRUE(now == first_.Content) << "FILE changed";
        break;
    case Expect::StopsWhole:
        EXPECT_EQ(code, row.Code);
        break;
    case Expect::Converts:
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(now == conversion) << "FILE is not its conversion";
        EXPECT_TRUE(backup == first_.Content) << "FILE.bak is not the original";
        break;
    case Expect::Safe:
        if (code == 0) {
            EXPECT_TRUE(now == conversion) << "reported as done, FILE is not its conversion";
            EXPECT_TRUE(backup == first_.Content)
                << "reported as done, FILE.bak is not the original";
        } else if (row.Code > 0 && code != row.Code) {
            ADD_FAILURE() << "stopped with " << code << ", not " << row.Code;
        }
        break;
    case Expect::SecondStays: {
        EXPECT_EQ(code, row.Code);
        EXPECT_TRUE(now == conversion) << "the first file is not converted";
        EXPECT_TRUE(backup == first_.Content);
        EXPECT_TRUE(ReadIfThere(folder_ + "/two.txt") == second_.Content);
        EXPECT_TRUE(ReadIfThere(folder_ + "/two.txt.bak") == second_.OldBackup);
        break;
    }
    case Expect::BothConvert:
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(now == conversion) << "the first file is not converted";
        EXPECT_TRUE(backup == first_.Content);
        EXPECT_TRUE(ReadIfThere(folder_ + "/two.txt") == Converted(options_, second_.Content))
            << "the second file is not converted";
        EXPECT_TRUE(ReadIfThere(folder_ + "/two.txt.bak") == second_.Content);
        break;
    case Expect::KeepsOrConverts:
        if (code == 0) {
            EXPECT_TRUE(now == conversion) << "reported as done, FILE is not its conversion";
            EXPECT_TRUE(backup == first_.Content)
                << "reported as done, FILE.bak is not the original";
        } else {
            EXPECT_TRUE(now == first_.Content) << "FILE changed";
            if (result.Output.find("old-backup-lost") == std::string::npos) {
                EXPECT_TRUE(backup == first_.OldBackup) << "the old FILE.bak is gone, untold";
            } else {
                EXPECT_TRUE(backup != first_.OldBackup)
                    << "told the old FILE.bak is gone; it is not";
                // It is kept under a hidden name, which the error's note gives.
                bool named = false;
                for (const auto& entry : fs::directory_iterator(folder_)) {
                    const std::string name = entry.path().filename().string();
                    if (IsTemporaryName(name) &&
                        ReadIfThere(entry.path().string()) == first_.OldBackup) {
                        named = result.Output.find("note ") != std::string::npos &&
                                result.Output.find(name) != std::string::npos;
                    }
                }
                EXPECT_TRUE(named)
                    << "the note does not name where the old backup is kept: " << result.Output;
            }
        }
        break;
    case Expect::BothUntouched:
        EXPECT_EQ(code, row.Code);
        EXPECT_TRUE(now == first_.Content) << "the first file changed";
        EXPECT_TRUE(backup == first_.OldBackup) << "the first file's old FILE.bak changed";
        EXPECT_TRUE(ReadIfThere(folder_ + "/two.txt") == second_.Content);
        EXPECT_TRUE(ReadIfThere(folder_ + "/two.txt.bak") == second_.OldBackup);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Step, FaultTable, testing::ValuesIn(Rows()), RowName);

} // namespace
} // namespace tavik::crash
