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

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "convert.h"
#include "platform/runtime/file_ops.h"
#include "platform/runtime/io_error.h"

namespace tavik {
namespace {

// A folder, by identity, and a name in it.
struct EntryKey {
    std::uint64_t Device;
    std::uint64_t Inode;
    std::string Name;
    auto operator<=>(const EntryKey&) const = default;
};

struct Target {
    std::string Path;
    mode_t Permissions;
    std::uint64_t Size;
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
    return Target{path,
                  info->Permissions,
                  static_cast<std::uint64_t>(info->Size),
                  {folder->Device, folder->Inode, std::string(rtl::NamePart(path))}};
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
        ConvertStream(job, convertType);
        job.SrcFile.Close();
        job.DstFile.Close();
    } catch (...) {
        RestoreOriginal(job, target.Path, backup, created);
        throw;
    }
}

// What a real run would meet at its look-ups before it changes anything: a backup that stays
// (183), a read-only file (5).
void CheckWouldConvert(const Target& target, bool backupIsListed) {
    const std::string backup = target.Path + ".bak";
    const auto old = rtl::LookUpEntry(backup);
    if (old) {
        const auto file = rtl::LookUpTarget(backup);
        const bool deletable = file && file->Kind == rtl::FileKind::Regular &&
                               (file->Permissions & 0222) != 0 && !backupIsListed;
        if (!deletable) {
            throw rtl::IoError(rtl::ErrAlreadyExists, backup);
        }
    }
    if ((target.Permissions & 0222) == 0) {
        throw rtl::IoError(rtl::ErrAccessDenied, target.Path);
    }
}

// One CONVERT command: the entries, the options, the controls and what has been done so far.
class BatchRun {
public:
    BatchRun(const std::vector<TargetEntry>& entries, ConvertType convertType, EolKind srcEol,
             EolKind dstEol, StatusSink& status, const BatchControl& control)
        : entries_(entries), convertType_(convertType), status_(status), control_(control) {
        job_.SrcEol = srcEol;
        job_.DstEol = dstEol;
        job_.Watch.Stop = control.Stop;
        if (control.OnProgress) {
            job_.Watch.OnRead = [this](std::uint64_t bytesRead) {
                control_.OnProgress({filesDone_, filesTotal_, bytesRead, currentSize_});
            };
        }
        for (const TargetEntry& entry : entries) {
            filesTotal_ += entry.Checked ? 1 : 0;
        }
    }

    BatchResult Run() {
        status_.SetState(" Busy");
        status_.Repaint();
        listed_ = ListedFiles(entries_, folders_);
        const std::size_t count = entries_.size();
        bool stopped = false;
        for (std::size_t i = 0; i < count && !stopped; ++i) {
            if (entries_[i].Checked) {
                stopped = !RunEntry(i);
            }
        }
        status_.SetFile("");
        status_.SetState(" Ready");
        return stopped ? BatchResult::Stopped : BatchResult::Completed;
    }

private:
    bool StopRequested() const {
        return control_.Stop != nullptr && control_.Stop->load(std::memory_order_relaxed);
    }

    void Progress(std::uint64_t bytesDone, std::uint64_t bytesTotal) const {
        if (control_.OnProgress) {
            control_.OnProgress({filesDone_, filesTotal_, bytesDone, bytesTotal});
        }
    }

    // The start of an entry's work, once its size is known.
    void Start(std::uint64_t size) {
        currentSize_ = size;
        started_ = true;
        Progress(0, size);
    }

    void Finish(std::size_t index, FileOutcome outcome, int code) {
        if (!started_) {
            Start(0);
        }
        if (control_.OnFile) {
            control_.OnFile({index, entries_[index].Path, outcome, code});
        }
        ++filesDone_;
        currentSize_ = 0;
        Progress(0, 0);
    }

    // Returns false when the batch is to stop.
    bool RunEntry(std::size_t index) {
        if (StopRequested()) {
            return false;
        }
        const TargetEntry& entry = entries_[index];
        status_.SetFile(std::string(rtl::NamePart(entry.Path)));
        status_.Repaint();
        started_ = false;
        FileOutcome outcome;
        try {
            outcome = Convert(entry.Path);
        } catch (const detail::StopRequested&) {
            return false;
        } catch (const rtl::IoError& error) {
            Finish(index, FileOutcome::Failed, error.Code());
            if (!control_.KeepGoing) {
                throw rtl::IoError(error.Code(), entry.Path);
            }
            return true;
        }
        Finish(index, outcome, 0);
        return true;
    }

    FileOutcome Convert(const std::string& path) {
        const auto target = FindTarget(path, rtl::LookUpEntry(path), folders_);
        Start(target ? target->Size : 0);
        if (!target || !done_.insert(target->Key).second) {
            return FileOutcome::Skipped;
        }
        EntryKey backupKey = target->Key;
        backupKey.Name += ".bak";
        const bool backupIsListed = listed_.contains(backupKey);
        if (control_.DryRun) {
            CheckWouldConvert(*target, backupIsListed);
            return FileOutcome::WouldConvert;
        }
        job_.Watch.Restart();
        ConvertFile(job_, *target, convertType_, backupIsListed);
        return FileOutcome::Converted;
    }

    const std::vector<TargetEntry>& entries_;
    ConvertType convertType_;
    StatusSink& status_;
    const BatchControl& control_;
    ConvertJob job_;
    FolderIds folders_;
    std::set<EntryKey> listed_;
    std::set<EntryKey> done_;
    std::uint64_t filesDone_ = 0;
    std::uint64_t filesTotal_ = 0;
    std::uint64_t currentSize_ = 0;
    bool started_ = false;
};

} // namespace

BatchResult ConvertBatch(const std::vector<TargetEntry>& entries, ConvertType convertType,
                         EolKind srcEol, EolKind dstEol, StatusSink& status,
                         const BatchControl& control) {
    return BatchRun(entries, convertType, srcEol, dstEol, status, control).Run();
}

bool IsEngineTempName(std::string_view name) {
    // "." NAME "." six characters ".tavik-tmp", NAME not empty.
    constexpr std::string_view kSuffix = ".tavik-tmp";
    constexpr std::size_t kRandom = 6;
    if (name.size() < 1 + 1 + 1 + kRandom + kSuffix.size() || name.front() != '.' ||
        !name.ends_with(kSuffix)) {
        return false;
    }
    const std::size_t dot = name.size() - kSuffix.size() - kRandom - 1;
    const std::string_view random = name.substr(dot + 1, kRandom);
    return name[dot] == '.' && std::all_of(random.begin(), random.end(), [](char ch) {
               return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
                      (ch >= 'a' && ch <= 'z');
           });
}

} // namespace tavik
