/*
 * Path-based file operations: renaming without replacing, deleting, looking up what a path holds,
 * resolving it, copying content between descriptors and splitting paths. Look-ups turn a stat
 * result into FileInfo through InfoOf and give empty on any failure. The other operations raise
 * through RaiseErrno, naming the path the error concerns.
 */
#include "file_ops.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "io_error.h"
#include "retry.h"

namespace tavik::rtl {
namespace {

// A pipe, socket or device becomes Other. Permissions keeps the set-user-ID, set-group-ID and
// sticky bits as well as rwx.
FileInfo InfoOf(const struct stat& st) {
    FileKind kind = FileKind::Other;
    if (S_ISREG(st.st_mode)) {
        kind = FileKind::Regular;
    } else if (S_ISDIR(st.st_mode)) {
        kind = FileKind::Directory;
    } else if (S_ISLNK(st.st_mode)) {
        kind = FileKind::Symlink;
    }
    return {kind, st.st_mode & 07777, static_cast<std::int64_t>(st.st_size),
            static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Where the file system has no RENAME_NOREPLACE: a hard link never replaces its target, and the
// old name goes only once the new one stands.
void RenameByLink(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) != 0) {
        // EEXIST means the target name is taken, so the error names the target. Any other failure,
        // such as a missing source, names the source.
        RaiseErrno(errno, errno == EEXIST ? to : from);
    }
    if (::unlink(from.c_str()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        RaiseErrno(err, from);
    }
}

} // namespace

void RenameFile(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    const int err = errno;
    // EINVAL or ENOSYS: the kernel or file system does not take the flag, so the link-then-unlink
    // path keeps the same no-replace rule.
    if (err == EINVAL || err == ENOSYS) {
        RenameByLink(from, to);
        return;
    }
    // A missing source is reported against the source; any other refusal against the target's
    // name only when the target is what stands in the way.
    RaiseErrno(err, err == EEXIST ? to : from);
}

void DeleteFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        RaiseErrno(errno, path);
    }
}

bool FileExists(const std::string& path) {
    const auto info = LookUpTarget(path);
    // A symbolic link to a file counts as existing. A dangling link does not, because stat fails
    // on it.
    return info && info->Kind != FileKind::Directory;
}

std::optional<FileInfo> LookUpEntry(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return InfoOf(st);
}

std::optional<FileInfo> LookUpTarget(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return InfoOf(st);
}

std::optional<std::int64_t> FindFileSize(const std::string& path) {
    const auto info = LookUpTarget(path);
    if (!info) {
        return std::nullopt;
    }
    return info->Size;
}

std::string ResolvePath(const std::string& path) {
    // realpath with a null buffer allocates the result with malloc. It is copied into the returned
    // string and then released with std::free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        RaiseErrno(errno, path);
    }
    return resolved.get();
}

void CopyContent(int from, int to, const std::string& path) {
    std::vector<char> buffer(std::size_t{1} << 16);
    // pread at an explicit offset starts at 0 whatever the position of `from`, and leaves that
    // position as it was. The writes go at the current position of `to`.
    for (off_t at = 0;;) {
        const ssize_t got =
            RetryOnInterrupt([&] { return ::pread(from, buffer.data(), buffer.size(), at); });
        if (got < 0) {
            RaiseErrno(errno, path);
        }
        if (got == 0) {
            return;
        }
        // write may take fewer bytes than asked, so the rest is written again. A write that takes
        // none would loop forever and becomes EIO.
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = RetryOnInterrupt([&] {
                return ::write(to, buffer.data() + put, static_cast<std::size_t>(got - put));
            });
            if (n < 0) {
                RaiseErrno(errno, path);
            }
            if (n == 0) {
                RaiseErrno(EIO, path);
            }
            put += n;
        }
        at += got;
    }
}

std::string_view NamePart(std::string_view path) {
    const auto slash = path.rfind('/');
    // Examples: "a/b.txt" gives "b.txt", "name" gives "name", and "dir/" gives an empty name.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string FolderPart(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    // Examples: "/x" gives "/", "x" gives ".", and "a/b/c" gives "a/b".
    if (slash == 0) {
        return "/";
    }
    return std::string(path.substr(0, slash));
}

} // namespace tavik::rtl
