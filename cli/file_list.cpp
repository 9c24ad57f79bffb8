/*
 * Builds one run's list of paths. A plain path is appended as given, while a folder with recursion
 * is walked depth first and its files are appended in sorted order. A folder that cannot be read
 * is recorded in Failures, and the walk goes on. The set of visited folders lives in the FileList,
 * so it covers every AddPath call on the same list. ReadNames splits a name list, and
 * FirstNameWithNul finds a name that cannot be a file.
 */
#include "file_list.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <sys/stat.h>
#include <system_error>

#include "convert/convert.h"
#include "platform/runtime/io_error.h"

namespace tavik::cli {
namespace {

namespace fs = std::filesystem;

bool IsListedInWalk(const std::string& name) {
    // Used only inside a walk, so a .bak file named directly is still listed by AddPath's first
    // branch.
    return !name.ends_with(".bak") && !IsEngineTempName(name);
}

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

void Fail(FileList& list, const std::string& path, const std::error_code& error) {
    list.Failures.push_back({path, rtl::CodeFromErrno(error.value(), path)});
}

// True the first time the walk comes to the folder at `path`.
bool FirstVisit(FileList& list, const std::string& path) {
    struct stat st {};
    // A folder that stat cannot read counts as new, so the directory iterator meets the same error
    // and Fail records it.
    if (::stat(path.c_str(), &st) != 0) {
        // The iterator below reports what is wrong with it.
        return true;
    }
    return list.FoldersWalked
        .emplace(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino))
        .second;
}

// The files under `folder`, in the order the folder hands them over.
void Walk(FileList& list, const std::string& folder, std::vector<std::string>& found) {
    if (!FirstVisit(list, folder)) {
        return;
    }
    std::error_code error;
    fs::directory_iterator it(fs::path(folder), error);
    if (error) {
        Fail(list, folder, error);
        return;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().native();
        const std::string path = Joined(folder, name);
        // symlink_status does not follow links, so a link is neither a directory nor a regular
        // file here and is passed over.
        const fs::file_status status = it->symlink_status(error);
        if (error) {
            Fail(list, path, error);
            // Cleared so that this entry's error is not mistaken for a failed increment at the
            // check after the loop.
            error.clear();
            continue;
        }
        if (fs::is_directory(status)) {
            Walk(list, path, found);
        } else if (fs::is_regular_file(status) && IsListedInWalk(name)) {
            found.push_back(path);
        }
    }
    if (error) {
        Fail(list, folder, error);
    }
}

} // namespace

void AddPath(FileList& list, const std::string& path, bool recursive) {
    std::error_code error;
    // is_directory follows links, so a link to a folder named with -r is walked. On error it
    // returns false and the path is listed as given.
    if (!recursive || !fs::is_directory(fs::path(path), error)) {
        list.Paths.push_back(path);
        return;
    }
    std::vector<std::string> found;
    Walk(list, path, found);
    // In byte order, "docs/a.txt" sorts before "docs/a/z.txt" because '.' is below '/'. Only this
    // folder's files are sorted, and they go after any earlier paths.
    std::sort(found.begin(), found.end());
    list.Paths.insert(list.Paths.end(), std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
}

std::optional<std::size_t> FirstNameWithNul(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].find('\0') != std::string::npos) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ReadNames(std::istream& in, bool nulSeparated) {
    const char end = nulSeparated ? '\0' : '\n';
    std::vector<std::string> names;
    std::string name;
    // getline still returns a final name that lacks its end byte. For example, "a\n\nb" gives
    // {"a","b"}.
    while (std::getline(in, name, end)) {
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
        // After the move the string's content is unspecified, and clearing it keeps each read
        // starting from empty.
        name.clear();
    }
    return names;
}

} // namespace tavik::cli
