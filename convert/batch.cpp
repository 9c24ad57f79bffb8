// The CONVERT command: each ticked entry, in list order, is moved aside to PATH.bak and converted
// from there into a new file under its own path.
//
// Decisions beyond the plain steps:
// - A failure after the rename puts the file back: the partial new file is deleted, the backup is
//   renamed back to the entry's path, and the error goes on to the caller. The file is never left
//   missing or half-written under its own name. If the restore fails too, the backup stays.
// - The new file gets the original's permission bits, so a private file stays private.
// - Entries that are not regular files (directories, devices, pipes) are skipped.
// - A symbolic link is followed: the file it points to is converted, with its backup beside it,
//   and the link stays a link.
// - A file listed more than once is converted at its first occurrence only; a second pass would
//   delete the backup that holds the only copy of the original. "The same file" means the same
//   name in the same folder, however the path spells the folder.
// - A missing entry stops the command before its old backup is touched: that backup may be the
//   only copy left.
// - A file that stands in the list, ticked or not, is never deleted as another file's old backup
//   ("notes.bak" beside "notes"): it is a file of its own. The rename then finds the name taken
//   and the command stops there, both files as they were.

#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "convert.h"
#include "platform/runtime/file_ops.h"
#include "platform/runtime/io_error.h"

namespace tavik {
namespace {

// A folder, by identity, and a name in it.
using EntryKey = std::tuple<std::uint64_t, std::uint64_t, std::string>;

struct Target {
    std::string Path;
    mode_t Permissions;
    EntryKey Key;
};

// Folder identities by path, each looked up once per command: the batch renames and creates
// files, never folders, so what a folder path leads to stays put while it runs.
class FolderIds {
public:
    const std::optional<rtl::FileInfo>& Of(const std::string& folder) {
        auto found = ids_.find(folder);
        if (found == ids_.end()) {
            found = ids_.emplace(folder, rtl::LookUpTarget(folder)).first;
        }
        return found->second;
    }

private:
    std::map<std::string, std::optional<rtl::FileInfo>> ids_;
};

// What the entry's path leads to, or nothing when the entry is to be skipped; `entry` is what
// stands at the path itself. Raises when the path leads nowhere.
std::optional<Target> FindTarget(const std::string& entryPath,
                                 const std::optional<rtl::FileInfo>& entry, FolderIds& folders) {
    if (!entry) {
        rtl::RaiseNotFound(entryPath);
    }
    std::string path = entryPath;
    auto info = entry;
    if (entry->Kind == rtl::FileKind::Symlink) {
        path = rtl::ResolvePath(entryPath);
        info = rtl::LookUpEntry(path);
        if (!info) {
            rtl::RaiseNotFound(path);
        }
    }
    if (info->Kind != rtl::FileKind::Regular) {
        return std::nullopt;
    }
    const auto& folder = folders.Of(rtl::FolderPart(path));
    if (!folder) {
        rtl::RaiseNotFound(path);
    }
    return Target{
        path, info->Permissions, {folder->Device, folder->Inode, std::string(rtl::NamePart(path))}};
}

// The files the list names, ticked or not, by the same identity as the entries: each entry's
// own name (a link too) and the file it leads to.
std::set<EntryKey> ListedFiles(const std::vector<TargetEntry>& entries, FolderIds& folders) {
    std::set<EntryKey> listed;
    for (const TargetEntry& entry : entries) {
        const auto& folder = folders.Of(rtl::FolderPart(entry.Path));
        const auto info = rtl::LookUpEntry(entry.Path);
        if (folder && info) {
            listed.insert({folder->Device, folder->Inode, std::string(rtl::NamePart(entry.Path))});
        }
        try {
            if (const auto target = FindTarget(entry.Path, info, folders)) {
                listed.insert(target->Key);
            }
        } catch (const rtl::IoError&) {
            // An entry that leads nowhere names no file.
        }
    }
    return listed;
}

// Puts the original back under its own name after a failure. Best effort: whatever fails here
// leaves the backup where it is.
void RestoreOriginal(ConvertJob& job, const std::string& path, const std::string& backup,
                     bool created) noexcept {
    job.SrcFile.Abandon();
    job.DstFile.Abandon();
    try {
        if (created) {
            rtl::DeleteFile(path);
        }
        rtl::RenameFile(backup, path);
    } catch (...) {
        // The backup holds the original; nothing more can be done without losing it.
    }
}

void ConvertFile(ConvertJob& job, const Target& target, ConvertType convertType,
                 bool backupIsListed) {
    const std::string backup = target.Path + ".bak";
    if (!backupIsListed) {
        PrepareBackup(backup);
    }
    rtl::RenameFile(target.Path, backup);
    bool created = false;
    try {
        job.SrcFile.Open(backup);
        job.DstFile.Create(target.Path, target.Permissions);
        created = true;
        if (convertType == 0) {
            EucToSjis(job);
        } else {
            SjisToEuc(job);
        }
        job.SrcFile.Close();
        job.DstFile.Close();
    } catch (...) {
        RestoreOriginal(job, target.Path, backup, created);
        throw;
    }
}

} // namespace

void ConvertBatch(const std::vector<TargetEntry>& entries, ConvertType convertType, EolKind srcEol,
                  EolKind dstEol, StatusSink& status) {
    status.SetState(" Busy");
    status.Repaint();
    ConvertJob job;
    job.SrcEol = srcEol;
    job.DstEol = dstEol;
    FolderIds folders;
    const std::set<EntryKey> listed = ListedFiles(entries, folders);
    std::set<EntryKey> done;
    const std::size_t count = entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        const TargetEntry& entry = entries[i];
        if (!entry.Checked) {
            continue;
        }
        status.SetFile(std::string(rtl::NamePart(entry.Path)));
        status.Repaint();
        const auto target = FindTarget(entry.Path, rtl::LookUpEntry(entry.Path), folders);
        if (!target || !done.insert(target->Key).second) {
            continue;
        }
        EntryKey backupKey = target->Key;
        std::get<2>(backupKey) += ".bak";
        ConvertFile(job, *target, convertType, listed.count(backupKey) != 0);
    }
    status.SetFile("");
    status.SetState(" Ready");
}

} // namespace tavik
