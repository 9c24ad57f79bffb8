#pragma once
// A small tmpfs in a mount namespace of this process's own, so that a folder can be made to fill
// up part-way through a batch. The mount is invisible outside this process and goes with it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavik::soak {

class PrivateTmpfs {
public:
    // Enters a private mount namespace. Empty, with the reason in `why`, where the machine does
    // not allow it (no privilege, no namespaces).
    static std::optional<PrivateTmpfs> Enter(const std::filesystem::path& mountPoint,
                                             std::string& why);

    PrivateTmpfs(PrivateTmpfs&& other) noexcept;
    PrivateTmpfs& operator=(PrivateTmpfs&&) = delete;
    ~PrivateTmpfs();

    // Mounts a fresh, empty tmpfs of `bytes` at the mount point (unmounting the last one).
    void Mount(std::uint64_t bytes);
    // Changes the size of the mounted tmpfs; it must hold what it already holds.
    void Resize(std::uint64_t bytes);
    // Bytes in use on the mounted tmpfs.
    std::uint64_t Used() const;
    void Unmount();
    const std::filesystem::path& Path() const { return mountPoint_; }

private:
    explicit PrivateTmpfs(std::filesystem::path mountPoint);

    std::filesystem::path mountPoint_;
    bool mounted_ = false;
};

} // namespace tavik::soak
