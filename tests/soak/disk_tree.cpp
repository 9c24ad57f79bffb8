/*
 * Walks everything below a folder, without following links, into the model's tree keyed by path
 * relative to the top. Links keep their target. Folders keep their permission bits. Any other
 * entry is read whole as a file, with its mode, its size-and-hash digest and counts of files and
 * bytes read. Given a converter and a map, each distinct content is converted once, and its
 * converted digest is stored under the original digest.
 */
#include "disk_tree.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>

namespace tavik::soak {
namespace fs = std::filesystem;

// The digest pairs the length with the hash, so contents of different sizes never share a digest.
model::Digest DigestOf(std::span<const std::uint8_t> bytes) {
    // FNV-1a, 64 bits, over the bytes; the size travels beside it.
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001B3ULL;
    }
    return {bytes.size(), hash};
}

namespace {

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(fs::file_size(path));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Fails on a short read, and also when bytes remain past the size reported just before. This
    // happens when the file grew in between.
    if (!in || in.peek() != std::char_traits<char>::eof()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return bytes;
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        throw std::runtime_error("cannot look up " + path.string());
    }
    // The mask drops the file-type bits and keeps permissions with the setuid, setgid and sticky
    // bits.
    return st.st_mode & 07777;
}

} // namespace

DiskTree ReadDiskTree(const fs::path& top, const ReferenceConverter& convert,
                      std::map<model::Digest, model::Digest>* conversions) {
    DiskTree result;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& path = it->path();
        const std::string name = path.lexically_relative(top).string();
        model::Node node;
        // symlink_status looks at the link itself, so a link to a folder is recorded as a link and
        // is not descended into.
        const auto status = fs::symlink_status(path);
        if (fs::is_symlink(status)) {
            node.Kind = model::NodeKind::Link;
            node.LinkTarget = fs::read_symlink(path).string();
        } else if (fs::is_directory(status)) {
            node.Kind = model::NodeKind::Folder;
            node.Mode = ModeOf(path);
        } else {
            node.Kind = model::NodeKind::File;
            node.Mode = ModeOf(path);
            const auto bytes = ReadBytes(path);
            node.Content = DigestOf(bytes);
            result.BytesRead += bytes.size();
            ++result.Files;
            // A content met before is not converted again; the map's first entry for it stands.
            if (convert && conversions != nullptr && conversions->count(node.Content) == 0) {
                (*conversions)[node.Content] = DigestOf(convert(bytes));
            }
        }
        result.Tree[name] = node;
    }
    return result;
}

} // namespace tavik::soak
