/*
 * Builds the stage for power-cut tests and the tools that read it back. It finds which file system
 * kinds this machine can make and mount, makes an image file, binds it to a free loop device and
 * mounts it inside a mount namespace of this process's own. SetPowerCutStage runs these steps in
 * this order: root check, FindFsKind, EnterPrivateMounts, MakeImage, Attach, then MountKind.
 * ClearPowerCutStage undoes the mount and the folder. CopyDevice reads the raw device and uses the
 * kernel's counts of writes to tell whether the copy shows one moment, and RepairCopy runs the
 * kind's checker on such a copy. Refusals by the machine come back empty with a reason, while
 * later failures throw runtime_error.
 */
#include "loop_image.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/loop.h>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "child.h"

namespace tavik::crash {
namespace {

// Reads errno, so it must be called right after the failing call, before anything else can
// overwrite errno.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Looks only in these four folders, not along PATH; `name` is appended to each folder as given.
bool HasProgram(const std::string& name) {
    for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"}) {
        if (::access((dir + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// Throws, with the child's output, unless the child exited on its own with status 0.
void Run(const std::vector<std::string>& argv) {
    const ChildResult result = RunChild({argv, {}, std::chrono::seconds(120), true});
    if (!result.Exited || result.ExitCode != 0) {
        throw std::runtime_error(argv[0] + " failed: " + result.Output);
    }
}

} // namespace

bool EnterPrivateMounts(std::string& why) {
    if (::unshare(CLONE_NEWNS) != 0) {
        why = std::string("unshare(CLONE_NEWNS) refused: ") + std::strerror(errno);
        return false;
    }
    // After unshare the namespace holds a copy of the mount table; marking / recursively private
    // stops mounts made here from spreading back to the host's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        why = std::string("making / private refused: ") + std::strerror(errno);
        return false;
    }
    return true;
}

std::optional<LoopDevice> LoopDevice::Attach(const std::string& image, std::string& why) {
    // A missing control device counts as a refusal and returns empty, but an image that cannot be
    // opened throws, since the caller has just made it.
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        why = std::string("/dev/loop-control: ") + std::strerror(errno);
        return std::nullopt;
    }
    const int backing = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (backing < 0) {
        ::close(control);
        Fail("open " + image);
    }
    // Another process may take the free device between the question and the attach: ask again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Returns the number of a loop device that is bound to nothing; another process may still
        // take it before LOOP_SET_FD.
        const int n = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (n < 0) {
            why = std::string("no free loop device: ") + std::strerror(errno);
            break;
        }
        const std::string path = "/dev/loop" + std::to_string(n);
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            // A device node that cannot be opened is skipped without the pause below.
            continue;
        }
        // Fails when another process bound the device first; then the loop pauses 10 ms and asks
        // again, up to 50 times (about half a second of pauses).
        if (::ioctl(fd, LOOP_SET_FD, backing) == 0) {
            loop_info64 info{};
            // With autoclear the kernel unbinds the device once its last user lets go, even if
            // this process dies before the destructor runs; the result of the status call is
            // ignored.
            info.lo_flags = LO_FLAGS_AUTOCLEAR;
            ::ioctl(fd, LOOP_SET_STATUS64, &info);
            ::close(backing);
            ::close(control);
            return LoopDevice(path, fd);
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Set only when every attempt failed without an error from LOOP_CTL_GET_FREE.
    if (why.empty()) {
        why = "no loop device could be attached";
    }
    ::close(backing);
    ::close(control);
    return std::nullopt;
}

LoopDevice::LoopDevice(LoopDevice&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
    // A moved-from object gets -1, so its destructor cannot unbind the device the new owner holds.
    other.fd_ = -1;
}

LoopDevice::~LoopDevice() {
    // Results are ignored, so the destructor never throws.
    if (fd_ >= 0) {
        ::ioctl(fd_, LOOP_CLR_FD, 0);
        ::close(fd_);
    }
}

namespace {

// /proc/filesystems lines look like "nodev\tname" or "\tname". The name must end the line and be
// preceded by a tab (or be the whole line), so "fat" does not match "\tvfat", where 'v' comes
// before it.
bool KernelHas(const std::string& type) {
    std::ifstream in("/proc/filesystems");
    for (std::string line; std::getline(in, line);) {
        if (line.size() >= type.size() &&
            line.compare(line.size() - type.size(), type.size(), type) == 0 &&
            (line.size() == type.size() || line[line.size() - type.size() - 1] == '\t')) {
            return true;
        }
    }
    return false;
}

// A file system without hard links: the kernel's driver, or its FUSE program.
std::optional<FsKind> FatKind(const std::string& name, const std::string& mkfs,
                              const std::string& fuse, std::vector<std::string> fuseArgs,
                              std::string& why) {
    if (!HasProgram(mkfs)) {
        why = mkfs + " is not installed";
        return std::nullopt;
    }
    // 64 MiB, with no mount options for either the original or a copy.
    FsKind kind{name, mkfs, 64ll << 20, "", ""};
    // The kernel's driver wins; FuseMount stays empty, so MountKind uses mount(2).
    if (KernelHas(name)) {
        return kind;
    }
    if (!HasProgram(fuse)) {
        why = "no " + name + " driver: the kernel has none, and " + fuse + " is not installed";
        return std::nullopt;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why = "no " + name + " driver: the kernel has none, and /dev/fuse is not there";
        return std::nullopt;
    }
    // The FUSE program comes first, then the fixed words; MountKind appends the device and the
    // folder.
    fuseArgs.insert(fuseArgs.begin(), fuse);
    kind.FuseMount = std::move(fuseArgs);
    return kind;
}

} // namespace

std::optional<FsKind> FindFsKind(const std::string& name, std::string& why) {
    if (name == "exfat") {
        return FatKind(name, "mkfs.exfat", "mount.exfat-fuse", {}, why);
    }
    if (name == "vfat") {
        // Only the kernel's driver: fusefat 0.1a cuts long names to their first 13 characters
        // and can spin without end, which no test of the engine can tell from a fault of its own.
        if (!KernelHas(name)) {
            why = "no vfat driver in the kernel (fusefat is not used: it cuts long names)";
            return std::nullopt;
        }
        // The empty FUSE name is never reached, since the kernel's driver was just found.
        return FatKind(name, "mkfs.vfat", "", {}, why);
    }
    FsKind kind;
    if (name == "ext4") {
        // Journal commits every second, so that a cut a second after a step shows what the
        // journal has made of it.
        kind = {"ext4", "mkfs.ext4", 64ll << 20, "commit=1", ""};
    } else if (name == "xfs") {
        // XFS refuses to mount a second file system with the same UUID, and a copy carries the
        // original's.
        kind = {"xfs", "mkfs.xfs", 320ll << 20, "", "nouuid"};
    } else if (name == "btrfs") {
        kind = {"btrfs", "mkfs.btrfs", 256ll << 20, "commit=1", ""};
    } else {
        why = "unknown file system " + name;
        return std::nullopt;
    }
    if (!HasProgram(kind.Mkfs)) {
        why = kind.Mkfs + " is not installed";
        return std::nullopt;
    }
    return kind;
}

void MakeImage(const FsKind& kind, const std::string& image) {
    // ftruncate extends the file without writing data, so the image is sparse.
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, kind.ImageBytes) != 0) {
        Fail("image " + image);
    }
    ::close(fd);
    if (kind.Name == "ext4") {
        // Lazy init off makes mkfs write inode tables and the journal now, instead of the kernel
        // doing so in the background after mount, where those writes would move CopyDevice's
        // counts.
        Run({kind.Mkfs, "-q", "-F", "-E", "lazy_itable_init=0,lazy_journal_init=0", image});
    } else if (kind.Name == "exfat" || kind.Name == "vfat") {
        Run({kind.Mkfs, image});
    } else {
        Run({kind.Mkfs, "-q", "-f", image});
    }
}

void Mount(const std::string& device, const std::string& folder, const std::string& type,
           const std::string& options) {
    if (::mount(device.c_str(), folder.c_str(), type.c_str(), 0,
                options.empty() ? nullptr : options.c_str()) != 0) {
        Fail("mount " + device + " on " + folder);
    }
}

void MountKind(const FsKind& kind, const std::string& device, const std::string& folder,
               bool copy) {
    if (kind.FuseMount.empty()) {
        // `copy` selects CopyOptions, as with "nouuid" for XFS; kinds mounted through FUSE take no
        // options.
        Mount(device, folder, kind.Name, copy ? kind.CopyOptions : kind.Options);
        return;
    }
    std::vector<std::string> argv = kind.FuseMount;
    argv.push_back(device);
    argv.push_back(folder);
    Run(argv);
}

void Unmount(const std::string& folder) {
    if (::umount2(folder.c_str(), 0) != 0) {
        Fail("umount " + folder);
    }
}

namespace {

// The device's counts of writes and discards done, and of requests in flight
// (/sys/block/NAME/stat: fields 5-7 are writes, 9 requests in flight, 12-14 discards).
std::vector<unsigned long long> WriteCounts(const std::string& device) {
    // For example, "/dev/loop3" gives "loop3".
    const std::string name = device.substr(device.rfind('/') + 1);
    std::ifstream in("/sys/block/" + name + "/stat");
    std::vector<unsigned long long> fields;
    for (unsigned long long v = 0; in >> v;) {
        fields.push_back(v);
    }
    if (fields.size() < 14) {
        throw std::runtime_error("no counts of writes for " + device);
    }
    // Fields 5, 7, 9, 12 and 14 by count from one: write requests, written sectors, requests in
    // flight, discard requests and discarded sectors.
    return {fields[4], fields[6], fields[8], fields[11], fields[13]};
}

bool Idle(const std::vector<unsigned long long>& counts) {
    // counts[2] is the number of requests in flight.
    return counts[2] == 0;
}

} // namespace

bool CopyDevice(const std::string& device, const std::string& to) {
    constexpr std::size_t kChunk = 1 << 20;
    const auto before = WriteCounts(device);
    // O_DIRECT reads past the block device's page cache, and it needs the 4096-aligned buffer
    // below.
    const int in = ::open(device.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (in < 0) {
        Fail("open " + device);
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        Fail("create " + to);
    }
    std::unique_ptr<void, decltype(&std::free)> buf(std::aligned_alloc(4096, kChunk), &std::free);
    for (;;) {
        const ssize_t n = ::read(in, buf.get(), kChunk);
        if (n < 0) {
            Fail("read " + device);
        }
        if (n == 0) {
            break;
        }
        // A short write is treated as a failure.
        if (::write(out, buf.get(), static_cast<std::size_t>(n)) != n) {
            Fail("write " + to);
        }
    }
    ::close(in);
    ::close(out);
    const auto after = WriteCounts(device);
    // All five counts must match, and in flight must be zero at both ends: nothing was under way
    // at the start or end, and nothing was done between.
    return Idle(before) && Idle(after) && before == after;
}

// XFS and btrfs return 0, as do exFAT and vfat when their checker is not installed.
int RepairCopy(const FsKind& kind, const std::string& device) {
    std::vector<std::string> argv;
    if (kind.Name == "ext4") {
        argv = {"e2fsck", "-fy", device};
    } else if (kind.Name == "exfat" && HasProgram("fsck.exfat")) {
        argv = {"fsck.exfat", "-y", device};
    } else if (kind.Name == "vfat" && HasProgram("fsck.vfat")) {
        argv = {"fsck.vfat", "-a", device};
    } else {
        return 0;
    }
    const ChildResult result = RunChild({argv, {}, std::chrono::seconds(120), true});
    // A child that did not exit on its own gets 8, which reads as damage it could not mend, since
    // 4 and above mean that.
    return result.Exited ? result.ExitCode : 8;
}

std::optional<PowerCutStage> SetPowerCutStage(const std::string& fsName, const std::string& dir,
                                              std::string& why) {
    if (::geteuid() != 0) {
        why = "power cuts need root (loop devices and mounts)";
        return std::nullopt;
    }
    auto kind = FindFsKind(fsName, why);
    if (!kind || !EnterPrivateMounts(why)) {
        return std::nullopt;
    }
    std::filesystem::create_directories(dir);
    // The folder must exist before canonical() can resolve it; the image and the mount point go
    // under the resolved path.
    const std::string canonical = std::filesystem::canonical(dir).string();
    const std::string image = canonical + "/fs.img";
    MakeImage(*kind, image);
    auto device = LoopDevice::Attach(image, why);
    // The image made above is removed with the folder.
    if (!device) {
        std::filesystem::remove_all(canonical);
        return std::nullopt;
    }
    const std::string mnt = canonical + "/mnt";
    std::filesystem::create_directories(mnt);
    MountKind(*kind, device->Path(), mnt, false);
    // The stage owns the LoopDevice; the device is unbound only when the stage is destroyed.
    return PowerCutStage{std::move(*kind), canonical, std::move(*device), mnt};
}

void ClearPowerCutStage(const PowerCutStage& stage) {
    Unmount(stage.Mnt);
    // Does not unbind the loop device; that happens when the stage's LoopDevice is destroyed.
    std::filesystem::remove_all(stage.Dir);
}

} // namespace tavik::crash
