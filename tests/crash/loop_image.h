#pragma once
// File system images on loop devices, for power cuts: a private mount namespace, a loop device
// over an image file, mounts in it, and a copy of the block device that holds only what has
// reached the device (read with O_DIRECT, below every cache of the mounted file system).

#include <optional>
#include <string>
#include <vector>

namespace tavik::crash {

// Enters a mount namespace of this process's own (mounts made from here on are invisible to
// other processes and go with this one). False, with the reason in `why`, where refused.
bool EnterPrivateMounts(std::string& why);

class LoopDevice {
public:
    // Attaches a free loop device to the image. Empty, with the reason in `why`, where refused.
    static std::optional<LoopDevice> Attach(const std::string& image, std::string& why);
    LoopDevice(LoopDevice&& other) noexcept;
    LoopDevice& operator=(LoopDevice&&) = delete;
    ~LoopDevice();
    const std::string& Path() const { return path_; }

private:
    LoopDevice(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_ = -1;
};

// What a kind of file system needs: its image size, how to make it, its mount options.
struct FsKind {
    std::string Name;        // "ext4", "xfs", "btrfs", "exfat", "vfat"
    std::string Mkfs;        // the program that makes it
    long long ImageBytes;    // the smallest image it takes comfortably
    std::string Options;     // mount options of the file system under test
    std::string CopyOptions; // mount options of a copy (beside the original)
    // Where the kernel has no driver for it: the user-space (FUSE) program that mounts it, given
    // the device and the folder after these words ("mount.exfat-fuse"); empty for the kernel's.
    std::vector<std::string> FuseMount = {};
};
// exFAT and FAT (vfat) keep no hard links and offer no exchange of names; they are mounted by the
// kernel where it has their driver, else (exFAT only) through FUSE (exfat-fuse). Empty, with the
// reason in `why`, where neither the maker nor a driver is there.
std::optional<FsKind> FindFsKind(const std::string& name, std::string& why);

// Makes a sparse image file of the kind's size holding a fresh file system.
void MakeImage(const FsKind& kind, const std::string& image);
void Mount(const std::string& device, const std::string& folder, const std::string& type,
           const std::string& options);
// Mounts a device of that kind, through its FUSE program where it has one; `copy` for a copy.
void MountKind(const FsKind& kind, const std::string& device, const std::string& folder, bool copy);
void Unmount(const std::string& folder);
// Copies the whole block device to the file `to`. The kernel may go on writing to the device
// while it is read (journal commits, the writeback of dirty pages), and then the copy mixes
// blocks from before and after those writes: a state no power cut can leave. Returns true when
// no write was under way or done on the device from the start of the copy to its end (the
// device's own counts of writes, discards and requests in flight did not move), so that the copy
// is the device as it stood at one moment.
bool CopyDevice(const std::string& device, const std::string& to);
// Repairs a copy the way a boot would (journal replay, orphans); the checker's exit status, where
// 4 and above mean damage it could not mend. Kinds without an offline checker return 0: their
// log is replayed by the mount.
int RepairCopy(const FsKind& kind, const std::string& device);

// Where a series of power cuts runs: a fresh file system of a kind in an image in Dir (made
// canonical), on a loop device, mounted at Dir/mnt in this process's own mount namespace.
struct PowerCutStage {
    FsKind Kind;
    std::string Dir;
    LoopDevice Device;
    std::string Mnt;
};
// Sets the stage up for the file system named `fsName`. Empty, with the reason in `why`, where
// the machine refuses any of it (not root, no such file system, no private mounts, no loop
// device); nothing is left in `dir` then.
std::optional<PowerCutStage> SetPowerCutStage(const std::string& fsName, const std::string& dir,
                                              std::string& why);
// Unmounts the stage's file system and removes its folder.
void ClearPowerCutStage(const PowerCutStage& stage);

} // namespace tavik::crash
