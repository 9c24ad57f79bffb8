#pragma once
// File-system operations of the run time, by path. Operations that the system refuses raise
// IoError; look-ups report "not there" by an empty result instead.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace tavik::rtl {

enum class FileKind { Regular, Directory, Symlink, Other };

struct FileInfo {
    FileKind Kind;
    mode_t Permissions; // mode & 07777
    std::int64_t Size;
    std::uint64_t Device;
    std::uint64_t Inode;
};

// Renames `from` to `to`; refuses, with kErrAlreadyExists, when `to` exists.
void RenameFile(const std::string& from, const std::string& to);
// Deletes the file.
void DeleteFile(const std::string& path);
// True for an existing file (following a symbolic link), false for a directory or nothing.
bool FileExists(const std::string& path);
// What is at `path`, the link itself when `path` is a symbolic link; empty when nothing is.
std::optional<FileInfo> LookUpEntry(const std::string& path);
// What is at `path` after following symbolic links; empty when nothing is.
std::optional<FileInfo> LookUpTarget(const std::string& path);
// The size of the file found at `path`, whatever it is; empty when the search finds nothing.
std::optional<std::int64_t> FindFileSize(const std::string& path);
// The absolute path with every symbolic link resolved; raises when it cannot be resolved.
std::string ResolvePath(const std::string& path);
// Copies the whole content of the open file `from`, from its start, to the end of the open file
// `to`; `path` names the file in errors.
void CopyContent(int from, int to, const std::string& path);
// The name part of a path: what follows the last "/".
std::string_view NamePart(std::string_view path);
// The folder part of a path: what precedes the last "/" ("." when there is none, "/" for root).
std::string FolderPart(std::string_view path);

} // namespace tavik::rtl
