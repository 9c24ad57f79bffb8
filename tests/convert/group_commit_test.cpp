// The group commit on real folders: one flush per file system, the names switched in list order,
// a failing file stopping the group there (or failing alone), and files whose sync after the
// switch failed reported as not confirmed. The flush of a whole file system is a fake here, so
// that its calls can be counted and made to fail; the system's own is under the fault shim in
// tests/crash.

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/group_commit.h"
#include "convert/in_place.h"
#include "platform/runtime/folder.h"
#include "platform/runtime/io_error.h"
#include "test_support.h"

namespace tavik::batch {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Hex;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

const Bytes kEuc = Hex("A4 A2 A4 A4 0A 41 42 0A");     // あい LF AB LF
const Bytes kSjis = Hex("82 A0 82 A2 0A 41 42 0A 1A"); // the same in Shift_JIS

// A flush that records the folders it was asked for and answers as told, call by call.
class FakeFlush final : public FileSystemFlush {
public:
    explicit FakeFlush(std::vector<FlushResult> answers = {}) : answers_(std::move(answers)) {}
    FlushResult FlushWhole(const rtl::Folder& folder) override {
        Calls.push_back(folder.Path());
        const std::size_t n = Calls.size() - 1;
        return n < answers_.size() ? answers_[n] : FlushResult{true};
    }
    std::vector<std::string> Calls;

private:
    std::vector<FlushResult> answers_;
};

// Files converted beside themselves (EUC-JP to Shift_JIS), ready to join a group.
class Files {
public:
    std::shared_ptr<const rtl::Folder> Folder(const fs::path& path) {
        auto& open = folders_[path.string()];
        if (!open) {
            open = std::make_shared<const rtl::Folder>(path.string());
        }
        return open;
    }

    Pending Prepare(std::size_t index, const fs::path& path) {
        auto folder = Folder(path.parent_path());
        const std::string name = path.filename().string();
        const auto info = folder->LookUp(name);
        EXPECT_TRUE(info.has_value()) << path;
        LockedFile file = LockForConversion(*folder, name, *info, false);
        AttributeLoss lost;
        auto converted = WriteConversion(job_, *folder, name, file, 0, lost);
        EXPECT_TRUE(converted.has_value());
        return {index, std::move(folder), name, std::move(file), std::move(*converted), false,
                lost};
    }

private:
    ConvertJob job_;
    std::map<std::string, std::shared_ptr<const rtl::Folder>> folders_;
};

std::vector<CommitFate> Fates(const CommitResult& result) {
    std::vector<CommitFate> fates;
    for (const Committed& c : result.Files) {
        fates.push_back(c.Fate);
    }
    return fates;
}

std::vector<bool> Confirmations(const CommitResult& result) {
    std::vector<bool> confirmed;
    for (const Committed& c : result.Files) {
        confirmed.push_back(c.Confirmed);
    }
    return confirmed;
}

bool ConvertedWithBackup(const fs::path& path) {
    return ReadAll(path) == kSjis && ReadAll(path.string() + ".bak") == kEuc;
}

bool AsItWas(const fs::path& path) {
    return ReadAll(path) == kEuc && !fs::exists(path.string() + ".bak");
}

// The names in `dir`, hidden new files included: nothing else may be left there.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GroupCommit, flushesEachFileSystemOnceFromItsFirstFolderAndSwitchesEveryFile) {
    TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const std::vector<fs::path> paths = {dir / "a" / "1.txt", dir / "b" / "2.txt",
                                         dir / "a" / "3.txt", dir / "b" / "4.txt"};
    for (const auto& p : paths) {
        WriteAll(p, kEuc);
    }
    FakeFlush flush;
    Files files;
    GroupCommit group(true, false, flush);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        group.Add(files.Prepare(i * 2, paths[i]));
    }
    const CommitResult result = group.Commit();
    EXPECT_TRUE(group.Empty());
    // One flush for the file system, then the second one that confirms it after the folders'.
    EXPECT_EQ(flush.Calls, (std::vector<std::string>{(dir / "a").string(), (dir / "a").string()}));
    EXPECT_EQ(Fates(result), std::vector<CommitFate>(4, CommitFate::Switched));
    EXPECT_EQ(Confirmations(result), std::vector<bool>(4, true));
    EXPECT_FALSE(result.Unconfirmed.has_value());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(result.Files[i].Index, i * 2);
        EXPECT_TRUE(ConvertedWithBackup(paths[i])) << paths[i];
    }
}

// Where /dev/shm is a file system of its own, a group over it and the temporary folder flushes
// each of the two once.
TEST(GroupCommit, flushesTwoFileSystemsOnceEach) {
    TempDir dir;
    char pattern[] = "/dev/shm/tavik-group-XXXXXX";
    if (!fs::is_directory("/dev/shm") || ::mkdtemp(pattern) == nullptr) {
        GTEST_SKIP() << "no /dev/shm to make a folder in";
    }
    const fs::path shm = pattern;
    struct stat here {
    }, there{};
    ASSERT_EQ(::stat(dir.Path().c_str(), &here), 0);
    ASSERT_EQ(::stat(shm.c_str(), &there), 0);
    if (here.st_dev == there.st_dev) {
        fs::remove_all(shm);
        GTEST_SKIP() << "/dev/shm is on the same file system as " << dir.Path();
    }
    const std::vector<fs::path> paths = {dir / "1.txt", shm / "2.txt", dir / "3.txt"};
    for (const auto& p : paths) {
        WriteAll(p, kEuc);
    }
    FakeFlush flush;
    Files files;
    GroupCommit group(true, false, flush);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        group.Add(files.Prepare(i, paths[i]));
    }
    const CommitResult result = group.Commit();
    EXPECT_EQ(flush.Calls.size(), 4u) << "two flushes and two confirmations";
    EXPECT_EQ(std::count(flush.Calls.begin(), flush.Calls.end(), shm.string()), 2);
    EXPECT_EQ(Fates(result), std::vector<CommitFate>(3, CommitFate::Switched));
    for (const auto& p : paths) {
        EXPECT_TRUE(ConvertedWithBackup(p)) << p;
    }
    fs::remove_all(shm);
}

// A flush that does not reach the disk, or fails, leaves each file to sync itself: the group
// still converts, and nothing confirms it with a second flush.
TEST(GroupCommit, aFlushThatIsNotWholeSyncsEachFileBySelf) {
    for (const FlushResult answer : {FlushResult{false, 0}, FlushResult{false, EIO}}) {
        TempDir dir;
        WriteAll(dir / "1.txt", kEuc);
        WriteAll(dir / "2.txt", kEuc);
        FakeFlush flush({answer});
        Files files;
        GroupCommit group(true, false, flush);
        group.Add(files.Prepare(0, dir / "1.txt"));
        group.Add(files.Prepare(1, dir / "2.txt"));
        const CommitResult result = group.Commit();
        EXPECT_EQ(flush.Calls.size(), 1u) << "errno " << answer.Errno;
        EXPECT_EQ(Fates(result), std::vector<CommitFate>(2, CommitFate::Switched));
        EXPECT_EQ(Confirmations(result), std::vector<bool>(2, true));
        EXPECT_TRUE(ConvertedWithBackup(dir / "1.txt"));
        EXPECT_TRUE(ConvertedWithBackup(dir / "2.txt"));
    }
}

// A single file syncs by itself, so that other programs' writes never slow it; without
// durability nothing is flushed and every file is a group of its own.
TEST(GroupCommit, aSingleFileOrNoDurabilityNeverFlushesTheFileSystem) {
    for (const bool durable : {true, false}) {
        TempDir dir;
        WriteAll(dir / "1.txt", kEuc);
        FakeFlush flush;
        Files files;
        GroupCommit group(durable, false, flush);
        group.Add(files.Prepare(0, dir / "1.txt"));
        EXPECT_EQ(group.Full(), !durable);
        const CommitResult result = group.Commit();
        EXPECT_TRUE(flush.Calls.empty()) << "durable " << durable;
        EXPECT_EQ(Fates(result), std::vector<CommitFate>{CommitFate::Switched});
        EXPECT_TRUE(ConvertedWithBackup(dir / "1.txt"));
    }
}

// The second file's old backup is a folder that came after it was locked: its switch fails
// with 183. The file before it is finished; the file after it is left untouched, or finished
// too when the batch keeps going. Nothing of the failed file's new content is left.
TEST(GroupCommit, aFailingSwitchStopsTheGroupThereOrFailsAlone) {
    for (const bool keepGoing : {false, true}) {
        TempDir dir;
        for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
            WriteAll(dir / name, kEuc);
        }
        FakeFlush flush;
        Files files;
        GroupCommit group(true, keepGoing, flush);
        group.Add(files.Prepare(0, dir / "1.txt"));
        group.Add(files.Prepare(1, dir / "2.txt"));
        group.Add(files.Prepare(2, dir / "3.txt"));
        fs::create_directory(dir / "2.txt.bak");
        const CommitResult result = group.Commit();
        const CommitFate third = keepGoing ? CommitFate::Switched : CommitFate::Untouched;
        EXPECT_EQ(Fates(result),
                  (std::vector<CommitFate>{CommitFate::Switched, CommitFate::Failed, third}))
            << "keep going " << keepGoing;
        ASSERT_TRUE(result.Files[1].Error.has_value());
        EXPECT_EQ(result.Files[1].Error->Code(), rtl::kErrAlreadyExists);
        EXPECT_FALSE(result.Unconfirmed.has_value());
        EXPECT_TRUE(ConvertedWithBackup(dir / "1.txt"));
        EXPECT_EQ(ReadAll(dir / "2.txt"), kEuc);
        EXPECT_TRUE(fs::is_directory(dir / "2.txt.bak"));
        if (keepGoing) {
            EXPECT_TRUE(ConvertedWithBackup(dir / "3.txt"));
        } else {
            EXPECT_TRUE(AsItWas(dir / "3.txt"));
        }
        fs::remove(dir / "2.txt.bak");
        const auto expected =
            keepGoing
                ? std::vector<std::string>{"1.txt", "1.txt.bak", "2.txt", "3.txt", "3.txt.bak"}
                : std::vector<std::string>{"1.txt", "1.txt.bak", "2.txt", "3.txt"};
        EXPECT_EQ(Names(dir.Path()), expected);
    }
}

// The file system was flushed whole before the switches, but the flush after them fails (a
// shut-down file system may still answer a folder's sync): every file switched on it is
// converted on the live system and unconfirmed, and the error names the folder.
TEST(GroupCommit, aFailedSecondFlushLeavesEveryFileOnItUnconfirmed) {
    TempDir dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    const std::vector<fs::path> paths = {dir / "a" / "1.txt", dir / "b" / "2.txt",
                                         dir / "a" / "3.txt"};
    for (const auto& p : paths) {
        WriteAll(p, kEuc);
    }
    FakeFlush flush({FlushResult{true}, FlushResult{false, EIO}});
    Files files;
    GroupCommit group(true, false, flush);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        group.Add(files.Prepare(i, paths[i]));
    }
    const CommitResult result = group.Commit();
    EXPECT_EQ(Fates(result), std::vector<CommitFate>(3, CommitFate::Switched));
    EXPECT_EQ(Confirmations(result), std::vector<bool>(3, false));
    ASSERT_TRUE(result.Unconfirmed.has_value());
    EXPECT_EQ(result.Unconfirmed->Code(), rtl::kErrOther);
    EXPECT_EQ(result.Unconfirmed->Path(), (dir / "a").string());
    for (const auto& p : paths) {
        EXPECT_TRUE(ConvertedWithBackup(p)) << p;
    }
}

// A group takes at most a quarter of the descriptors the process may open.
TEST(GroupCommit, isFullAtAQuarterOfTheOpenFileLimit) {
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 12;
    if (saved.rlim_max != RLIM_INFINITY && saved.rlim_max < low.rlim_cur) {
        GTEST_SKIP() << "the hard limit is below 12";
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    FakeFlush flush;
    GroupCommit group(true, false, flush);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

    TempDir dir;
    Files files;
    for (std::size_t i = 0; i < 3; ++i) {
        const fs::path path = dir / (std::to_string(i) + ".txt");
        WriteAll(path, kEuc);
        EXPECT_FALSE(group.Full()) << i;
        group.Add(files.Prepare(i, path));
    }
    EXPECT_TRUE(group.Full());
    EXPECT_EQ(Fates(group.Commit()), std::vector<CommitFate>(3, CommitFate::Switched));
}

} // namespace
} // namespace tavik::batch
