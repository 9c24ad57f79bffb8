#include "group_commit.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <set>

#include <sys/resource.h>
#include <sys/vfs.h>

namespace tavik::batch {
namespace {

constexpr std::size_t kGroupFiles = 1024;
constexpr std::uint64_t kGroupBytes = std::uint64_t{64} << 20;
constexpr std::size_t kDescriptorsPerFile = 4;

// File systems whose syncfs writes and flushes every file's data and metadata to the disk.
bool FlushesWhole(const rtl::Folder& folder) {
    constexpr long kKnown[] = {
        0xEF53,     // ext2, ext3, ext4
        0x58465342, // xfs
        0x9123683E, // btrfs
        0xF2F52010, // f2fs
        0x01021994, // tmpfs
    };
    struct statfs fs {};
    if (!folder.CanSync() || ::fstatfs(folder.Fd(), &fs) != 0) {
        return false;
    }
    return std::find(std::begin(kKnown), std::end(kKnown), static_cast<long>(fs.f_type)) !=
           std::end(kKnown);
}

class SyncFs final : public FileSystemFlush {
public:
    FlushResult FlushWhole(const rtl::Folder& folder) override {
        if (!FlushesWhole(folder)) {
            return {false};
        }
        const int err = folder.SyncFileSystem();
        return {err == 0, err};
    }
};

// The steps of one commit, file by file: a file's step runs unless the file failed already or
// the group stops before it.
class Attempts {
public:
    Attempts(std::vector<Pending>& files, bool keepGoing)
        : files_(files), keepGoing_(keepGoing), failed_(files.size()), stopAt_(files.size()) {}

    // Runs `step` for the file at i unless it failed or the group stops before it; true when the
    // step ran and succeeded.
    template <class Step> bool Run(std::size_t i, Step&& step) {
        if (failed_[i] || i >= stopAt_) {
            return false;
        }
        try {
            step(files_[i]);
            return true;
        } catch (const rtl::IoError& error) {
            failed_[i] = error;
            if (!keepGoing_) {
                stopAt_ = i;
            }
            return false;
        }
    }

    std::vector<Committed> Results() const {
        std::vector<Committed> results;
        results.reserve(files_.size());
        for (std::size_t i = 0; i < files_.size(); ++i) {
            const CommitFate fate = failed_[i]    ? CommitFate::Failed
                                    : i > stopAt_ ? CommitFate::Untouched
                                                  : CommitFate::Switched;
            results.push_back({files_[i].Index, fate, failed_[i], true, files_[i].Lost});
        }
        return results;
    }

private:
    std::vector<Pending>& files_;
    bool keepGoing_;
    std::vector<std::optional<rtl::IoError>> failed_;
    std::size_t stopAt_; // the group stops before this file (the first that failed)
};

// Steps 2 and 3: the new contents become durable, a single file by itself, several with one
// flush of each file system they are on. Returns the file systems flushed whole, each with the
// folder that flushed it.
std::map<dev_t, const rtl::Folder*> MakeDurable(std::vector<Pending>& files, Attempts& attempts,
                                                FileSystemFlush& flush) {
    std::map<dev_t, const rtl::Folder*> flushedWhole;
    const auto syncItself = [](Pending& p) { p.Converted.Sync(); };
    if (files.size() == 1) {
        attempts.Run(0, syncItself);
        return flushedWhole;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        attempts.Run(i, [](Pending& p) { p.Converted.WaitWritten(); });
    }
    // Each file system once, from the folder of its first file that is still going: that folder
    // was open before any of the group's files on it was written, so the flush reports the errors
    // of all their writes.
    std::set<dev_t> flushed;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const dev_t device = files[i].Folder->Info().st_dev;
        bool whole = true;
        if (flushed.contains(device) ||
            !attempts.Run(i, [&](Pending& p) { whole = flush.FlushWhole(*p.Folder).Durable; })) {
            continue;
        }
        flushed.insert(device);
        if (whole) {
            flushedWhole.emplace(device, files[i].Folder.get());
            continue;
        }
        for (std::size_t j = i; j < files.size(); ++j) {
            if (files[j].Folder->Info().st_dev == device) {
                attempts.Run(j, syncItself);
            }
        }
    }
    return flushedWhole;
}

// Step 5. The folders of the switched files are synced, each once after every switch in it, and
// the file systems flushed whole are flushed again; a failure leaves every file switched there
// unconfirmed. Returns the first such failure.
std::optional<rtl::IoError> SyncFolders(const std::vector<Pending>& files,
                                        const std::vector<bool>& switched,
                                        const std::map<dev_t, const rtl::Folder*>& flushedWhole,
                                        FileSystemFlush& flush, std::vector<bool>& unconfirmed) {
    std::optional<rtl::IoError> first;
    const auto fail = [&](const rtl::IoError& error, auto&& affects) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (switched[i] && affects(files[i])) {
                unconfirmed[i] = true;
            }
        }
        if (!first) {
            first = error;
        }
    };
    std::set<const rtl::Folder*> synced;
    for (std::size_t i = files.size(); i-- > 0;) {
        const rtl::Folder* folder = files[i].Folder.get();
        if (!switched[i] || !synced.insert(folder).second) {
            continue;
        }
        try {
            folder->Sync();
        } catch (const rtl::IoError& error) {
            fail(error, [&](const Pending& p) { return p.Folder.get() == folder; });
        }
    }
    for (const auto& whole : flushedWhole) {
        const dev_t device = whole.first;
        const rtl::Folder* folder = whole.second;
        const auto onIt = [&](const Pending& p) { return p.Folder->Info().st_dev == device; };
        bool any = false;
        for (std::size_t i = 0; i < files.size() && !any; ++i) {
            any = switched[i] && onIt(files[i]);
        }
        if (!any) {
            continue;
        }
        const FlushResult again = flush.FlushWhole(*folder);
        if (!again.Durable) {
            const int err = again.Errno != 0 ? again.Errno : EIO;
            fail(rtl::IoError(rtl::CodeFromErrno(err, folder->Path()), folder->Path()), onIt);
        }
    }
    return first;
}

} // namespace

std::size_t GroupFileLimit(bool durable) {
    rlimit limit{};
    if (!durable || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 1;
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return kGroupFiles;
    }
    return std::clamp<std::size_t>(limit.rlim_cur / kDescriptorsPerFile, 1, kGroupFiles);
}

FileSystemFlush& SystemFlush() {
    static SyncFs flush;
    return flush;
}

GroupCommit::GroupCommit(bool durable, bool keepGoing, FileSystemFlush& flush)
    : durable_(durable), keepGoing_(keepGoing), flush_(flush), maxFiles_(GroupFileLimit(durable)) {
}

bool GroupCommit::Full() const noexcept {
    return files_.size() >= maxFiles_ || bytes_ >= kGroupBytes;
}

const rtl::Folder* GroupCommit::LastFolder() const noexcept {
    return files_.empty() ? nullptr : files_.back().Folder.get();
}

void GroupCommit::Add(Pending file) {
    if (durable_) {
        file.Converted.StartWriteback();
    }
    bytes_ += static_cast<std::uint64_t>(file.File.Info.st_size);
    files_.push_back(std::move(file));
}

CommitResult GroupCommit::Commit() {
    Attempts attempts(files_, keepGoing_);
    std::map<dev_t, const rtl::Folder*> flushedWhole;
    if (durable_) {
        flushedWhole = MakeDurable(files_, attempts, flush_);
    }
    // Step 4, in list order.
    std::vector<bool> switched(files_.size(), false);
    for (std::size_t i = 0; i < files_.size(); ++i) {
        switched[i] = attempts.Run(i, [&](Pending& p) {
            SwitchNames(*p.Folder, p.Name, p.File, p.BackupListed, p.Converted);
            p.File.Fd.Reset();
        });
    }
    std::vector<bool> unconfirmed(files_.size(), false);
    CommitResult result;
    if (durable_) {
        result.Unconfirmed = SyncFolders(files_, switched, flushedWhole, flush_, unconfirmed);
    }
    result.Files = attempts.Results();
    for (std::size_t i = 0; i < files_.size(); ++i) {
        result.Files[i].Confirmed = !unconfirmed[i];
    }
    files_.clear();
    bytes_ = 0;
    return result;
}

} // namespace tavik::batch
