/*
 * Folder holds a directory descriptor, and its name operations work relative to it. NewFile builds
 * a replacement beside the file: an O_TMPFILE inode or an exclusive hidden name, later named and
 * renamed over the target. HiddenNameFor makes the hidden names and IsHiddenNewFileName recognises
 * them, so the two must keep one form. A NewFile keeps a pointer to its Folder, which must outlive
 * it. Failed steps raise IoError through RaiseErrno. Where the file system lacks a feature, an
 * operation returns false or takes a fallback.
 */
#include "folder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "io_error.h"
#include "retry.h"

namespace tavik::rtl {
namespace {

constexpr std::string_view kHiddenSuffix = ".tavik-tmp";
constexpr std::size_t kRandomLetters = 6;
// The usual limit for one file name on Linux file systems. HiddenNameFor cuts NAME so the whole
// name stays within it.
constexpr std::size_t kNameMaxBytes = 255;
// Fresh hidden names tried before giving up with an already-exists error.
constexpr int kNameAttempts = 100;

bool IsLetterOrDigit(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

} // namespace

// ".NAME.XXXXXX.tavik-tmp", NAME cut to fit a file name.
std::string HiddenNameFor(std::string_view name) {
    static constexpr std::string_view kLetters =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Each thread seeds its own generator from random_device mixed with the process ID. A clash of
    // names is still possible, so callers create with O_EXCL or a no-replace rename and draw
    // again.
    thread_local std::mt19937_64 random{std::random_device{}() ^
                                        static_cast<std::uint64_t>(::getpid())};
    // 255 − (2 dots + 6 letters + 10 suffix bytes) leaves 237 bytes. A 300-byte NAME keeps its
    // first 237 bytes, which gives a 255-byte hidden name.
    const std::size_t room = kNameMaxBytes - (2 + kRandomLetters + kHiddenSuffix.size());
    std::string hidden = ".";
    hidden += name.substr(0, room);
    hidden += '.';
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (std::size_t i = 0; i < kRandomLetters; ++i) {
        hidden += kLetters[pick(random)];
    }
    hidden += kHiddenSuffix;
    return hidden;
}

namespace {

// The file system keeps no unnamed files: the kernel or the file system says so in one of these.
bool NoUnnamedFiles(int err) {
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

// The file system keeps no second names for a file.
bool NoHardLinks(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS;
}

// Where the file system keeps no unnamed files: an exclusive hidden name, never an existing one.
int CreateHidden(const Folder& folder, std::string_view name, std::string& hidden) {
    // O_EXCL with O_NOFOLLOW fails on any existing entry, a link included, so only a freshly
    // created file is ever opened.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = HiddenNameFor(name);
        const int fd = RetryOnInterrupt([&] {
            return ::openat(folder.Fd(), candidate.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
        if (fd >= 0) {
            hidden = std::move(candidate);
            return fd;
        }
        // Any error other than a name clash ends the search, and errno still holds it for the
        // caller's report.
        if (errno != EEXIST) {
            return -1;
        }
    }
    // After every attempt clashed, errno is set so that the caller raises an already-exists error.
    errno = EEXIST;
    return -1;
}

} // namespace

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsHiddenNewFileName(std::string_view name) {
    // The shortest accepted name has 2 dots, 1 byte of NAME, 6 letters and the suffix, which makes
    // 19 bytes, e.g. ".a.Ab3xYz.tavik-tmp".
    if (name.size() < 2 + 1 + kRandomLetters + kHiddenSuffix.size() || name.front() != '.' ||
        !name.ends_with(kHiddenSuffix)) {
        return false;
    }
    // The position of the dot before the six letters. For that 19-byte example it is 19 − 10 − 6 −
    // 1 = 2.
    const std::size_t dot = name.size() - kHiddenSuffix.size() - kRandomLetters - 1;
    const std::string_view letters = name.substr(dot + 1, kRandomLetters);
    return name[dot] == '.' && std::all_of(letters.begin(), letters.end(), IsLetterOrDigit);
}

Folder::Folder(std::string path) : path_(std::move(path)) {
    int fd =
        RetryOnInterrupt([&] { return ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0 && errno == EACCES) {
        // Searchable but not readable: names in it still work, only the folder cannot be synced.
        fd = ::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        canSync_ = false;
    }
    if (fd < 0) {
        const int err = errno;
        // The path or one of its folders is missing or is not a folder, and this is reported as
        // not found.
        if (err == ENOENT || err == ENOTDIR) {
            throw IoError(kErrPathNotFound, path_);
        }
        RaiseErrno(err, path_);
    }
    fd_ = UniqueFd(fd);
    // info_ comes from the open descriptor, so it describes the folder actually opened even if the
    // path changes later.
    if (::fstat(fd, &info_) != 0) {
        RaiseErrno(errno, path_);
    }
}

std::string Folder::PathOf(std::string_view name) const {
    std::string path = path_;
    // This keeps "/" or "dir/" from giving a doubled slash.
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

std::optional<struct stat> Folder::LookUp(const std::string& name) const {
    struct stat st {};
    if (::fstatat(Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return st;
}

std::optional<struct stat> Folder::LookUpThroughLinks(const std::string& name) const {
    struct stat st {};
    if (::fstatat(Fd(), name.c_str(), &st, 0) != 0) {
        return std::nullopt;
    }
    return st;
}

bool Folder::MayWrite(const std::string& name) const {
    return ::faccessat(Fd(), name.c_str(), W_OK, AT_EACCESS) == 0;
}

std::string Folder::ReadLink(const std::string& name) const {
    // readlinkat cuts a long target without saying so, so a result that fills the buffer may be
    // cut. The buffer doubles, 256, 512 and on, until the target fits with room to spare.
    std::vector<char> target(256);
    for (;;) {
        const ssize_t n = ::readlinkat(Fd(), name.c_str(), target.data(), target.size());
        if (n < 0) {
            RaiseErrno(errno, PathOf(name));
        }
        if (static_cast<std::size_t>(n) < target.size()) {
            return std::string(target.data(), static_cast<std::size_t>(n));
        }
        target.resize(target.size() * 2);
    }
}

UniqueFd Folder::OpenToRead(const std::string& name, const struct stat& expected) const {
    // O_NONBLOCK keeps a FIFO from waiting for a writer, and O_NOCTTY keeps a terminal from
    // becoming the controlling one. O_NOFOLLOW makes a link at the name fail with ELOOP.
    UniqueFd fd(RetryOnInterrupt([&] {
        return ::openat(Fd(), name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (!fd) {
        const int err = errno;
        // ELOOP: a link now stands where the file was; ENXIO: a socket.
        if (err == ELOOP || err == ENXIO) {
            throw IoError(kErrAccessDenied, PathOf(name));
        }
        RaiseErrno(err, PathOf(name));
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        RaiseErrno(errno, PathOf(name));
    }
    // fstat on the opened descriptor proves what was opened: a regular file with the device and
    // inode seen at the look-up. Anything put at the name since then is refused.
    if (!S_ISREG(st.st_mode) || !SameFile(st, expected)) {
        throw IoError(kErrAccessDenied, PathOf(name));
    }
    return fd;
}

bool Folder::Link(const std::string& from, const std::string& to) const {
    if (RetryOnInterrupt([&] { return ::linkat(Fd(), from.c_str(), Fd(), to.c_str(), 0); }) == 0) {
        return true;
    }
    const int err = errno;
    // Where hard links are lacking, the call returns false so the caller can take another way.
    // EEXIST and every other error raise.
    if (NoHardLinks(err)) {
        return false;
    }
    RaiseErrno(err, PathOf(err == EEXIST ? to : from));
}

void Folder::Rename(const std::string& from, const std::string& to, bool replace) const {
    const auto rename = [&](unsigned flags) {
        return RetryOnInterrupt(
            [&] { return ::renameat2(Fd(), from.c_str(), Fd(), to.c_str(), flags); });
    };
    // Without replace, RENAME_NOREPLACE makes the kernel refuse an existing target in the same
    // step as the rename.
    if (rename(replace ? 0 : RENAME_NOREPLACE) == 0) {
        return;
    }
    int err = errno;
    if (!replace && (err == EINVAL || err == ENOSYS)) {
        // No RENAME_NOREPLACE here: a second name never replaces one, and the first goes only
        // once the second stands.
        if (Link(from, to)) {
            // Between these two steps the file has both names, never neither.
            Delete(from);
            return;
        }
        // Without hard links, an existing `to` is refused first, and then a plain rename is done.
        if (LookUp(to)) {
            throw IoError(kErrAlreadyExists, PathOf(to));
        }
        if (rename(0) == 0) {
            return;
        }
        err = errno;
    }
    // The error names `to` only when EEXIST says `to` is in the way; otherwise it names `from`.
    RaiseErrno(err, PathOf(err == EEXIST ? to : from));
}

bool Folder::Exchange(const std::string& a, const std::string& b) const {
    // The flag is mutable, so a const Folder remembers a refusal and later calls skip the syscall.
    if (exchangeRefused_) {
        return false;
    }
    if (RetryOnInterrupt(
            [&] { return ::renameat2(Fd(), a.c_str(), Fd(), b.c_str(), RENAME_EXCHANGE); }) == 0) {
        return true;
    }
    const int err = errno;
    // These errors say that the kernel or file system has no RENAME_EXCHANGE. Any other error
    // raises.
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        exchangeRefused_ = true;
        return false;
    }
    RaiseErrno(err, PathOf(a));
}

std::string Folder::MoveAside(const std::string& name) const {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string hidden = HiddenNameFor(name);
        try {
            Rename(name, hidden, false);
            return hidden;
        } catch (const IoError& error) {
            // Only a clash with an existing hidden name, while `name` itself still stands, is
            // tried again with a fresh name. Any other error, or `name` gone, propagates.
            if (error.Code() != kErrAlreadyExists || !LookUp(name)) {
                throw;
            }
        }
    }
    throw IoError(kErrAlreadyExists, PathOf(name));
}

void Folder::Delete(const std::string& name) const {
    if (RetryOnInterrupt([&] { return ::unlinkat(Fd(), name.c_str(), 0); }) != 0) {
        RaiseErrno(errno, PathOf(name));
    }
}

void Folder::Sync() const {
    if (!canSync_) {
        return;
    }
    // EINVAL means this descriptor cannot be synced, and it is not treated as a failure.
    if (RetryOnInterrupt([&] { return ::fsync(Fd()); }) != 0 && errno != EINVAL) {
        RaiseErrno(errno, path_);
    }
    // A file system that met an error may turn itself read-only and still answer the sync: what
    // was not on its disk by then never will be.
    struct statvfs fs {};
    if (::fstatvfs(Fd(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) {
        RaiseErrno(EROFS, path_);
    }
}

int Folder::SyncFileSystem() const noexcept {
    if (!canSync_) {
        return EBADF;
    }
    // Returns the errno instead of raising, so the caller decides what a failed flush of the whole
    // file system means.
    return RetryOnInterrupt([&] { return ::syncfs(Fd()); }) == 0 ? 0 : errno;
}

NewFile::NewFile(const Folder& folder, std::string_view name) : folder_(&folder), forName_(name) {
    // O_TMPFILE on "." makes an inode in this folder with no name, created 0600. It stays out of
    // sight until linked.
    int fd = RetryOnInterrupt(
        [&] { return ::openat(folder.Fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
    // Only errors that mean "no unnamed files" fall back to a hidden name. Other errors raise
    // below.
    if (fd < 0 && NoUnnamedFiles(errno)) {
        fd = CreateHidden(folder, name, hidden_);
    }
    if (fd < 0) {
        RaiseErrno(errno, folder.PathOf(name));
    }
    fd_ = UniqueFd(fd);
}

NewFile::NewFile(NewFile&& other) noexcept
    : folder_(other.folder_), forName_(std::move(other.forName_)), fd_(std::move(other.fd_)),
      hidden_(std::exchange(other.hidden_, {})) {
}

void NewFile::StartWriteback() const noexcept {
    ::sync_file_range(Fd(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void NewFile::Sync() const {
    if (RetryOnInterrupt([&] { return ::fdatasync(Fd()); }) != 0) {
        RaiseErrno(errno, folder_->PathOf(forName_));
    }
}

void NewFile::WaitWritten() const {
    // WAIT_BEFORE waits for writeback already under way, WRITE starts the rest, and WAIT_AFTER
    // waits for all of it. Metadata and the disk cache are not covered.
    constexpr unsigned kWriteAndWait =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (RetryOnInterrupt([&] { return ::sync_file_range(Fd(), 0, 0, kWriteAndWait); }) != 0) {
        RaiseErrno(errno, folder_->PathOf(forName_));
    }
}

// An unnamed file takes a hidden name, through its descriptor.
void NewFile::GiveName() {
    // A file created under a hidden name already has its name.
    if (!hidden_.empty()) {
        return;
    }
    char self[64];
    // Linking /proc/self/fd/N with AT_SYMLINK_FOLLOW links the open inode itself, which O_TMPFILE
    // without O_EXCL allows.
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", Fd());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string hidden = HiddenNameFor(forName_);
        int done = RetryOnInterrupt([&] {
            return ::linkat(AT_FDCWD, self, folder_->Fd(), hidden.c_str(), AT_SYMLINK_FOLLOW);
        });
        if (done != 0 && errno == ENOENT) {
            // No /proc: the descriptor itself (needs the right to name any open file).
            done = RetryOnInterrupt(
                [&] { return ::linkat(Fd(), "", folder_->Fd(), hidden.c_str(), AT_EMPTY_PATH); });
        }
        if (done == 0) {
            hidden_ = std::move(hidden);
            return;
        }
        // EEXIST means the drawn name is taken, so another is drawn. Any other failure raises.
        if (errno != EEXIST) {
            RaiseErrno(errno, folder_->PathOf(forName_));
        }
    }
    throw IoError(kErrAlreadyExists, folder_->PathOf(forName_));
}

const std::string& NewFile::Name() {
    GiveName();
    return hidden_;
}

void NewFile::Release() noexcept {
    // The name stays in the folder. Clearing hidden_ keeps Discard and the destructor from
    // deleting it.
    fd_.Reset();
    hidden_.clear();
}

void NewFile::RenameOver(const std::string& to) {
    // The rename needs a name to move from, so an unnamed file is linked under a hidden name
    // first.
    GiveName();
    folder_->Rename(hidden_, to, true);
    // After the rename the hidden name no longer exists, so it is forgotten before the descriptor
    // closes.
    hidden_.clear();
    fd_.Reset();
}

void NewFile::Discard() noexcept {
    fd_.Reset();
    // Cleanup inside the destructor cannot raise, so the result of unlinkat is not checked.
    // folder_ is tested before it is used.
    if (!hidden_.empty() && folder_ != nullptr) {
        ::unlinkat(folder_->Fd(), hidden_.c_str(), 0);
        hidden_.clear();
    }
}

} // namespace tavik::rtl
