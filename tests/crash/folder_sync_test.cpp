// A sync after the names switched fails: the folder's fsync, or the second flush of the file
// system that confirms a group flushed whole, or the file system has turned read-only. Groups of
// several files in one folder and in two run in a child process under the fault shim; every file's
// report is checked. A file whose name switched where the sync failed is reported converted but
// unconfirmed, the others converted; the batch raises the error with the folder's path; and every
// file holds its conversion, its original in FILE.bak.

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "child.h"
#include "file_set.h"
#include "platform/runtime/io_error.h"

namespace tavik::crash {
namespace {

namespace fs = std::filesystem;

// What the driver printed for one file.
struct Report {
    std::string Outcome;
    bool Unconfirmed = false;
    bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* out) {
    *out << r.Outcome << (r.Unconfirmed ? " unconfirmed" : "");
}

struct Printed {
    std::map<std::size_t, Report> Files;
    bool Completed = false;
    int ErrorCode = 0;
    std::string ErrorPath;
};

Printed Parse(const std::string& output) {
    Printed printed;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "file") {
            std::size_t index = 0;
            int code = 0;
            Report r;
            std::string note;
            in >> index >> r.Outcome >> code >> note;
            r.Unconfirmed = note == "unconfirmed";
            printed.Files[index] = r;
        } else if (word == "error") {
            in >> printed.ErrorCode;
            in.get();
            std::getline(in, printed.ErrorPath);
        } else if (word == "completed") {
            printed.Completed = true;
        }
    }
    return printed;
}

struct SyncRow {
    std::string Name;
    std::vector<std::string> Files; // under the top folder: "a/1.txt"
    std::string Call;               // the shim's call that fails
    std::string On;                 // only calls on this name count ("" for any)
    int At;                         // the counted call that fails
    bool KeepGoing;
    std::vector<bool> Unconfirmed; // per file, as listed
    std::string ErrorFolder;       // the folder the error names, under the top; "" for none
};

void PrintTo(const SyncRow& row, std::ostream* out) {
    *out << row.Name;
}

std::string RowName(const testing::TestParamInfo<SyncRow>& info) {
    return info.param.Name;
}

const Report kConverted{"converted", false};
const Report kUnconfirmed{"converted", true};

class FolderSync : public testing::TestWithParam<SyncRow> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tavik-folder-sync-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        top_ = pattern;
    }
    void TearDown() override { fs::remove_all(top_); }

    std::string top_;
    ConvertOptions options_;
};

TEST_P(FolderSync, reportsEachFileForWhatItIs) {
    const SyncRow& row = GetParam();
    std::mt19937_64 rng(5);
    std::vector<std::string> argv = {DriverPath()};
    if (row.KeepGoing) {
        argv.push_back("--keep-going");
    }
    std::vector<std::pair<std::string, FileCase>> files;
    for (const std::string& file : row.Files) {
        const fs::path path = fs::path(top_) / file;
        fs::create_directories(path.parent_path());
        FileCase c{path.filename().string(), MakeText(rng, 20 * 1024, options_),
                   MakeText(rng, 500, options_)};
        LayFiles(path.parent_path().string(), {c});
        files.emplace_back(path.parent_path().string(), c);
        argv.push_back(path.string());
    }
    const std::string log = top_ + ".log";
    const ChildResult result = RunChild({argv,
                                         {{"LD_PRELOAD", ShimPath()},
                                          {"TAVIK_FAULT_DIR", top_},
                                          {"TAVIK_FAULT_LOG", log},
                                          {"TAVIK_FAULT_CALLS", row.Call},
                                          {"TAVIK_FAULT_NAME", row.On},
                                          {"TAVIK_FAULT_AT", std::to_string(row.At)},
                                          {"TAVIK_FAULT_DO", "EIO"},
                                          {"ASAN_OPTIONS", "verify_asan_link_order=0"}},
                                         std::chrono::seconds(30)});
    std::ostringstream calls;
    calls << std::ifstream(log).rdbuf();
    fs::remove(log);
    ASSERT_TRUE(result.Exited) << "the batch died of signal " << result.Signal;
    ASSERT_NE(result.ExitCode, 3) << "the batch raised something other than an I/O error";
    if (calls.str().find("fault ") == std::string::npos && row.Call == "syncfs") {
        GTEST_SKIP() << top_ << " is on a file system whose flush is not known to reach the disk: "
                     << "each file syncs by itself there";
    }
    ASSERT_NE(calls.str().find("fault "), std::string::npos)
        << "no " << row.Call << " call number " << row.At << " was made:\n"
        << calls.str();

    const Printed printed = Parse(result.Output);
    for (std::size_t i = 0; i < row.Files.size(); ++i) {
        ASSERT_TRUE(printed.Files.contains(i)) << row.Files[i] << " not reported\n"
                                               << result.Output;
        EXPECT_EQ(printed.Files.at(i), row.Unconfirmed[i] ? kUnconfirmed : kConverted)
            << row.Files[i];
        const auto& [folder, file] = files[i];
        const std::string path = folder + "/" + file.Name;
        EXPECT_TRUE(ReadIfThere(path) == Converted(options_, file.Content))
            << path << " is not its conversion";
        EXPECT_TRUE(ReadIfThere(path + ".bak") == file.Content)
            << path << ".bak is not its original";
    }
    if (row.ErrorFolder.empty()) {
        EXPECT_TRUE(printed.Completed) << result.Output;
        EXPECT_EQ(printed.ErrorCode, 0);
    } else {
        EXPECT_FALSE(printed.Completed);
        EXPECT_EQ(printed.ErrorCode, rtl::kErrOther);
        EXPECT_EQ(printed.ErrorPath, (fs::path(top_) / row.ErrorFolder).string());
    }
}

const std::vector<std::string> kOneFolder = {"a/1.txt", "a/2.txt", "a/3.txt"};
const std::vector<std::string> kTwoFolders = {"a/1.txt", "b/2.txt", "a/3.txt", "b/4.txt"};

INSTANTIATE_TEST_SUITE_P(
    Rows, FolderSync,
    testing::Values(
        // A file by itself syncs its content and then its folder.
        SyncRow{"oneFileFolderFsync", {"a/1.txt"}, "fsync", "", 1, false, {true}, "a"},
        SyncRow{"oneFolderFsync", kOneFolder, "fsync", "", 1, false, {true, true, true}, "a"},
        SyncRow{
            "oneFolderFsyncKeepGoing", kOneFolder, "fsync", "", 1, true, {true, true, true}, "a"},
        // Only the folder whose sync failed leaves its files unconfirmed.
        SyncRow{"twoFoldersFsyncOfA",
                kTwoFolders,
                "fsync",
                "a",
                1,
                false,
                {true, false, true, false},
                "a"},
        SyncRow{"twoFoldersFsyncOfB",
                kTwoFolders,
                "fsync",
                "b",
                1,
                false,
                {false, true, false, true},
                "b"},
        // The second flush of the file system, after the folders', confirms the group: where it
        // fails, no file of the group on it is confirmed, and the error names the folder that
        // flushed it first.
        SyncRow{
            "oneFolderSecondSyncfs", kOneFolder, "syncfs", "", 2, false, {true, true, true}, "a"},
        SyncRow{"twoFoldersSecondSyncfs",
                kTwoFolders,
                "syncfs",
                "",
                2,
                false,
                {true, true, true, true},
                "a"},
        // The first flush failing is not the end: each file then syncs by itself.
        SyncRow{"twoFoldersFirstSyncfs",
                kTwoFolders,
                "syncfs",
                "",
                1,
                false,
                {false, false, false, false},
                ""}),
    RowName);

// The file system turns read-only (as ext4 does on an error with errors=remount-ro) after the
// names switched and before the folder's sync, which then still answers with success: the files
// are converted on the live system but not confirmed, and the batch stops with the folder's
// error. A private tmpfs is remounted read-only while the batch waits, stopped by the shim, at
// that sync.
TEST(FolderSyncReadOnly, aFileSystemTurnedReadOnlyConfirmsNothing) {
    char pattern[] = "/tmp/tavik-folder-ro-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string top = pattern;
    const std::string mountPoint = top + "/fs";
    fs::create_directories(mountPoint);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tavik-ro", mountPoint.c_str(), "tmpfs", 0, "size=8m") != 0) {
        const int err = errno;
        fs::remove_all(top);
        GTEST_SKIP() << "no private tmpfs here: " << std::strerror(err);
    }
    const std::string folder = mountPoint + "/a";
    fs::create_directories(folder);
    std::mt19937_64 rng(9);
    ConvertOptions options;
    std::vector<FileCase> files;
    for (const char* name : {"1.txt", "2.txt"}) {
        files.push_back({name, MakeText(rng, 10 * 1024, options), MakeText(rng, 300, options)});
    }
    LayFiles(folder, files);
    std::vector<std::string> argv = {DriverPath()};
    for (const auto& path : Paths(folder, files)) {
        argv.push_back(path);
    }
    RunningChild child({argv,
                        {{"LD_PRELOAD", ShimPath()},
                         {"TAVIK_FAULT_DIR", mountPoint},
                         {"TAVIK_FAULT_CALLS", "fsync"},
                         {"TAVIK_FAULT_AT", "1"},
                         {"TAVIK_FAULT_DO", "stop"},
                         {"ASAN_OPTIONS", "verify_asan_link_order=0"}},
                        std::chrono::seconds(30)});
    ASSERT_TRUE(child.WaitStopped()) << "the batch made no folder sync";
    const int remounted =
        ::mount("tavik-ro", mountPoint.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr);
    const int err = errno;
    child.Continue();
    const ChildResult result = child.Finish();
    ASSERT_EQ(remounted, 0) << "remounting read-only refused: " << std::strerror(err);
    ASSERT_TRUE(result.Exited) << "the batch died of signal " << result.Signal;
    const Printed printed = Parse(result.Output);
    EXPECT_EQ(printed.Files.size(), 2u) << result.Output;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ASSERT_TRUE(printed.Files.contains(i)) << result.Output;
        EXPECT_EQ(printed.Files.at(i), kUnconfirmed) << files[i].Name;
        const std::string path = folder + "/" + files[i].Name;
        EXPECT_TRUE(ReadIfThere(path) == Converted(options, files[i].Content)) << path;
        EXPECT_TRUE(ReadIfThere(path + ".bak") == files[i].Content) << path;
    }
    EXPECT_FALSE(printed.Completed);
    EXPECT_EQ(printed.ErrorCode, rtl::kErrAccessDenied);
    EXPECT_EQ(printed.ErrorPath, folder);
    ::umount2(mountPoint.c_str(), MNT_DETACH);
    fs::remove_all(top);
}

} // namespace
} // namespace tavik::crash
