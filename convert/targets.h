#pragma once
// What the entries of a list lead to: the folder and the name of each entry's file, found the way
// the batch decides on it, and the set of every file the list names.
//
// A listed symbolic link is followed only where the kernel's protected-symlinks rule would follow
// it even in a shared folder: the link belongs to the running user, or to the owner of the folder
// that holds it and that folder is not world-writable with the sticky bit. Any other listed link
// stops the command with 5 before anything is touched: another user's link must never make the
// batch rewrite a file that user could not write.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "convert.h"
#include "platform/runtime/file_ops.h"

namespace tavik::batch {

// A folder, by identity, and a name in it.
struct EntryKey {
    std::uint64_t Device;
    std::uint64_t Inode;
    std::string Name;
    auto operator<=>(const EntryKey&) const = default;
};

// A regular file that an entry leads to.
struct Target {
    std::string FolderPath; // the folder that holds it, as the entry (or its link) spells it
    std::string Name;       // its name in that folder
    struct stat Info;       // what stood at the name when it was looked up
    EntryKey Key;
};

// Folder identities by path, each looked up once per command: the batch renames and creates
// files, never folders, so what a folder path leads to stays put while it runs.
class FolderIds {
public:
    const std::optional<rtl::FileInfo>& Of(const std::string& folder);

private:
    std::map<std::string, std::optional<rtl::FileInfo>> ids_;
};

// What the entry's path leads to, or nothing when the entry is no regular file. Raises 2 or 3
// when it leads nowhere, 3 for a path with a NUL byte (before anything is looked up), 5 for a
// link the rule above refuses.
std::optional<Target> FindTarget(const std::string& entryPath, FolderIds& folders);

// True when the entry's path itself is a symbolic link.
bool IsLink(const std::string& entryPath);

// The files the list names, ticked or not, by the same identity as the entries: each entry's
// own name (a link too) and the file it leads to. A path with a NUL byte names none.
std::set<EntryKey> ListedFiles(const std::vector<TargetEntry>& entries, FolderIds& folders);

} // namespace tavik::batch
