// The CONVERT command: each ticked entry, in list order, is converted in place, its previous
// content kept as PATH.bak. How one file is converted so that nothing is lost through a crash, a
// power cut or a failing step is in in_place.h.
//
// Decisions beyond the plain steps:
// - The new content is written beside the file and takes the file's name only when it is whole
//   and durable; a failure leaves the file and its old backup exactly as they were.
// - The new file gets the original's permission bits, owner and group (where allowed) and
//   extended attributes, so a private file stays private and a shared one shared.
// - A read-only file stops the command with 5 before anything is touched.
// - Entries that are not regular files (directories, devices, pipes) are skipped, and so are the
//   hidden new files a crashed run may have left (".NAME.XXXXXX.tavik-tmp").
// - A symbolic link is followed when the running user or the folder's owner owns it (targets.h):
//   the file it points to is converted, with its backup beside it, and the link stays a link.
// - A file listed more than once is converted at its first occurrence only. "The same file"
//   means the same name in the same folder, however the path spells the folder.
// - A missing entry stops the command before its old backup is touched: that backup may be the
//   only copy left.
// - A file that stands in the list, ticked or not, is never deleted as another file's old backup
//   ("notes.bak" beside "notes"): it is a file of its own. The command stops there with 183,
//   both files as they were.
// - A repeated run leaves a file whose PATH.bak converts exactly to it as it is.
// - Durability costs little for many small files: the new contents of a group of files (up to
//   kGroupFiles, fewer where open descriptors are scarce, and up to kGroupBytes) are written
//   first; then each is waited for, one flush of the disk (syncfs) makes them all durable, their
//   names are switched in list order, and each folder is synced once. A group of one file is
//   synced by itself (fdatasync), so that other programs' writes never slow a single file. Where
//   syncfs reports an error (it may be any file's on that file system), each file of the group is
//   synced by itself to learn whose it is. On an error at a file, the files before it are
//   finished first; the files after it are left untouched. A file that finds no free descriptor
//   while others wait has them finished, then is tried again.

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <sys/resource.h>

#include "convert.h"
#include "in_place.h"
#include "platform/runtime/file_ops.h"
#include "platform/runtime/folder.h"
#include "platform/runtime/io_error.h"
#include "targets.h"

namespace tavik {
namespace {

using batch::EntryKey;
using batch::LockedFile;
using batch::Target;

constexpr std::size_t kGroupFiles = 1024;
constexpr std::uint64_t kGroupBytes = std::uint64_t{64} << 20;
// Folders kept open between files.
constexpr std::size_t kOpenFolders = 16;
// A waiting file holds its locked original, its new content and maybe its folder open; a group
// takes at most a quarter of the descriptors the process may open.
constexpr std::size_t kDescriptorsPerFile = 4;

std::size_t GroupFiles(bool durable) {
    rlimit limit{};
    if (!durable || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1;
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return kGroupFiles;
    }
    return std::clamp<std::size_t>(limit.rlim_cur / kDescriptorsPerFile, 1, kGroupFiles);
}

// An earlier file's failure, raised while the files of its group were finished for a later one:
// it is reported and shown already, and ends the batch as it is.
struct EarlierFileFailed {
    std::exception_ptr Error;
};

// A file whose conversion is written and waits for its name switch.
struct Pending {
    std::size_t Index;
    std::shared_ptr<const rtl::Folder> Folder;
    std::string Name;
    LockedFile File;
    rtl::NewFile Converted;
    bool BackupListed;
};

// A report waiting until the files before it have their names switched, so that reports keep
// the list order.
struct Queued {
    FileReport Report;
    bool AwaitsSwitch;
};

// One CONVERT command: the entries, the options, the controls and what has been done so far.
class BatchRun {
public:
    BatchRun(const std::vector<TargetEntry>& entries, ConvertType convertType, EolKind srcEol,
             EolKind dstEol, StatusSink& status, const BatchControl& control)
        : entries_(entries), convertType_(convertType), status_(status), control_(control),
          groupFiles_(GroupFiles(control.Durable)) {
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
        listed_ = batch::ListedFiles(entries_, folderIds_);
        const std::size_t count = entries_.size();
        bool stopped = false;
        for (std::size_t i = 0; i < count && !stopped; ++i) {
            if (entries_[i].Checked) {
                stopped = !RunEntry(i);
            }
        }
        Commit();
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

    void End() {
        if (!started_) {
            Start(0);
        }
        ++filesDone_;
        currentSize_ = 0;
        Progress(0, 0);
    }

    void ShowFile(std::size_t index) {
        status_.SetFile(std::string(rtl::NamePart(entries_[index].Path)));
        status_.Repaint();
        shown_ = index;
    }

    void Queue(std::size_t index, FileOutcome outcome, bool awaitsSwitch) {
        const SkipReason skip = outcome == FileOutcome::Skipped ? skip_ : SkipReason::None;
        queued_.push_back({{index, entries_[index].Path, outcome, 0, skip}, awaitsSwitch});
    }

    void EmitQueued() {
        for (const Queued& q : queued_) {
            if (control_.OnFile) {
                control_.OnFile(q.Report);
            }
        }
        queued_.clear();
    }

    // Reports the failure at `index` after what was done before it; raises it unless the batch
    // keeps going. The status bar shows the failing file's name.
    void Fail(std::size_t index, const rtl::IoError& error) {
        EmitQueued();
        if (control_.OnFile) {
            control_.OnFile({index, entries_[index].Path, FileOutcome::Failed, error.Code()});
        }
        if (!control_.KeepGoing) {
            if (shown_ != index) {
                ShowFile(index);
            }
            throw rtl::IoError(error.Code(), entries_[index].Path);
        }
    }

    // Returns false when the batch is to stop.
    bool RunEntry(std::size_t index) {
        if (StopRequested()) {
            return false;
        }
        const std::string& path = entries_[index].Path;
        if (!group_.empty() && batch::IsLink(path)) {
            // A link may lead through a name that the waiting switches change.
            Commit();
        }
        ShowFile(index);
        started_ = false;
        std::optional<FileOutcome> outcome;
        try {
            outcome = ConvertWithRoom(index, path);
        } catch (const EarlierFileFailed& earlier) {
            std::rethrow_exception(earlier.Error);
        } catch (const detail::StopRequested&) {
            Commit();
            return false;
        } catch (const rtl::IoError& error) {
            End();
            Commit();
            Fail(index, error);
            return true;
        }
        End();
        Queue(index, outcome.value_or(FileOutcome::Converted), !outcome);
        if (!outcome && (group_.size() >= groupFiles_ || groupBytes_ >= kGroupBytes)) {
            Commit();
        } else if (group_.empty()) {
            EmitQueued();
        }
        return true;
    }

    // Convert, tried once more when no descriptor was free while files wait: they are finished
    // first and give theirs back.
    std::optional<FileOutcome> ConvertWithRoom(std::size_t index, const std::string& path) {
        try {
            return Convert(index, path);
        } catch (const rtl::IoError& error) {
            if (error.Code() != rtl::kErrTooManyOpenFiles || group_.empty()) {
                throw;
            }
        }
        if (taken_) {
            done_.erase(*taken_);
        }
        try {
            Commit();
        } catch (const rtl::IoError&) {
            throw EarlierFileFailed{std::current_exception()};
        }
        return Convert(index, path);
    }

    // The folder of `target`, open; it must still be the folder the look-up found.
    std::shared_ptr<const rtl::Folder> FolderOf(const Target& target) {
        auto& open = openFolders_[target.FolderPath];
        if (!open) {
            open = std::make_shared<const rtl::Folder>(target.FolderPath);
            if (openFolders_.size() > kOpenFolders) {
                ForgetFolders(open.get());
            }
        }
        const struct stat& info = open->Info();
        if (static_cast<std::uint64_t>(info.st_dev) != target.Key.Device ||
            static_cast<std::uint64_t>(info.st_ino) != target.Key.Inode) {
            throw rtl::IoError(rtl::kErrAccessDenied, target.FolderPath);
        }
        return open;
    }

    // What becomes of the entry; empty when its conversion waits for its name switch.
    std::optional<FileOutcome> Convert(std::size_t index, const std::string& path) {
        taken_.reset();
        auto target = batch::FindTarget(path, folderIds_);
        Start(target ? static_cast<std::uint64_t>(target->Info.st_size) : 0);
        skip_ = !target                                  ? SkipReason::NotAFile
                : rtl::IsHiddenNewFileName(target->Name) ? SkipReason::EngineTemp
                : !done_.insert(target->Key).second      ? SkipReason::ListedEarlier
                                                         : SkipReason::None;
        if (skip_ != SkipReason::None) {
            return FileOutcome::Skipped;
        }
        taken_ = target->Key;
        EntryKey backupKey = target->Key;
        backupKey.Name += ".bak";
        const bool backupListed = listed_.contains(backupKey);
        auto folder = FolderOf(*target);
        LockedFile file =
            batch::LockForConversion(*folder, target->Name, target->Info, backupListed);
        job_.Watch.Restart();
        if (batch::IsAlreadyConverted(job_, *folder, target->Name, file, convertType_)) {
            return FileOutcome::AlreadyConverted;
        }
        if (control_.DryRun) {
            return FileOutcome::WouldConvert;
        }
        job_.Watch.Restart();
        rtl::NewFile converted =
            batch::WriteConversion(job_, *folder, target->Name, file, convertType_);
        if (control_.Durable) {
            converted.StartWriteback();
        }
        groupBytes_ += static_cast<std::uint64_t>(target->Info.st_size);
        group_.push_back({index, std::move(folder), target->Name, std::move(file),
                          std::move(converted), backupListed});
        return std::nullopt;
    }

    // Syncs and switches the waiting files in list order, syncs their folders, and reports
    // them. The first failure is raised after the files before it are finished (with KeepGoing,
    // each failing file is reported and the others are finished).
    void Commit() {
        std::vector<std::optional<rtl::IoError>> failed(group_.size());
        std::optional<std::size_t> stopAt;
        // Runs a step for the file at i unless it failed or the group stops before it; true
        // when the step ran and succeeded.
        const auto attempt = [&](std::size_t i, auto&& step) {
            if (failed[i] || (stopAt && i >= *stopAt)) {
                return false;
            }
            try {
                step(group_[i]);
                return true;
            } catch (const rtl::IoError& error) {
                failed[i] = error;
                if (!control_.KeepGoing) {
                    stopAt = i;
                }
                return false;
            }
        };
        if (control_.Durable) {
            MakeDurable(attempt);
        }
        std::set<const rtl::Folder*> switched;
        for (std::size_t i = 0; i < group_.size(); ++i) {
            attempt(i, [&](Pending& p) {
                batch::SwitchNames(*p.Folder, p.Name, p.File, p.BackupListed, p.Converted);
                p.File.Fd.Reset();
                switched.insert(p.Folder.get());
            });
        }
        if (control_.Durable) {
            // Each folder once, after every switch in it.
            for (std::size_t i = group_.size(); i-- > 0;) {
                attempt(i, [&](Pending& p) {
                    if (switched.erase(p.Folder.get()) != 0) {
                        p.Folder->Sync();
                    }
                });
            }
        }
        ReportGroup(failed, stopAt);
    }

    // The new contents of the group become durable: a single file by itself, several with one
    // flush of each file system they are on.
    template <class Attempt> void MakeDurable(Attempt& attempt) {
        const auto syncItself = [](Pending& p) { p.Converted.Sync(); };
        if (group_.size() == 1) {
            attempt(0, syncItself);
            return;
        }
        for (std::size_t i = 0; i < group_.size(); ++i) {
            attempt(i, [](Pending& p) { p.Converted.WaitWritten(); });
        }
        // Each file system once, from the folder of its first file that is still going: that
        // folder was open before any of the group's files on it was written, so the flush reports
        // the errors of all their writes.
        std::set<dev_t> flushed;
        for (std::size_t i = 0; i < group_.size(); ++i) {
            const dev_t device = group_[i].Folder->Info().st_dev;
            bool synced = true;
            if (flushed.contains(device) ||
                !attempt(i, [&](Pending& p) { synced = p.Folder->SyncFileSystem(); })) {
                continue;
            }
            flushed.insert(device);
            if (!synced) {
                for (std::size_t j = i; j < group_.size(); ++j) {
                    if (group_[j].Folder->Info().st_dev == device) {
                        attempt(j, syncItself);
                    }
                }
            }
        }
    }

    void ReportGroup(const std::vector<std::optional<rtl::IoError>>& failed,
                     std::optional<std::size_t> stopAt) {
        std::vector<Pending> group = std::move(group_);
        group_.clear();
        groupBytes_ = 0;
        std::vector<Queued> queued = std::move(queued_);
        queued_.clear();
        std::size_t g = 0;
        for (Queued& q : queued) {
            if (!q.AwaitsSwitch) {
                queued_.push_back(q);
                continue;
            }
            const std::size_t i = g++;
            if (stopAt && i > *stopAt) {
                break;
            }
            if (failed[i]) {
                Fail(group[i].Index, *failed[i]);
                continue;
            }
            queued_.push_back(q);
        }
        const rtl::Folder* last = group.empty() ? nullptr : group.back().Folder.get();
        group.clear();
        ForgetFolders(last);
        EmitQueued();
    }

    // Folders no waiting file needs are closed; the last one used stays open for the next file.
    void ForgetFolders(const rtl::Folder* keep) {
        for (auto it = openFolders_.begin(); it != openFolders_.end();) {
            const bool needed = it->second.get() == keep || it->second.use_count() > 1;
            it = needed ? std::next(it) : openFolders_.erase(it);
        }
    }

    const std::vector<TargetEntry>& entries_;
    ConvertType convertType_;
    StatusSink& status_;
    const BatchControl& control_;
    const std::size_t groupFiles_;
    ConvertJob job_;
    batch::FolderIds folderIds_;
    std::map<std::string, std::shared_ptr<const rtl::Folder>> openFolders_;
    std::set<EntryKey> listed_;
    std::set<EntryKey> done_;
    std::vector<Pending> group_;
    std::uint64_t groupBytes_ = 0;
    std::optional<EntryKey> taken_; // the file the entry at work took as done
    std::vector<Queued> queued_;
    std::uint64_t filesDone_ = 0;
    std::uint64_t filesTotal_ = 0;
    std::uint64_t currentSize_ = 0;
    std::size_t shown_ = 0;
    bool started_ = false;
    SkipReason skip_ = SkipReason::None; // why the last entry was skipped
};

} // namespace

BatchResult ConvertBatch(const std::vector<TargetEntry>& entries, ConvertType convertType,
                         EolKind srcEol, EolKind dstEol, StatusSink& status,
                         const BatchControl& control) {
    return BatchRun(entries, convertType, srcEol, dstEol, status, control).Run();
}

bool IsEngineTempName(std::string_view name) {
    return rtl::IsHiddenNewFileName(name);
}

} // namespace tavik
