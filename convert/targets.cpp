#include "targets.h"

#include <unistd.h>

#include "platform/runtime/folder.h"
#include "platform/runtime/io_error.h"

namespace tavik::batch {
namespace {

constexpr int kMaxLinkHops = 40;

// No file name holds a NUL byte; the system would take only the part before it, so that
// PATH + ".bak" would name PATH itself.
bool HoldsNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

bool MayFollow(const struct stat& link, const struct stat& folder) {
    if (link.st_uid == ::geteuid()) {
        return true;
    }
    const bool shared = (folder.st_mode & S_IWOTH) != 0 && (folder.st_mode & S_ISVTX) != 0;
    return link.st_uid == folder.st_uid && !shared;
}

// Where the link at `path` points, as a path; raises 5 when the rule refuses the link or the
// link changed while it was read.
std::string FollowLink(const std::string& path) {
    const rtl::Folder folder(rtl::FolderPart(path));
    const std::string name(rtl::NamePart(path));
    const auto before = folder.LookUp(name);
    if (!before) {
        rtl::RaiseNotFound(path);
    }
    if (!S_ISLNK(before->st_mode) || !MayFollow(*before, folder.Info())) {
        throw rtl::IoError(rtl::kErrAccessDenied, path);
    }
    const std::string target = folder.ReadLink(name);
    const auto after = folder.LookUp(name);
    if (!after || !rtl::SameFile(*before, *after) || after->st_uid != before->st_uid ||
        after->st_ctim.tv_sec != before->st_ctim.tv_sec ||
        after->st_ctim.tv_nsec != before->st_ctim.tv_nsec) {
        throw rtl::IoError(rtl::kErrAccessDenied, path);
    }
    if (!target.empty() && target.front() == '/') {
        return target;
    }
    const std::string from = rtl::FolderPart(path);
    return (from == "/" ? "/" : from + "/") + target;
}

std::optional<struct stat> LookUp(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return st;
}

// Follows links from `path` to what they lead to, each under the rule when `checked`.
std::pair<std::string, std::optional<struct stat>> Resolve(const std::string& entryPath,
                                                           bool checked) {
    std::string path = entryPath;
    auto info = LookUp(path);
    for (int hops = 0; info && S_ISLNK(info->st_mode); ++hops) {
        if (hops == kMaxLinkHops) {
            throw rtl::IoError(rtl::kErrPathNotFound, entryPath);
        }
        if (checked) {
            path = FollowLink(path);
        } else {
            path = rtl::ResolvePath(path);
        }
        info = LookUp(path);
    }
    return {path, info};
}

} // namespace

const std::optional<rtl::FileInfo>& FolderIds::Of(const std::string& folder) {
    auto found = ids_.find(folder);
    if (found == ids_.end()) {
        found = ids_.emplace(folder, rtl::LookUpTarget(folder)).first;
    }
    return found->second;
}

bool IsLink(const std::string& entryPath) {
    if (HoldsNul(entryPath)) {
        return false;
    }
    const auto info = LookUp(entryPath);
    return info && S_ISLNK(info->st_mode);
}

std::optional<Target> FindTarget(const std::string& entryPath, FolderIds& folders) {
    if (HoldsNul(entryPath)) {
        throw rtl::IoError(rtl::kErrPathNotFound, entryPath);
    }
    const auto entry = LookUp(entryPath);
    if (!entry) {
        rtl::RaiseNotFound(entryPath);
    }
    const auto [path, info] = Resolve(entryPath, true);
    if (!info) {
        // A link that leads nowhere is reported as its entry: 2.
        rtl::RaiseNotFound(entryPath);
    }
    if (!S_ISREG(info->st_mode)) {
        return std::nullopt;
    }
    std::string folderPath = rtl::FolderPart(path);
    const auto& folder = folders.Of(folderPath);
    if (!folder) {
        rtl::RaiseNotFound(path);
    }
    std::string name(rtl::NamePart(path));
    EntryKey key{folder->Device, folder->Inode, name};
    return Target{std::move(folderPath), std::move(name), *info, std::move(key)};
}

std::set<EntryKey> ListedFiles(const std::vector<TargetEntry>& entries, FolderIds& folders) {
    std::set<EntryKey> listed;
    const auto add = [&](const std::string& path) {
        const auto& folder = folders.Of(rtl::FolderPart(path));
        if (folder && LookUp(path)) {
            listed.insert({folder->Device, folder->Inode, std::string(rtl::NamePart(path))});
        }
    };
    for (const TargetEntry& entry : entries) {
        if (HoldsNul(entry.Path)) {
            continue;
        }
        add(entry.Path);
        try {
            // Every link counts here, whoever owns it: naming more files only keeps more.
            const auto [path, info] = Resolve(entry.Path, false);
            if (info) {
                add(path);
            }
        } catch (const rtl::IoError&) {
            // An entry that leads nowhere names no file.
        }
    }
    return listed;
}

} // namespace tavik::batch
