// Links and races of another user, with root converting: nothing outside the list may change
// content, mode or owner, and a file root converts for a user stays the user's. The other user is
// a numeric uid through setpriv (no account needed). Skipped where the test does not run as root.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "file_set.h"
#include "platform/runtime/io_error.h"

namespace tavik::crash {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOther = 4242;
constexpr gid_t kOtherGroup = 4343;

struct Snapshot {
    mode_t Mode;
    uid_t Owner;
    gid_t Group;
    Bytes Content;
    bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& snap, std::ostream* out) {
    *out << "mode " << std::oct << snap.Mode << std::dec << " owner " << snap.Owner << ":"
         << snap.Group << ", " << snap.Content.size() << " bytes";
}

// Every entry under `folder`, by path, as lstat and a read show it.
std::map<std::string, Snapshot> Take(const std::string& folder) {
    std::map<std::string, Snapshot> all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        Snapshot snap{st.st_mode, st.st_uid, st.st_gid, {}};
        if (S_ISREG(st.st_mode)) {
            snap.Content = ReadFile(entry.path().string());
        }
        all[entry.path().string()] = snap;
    }
    return all;
}

std::vector<std::string> OtherUser(std::vector<std::string> argv) {
    std::vector<std::string> all = {"setpriv", "--reuid=" + std::to_string(kOther),
                                    "--regid=" + std::to_string(kOtherGroup), "--clear-groups"};
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
}

class LinkRace : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root: the other user is made with setpriv";
        }
        if (::access("/usr/bin/setpriv", X_OK) != 0) {
            GTEST_SKIP() << "setpriv is not installed";
        }
        char pattern[] = "/tmp/tavik-links-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        top_ = pattern;
        ::chmod(top_.c_str(), 0755);
        shared_ = top_ + "/shared";
        fs::create_directory(shared_);
        ::chmod(shared_.c_str(), 01777); // world-writable and sticky, like /tmp
        private_ = top_ + "/private";
        fs::create_directory(private_);
        ::chmod(private_.c_str(), 0700);
        secret_ = private_ + "/secret";
        WriteFile(secret_, {0xA4, 0xA2, 0x0A, 's', 'e', 'c', 'r', 'e', 't', 0x0A}, 0600);
    }
    void TearDown() override {
        if (!top_.empty()) {
            fs::remove_all(top_);
        }
    }

    // A file of the other user's in the shared folder.
    std::string UserFile(const std::string& name, const Bytes& content, unsigned mode = 0644) {
        const std::string path = shared_ + "/" + name;
        WriteFile(path, content, mode);
        EXPECT_EQ(::chown(path.c_str(), kOther, kOtherGroup), 0);
        return path;
    }

    void PlantLink(const std::string& target, const std::string& link) {
        const auto made = RunChild({OtherUser({"ln", "-s", target, link}), {}});
        ASSERT_EQ(made.ExitCode, 0) << "the other user could not plant the link";
        struct stat st {};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        ASSERT_EQ(st.st_uid, kOther);
    }

    ChildResult Convert(const std::vector<std::string>& paths,
                        const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv = {DriverPath()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), paths.begin(), paths.end());
        return RunChild({argv, {}, std::chrono::seconds(60)});
    }

    std::string top_;
    std::string shared_;
    std::string private_;
    std::string secret_;
};

const Bytes kText = {'a', 0xA4, 0xA2, 0x0A, 0xB0, 0xA1, 'b', 0x0A};

// A listed link, planted by the other user in a sticky folder, to a file only root may read:
// following it would let that user choose which of root's files is rewritten.
TEST_F(LinkRace, ListedLinkOfAnotherUserInAStickyFolderIsRefused) {
    const std::string link = shared_ + "/notes.txt";
    PlantLink(secret_, link);
    const auto before = Take(private_);

    const ChildResult result = Convert({link});

    EXPECT_EQ(ShownCode(result), rtl::kErrAccessDenied);
    EXPECT_EQ(Take(private_), before) << "a file outside the list changed";
    EXPECT_TRUE(fs::is_symlink(link));
}

// The same link owned by the user who converts is followed, as before.
TEST_F(LinkRace, ListedLinkOfTheUserWhoConvertsIsFollowed) {
    const std::string file = private_ + "/mine.txt";
    WriteFile(file, kText, 0600);
    const std::string link = shared_ + "/mine-link.txt";
    fs::create_symlink(file, link);

    const ChildResult result = Convert({link});

    EXPECT_EQ(ShownCode(result), 0);
    EXPECT_EQ(ReadFile(file), Converted({}, kText));
    EXPECT_EQ(ReadFile(file + ".bak"), kText);
}

// The other user plants a link named like the backup of a file root converts for them.
TEST_F(LinkRace, PlantedLinkAtTheBackupNameLeavesItsTargetAlone) {
    const std::string file = UserFile("report.txt", kText);
    PlantLink(secret_, file + ".bak");
    const auto before = Take(private_);

    const ChildResult result = Convert({file});

    EXPECT_EQ(Take(private_), before) << "a file outside the list changed";
    if (ShownCode(result) == 0) {
        EXPECT_EQ(ReadFile(file), Converted({}, kText));
        EXPECT_EQ(ReadFile(file + ".bak"), kText);
        EXPECT_FALSE(fs::is_symlink(file + ".bak"));
    }
}

// Root converts a user's file: it stays the user's, with its group and its mode.
TEST_F(LinkRace, RootConvertingAUsersFileKeepsItsOwnerAndGroup) {
    const std::string file = UserFile("letter.txt", kText, 0640);

    const ChildResult result = Convert({file});

    ASSERT_EQ(ShownCode(result), 0);
    EXPECT_EQ(ReadFile(file), Converted({}, kText));
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOther);
    EXPECT_EQ(st.st_gid, kOtherGroup);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// While root converts 300 of a user's files in one batch (going on after errors), that user swaps
// each of them in a loop for a link to a root-only file (and now and then for a FIFO). Whatever
// each conversion meets, the root-only file and its folder stay exactly as they were, and no
// conversion hangs.
TEST_F(LinkRace, FilesSwappedForLinksWhileRootConvertsChangeNothingOutside) {
    constexpr int kFiles = 300;
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(UserFile(std::string("f").append(std::to_string(i)).append(".txt"), kText));
    }
    const auto before = Take(private_);
    std::vector<std::string> swapper = {SwapperPath(), secret_};
    swapper.insert(swapper.end(), files.begin(), files.end());
    RunningChild other({OtherUser(swapper), {}});

    const ChildResult result = Convert(files, {"--keep-going"});
    ASSERT_FALSE(result.TimedOut) << "the batch hangs";
    ASSERT_TRUE(result.Exited) << "the batch died of signal " << result.Signal;
    other.Stop();
    const ChildResult swaps = other.Finish();

    EXPECT_EQ(Take(private_), before) << "a file outside the list changed";
    std::istringstream lines(result.Output);
    std::map<std::string, int> outcomes;
    for (std::string word, line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string index, outcome;
        in >> word >> index >> outcome;
        outcomes[outcome] += word == "file" ? 1 : 0;
    }
    std::printf("race: %d converted, %d failed, %d skipped; %s", outcomes["converted"],
                outcomes["failed"], outcomes["skipped"], swaps.Output.c_str());
}

} // namespace
} // namespace tavik::crash
