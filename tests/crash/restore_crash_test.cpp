// The restore killed at every system call it makes in the folder, and meeting errors at its
// syncs and its rename, in a child process under the fault shim. After any kill, each FILE is
// either its conversion, with its original in FILE.bak, or its original, with no FILE.bak: never
// missing, and FILE.bak never gone before FILE holds the original. A file changed since its
// conversion and a file without FILE.bak stay as they were. A second restore then finishes.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "child.h"
#include "convert/convert.h"
#include "file_set.h"
#include "platform/runtime/io_error.h"

namespace tavik::crash {
namespace {

namespace fs = std::filesystem;

class QuietSink : public StatusSink {
public:
    void SetState(const std::string&) override {}
    void SetFile(const std::string&) override {}
    void Repaint() override {}
};

// The files of one trial and what each must hold.
struct Laid {
    std::vector<std::string> Restorable; // converted by the batch: FILE.bak is their original
    std::map<std::string, Bytes> Original;
    std::map<std::string, Bytes> Conversion;
    std::map<std::string, Bytes> Untouched; // every name that must stay exactly so
};

struct PairCase {
    const char* Name;
    ConvertOptions Options;
};

const PairCase kPairs[] = {
    {"euc_to_sjis", {kEucToSjis, 0, 0}},
    {"sjis_to_euc_crlf_to_lf", {kSjisToEuc, 1, 3}},
};

class RestoreCrash : public testing::TestWithParam<PairCase> {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("tavik-restore-crash-" + std::to_string(::getpid()));
    }
    void TearDown() override { fs::remove_all(folder_); }

    const ConvertOptions& Given() const { return GetParam().Options; }

    // Three files converted by the batch, one converted and then changed, one never converted.
    Laid Lay() const {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        std::mt19937_64 rng(7);
        Laid laid;
        std::vector<TargetEntry> entries;
        for (const char* name : {"a.txt", "b.txt", "c.txt", "edited.txt"}) {
            const Bytes text = MakeText(rng, 300 + rng() % 3000, Given());
            WriteFile(Path(name), text);
            entries.push_back({Path(name), true});
            laid.Original[name] = text;
        }
        QuietSink sink;
        BatchControl control;
        control.Durable = false;
        ConvertBatch(entries, Given().Type, Given().Src, Given().Dst, sink, control);
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            laid.Restorable.push_back(name);
            laid.Conversion[name] = ReadFile(Path(name));
        }
        Bytes edited = ReadFile(Path("edited.txt"));
        edited.push_back('!');
        WriteFile(Path("edited.txt"), edited);
        laid.Untouched["edited.txt"] = edited;
        laid.Untouched["edited.txt.bak"] = laid.Original["edited.txt"];
        const Bytes never = MakeText(rng, 500, Given());
        WriteFile(Path("never.txt"), never);
        laid.Untouched["never.txt"] = never;
        return laid;
    }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    ChildCommand Command() const {
        ChildCommand command;
        command.Argv = {DriverPath(),  "--restore",
                        "--type",      std::to_string(Given().Type),
                        "--src",       std::to_string(Given().Src),
                        "--dst",       std::to_string(Given().Dst),
                        "--keep-going"};
        for (const char* name : {"a.txt", "edited.txt", "b.txt", "never.txt", "c.txt"}) {
            command.Argv.push_back(Path(name));
        }
        command.Env = {{"LD_PRELOAD", ShimPath()},
                       {"TAVIK_FAULT_DIR", folder_.string()},
                       {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
        return command;
    }

    long CountCalls() const {
        Lay();
        const std::string log = folder_.string() + ".log";
        fs::remove(log);
        ChildCommand command = Command();
        command.Env["TAVIK_FAULT_LOG"] = log;
        const ChildResult run = RunChild(command);
        EXPECT_TRUE(run.Exited && run.ExitCode == 0) << run.Output;
        std::ifstream in(log);
        long n = 0;
        long folderSyncs = 0;
        for (std::string line; std::getline(in, line);) {
            n += line.starts_with("fault ") ? 0 : 1;
            folderSyncs += line.ends_with(" fsync " + folder_.string()) ? 1 : 0;
        }
        // The three restored files share one sync of their folder.
        EXPECT_EQ(folderSyncs, 1);
        fs::remove(log);
        return n;
    }

    // True when a clean restore of the files flushes their file system whole (syncfs).
    bool FlushesWhole() const {
        Lay();
        const std::string log = folder_.string() + ".log";
        fs::remove(log);
        ChildCommand command = Command();
        command.Env["TAVIK_FAULT_LOG"] = log;
        RunChild(command);
        std::ifstream in(log);
        bool whole = false;
        for (std::string line; std::getline(in, line);) {
            whole = whole || line.find(" syncfs ") != std::string::npos;
        }
        fs::remove(log);
        return whole;
    }

    // What breaks the rules after a kill or a failure; empty when they hold.
    std::vector<std::string> Broken(const Laid& laid) const {
        std::vector<std::string> broken;
        for (const std::string& name : laid.Restorable) {
            const auto file = ReadIfThere(Path(name));
            const auto backup = ReadIfThere(Path(name + ".bak"));
            if (!file) {
                broken.push_back(name + " is missing");
            } else if (*file == laid.Conversion.at(name)) {
                if (!backup || *backup != laid.Original.at(name)) {
                    broken.push_back(name + " is its conversion, and FILE.bak is not its original");
                }
            } else if (*file == laid.Original.at(name)) {
                if (backup) {
                    broken.push_back(name + " is its original, and FILE.bak is still there");
                }
            } else {
                broken.push_back(name + " is neither its original nor its conversion");
            }
        }
        for (const auto& [name, bytes] : laid.Untouched) {
            const auto now = ReadIfThere(Path(name));
            if (!now || *now != bytes) {
                broken.push_back(name + " was touched");
            }
        }
        if (fs::exists(Path("never.txt.bak"))) {
            broken.push_back("never.txt.bak appeared");
        }
        return broken;
    }

    // Every restorable file holds its original, with no FILE.bak.
    std::vector<std::string> NotRestored(const Laid& laid) const {
        std::vector<std::string> broken = Broken(laid);
        for (const std::string& name : laid.Restorable) {
            if (ReadIfThere(Path(name)) != laid.Original.at(name)) {
                broken.push_back(name + " is not restored");
            }
        }
        return broken;
    }

    static std::string Lines(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\n";
        }
        return text;
    }

    fs::path folder_;
};

TEST_P(RestoreCrash, aKillAtAnyCallLosesNothingAndASecondRunFinishes) {
    const long calls = CountCalls();
    ASSERT_GT(calls, 10) << "the shim counted too few calls to be the restore's";
    for (long at = 1; at <= calls; ++at) {
        const Laid laid = Lay();
        ChildCommand command = Command();
        command.Env["TAVIK_FAULT_AT"] = std::to_string(at);
        command.Env["TAVIK_FAULT_DO"] = "kill";
        const ChildResult killed = RunChild(command);
        ASSERT_EQ(killed.Signal, SIGKILL) << "call " << at << " of " << calls << " was not met";
        const auto broken = Broken(laid);
        ASSERT_TRUE(broken.empty()) << "killed at call " << at << ":\n" << Lines(broken);

        command.Env.erase("TAVIK_FAULT_AT");
        command.Env.erase("TAVIK_FAULT_DO");
        const ChildResult again = RunChild(command);
        ASSERT_TRUE(again.Exited && again.ExitCode == 0) << again.Output;
        const auto left = NotRestored(laid);
        ASSERT_TRUE(left.empty()) << "after a kill at call " << at << " and a second run:\n"
                                  << Lines(left);
    }
}

enum class Expect {
    FirstFails,  // the first file fails, FILE and FILE.bak as they were; the others are restored
    AllFail,     // every file fails, each as it was
    AllRestored, // every file is restored
    Unconfirmed, // every file is restored but not confirmed on the disk, and the restore fails
};

struct FaultCase {
    const char* Call; // the shim's names of the calls counted
    const char* Do;
    int At;
    int Times; // 0: every counted call from At on
    Expect Outcome;
    bool OneFile = false;    // only a.txt is listed: a group of one, synced by itself
    bool WholeFlush = false; // needs a file system flushed whole (ext4, xfs, btrfs, tmpfs)
};

// A sync, a flush of the file system or the rename meets an error: each file is restored, or
// reported restored but unconfirmed, or fails with FILE and FILE.bak as they were.
TEST_P(RestoreCrash, errorsAtTheSyncsAndTheRenameLoseNothing) {
    const FaultCase kFaults[] = {
        {"fdatasync", "EIO", 1, 1, Expect::FirstFails, true},
        {"fdatasync", "ENOSPC", 1, 1, Expect::FirstFails, true},
        // The group's flush fails: each FILE.bak is synced by itself to learn whose error it is.
        {"syncfs", "EIO", 1, 1, Expect::AllRestored, false, true},
        {"syncfs,fdatasync", "EIO", 1, 0, Expect::AllFail, false, true},
        // The second flush, after the renames, fails.
        {"syncfs", "EIO", 2, 1, Expect::Unconfirmed, false, true},
        {"renameat", "EIO", 1, 1, Expect::FirstFails},
        {"renameat", "EDQUOT", 1, 1, Expect::FirstFails},
        {"renameat", "EPERM", 1, 1, Expect::FirstFails},
        {"fsync", "EIO", 1, 1, Expect::Unconfirmed},
    };
    const bool flushesWhole = FlushesWhole();
    for (const FaultCase& fault : kFaults) {
        SCOPED_TRACE(std::string(fault.Call) + " " + fault.Do + " at " + std::to_string(fault.At));
        if (fault.WholeFlush && !flushesWhole) {
            std::printf("untested here: %s %s (the folder's file system is not flushed whole)\n",
                        fault.Call, fault.Do);
            continue;
        }
        const Laid laid = Lay();
        ChildCommand command = Command();
        if (fault.OneFile) {
            command.Argv.resize(command.Argv.size() - 4);
        }
        command.Env["TAVIK_FAULT_CALLS"] = fault.Call;
        command.Env["TAVIK_FAULT_AT"] = std::to_string(fault.At);
        command.Env["TAVIK_FAULT_TIMES"] = std::to_string(fault.Times);
        command.Env["TAVIK_FAULT_DO"] = fault.Do;
        const ChildResult run = RunChild(command);
        ASSERT_TRUE(run.Exited) << run.Output;
        const auto broken = Broken(laid);
        EXPECT_TRUE(broken.empty()) << Lines(broken);
        const auto holds = [&](const char* name, const std::map<std::string, Bytes>& bytes) {
            return ReadFile(Path(name)) == bytes.at(name);
        };
        switch (fault.Outcome) {
        case Expect::FirstFails:
            EXPECT_NE(run.Output.find("file 0 failed"), std::string::npos) << run.Output;
            EXPECT_TRUE(holds("a.txt", laid.Conversion));
            if (!fault.OneFile) {
                EXPECT_TRUE(holds("b.txt", laid.Original) && holds("c.txt", laid.Original));
            }
            break;
        case Expect::AllFail:
            for (const char* line : {"file 0 failed", "file 2 failed", "file 4 failed"}) {
                EXPECT_NE(run.Output.find(line), std::string::npos) << run.Output;
            }
            EXPECT_TRUE(holds("a.txt", laid.Conversion) && holds("b.txt", laid.Conversion) &&
                        holds("c.txt", laid.Conversion));
            break;
        case Expect::AllRestored:
            EXPECT_TRUE(NotRestored(laid).empty()) << Lines(NotRestored(laid));
            EXPECT_EQ(run.Output.find("unconfirmed"), std::string::npos) << run.Output;
            EXPECT_EQ(ShownCode(run), 0) << run.Output;
            break;
        case Expect::Unconfirmed:
            EXPECT_TRUE(NotRestored(laid).empty()) << Lines(NotRestored(laid));
            for (const char* line :
                 {"file 0 restored 0 unconfirmed", "file 2 restored 0 unconfirmed",
                  "file 4 restored 0 unconfirmed"}) {
                EXPECT_NE(run.Output.find(line), std::string::npos) << run.Output;
            }
            EXPECT_NE(ShownCode(run), 0) << run.Output;
            break;
        }
    }
}

// Where there are no hard links and no exchange of names (FAT, exFAT), FILE.bak is written as a
// copy of the original: it has the original's times, so that the restore gives them back too.
TEST_P(RestoreCrash, withoutLinksTheCopiedBackupAndSoTheRestoredFileKeepTheOriginalsTimes) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::mt19937_64 rng(11);
    const Bytes original = MakeText(rng, 2000, Given());
    WriteFile(Path("a.txt"), original);
    const struct timespec times[2] = {{1100000000, 123456789}, {1000000000, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("a.txt").c_str(), times, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(Path("a.txt").c_str(), &before), 0);

    ChildCommand convert;
    convert.Argv = {DriverPath(),
                    "--type",
                    std::to_string(Given().Type),
                    "--src",
                    std::to_string(Given().Src),
                    "--dst",
                    std::to_string(Given().Dst),
                    Path("a.txt")};
    convert.Env = {{"LD_PRELOAD", ShimPath()},
                   {"TAVIK_FAULT_DIR", folder_.string()},
                   {"TAVIK_FAULT_FS", "nolinks=EPERM,noexchange"},
                   {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    const ChildResult converted = RunChild(convert);
    ASSERT_NE(converted.Output.find("file 0 converted 0"), std::string::npos) << converted.Output;
    struct stat backup {};
    ASSERT_EQ(::stat(Path("a.txt.bak").c_str(), &backup), 0);
    EXPECT_NE(backup.st_ino, before.st_ino) << "FILE.bak is the original, not a copy";
    EXPECT_EQ(backup.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(backup.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    ChildCommand restore = convert;
    restore.Argv.insert(restore.Argv.begin() + 1, "--restore");
    const ChildResult restored = RunChild(restore);
    ASSERT_NE(restored.Output.find("file 0 restored 0"), std::string::npos) << restored.Output;
    struct stat after {};
    ASSERT_EQ(::stat(Path("a.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(ReadFile(Path("a.txt")), original);
    EXPECT_FALSE(fs::exists(Path("a.txt.bak")));
}

INSTANTIATE_TEST_SUITE_P(Pairs, RestoreCrash, testing::ValuesIn(kPairs),
                         [](const testing::TestParamInfo<PairCase>& row) {
                             return std::string(row.param.Name);
                         });

} // namespace
} // namespace tavik::crash
