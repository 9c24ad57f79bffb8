#pragma once
// The list of files one run works on, gathered from the command line, folders and name lists.
//
// A folder with --recursive gives its regular files, with the paths spelled from the folder as
// given ("docs/" + "a.txt"), in byte order of those paths. Left out inside the folder: names
// ending in ".bak" (backups of other files), the engine's own temporary files, symbolic links of
// any kind (a link is followed only when it is named on the command line or in a list), and
// anything that is not a regular file or a folder. A path that is not a folder, or any path
// without --recursive, is listed as it is; the batch decides what to do with it.
//
// A walk enters no folder twice, by device and inode, however it is reached (a bind mount inside
// itself, the same folder named twice), so that no input can make it run away.

#include <cstdint>
#include <istream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavik::cli {

// A folder or a list that could not be read.
struct ListFailure {
    std::string Path;
    int Code; // rtl::IoError code
};

struct FileList {
    std::vector<std::string> Paths;
    std::vector<ListFailure> Failures;
    std::set<std::pair<std::uint64_t, std::uint64_t>> FoldersWalked; // device, inode
};

// Appends `path` to the list, or with `recursive` and a folder at `path`, the folder's files.
void AddPath(FileList& list, const std::string& path, bool recursive);

// The names `in` holds, each ended by a newline or, with `nulSeparated`, by a NUL byte (the last
// one may lack its end). Empty names are left out; no other byte is changed.
std::vector<std::string> ReadNames(std::istream& in, bool nulSeparated);

// The first of `names` that holds a NUL byte, which no file name can: its index.
std::optional<std::size_t> FirstNameWithNul(const std::vector<std::string>& names);

} // namespace tavik::cli
