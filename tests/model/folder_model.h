#pragma once
// A model of a folder tree and of what one CONVERT command does to it, written from the batch's
// rules rather than from its code. Paths inside a tree are relative to its top folder, with
// components joined by "/" ("" is the top folder itself); file contents are digests.
//
// The rules, per ticked entry in list order:
// - An entry that names nothing stops the command with 2 (3 when its folder is missing too). A
//   symbolic link is followed to its file; a link that leads nowhere stops it with 2.
// - An entry that is no regular file (a directory) is skipped, and so is one whose file was met
//   before under any spelling of its path.
// - The backup is the file's path with ".bak" appended. A backup name longer than a file name
//   can be stops the command with 3, the file untouched. An old backup that is a writable file
//   may go, unless the list names it (as an entry, ticked or not, or as where an entry's link
//   leads); one that stays (listed, read-only, a folder) stops the command with 183, the file
//   untouched.
// - A read-only file stops the command with 5; the file and its old backup stay untouched.
// - A file whose old backup is a file (not a link) that may go and converts exactly to the file
//   was converted by an earlier run: it is left as it is, and so is its backup.
// - Otherwise the file's path holds its conversion with the file's permission bits, and the
//   backup holds the original file.
// A fault the model cannot foresee (a disk that fills, a limit of open files reached) strikes
// after those checks: the command stops with the fault's code, the file and its old backup
// untouched.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tavik::model {

struct Digest {
    std::uint64_t Size = 0;
    std::uint64_t Hash = 0;
    auto operator<=>(const Digest&) const = default;
};

enum class NodeKind { File, Folder, Link };

struct Node {
    NodeKind Kind = NodeKind::File;
    mode_t Mode = 0;        // permission bits (files and folders)
    Digest Content;         // files
    std::string LinkTarget; // links, as written
    bool operator==(const Node&) const = default;
};

using Tree = std::map<std::string, Node>;

// One entry of the list as the model takes it: its path relative to the tree's top folder.
struct ModelEntry {
    std::string Path;
    bool Checked;
};

// A fault struck while the `TickedIndex`-th ticked entry (counting from 0) converted, with the
// error code `Code`: 112 for a full disk, 4 for the limit of open files.
struct InjectedFault {
    std::size_t TickedIndex;
    int Code;
};

struct BatchResult {
    Tree After;
    std::optional<int> ErrorCode;         // the code the command stops with, if it stops
    std::optional<std::size_t> StoppedAt; // the ticked entry it stops at (from 0)
    std::size_t Converted = 0;
    std::size_t AlreadyConverted = 0;
    std::size_t LeftUnchanged = 0; // not faithful: the file and its old backup stay as they were
    std::size_t SkippedFolders = 0;
    std::size_t SkippedRepeats = 0;
    std::size_t SkippedBackups = 0; // PATH.bak of another ticked entry
    std::size_t FollowedLinks = 0;
};

// The digest of the conversion of the file whose content has `original` as its digest.
using ConvertedDigest = std::function<Digest(const Digest& original)>;

// Whether the conversion of the file whose content has `original` as its digest is faithful (the
// converters' check finds nothing). A file that is not is left unchanged, unless it is a repeat:
// the check of a repeat compares the designed conversion of PATH.bak, faithful or not.
using FaithfulDigest = std::function<bool(const Digest& original)>;

// `faithful` empty: every conversion is faithful.
BatchResult ModelBatch(const Tree& before, const std::vector<ModelEntry>& entries,
                       const ConvertedDigest& converted, std::optional<InjectedFault> fault = {},
                       const FaithfulDigest& faithful = {});

// Where `path` leads in `tree`, every link followed; empty when it leads nowhere.
std::optional<std::string> ResolveInTree(const Tree& tree, const std::string& path);

} // namespace tavik::model
