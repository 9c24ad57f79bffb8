#pragma once
// Reading a folder tree from disk into the model's form, with the digest of every file and,
// on request, the digest of the reference conversion of every file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>

#include "tests/model/folder_model.h"

namespace tavik::soak {

model::Digest DigestOf(std::span<const std::uint8_t> bytes);

struct DiskTree {
    model::Tree Tree;
    std::uint64_t BytesRead = 0;
    std::uint64_t Files = 0;
};

// Converts one file's bytes the way the reference says; empty for a plain read.
using ReferenceConverter = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t>)>;

// Everything under `top` (not `top` itself), links not followed. With `convert`, `conversions`
// receives the digest of the conversion of every file's content.
DiskTree ReadDiskTree(const std::filesystem::path& top, const ReferenceConverter& convert = {},
                      std::map<model::Digest, model::Digest>* conversions = nullptr);

} // namespace tavik::soak
