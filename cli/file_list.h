#pragma once
// The list of files one run works on, gathered from the command line, folders and name lists.
//
// A folder with --recursive gives its regular files, with the paths spelled from the folder as
// given ("docs/" + "a.txt"), in byte order of those paths. Left out inside the folder: names
// ending in ".bak" (backups of other files), the engine's own temporary files, symbolic links of
// any kind (a link is followed only when it is named on the command line or in a list), and
// anything that is not a regular file or a folder. A path that is not a folder, or any path
// without --recursive, is listed as it is; the batch decides what to do with it.

#include <istream>
#include <string>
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
};

// Appends `path` to the list, or with `recursive` and a folder at `path`, the folder's files.
void AddPath(FileList& list, const std::string& path, bool recursive);

// The names `in` holds, each ended by a newline or, with `nulSeparated`, by a NUL byte (the last
// one may lack its end). Empty names are left out; no other byte is changed.
std::vector<std::string> ReadNames(std::istream& in, bool nulSeparated);

} // namespace tavik::cli
