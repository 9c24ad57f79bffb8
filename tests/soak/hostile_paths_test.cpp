// Paths that break naive handling: folders so deep that the path passes 1,000 bytes (and the
// system's own limit), and symbolic links in every place the batch meets them. The batch
// follows a link to its file, converts that file with its backup beside it, and keeps the link;
// a link is never replaced by a regular file.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_files.h"
#include "platform/runtime/io_error.h"
#include "tests/model/reference_converters.h"

namespace tavik::soak {
namespace {
namespace fs = std::filesystem;

// EUC-JP text with a pair, a kana after SS2 and a line ending, then the file's own name.
// EUC-JP text naming the file: its ASCII characters (a name's UTF-8 is no EUC-JP text, and the
// batch would leave the file unchanged).
Bytes TextFor(const std::string& name) {
    Bytes text = {0xA4, 0xA2, 0x8E, 0xB1, 0x41, 0x0A};
    for (const char ch : name) {
        if (static_cast<unsigned char>(ch) < 0x80) {
            text.push_back(static_cast<std::uint8_t>(ch));
        }
    }
    return text;
}

Bytes EucToSjis(const Bytes& euc) {
    return model::ModelEucToSjis(euc, 0, 0);
}

// ---- Deep folders -------------------------------------------------------------------------

struct DeepRow {
    const char* Name;
    std::size_t FolderNameBytes;
    int Depth;
    std::optional<int> Code; // what the batch stops with, if it stops
};

// A folder name of exactly `bytes` bytes: Japanese, spaces, a quote.
std::string FolderName(std::size_t bytes, int level) {
    std::string name = std::to_string(level) + " 深いフォルダ 'x'";
    while (name.size() < bytes) {
        name += "階層";
    }
    name.resize(bytes);
    return name;
}

// Walks, creating, through the folders below `top` with an open folder at each step, so that the
// whole path may pass what one system call takes.
class DeepPath {
public:
    DeepPath(const fs::path& top, const DeepRow& row) {
        int fd = ::open(top.c_str(), O_DIRECTORY | O_CLOEXEC);
        path_ = top.string();
        for (int level = 0; level < row.Depth; ++level) {
            const std::string name = FolderName(row.FolderNameBytes, level);
            ::mkdirat(fd, name.c_str(), 0755);
            const int next = ::openat(fd, name.c_str(), O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
            path_ += "/" + name;
        }
        fd_ = fd;
    }
    ~DeepPath() { ::close(fd_); }
    DeepPath(const DeepPath&) = delete;
    DeepPath& operator=(const DeepPath&) = delete;

    std::string PathOf(const std::string& name) const { return path_ + "/" + name; }
    bool Ok() const { return fd_ >= 0; }

    void Write(const std::string& name, const Bytes& bytes) const {
        const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    std::optional<Bytes> Read(const std::string& name) const {
        const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return std::nullopt;
        }
        Bytes bytes;
        std::uint8_t block[4096];
        ssize_t n;
        while ((n = ::read(fd, block, sizeof block)) > 0) {
            bytes.insert(bytes.end(), block, block + n);
        }
        ::close(fd);
        return bytes;
    }

private:
    std::string path_;
    int fd_ = -1;
};

class DeepFolders : public testing::TestWithParam<DeepRow> {};

TEST_P(DeepFolders, ConvertOrStopWithoutLoss) {
    const DeepRow& row = GetParam();
    ScratchFolder top;
    const DeepPath deep(top.Path(), row);
    ASSERT_TRUE(deep.Ok());
    const std::string name = "file with a 'quote' and 日本語.txt";
    const Bytes original = TextFor(name);
    deep.Write(name, original);
    const std::string path = deep.PathOf(name);

    EXPECT_EQ(RunBatch({path}, 0), row.Code) << path.size() << "-byte path";

    if (row.Code) {
        EXPECT_EQ(deep.Read(name), original);
        EXPECT_EQ(deep.Read(name + ".bak"), std::nullopt);
    } else {
        EXPECT_EQ(deep.Read(name), EucToSjis(original));
        EXPECT_EQ(deep.Read(name + ".bak"), original);
    }
}

// The system takes paths of up to 4,095 bytes; past that every operation by path is refused
// as an invalid name (3), before anything is touched.
const DeepRow kDeepRows[] = {
    {.Name = "Over1000Bytes", .FolderNameBytes = 60, .Depth = 17, .Code = std::nullopt},
    {.Name = "JustUnderTheSystemLimit", .FolderNameBytes = 250, .Depth = 15, .Code = std::nullopt},
    {.Name = "PastTheSystemLimit",
     .FolderNameBytes = 250,
     .Depth = 17,
     .Code = rtl::kErrPathNotFound},
};
INSTANTIATE_TEST_SUITE_P(HostilePaths, DeepFolders, testing::ValuesIn(kDeepRows),
                         [](const auto& row) { return std::string(row.param.Name); });

// ---- Symbolic links -----------------------------------------------------------------------

struct LinkRow {
    const char* Name;
    std::vector<std::pair<std::string, unsigned>> Files;    // path, mode
    std::vector<std::pair<std::string, std::string>> Links; // link, what it points to
    std::vector<std::string> Entries;
    std::optional<int> Code;
    std::vector<std::string> Converted; // converted once, backup beside
    std::vector<std::string> Untouched; // content as it was, no backup made
    std::vector<std::string> KeptLinks; // still links, pointing where they did
};

class SymbolicLinks : public testing::TestWithParam<LinkRow> {};

TEST_P(SymbolicLinks, FollowedWithoutReplacingTheLink) {
    const LinkRow& row = GetParam();
    ScratchFolder top;
    for (const auto& [rel, mode] : row.Files) {
        fs::create_directories(fs::path(top / rel).parent_path());
        WriteBytes(top / rel, TextFor(rel), mode);
    }
    for (const auto& [link, target] : row.Links) {
        fs::create_directories(fs::path(top / link).parent_path());
        fs::create_symlink(target, top / link);
    }
    std::vector<std::string> entries;
    for (const auto& rel : row.Entries) {
        entries.push_back(top / rel);
    }

    EXPECT_EQ(RunBatch(entries, 0), row.Code);

    for (const auto& rel : row.Converted) {
        EXPECT_EQ(ReadBytes(top / rel), EucToSjis(TextFor(rel))) << rel;
        EXPECT_EQ(ReadBytes(top / (rel + ".bak")), TextFor(rel)) << rel;
    }
    const auto isKeptLink = [&](const std::string& rel) {
        return std::find(row.KeptLinks.begin(), row.KeptLinks.end(), rel) != row.KeptLinks.end();
    };
    for (const auto& rel : row.Untouched) {
        EXPECT_EQ(ReadBytes(top / rel), TextFor(rel)) << rel;
        if (!isKeptLink(rel + ".bak")) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(top / (rel + ".bak")))) << rel;
        }
    }
    for (const auto& [link, target] : row.Links) {
        if (isKeptLink(link)) {
            ASSERT_TRUE(fs::is_symlink(top / link)) << link << " is no longer a link";
            EXPECT_EQ(fs::read_symlink(top / link), target) << link;
            EXPECT_FALSE(fs::exists(fs::symlink_status(top / (link + ".bak")))) << link;
        }
    }
}

const LinkRow kLinkRows[] = {
    {.Name = "LinkBesideItsFile",
     .Files = {{"a.txt", 0644}},
     .Links = {{"l", "a.txt"}},
     .Entries = {"l"},
     .Code = std::nullopt,
     .Converted = {"a.txt"},
     .Untouched = {},
     .KeptLinks = {"l"}},
    {.Name = "LinkIntoAnotherFolder",
     .Files = {{"other/a.txt", 0644}},
     .Links = {{"dir/l", "../other/a.txt"}},
     .Entries = {"dir/l"},
     .Code = std::nullopt,
     .Converted = {"other/a.txt"},
     .Untouched = {},
     .KeptLinks = {"dir/l"}},
    {.Name = "ChainOfLinks",
     .Files = {{"a.txt", 0644}},
     .Links = {{"l1", "a.txt"}, {"l2", "l1"}},
     .Entries = {"l2"},
     .Code = std::nullopt,
     .Converted = {"a.txt"},
     .Untouched = {},
     .KeptLinks = {"l1", "l2"}},
    {.Name = "LinkAndItsFileBothListed",
     .Files = {{"a.txt", 0644}},
     .Links = {{"l", "a.txt"}},
     .Entries = {"l", "a.txt", "./l"},
     .Code = std::nullopt,
     .Converted = {"a.txt"},
     .Untouched = {},
     .KeptLinks = {"l"}},
    {.Name = "FolderReachedThroughALink",
     .Files = {{"dir/a.txt", 0644}},
     .Links = {{"linkdir", "dir"}},
     .Entries = {"linkdir/a.txt", "dir/a.txt"},
     .Code = std::nullopt,
     .Converted = {"dir/a.txt"},
     .Untouched = {},
     .KeptLinks = {"linkdir"}},
    // A read-only file reached through a link stays as it was, and so does the link.
    {.Name = "LinkToReadOnlyFile",
     .Files = {{"a.txt", 0444}},
     .Links = {{"l", "a.txt"}},
     .Entries = {"l"},
     .Code = rtl::kErrAccessDenied,
     .Converted = {},
     .Untouched = {"a.txt"},
     .KeptLinks = {"l"}},
    {.Name = "DanglingLink",
     .Files = {},
     .Links = {{"l", "missing"}},
     .Entries = {"l"},
     .Code = rtl::kErrFileNotFound,
     .Converted = {},
     .Untouched = {},
     .KeptLinks = {"l"}},
    {.Name = "LinkToAFolder",
     .Files = {{"dir/a.txt", 0644}},
     .Links = {{"l", "dir"}},
     .Entries = {"l"},
     .Code = std::nullopt,
     .Converted = {},
     .Untouched = {"dir/a.txt"},
     .KeptLinks = {"l"}},
    // An old backup that is a link: the link goes, never the file it points to.
    {.Name = "BackupNameIsALinkToAnotherFile",
     .Files = {{"a.txt", 0644}, {"precious", 0644}},
     .Links = {{"a.txt.bak", "precious"}},
     .Entries = {"a.txt"},
     .Code = std::nullopt,
     .Converted = {"a.txt"},
     .Untouched = {"precious"},
     .KeptLinks = {}},
    {.Name = "BackupNameIsALinkToAReadOnlyFile",
     .Files = {{"a.txt", 0644}, {"precious", 0444}},
     .Links = {{"a.txt.bak", "precious"}},
     .Entries = {"a.txt"},
     .Code = rtl::kErrAlreadyExists,
     .Converted = {},
     .Untouched = {"a.txt", "precious"},
     .KeptLinks = {"a.txt.bak"}},
    {.Name = "BackupNameIsADanglingLink",
     .Files = {{"a.txt", 0644}},
     .Links = {{"a.txt.bak", "nowhere"}},
     .Entries = {"a.txt"},
     .Code = rtl::kErrAlreadyExists,
     .Converted = {},
     .Untouched = {},
     .KeptLinks = {"a.txt.bak"}},
};
INSTANTIATE_TEST_SUITE_P(HostilePaths, SymbolicLinks, testing::ValuesIn(kLinkRows),
                         [](const auto& row) { return std::string(row.param.Name); });

// ---- Entries that are no files --------------------------------------------------------------

// A pipe, a device, and links to them are skipped: nothing is opened, nothing waits for a reader.
TEST(HostilePaths, PipesAndDevicesAreSkipped) {
    ScratchFolder top;
    ASSERT_EQ(::mkfifo((top / "pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", top / "null link");
    fs::create_symlink("pipe", top / "pipe link");
    WriteBytes(top / "a.txt", TextFor("a.txt"));

    EXPECT_EQ(
        RunBatch({top / "pipe", "/dev/null", top / "null link", top / "pipe link", top / "a.txt"},
                 0),
        std::nullopt);

    EXPECT_TRUE(fs::is_fifo(top / "pipe"));
    EXPECT_TRUE(fs::is_symlink(top / "null link"));
    EXPECT_TRUE(fs::is_symlink(top / "pipe link"));
    EXPECT_FALSE(fs::exists(top / "pipe.bak"));
    EXPECT_FALSE(fs::exists("/dev/null.bak"));
    EXPECT_EQ(ReadBytes(top / "a.txt"), EucToSjis(TextFor("a.txt")));
}

} // namespace
} // namespace tavik::soak
