// What a converted file keeps of its attributes, as root and as its owner (a second uid through
// setpriv): the permission bits with set-user-ID and set-group-ID, the file capability, the owner
// and the group, and what the report says could not be kept (another user's file, a group the
// user is not in, a capability only root may give, the other names of a file with hard links).
// Then another user's set-user-ID file in a world-writable folder, which protected_hardlinks
// keeps from getting a second name: the switch goes by an exchange of names, and a kill at each
// of its calls leaves the file under its name. Skipped where the test does not run as root.

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "file_set.h"

namespace tavik::crash {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 4242;
constexpr gid_t kUserGroup = 4343;
constexpr gid_t kForeignGroup = 4444; // a group the user is not in
constexpr const char* kCapability = "security.capability";

enum class RunAs { Root, User };

struct AttributeRow {
    const char* Name;
    RunAs As;
    uid_t Owner; // of the file before
    gid_t Group;
    mode_t Mode;
    bool Capability; // the file has cap_net_raw+ep
    int ExtraLinks;  // other names of the file
    // After:
    mode_t ModeAfter;
    uid_t OwnerAfter;
    gid_t GroupAfter;
    bool CapabilityAfter;
    const char* Lost; // the driver's " lost:..." words, "" for nothing lost
};

const AttributeRow kRows[] = {
    {"setuid_as_root", RunAs::Root, kUser, kUserGroup, 04755, false, 0, 04755, kUser, kUserGroup,
     false, ""},
    {"setgid_as_root", RunAs::Root, kUser, kUserGroup, 02755, false, 0, 02755, kUser, kUserGroup,
     false, ""},
    {"capability_as_root", RunAs::Root, kUser, kUserGroup, 0755, true, 0, 0755, kUser, kUserGroup,
     true, ""},
    {"setuid_and_capability_as_root", RunAs::Root, 0, 0, 04755, true, 0, 04755, 0, 0, true, ""},
    {"setuid_as_owner", RunAs::User, kUser, kUserGroup, 04755, false, 0, 04755, kUser, kUserGroup,
     false, ""},
    {"setgid_as_owner_in_its_group", RunAs::User, kUser, kUserGroup, 02755, false, 0, 02755, kUser,
     kUserGroup, false, ""},
    // The group cannot be given: set-group-ID (and set-user-ID with it) would make the file run
    // with the user's own group instead.
    {"setgid_as_owner_outside_its_group", RunAs::User, kUser, kForeignGroup, 02755, false, 0, 0755,
     kUser, kUserGroup, false, " lost:group,privilege-bits"},
    // Only a process with CAP_SETFCAP may give a file capability.
    {"capability_as_owner", RunAs::User, kUser, kUserGroup, 0755, true, 0, 0755, kUser, kUserGroup,
     false, " lost:capability"},
    {"another_users_writable_file", RunAs::User, 0, 0, 0666, false, 0, 0666, kUser, kUserGroup,
     false, " lost:owner,group"},
    // The privilege of another user never becomes the converting user's.
    {"another_users_setuid_file", RunAs::User, 0, 0, 04777, false, 0, 0777, kUser, kUserGroup,
     false, " lost:owner,group,privilege-bits"},
    {"hard_links_as_owner", RunAs::User, kUser, kUserGroup, 0644, false, 2, 0644, kUser, kUserGroup,
     false, " lost:other-names=2"},
    {"hard_link_as_root", RunAs::Root, kUser, kUserGroup, 0644, false, 1, 0644, kUser, kUserGroup,
     false, " lost:other-names=1"},
    {"plain_file_as_owner", RunAs::User, kUser, kUserGroup, 0640, false, 0, 0640, kUser, kUserGroup,
     false, ""},
};

void PrintTo(const AttributeRow& row, std::ostream* out) {
    *out << row.Name;
}

std::string RowName(const testing::TestParamInfo<AttributeRow>& info) {
    return info.param.Name;
}

std::vector<std::string> AsUser(std::vector<std::string> argv) {
    std::vector<std::string> all = {"setpriv", "--reuid=" + std::to_string(kUser),
                                    "--regid=" + std::to_string(kUserGroup), "--clear-groups"};
    all.insert(all.end(), argv.begin(), argv.end());
    return all;
}

bool HasCapability(const std::string& path) {
    return ::getxattr(path.c_str(), kCapability, nullptr, 0) > 0;
}

// The driver's line for the first file.
std::string FileLine(const std::string& output) {
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("file 0 ")) {
            return line;
        }
    }
    return {};
}

class Attributes : public testing::TestWithParam<AttributeRow> {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root: the owner is a second uid made with setpriv";
        }
        if (::access("/usr/bin/setpriv", X_OK) != 0) {
            GTEST_SKIP() << "setpriv is not installed";
        }
        char pattern[] = "/tmp/tavik-attributes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        top_ = pattern;
        // Everyone may make and rename files here, as in a shared folder without the sticky bit.
        ASSERT_EQ(::chmod(top_.c_str(), 0777), 0);
    }
    void TearDown() override {
        if (!top_.empty()) {
            fs::remove_all(top_);
        }
    }
    std::string top_;
};

TEST_P(Attributes, areKeptOrReported) {
    const AttributeRow& row = GetParam();
    const std::string file = top_ + "/tool.txt";
    const Bytes original = {0xA4, 0xB3, 0xA4, 0xF3, 0x0A};
    WriteFile(file, original, 0600);
    ASSERT_EQ(::chown(file.c_str(), row.Owner, row.Group), 0);
    ASSERT_EQ(::chmod(file.c_str(), row.Mode), 0);
    if (row.Capability) {
        const ChildResult set = RunChild({{"setcap", "cap_net_raw+ep", file}, {}});
        if (!set.Exited || set.ExitCode != 0 || !HasCapability(file)) {
            GTEST_SKIP() << "file capabilities cannot be set here";
        }
    }
    for (int i = 0; i < row.ExtraLinks; ++i) {
        ASSERT_EQ(::link(file.c_str(), (top_ + "/other" + std::to_string(i)).c_str()), 0);
    }
    std::vector<std::string> argv = {DriverPath(), file};
    if (row.As == RunAs::User) {
        argv = AsUser(argv);
    }
    const ChildResult result = RunChild({argv, {}});
    ASSERT_TRUE(result.Exited && result.ExitCode == 0) << result.Output;

    EXPECT_EQ("file 0 converted 0" + std::string(row.Lost), FileLine(result.Output));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(row.ModeAfter, st.st_mode & 07777) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(row.OwnerAfter, st.st_uid);
    EXPECT_EQ(row.GroupAfter, st.st_gid);
    EXPECT_EQ(row.CapabilityAfter, HasCapability(file));
    EXPECT_TRUE(ReadFile(file) == Converted({}, original));
    EXPECT_TRUE(ReadFile(file + ".bak") == original);
    for (int i = 0; i < row.ExtraLinks; ++i) {
        EXPECT_TRUE(ReadFile(top_ + "/other" + std::to_string(i)) == original)
            << "another name of the file changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Attributes, testing::ValuesIn(kRows), RowName);

bool ProtectedHardlinks() {
    std::ifstream in("/proc/sys/fs/protected_hardlinks");
    int value = 0;
    return in >> value && value == 1;
}

// Another user's set-user-ID file: protected_hardlinks refuses the user a second name for it, so
// the switch goes by an exchange of names. A kill at every call of the batch leaves FILE under its
// name with its original or its conversion, and a second run finishes.
TEST_F(Attributes, withoutHardLinksTheFileIsNeverMissing) {
    if (!ProtectedHardlinks()) {
        GTEST_SKIP() << "fs.protected_hardlinks is not 1 here";
    }
    ConvertOptions options;
    std::mt19937_64 rng(5);
    std::vector<FileCase> files = {
        {"setuid.txt", MakeText(rng, 40 * 1024, options), MakeText(rng, 2000, options), 04666},
        {"plain.txt", MakeText(rng, 30 * 1024, options), {}, 0666}};
    const std::string folder = top_ + "/files";
    const auto lay = [&] {
        fs::remove_all(folder);
        LayFiles(folder, files);
        ::chmod(folder.c_str(), 0777);
        for (const std::string& path : Paths(folder, files)) {
            ASSERT_EQ(::chown(path.c_str(), 0, 0), 0);
            ::chmod(path.c_str(), path.ends_with("setuid.txt") ? 04666 : 0666);
            // An old backup the user may replace.
            ::chmod((path + ".bak").c_str(), 0666);
        }
    };
    lay();
    const ChildResult link = RunChild({AsUser({"ln", folder + "/setuid.txt", top_ + "/probe"}),
                                       {},
                                       std::chrono::seconds(10),
                                       true});
    ASSERT_TRUE(link.Exited && link.ExitCode != 0) << "the user may link the file after all";
    const auto command = [&](long killAt, const std::string& log) {
        std::vector<std::string> argv = {DriverPath()};
        for (const std::string& path : Paths(folder, files)) {
            argv.push_back(path);
        }
        ChildCommand c{AsUser(argv),
                       {{"LD_PRELOAD", ShimPath()},
                        {"TAVIK_FAULT_DIR", folder},
                        {"ASAN_OPTIONS", "verify_asan_link_order=0"}}};
        if (killAt > 0) {
            c.Env["TAVIK_FAULT_AT"] = std::to_string(killAt);
            c.Env["TAVIK_FAULT_DO"] = "kill";
        }
        if (!log.empty()) {
            c.Env["TAVIK_FAULT_LOG"] = log;
        }
        return c;
    };
    const std::string log = top_ + "/calls.log";
    // setpriv itself opens the log first, as root: the user must be able to write it too.
    WriteFile(log, {}, 0666);
    const ChildResult clean = RunChild(command(0, log));
    ASSERT_TRUE(clean.Exited && clean.ExitCode == 0) << clean.Output;
    ASSERT_TRUE(CheckAfterCrash(folder, files, options).empty());
    EXPECT_NE(clean.Output.find("file 0 converted 0 lost:owner,group,privilege-bits"),
              std::string::npos)
        << clean.Output;
    long calls = 0;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        calls += line.starts_with("fault ") ? 0 : 1;
    }
    ASSERT_GT(calls, 0);
    for (long at = 1; at <= calls; ++at) {
        lay();
        RunChild(command(at, {}));
        const auto afterKill = CheckAfterCrash(folder, files, options);
        EXPECT_TRUE(afterKill.empty())
            << "killed at call " << at << ": " << testing::PrintToString(afterKill);
        const ChildResult again = RunChild(command(0, {}));
        EXPECT_TRUE(again.Exited && again.ExitCode == 0)
            << "killed at call " << at << ": " << again.Output;
        const auto afterRun = CheckAfterCrash(folder, files, options);
        EXPECT_TRUE(afterRun.empty())
            << "killed at call " << at << ": " << testing::PrintToString(afterRun);
        for (const FileCase& file : files) {
            EXPECT_TRUE(ReadIfThere(folder + "/" + file.Name) == Converted(options, file.Content))
                << "killed at call " << at << ": " << file.Name << " is not converted";
        }
    }
}

} // namespace
} // namespace tavik::crash
