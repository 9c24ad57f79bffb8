#include "file_attributes.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "io_error.h"
#include "retry.h"

namespace tavik::rtl {
namespace {

constexpr std::string_view kAccessAcl = "system.posix_acl_access";
constexpr std::string_view kCapability = "security.capability";
constexpr mode_t kPrivilegeBits = S_ISUID | S_ISGID | S_ISVTX;

void CopyOwner(const struct stat& original, int to, const struct stat& folder,
               const std::string& path, AttributesNotKept& notKept) {
    // A new file belongs to the running user and to its group, or to the folder's group in a
    // folder with the set-group-ID bit.
    const gid_t newGroup = (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : ::getegid();
    const bool sameOwner = original.st_uid == ::geteuid();
    const bool sameGroup = original.st_gid == newGroup;
    if (sameOwner && sameGroup) {
        return;
    }
    const auto chown = [&](uid_t uid, gid_t gid) {
        return RetryOnInterrupt([&] { return ::fchown(to, uid, gid); }) == 0;
    };
    if (chown(sameOwner ? static_cast<uid_t>(-1) : original.st_uid,
              sameGroup ? static_cast<gid_t>(-1) : original.st_gid)) {
        return;
    }
    const int err = errno;
    struct stat made {};
    if (::fstat(to, &made) == 0 && made.st_uid == original.st_uid &&
        made.st_gid == original.st_gid) {
        // A file system that gives every file the same owner: nothing to give.
        return;
    }
    if (::geteuid() == 0) {
        // Root may give any file away: the new file would otherwise become root's.
        RaiseErrno(err, path);
    }
    // Another user may not give the file away: at least the group, where a member of it.
    notKept.Owner = !sameOwner;
    notKept.Group = !sameGroup && !chown(static_cast<uid_t>(-1), original.st_gid);
}

// The names of the extended attributes of `fd`, each ending in a zero byte; empty when it has
// none or the file system keeps none.
std::vector<char> AttributeNames(int fd) {
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0) {
            return {};
        }
        std::vector<char> names(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return names;
        }
        if (errno != ERANGE) {
            return {};
        }
    }
}

// Copies one attribute; false when it could not be read or set.
bool CopyAttribute(int from, int to, const char* name, std::vector<char>& value) {
    for (;;) {
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got >= 0) {
            return ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) == 0;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
}

void CopyExtendedAttributes(int from, int to, const std::string& path) {
    const std::vector<char> names = AttributeNames(from);
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.data() + at;
        const std::size_t length = std::strlen(name);
        at += length + 1;
        if (name == kCapability) {
            continue;
        }
        if (!CopyAttribute(from, to, name, value) && name == kAccessAcl) {
            RaiseErrno(errno, path);
        }
    }
}

bool HasCapability(int fd) {
    return ::fgetxattr(fd, kCapability.data(), nullptr, 0) >= 0;
}

// The permission bits the new file may take: set-user-ID only where it has the original's owner,
// set-user-ID and set-group-ID only where it has the original's group.
mode_t BitsToGive(const struct stat& original, const AttributesNotKept& notKept) {
    mode_t bits = original.st_mode & 07777;
    if (notKept.Owner) {
        bits &= ~static_cast<mode_t>(S_ISUID);
    }
    if (notKept.Group) {
        bits &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
    return bits;
}

} // namespace

void CopyAttributesBefore(int from, const struct stat& original, int to, const struct stat& folder,
                          const std::string& path, AttributesNotKept& notKept) {
    CopyOwner(original, to, folder, path, notKept);
    CopyExtendedAttributes(from, to, path);
}

void CopyAttributesAfter(int from, const struct stat& original, int to, const std::string& path,
                         AttributesNotKept& notKept) {
    // After the owner and the ACL: a change of owner clears the set-user-ID bit, and an ACL sets
    // the group bits.
    // A file system that gives every file the same bits (FAT, exFAT) may refuse any change: a
    // new file that has the bits already is left alone.
    const mode_t bits = BitsToGive(original, notKept);
    struct stat made {};
    if (::fstat(to, &made) != 0) {
        RaiseErrno(errno, path);
    }
    if ((made.st_mode & 07777) != bits) {
        if (RetryOnInterrupt([&] { return ::fchmod(to, bits); }) != 0 || ::fstat(to, &made) != 0) {
            RaiseErrno(errno, path);
        }
    }
    // The system drops set-group-ID without a word for a user outside the file's group.
    const mode_t wanted = original.st_mode & kPrivilegeBits;
    notKept.PrivilegeBits = (made.st_mode & kPrivilegeBits) != wanted;
    // Last: the capability, which a change of the permission bits leaves alone.
    if (HasCapability(from)) {
        std::vector<char> value;
        notKept.Capability = !CopyAttribute(from, to, kCapability.data(), value);
    }
}

} // namespace tavik::rtl
