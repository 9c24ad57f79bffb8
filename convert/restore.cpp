// The restore: each ticked entry, in list order, gets its original back from FILE.bak. Each entry
// goes through these steps, each a function below:
// 1. check the entry as the conversion's batch does (targets.h): what it leads to, and whether it
//    is skipped;
// 2. open and lock the file, then FILE.bak; a missing FILE.bak or one that is no regular file
//    ends the entry here, left alone;
// 3. compare: FILE.bak converted and compared with FILE, the repeat check's test;
// 4. decide: not the conversion (left alone), would restore (a dry run), stopped, or restore;
// 5. wait in the group (up to batch::GroupFileLimit files, a quarter of the descriptors the
//    process may open, and kGroupFolders folders) with FILE and FILE.bak locked; the group
//    commit then makes every FILE.bak's content durable (one flush of each file system where it
//    reaches the disk, else each by itself, as group_commit.h does), renames each over its FILE
//    in list order, and syncs each folder once, and each file system flushed whole once more.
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

#include "group_commit.h"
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
// A group holds files in up to this many folders (and as many files as batch::GroupFileLimit
// allows: FILE and FILE.bak of each are open while it waits, and maybe its folder) before it is
// committed.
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

// A file whose FILE.bak converts exactly to it, waiting in the group with both locked.
struct Pending {
    std::size_t Report; // its report in the queue
    std::shared_ptr<const rtl::Folder> Folder;
    std::string Name;
    Locked File;
    Locked Original; // FILE.bak
    bool Failed = false;
    bool Switched = false;
};

// What the steps made of an entry.
struct Decided {
    RestoreOutcome Outcome;
    SkipReason Skip = SkipReason::None;
    std::string BackupPath = {};
};
struct Matched { // goes to the group
    std::shared_ptr<const rtl::Folder> Folder;
    std::string Name;
    std::string BackupPath;
    Locked File;
    Locked Original;
};
struct Stopped {};
using EntryResult = std::variant<Decided, Matched, Stopped>;

class RestoreRun {
public:
    RestoreRun(const std::vector<TargetEntry>& entries, ConvertType convertType, EolKind srcEol,
               EolKind dstEol, StatusSink& status, const BatchControl& control,
               const std::function<void(const RestoreReport&)>& onFile)
        : entries_(entries), convertType_(convertType), status_(status), control_(control),
          onFile_(onFile), maxFiles_(batch::GroupFileLimit(control.Durable)) {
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
            result = RestoreEntryOnce(path);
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
        auto& matched = std::get<Matched>(result);
        RestoreReport report =
            Report(index, RestoreOutcome::Restored, SkipReason::None, matched.BackupPath);
        const nlink_t links = matched.File.Info.st_nlink;
        if (!rtl::SameFile(matched.File.Info, matched.Original.Info) && links > 1) {
            report.OtherNames = static_cast<std::uint32_t>(links - 1);
        }
        Queue(std::move(report));
        pending_.push_back({queued_.size() - 1, std::move(matched.Folder), std::move(matched.Name),
                            std::move(matched.File), std::move(matched.Original)});
        if (pending_.size() >= maxFiles_ || PendingFolders() > kGroupFolders) {
            CommitGroup();
        }
        return false;
    }

    // Steps 1-4; a file that finds no free descriptor while others wait in the group is tried
    // once more after the group is committed and has given its descriptors back.
    EntryResult RestoreEntryOnce(const std::string& path) {
        try {
            return RestoreEntry(path);
        } catch (const rtl::IoError& error) {
            if (error.Code() != rtl::kErrTooManyOpenFiles || pending_.empty()) {
                throw;
            }
        }
        CommitGroup();
        if (taken_) {
            done_.erase(*taken_); // the first try took the entry's file as done
        }
        return RestoreEntry(path);
    }

    // Steps 1-5.
    EntryResult RestoreEntry(const std::string& path) {
        taken_.reset();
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
        taken_ = target->Key;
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
        Locked file = OpenLocked(*folder, name, *now);
        const auto old = folder->LookUp(backup);
        if (!old) {
            return Decided{RestoreOutcome::NoBackup, SkipReason::None, backupPath};
        }
        if (!S_ISREG(old->st_mode)) {
            return Decided{RestoreOutcome::BackupNotAFile, SkipReason::None, backupPath};
        }
        // One file under both names (a conversion killed between them) is locked already.
        Locked original = rtl::SameFile(*old, file.Info)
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
        return Matched{std::move(folder), name, std::move(backupPath), std::move(file),
                       std::move(original)};
    }

    // Step 5, in the group commit: FILE.bak renamed over FILE in one step. Where FILE and
    // FILE.bak are one file already (a conversion killed between its two names), the name
    // FILE.bak goes and FILE stays.
    static void Switch(const Pending& p) {
        const rtl::Folder& folder = *p.Folder;
        const std::string backup = BackupName(p.Name);
        if (!Holds(folder, p.Name, p.File.Info) || !Holds(folder, backup, p.Original.Info)) {
            // Another program put a file of its own under a name meanwhile: both stay.
            throw rtl::IoError(rtl::kErrAccessDenied, folder.PathOf(p.Name));
        }
        if (rtl::SameFile(p.File.Info, p.Original.Info)) {
            folder.Delete(backup);
        } else {
            folder.Rename(backup, p.Name, true);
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

    // The group commit. A file whose step fails is reported Failed, FILE and FILE.bak as they
    // were; without KeepGoing the files after it are left untouched and unreported, and its error
    // ends the batch once the files before it are finished. A folder's (or a file system's) sync
    // that fails after renames there leaves those files unconfirmed, and its error ends the batch.
    void CommitGroup() {
        std::optional<rtl::IoError> failure;
        std::size_t stopAt = pending_.size();
        const auto run = [&](std::size_t i, auto&& step) {
            Pending& p = pending_[i];
            if (p.Failed || i >= stopAt) {
                return false;
            }
            try {
                step(p);
                return true;
            } catch (const rtl::IoError& error) {
                p.Failed = true;
                RestoreReport& report = queued_[p.Report];
                report.Outcome = RestoreOutcome::Failed;
                report.Code = error.Code();
                report.OtherNames = 0;
                if (!control_.KeepGoing) {
                    stopAt = i;
                    failure = error.ForPath(report.Path);
                }
                return false;
            }
        };
        std::map<dev_t, const rtl::Folder*> flushedWhole;
        if (control_.Durable && !pending_.empty()) {
            flushedWhole = MakeDurable(run);
        }
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            pending_[i].Switched = run(i, [](const Pending& p) { Switch(p); });
        }
        std::optional<rtl::IoError> unconfirmed;
        if (control_.Durable) {
            unconfirmed = SyncFolders(flushedWhole);
        }
        if (stopAt < pending_.size()) {
            queued_.resize(pending_[stopAt].Report + 1);
        }
        pending_.clear();
        folders_.clear();
        Emit();
        if (failure) {
            throw *failure;
        }
        if (unconfirmed) {
            throw *unconfirmed;
        }
    }

    // Every waiting FILE.bak's content durable: a single one by itself, several with one flush of
    // each file system they are on, where such a flush reaches the disk (else each by itself).
    // Returns the file systems flushed whole, each with the folder that flushed it.
    template <class Run> std::map<dev_t, const rtl::Folder*> MakeDurable(Run& run) {
        std::map<dev_t, const rtl::Folder*> flushedWhole;
        const auto syncItself = [](const Pending& p) {
            SyncData(p.Original.Fd.Get(), p.Folder->PathOf(BackupName(p.Name)));
        };
        if (pending_.size() == 1) {
            run(0, syncItself);
            return flushedWhole;
        }
        std::set<dev_t> flushed;
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            const dev_t device = pending_[i].Folder->Info().st_dev;
            if (!flushed.insert(device).second) {
                continue;
            }
            if (batch::SystemFlush().FlushWhole(*pending_[i].Folder).Durable) {
                flushedWhole.emplace(device, pending_[i].Folder.get());
                continue;
            }
            for (std::size_t j = i; j < pending_.size(); ++j) {
                if (pending_[j].Folder->Info().st_dev == device) {
                    run(j, syncItself);
                }
            }
        }
        return flushedWhole;
    }

    // Each folder with renamed files synced once, and each file system flushed whole flushed
    // again; a failure leaves every file renamed there unconfirmed. Returns the first failure.
    std::optional<rtl::IoError> SyncFolders(const std::map<dev_t, const rtl::Folder*>& whole) {
        std::optional<rtl::IoError> first;
        const auto fail = [&](const rtl::IoError& error, auto&& affects) {
            for (const Pending& p : pending_) {
                if (p.Switched && affects(p)) {
                    queued_[p.Report].Confirmed = false;
                }
            }
            if (!first) {
                first = error;
            }
        };
        std::set<const rtl::Folder*> synced;
        for (const Pending& p : pending_) {
            const rtl::Folder* folder = p.Folder.get();
            if (!p.Switched || !synced.insert(folder).second) {
                continue;
            }
            try {
                folder->Sync();
            } catch (const rtl::IoError& error) {
                fail(error, [&](const Pending& q) { return q.Folder.get() == folder; });
            }
        }
        for (const auto& deviceAndFolder : whole) {
            // Not a structured binding: clang 14 (the fuzz build) cannot capture one in a lambda.
            const auto device = deviceAndFolder.first;
            const auto& folder = deviceAndFolder.second;
            const auto onIt = [&](const Pending& p) { return p.Folder->Info().st_dev == device; };
            if (std::none_of(pending_.begin(), pending_.end(),
                             [&](const Pending& p) { return p.Switched && onIt(p); })) {
                continue;
            }
            const batch::FlushResult again = batch::SystemFlush().FlushWhole(*folder);
            if (!again.Durable) {
                const int err = again.Errno != 0 ? again.Errno : EIO;
                fail(rtl::IoError(rtl::CodeFromErrno(err, folder->Path()), folder->Path()), onIt);
            }
        }
        return first;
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
    std::set<EntryKey> done_;       // the files earlier entries took
    std::optional<EntryKey> taken_; // the file the current entry took
    std::map<std::string, std::shared_ptr<const rtl::Folder>> folders_;
    std::vector<RestoreReport> queued_; // in list order, waiting for the group's folder syncs
    std::vector<Pending> pending_;
    std::size_t maxFiles_;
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
