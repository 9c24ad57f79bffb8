#pragma once
// Small helpers of the soak's GoogleTest suites: a temporary folder, whole-file reads and
// writes, a status sink that ignores everything, and the batch run over one list.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "convert/convert.h"

namespace tavik::soak {

using Bytes = std::vector<std::uint8_t>;

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& rel) const { return (path_ / rel).string(); }

private:
    std::filesystem::path path_;
};

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes, unsigned mode = 0644);

// Runs the batch over the entries; returns the code it stops with, if any.
std::optional<int> RunBatch(const std::vector<TargetEntry>& entries, ConvertType direction,
                            EolKind srcEol = 0, EolKind dstEol = 0);
// The same, every entry ticked.
std::optional<int> RunBatch(const std::vector<std::string>& paths, ConvertType direction,
                            EolKind srcEol = 0, EolKind dstEol = 0);

} // namespace tavik::soak
