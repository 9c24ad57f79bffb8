// The restore: each ticked entry, in list order, gets its original back from FILE.bak. Each entry
// goes through these steps, each a function below:
// 1. check the entry as the conversion's batch does (targets.h): what it leads to, and whether it
//    is skipped;
// 2. open and lock the file, then FILE.bak; a missing FILE.bak or one that is no regular file
//    ends the entry here, left alone;
// 3. compare: FILE.bak converted and compared with FILE, the repeat check's test;
// 4. decide: not the conversion (left alone), would restore (a dry run), stopped, or restore;
// 5. switch: FILE.bak's content made durable, then renamed over FILE; the folder's sync waits for
//    the group, once for all the renames in it.
// An I/O error at any step fails the entry with FILE and FILE.bak as they were; what failed is
// reported after the files before it.

#include "restore.h"

#include <cerrno>
#include <chrono>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <variant>

#include <unistd.h>

#include "in_place.h"
#include "platform/runtime/file_lock.h"
#include "platform/runtime/file_ops.h"
#include "platform/runtime/folder.h"
#include "platform/runtime/io_error.h"
#include "platform/runtime/retry.h"
#include "targets.h"

namespace tavik {
namespace {

using batch::EntryKey;
using batch::Target;

constexpr std::string_view kBackupSuffix = ".bak";
// How long a file locked by another process is waited for, as the conversion waits.
constexpr std::chrono::milliseconds kLockPatience{2000};
// A group holds up to this many restored files, in up to kGroupFolders folders, before the
// folders are synced and the files reported.
constexpr std::size_t kGroupFiles = 1024;
constexpr std::size_t kGroupFolders = 16;

std::string BackupName(const std::string& name) {
    return name + std::string(kBackupSuffix);
}

// True when `key` names FILE.bak of a file a ticked entry names.
bool BackupOfTicked(const EntryKey& key, const std::set<EntryKey>& ticked) {
    if (!key.Name.ends_with(kBackupSuffix) || key.Name.size() == kBackupSuffix.size()) {
        return false;
    }
    EntryKey file = key;
    file.Name.resize(file.Name.size() - kBackupSuffix.size());
    return ticked.contains(file);
}

bool Holds(const rtl::Folder& folder, const std::string& name, const struct stat& file) {
    const auto now = folder.LookUp(name);
    return now && rtl::SameFile(*now, file);
}

// An open file, locked, and what it was when it was opened.
struct Locked {
    rtl::UniqueFd Fd;
    struct stat Info;
};

// Opens the regular file `name`, which the look-up found as `expected`, without following a link,
// and takes its lock; raises 5 when another process holds it, or when something else stands there.
Locked OpenLocked(const rtl::Folder& folder, const std::string& name, const struct stat& expected) {
    rtl::UniqueFd fd = folder.OpenToRead(name, expected);
    if (!rtl::LockExclusive(fd.Get(), kLockPatience) || !Holds(folder, name, expected)) {
        throw rtl::IoError(rtl::kErrAccessDenied, folder.PathOf(name));
    }
    return {std::move(fd), expected};
}

void SyncData(int fd, const std::string& path) {
    if (rtl::RetryOnInterrupt([&] { return ::fdatasync(fd); }) != 0 && errno != EINVAL) {
        rtl::RaiseErrno(errno, path);
    }
}

// A restored file that waits for its folder's sync.
struct Pending {
    std::size_t Report; // its report in the queue
    std::shared_ptr<const rtl::Folder> Folder;
};

// What the steps made of an entry.
struct Decided {
    RestoreOutcome Outcome;
    SkipReason Skip = SkipReason::None;
    std::string BackupPath = {};
};
struct Switched { // renamed; waits for the folder's sync
    std::shared_ptr<const rtl::Folder> Folder;
    std::string BackupPath;
    std::uint32_t OtherNames;
};
struct Stopped {};
using EntryResult = std::variant<Decided, Switched, Stopped>;

class RestoreRun {
public:
    RestoreRun(const std::vector<TargetEntry>& entries, ConvertType convertType, EolKind srcEol,
               EolKind dstEol, StatusSink& status, const BatchControl& control,
               const std::function<void(const RestoreReport&)>& onFile)
        : entries_(entries), convertType_(convertType), status_(status), control_(control),
          onFile_(onFile) {
        job_.SrcEol = srcEol;
        job_.DstEol = dstEol;
        job_.Watch.Stop = control.Stop;
        if (control.OnProgress) {
            job_.Watch.OnRead = [this](std::uint64_t bytesRead) {
                Progress(bytesRead, currentSize_);
            };
        }
        for (const TargetEntry& entry : entries) {
            filesTotal_ += entry.Checked ? 1 : 0;
        }
    }

    BatchResult Run() {
        status_.SetState(" Busy");
        status_.Repaint();
        std::vector<TargetEntry> ticked;
        for (const TargetEntry& entry : entries_) {
            if (entry.Checked) {
                ticked.push_back(entry);
            }
        }
        ticked_ = batch::ListedFiles(ticked, folderIds_);
        bool stopped = false;
        for (std::size_t i = 0; i < entries_.size() && !stopped; ++i) {
            if (entries_[i].Checked) {
                stopped = RunEntry(i);
            }
        }
        CommitGroup();
        status_.SetFile("");
        status_.SetState(" Ready");
        return stopped ? BatchResult::Stopped : BatchResult::Completed;
    }

private:
    // One entry; true when the stop token read true.
    bool RunEntry(std::size_t index) {
        if (control_.Stop != nullptr && control_.Stop->load(std::memory_order_relaxed)) {
            return true;
        }
        const std::string& path = entries_[index].Path;
        if (!pending_.empty() && batch::IsLink(path)) {
            // A link may lead through a folder whose renames are not yet durable.
            CommitGroup();
        }
        status_.SetFile(std::string(rtl::NamePart(path)));
        status_.Repaint();
        EntryResult result;
        try {
            result = RestoreEntry(path);
        } catch (const rtl::IoError& error) {
            EndFile();
            Queue(Report(index, RestoreOutcome::Failed, {}, {}, error.Code()));
            CommitGroup();
            if (!control_.KeepGoing) {
                throw error.ForPath(path);
            }
            return false;
        }
        if (std::holds_alternative<Stopped>(result)) {
            CommitGroup();
            return true;
        }
        EndFile();
        if (auto* decided = std::get_if<Decided>(&result)) {
            Queue(Report(index, decided->Outcome, decided->Skip, decided->BackupPath));
            if (pending_.empty()) {
                Emit();
            }
            return false;
        }
        auto& switched = std::get<Switched>(result);
        RestoreReport report =
            Report(index, RestoreOutcome::Restored, SkipReason::None, switched.BackupPath);
        report.OtherNames = switched.OtherNames;
        Queue(std::move(report));
        pending_.push_back({queued_.size() - 1, std::move(switched.Folder)});
        if (pending_.size() >= kGroupFiles || PendingFolders() > kGroupFolders) {
            CommitGroup();
        }
        return false;
    }

    // Steps 1-5.
    EntryResult RestoreEntry(const std::string& path) {
        if (IsBackupOfTicked(path)) {
            // Restoring that file has taken (or will take) this name away.
            return Decided{RestoreOutcome::Skipped, SkipReason::BackupOfListed};
        }
        const std::optional<Target> target = batch::FindTarget(path, folderIds_);
        if (!target) {
            return Decided{RestoreOutcome::Skipped, SkipReason::NotAFile};
        }
        if (rtl::IsHiddenNewFileName(target->Name)) {
            return Decided{RestoreOutcome::Skipped, SkipReason::EngineTemp};
        }
        if (!done_.insert(target->Key).second) {
            return Decided{RestoreOutcome::Skipped, SkipReason::ListedEarlier};
        }
        if (BackupOfTicked(target->Key, ticked_)) {
            return Decided{RestoreOutcome::Skipped, SkipReason::BackupOfListed};
        }
        // FILE.bak as the entry spells FILE, unless a link led elsewhere.
        const bool asListed =
            target->FolderPath == rtl::FolderPart(path) && target->Name == rtl::NamePart(path);
        return RestoreFile(*target, asListed ? BackupName(path) : std::string());
    }

    // Steps 2-5 for a file that step 1 let through.
    EntryResult RestoreFile(const Target& target, std::string backupPath) {
        auto folder = FolderOf(target);
        const std::string& name = target.Name;
        const std::string backup = BackupName(name);
        if (backupPath.empty()) {
            backupPath = folder->PathOf(backup);
        }
        const auto now = folder->LookUp(name);
        if (!now) {
            rtl::RaiseNotFound(folder->PathOf(name));
        }
        if (!S_ISREG(now->st_mode) || !rtl::SameFile(*now, target.Info)) {
            throw rtl::IoError(rtl::kErrAccessDenied, folder->PathOf(name));
        }
        if ((now->st_mode & 0222) == 0 || !folder->MayWrite(name)) {
            throw rtl::IoError(rtl::kErrAccessDenied, folder->PathOf(name));
        }
        const Locked file = OpenLocked(*folder, name, *now);
        const auto old = folder->LookUp(backup);
        if (!old) {
            return Decided{RestoreOutcome::NoBackup, SkipReason::None, backupPath};
        }
        if (!S_ISREG(old->st_mode)) {
            return Decided{RestoreOutcome::BackupNotAFile, SkipReason::None, backupPath};
        }
        // One file under both names (a conversion killed between them) is locked already.
        const Locked original = rtl::SameFile(*old, file.Info)
                                    ? Locked{folder->OpenToRead(backup, *old), *old}
                                    : OpenLocked(*folder, backup, *old);
        const auto conversion =
            BackupConversion(original.Fd.Get(), backupPath, convertType_, control_.AutoSource);
        if (!conversion) {
            return Decided{RestoreOutcome::SourceUnknown, SkipReason::None, backupPath};
        }
        StartFile(static_cast<std::uint64_t>(old->st_size));
        job_.Watch.Restart();
        const batch::Repeat found = batch::ConvertsTo(
            job_, original.Fd.Get(), backupPath, file.Fd.Get(), folder->PathOf(name), *conversion);
        if (found == batch::Repeat::Stopped) {
            return Stopped{};
        }
        if (found == batch::Repeat::Differs) {
            return Decided{RestoreOutcome::NotTheConversion, SkipReason::None, backupPath};
        }
        if (control_.DryRun) {
            return Decided{RestoreOutcome::WouldRestore, SkipReason::None, backupPath};
        }
        const std::uint32_t others =
            file.Info.st_nlink > 1 ? static_cast<std::uint32_t>(file.Info.st_nlink - 1) : 0;
        Switch(*folder, name, file, original);
        return Switched{std::move(folder), backupPath,
                        rtl::SameFile(file.Info, original.Info) ? 0 : others};
    }

    // Step 5: FILE.bak's content durable, then FILE.bak renamed over FILE in one step. Where FILE
    // and FILE.bak are one file already (a conversion killed between its two names), the name
    // FILE.bak goes and FILE stays.
    void Switch(const rtl::Folder& folder, const std::string& name, const Locked& file,
                const Locked& original) {
        const std::string backup = BackupName(name);
        if (control_.Durable) {
            SyncData(original.Fd.Get(), folder.PathOf(backup));
        }
        if (!Holds(folder, name, file.Info) || !Holds(folder, backup, original.Info)) {
            // Another program put a file of its own under a name meanwhile: both stay.
            throw rtl::IoError(rtl::kErrAccessDenied, folder.PathOf(name));
        }
        if (rtl::SameFile(file.Info, original.Info)) {
            folder.Delete(backup);
        } else {
            folder.Rename(backup, name, true);
        }
    }

    // True when the entry's own name is FILE.bak of a ticked entry's file.
    bool IsBackupOfTicked(const std::string& path) {
        if (path.find('\0') != std::string::npos) {
            return false;
        }
        const auto& folder = folderIds_.Of(rtl::FolderPart(path));
        return folder && BackupOfTicked(EntryKey{folder->Device, folder->Inode,
                                                 std::string(rtl::NamePart(path))},
                                        ticked_);
    }

    // The folder of `target`, open; it must still be the folder the look-up found.
    std::shared_ptr<const rtl::Folder> FolderOf(const Target& target) {
        auto& open = folders_[target.FolderPath];
        if (!open) {
            open = std::make_shared<const rtl::Folder>(target.FolderPath);
            ForgetFolders(open.get());
        }
        const struct stat& info = open->Info();
        if (static_cast<std::uint64_t>(info.st_dev) != target.Key.Device ||
            static_cast<std::uint64_t>(info.st_ino) != target.Key.Inode) {
            throw rtl::IoError(rtl::kErrAccessDenied, target.FolderPath);
        }
        return open;
    }

    // Folders no restored file waits in are closed once more than kGroupFolders are open;
    // `keep` stays open.
    void ForgetFolders(const rtl::Folder* keep) {
        if (folders_.size() <= kGroupFolders) {
            return;
        }
        for (auto it = folders_.begin(); it != folders_.end();) {
            const bool needed = it->second.get() == keep || it->second.use_count() > 1;
            it = needed ? std::next(it) : folders_.erase(it);
        }
    }

    std::size_t PendingFolders() const {
        std::set<const rtl::Folder*> folders;
        for (const Pending& p : pending_) {
            folders.insert(p.Folder.get());
        }
        return folders.size();
    }

    // Each folder with restored files synced once; a failure leaves every file restored there
    // unconfirmed and ends the batch with the folder's error once the group is reported.
    void CommitGroup() {
        std::optional<rtl::IoError> failure;
        if (control_.Durable) {
            std::set<const rtl::Folder*> synced;
            for (const Pending& p : pending_) {
                const rtl::Folder* folder = p.Folder.get();
                if (!synced.insert(folder).second) {
                    continue;
                }
                try {
                    folder->Sync();
                } catch (const rtl::IoError& error) {
                    for (const Pending& q : pending_) {
                        if (q.Folder.get() == folder) {
                            queued_[q.Report].Confirmed = false;
                        }
                    }
                    if (!failure) {
                        failure = error;
                    }
                }
            }
        }
        pending_.clear();
        folders_.clear();
        Emit();
        if (failure) {
            throw *failure;
        }
    }

    RestoreReport Report(std::size_t index, RestoreOutcome outcome, SkipReason skip,
                         std::string backupPath, int code = 0) const {
        RestoreReport report;
        report.Index = index;
        report.Path = entries_[index].Path;
        report.BackupPath = std::move(backupPath);
        report.Outcome = outcome;
        report.Code = code;
        report.Skip = skip;
        return report;
    }

    void Queue(RestoreReport report) { queued_.push_back(std::move(report)); }

    void Emit() {
        if (onFile_) {
            for (const RestoreReport& report : queued_) {
                onFile_(report);
            }
        }
        queued_.clear();
    }

    void Progress(std::uint64_t bytesDone, std::uint64_t bytesTotal) const {
        if (control_.OnProgress) {
            control_.OnProgress({filesDone_, filesTotal_, bytesDone, bytesTotal});
        }
    }
    void StartFile(std::uint64_t size) {
        currentSize_ = size;
        Progress(0, size);
    }
    void EndFile() {
        ++filesDone_;
        currentSize_ = 0;
        Progress(0, 0);
    }

    const std::vector<TargetEntry>& entries_;
    ConvertType convertType_;
    StatusSink& status_;
    const BatchControl& control_;
    const std::function<void(const RestoreReport&)>& onFile_;
    ConvertJob job_;
    batch::FolderIds folderIds_;
    std::set<EntryKey> ticked_;
    std::set<EntryKey> done_;
    std::map<std::string, std::shared_ptr<const rtl::Folder>> folders_;
    std::vector<RestoreReport> queued_; // in list order, waiting for the group's folder syncs
    std::vector<Pending> pending_;
    std::uint64_t filesDone_ = 0;
    std::uint64_t filesTotal_ = 0;
    std::uint64_t currentSize_ = 0;
};

} // namespace

bool IsLeftAlone(RestoreOutcome outcome) {
    return outcome == RestoreOutcome::NotTheConversion || outcome == RestoreOutcome::NoBackup ||
           outcome == RestoreOutcome::BackupNotAFile || outcome == RestoreOutcome::SourceUnknown;
}

BatchResult RestoreBatch(const std::vector<TargetEntry>& entries, ConvertType convertType,
                         EolKind srcEol, EolKind dstEol, StatusSink& status,
                         const BatchControl& control,
                         const std::function<void(const RestoreReport&)>& onFile) {
    return RestoreRun(entries, convertType, srcEol, dstEol, status, control, onFile).Run();
}

} // namespace tavik
