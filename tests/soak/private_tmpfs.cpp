/*
 * Gives this process its own mount namespace with a size-limited tmpfs at one mount point. Enter
 * unshares the namespace, makes every mount under / private, and tests that a tmpfs may be mounted
 * by mounting a 64k one and unmounting it. Mount then puts a fresh tmpfs in place, Resize remounts
 * it, and Used reads its occupied bytes. The mounted_ flag decides whether Unmount and the
 * destructor detach, and a move hands the flag over so that only one object detaches.
 */
#include "private_tmpfs.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace tavik::soak {
namespace {

std::string SizeOption(std::uint64_t bytes) {
    // Rounds up to whole 4096-byte pages and gives the size in KiB: 5000 bytes make 2 pages,
    // "size=8k".
    const std::uint64_t pages = (bytes + 4095) / 4096;
    return "size=" + std::to_string(pages * 4) + "k";
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

std::optional<PrivateTmpfs> PrivateTmpfs::Enter(const std::filesystem::path& mountPoint,
                                                std::string& why) {
    if (::unshare(CLONE_NEWNS) != 0) {
        why = std::string("unshare(CLONE_NEWNS) refused: ") + std::strerror(errno);
        return std::nullopt;
    }
    // Mounts made from here on stay in this namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("making / private refused: ") + std::strerror(errno);
        return std::nullopt;
    }
    std::filesystem::create_directories(mountPoint);
    if (::mount("tavik-soak", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
        why = std::string("mounting a tmpfs refused: ") + std::strerror(errno);
        return std::nullopt;
    }
    // The trial mount is undone through Unmount, so a failing umount throws instead of returning
    // an object.
    PrivateTmpfs tmpfs(mountPoint);
    tmpfs.mounted_ = true;
    tmpfs.Unmount();
    return tmpfs;
}

PrivateTmpfs::PrivateTmpfs(std::filesystem::path mountPoint) : mountPoint_(std::move(mountPoint)) {
}

PrivateTmpfs::PrivateTmpfs(PrivateTmpfs&& other) noexcept
    : mountPoint_(std::move(other.mountPoint_)), mounted_(other.mounted_) {
    other.mounted_ = false;
}

PrivateTmpfs::~PrivateTmpfs() {
    // MNT_DETACH detaches lazily, so files still open on the tmpfs do not block it; the result
    // goes unchecked here.
    if (mounted_) {
        ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }
}

void PrivateTmpfs::Mount(std::uint64_t bytes) {
    Unmount();
    if (::mount("tavik-soak", mountPoint_.c_str(), "tmpfs", 0, SizeOption(bytes).c_str()) != 0) {
        Fail("mount tmpfs");
    }
    mounted_ = true;
}

void PrivateTmpfs::Resize(std::uint64_t bytes) {
    if (::mount("tavik-soak", mountPoint_.c_str(), "tmpfs", MS_REMOUNT,
                SizeOption(bytes).c_str()) != 0) {
        Fail("remount tmpfs");
    }
}

std::uint64_t PrivateTmpfs::Used() const {
    struct statvfs st {};
    if (::statvfs(mountPoint_.c_str(), &st) != 0) {
        Fail("statvfs");
    }
    // Counts whole blocks in use (total minus free, times the fragment size), not file lengths.
    return static_cast<std::uint64_t>(st.f_blocks - st.f_bfree) * st.f_frsize;
}

void PrivateTmpfs::Unmount() {
    // On failure Fail throws before mounted_ is cleared, so the mount still counts as live.
    if (mounted_ && ::umount2(mountPoint_.c_str(), MNT_DETACH) != 0) {
        Fail("umount tmpfs");
    }
    mounted_ = false;
}

} // namespace tavik::soak
