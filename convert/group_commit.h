#pragma once
// The group commit: the new contents of several files, each written beside its file, become
// durable and take their files' names together, so that durability costs little for many small
// files. In order:
// 1. collect: each file waits with its locked original and its written conversion, whose
//    writeback has started; a group holds up to kGroupFiles files (fewer where open descriptors
//    are scarce) and up to kGroupBytes;
// 2. wait until each new content has reached the disk's queue;
// 3. flush each file system once (FileSystemFlush). A group of one file is synced by itself
//    (fdatasync), so that other programs' writes never slow a single file. Where the flush is not
//    known to reach the disk, or it reports an error (it may be any file's on that file system),
//    each file of the group on it is synced by itself, to learn whose the error is;
// 4. switch the names in list order (in_place.h, step 4);
// 5. sync each folder once, after every switch in it. A file system that answers but has turned
//    read-only, or that was flushed whole in step 3 and now fails a second flush (a shut-down
//    file system may answer a folder's sync with success), fails its folders' syncs too. Where a
//    folder's sync fails, every file whose name switched in it is converted on the live system
//    but not confirmed on the disk, and the folder's error ends the batch once the group is
//    reported;
// 6. report what became of each file.
// On an error at a file, the files before it are finished first; the files after it are left
// untouched. With KeepGoing, each failing file fails by itself and the others are finished.
// Without durability (benchmarks) steps 2, 3 and 5 are left out and every group holds one file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "in_place.h"
#include "platform/runtime/folder.h"
#include "platform/runtime/io_error.h"

namespace tavik::batch {

// A file whose conversion is written beside it and waits for its name switch.
struct Pending {
    std::size_t Index; // the entry's index in the list
    std::shared_ptr<const rtl::Folder> Folder;
    std::string Name;
    LockedFile File;
    rtl::NewFile Converted;
    bool BackupListed;
    AttributeLoss Lost; // what of the original's attributes the new file could not keep
};

// What a flush of a whole file system did.
struct FlushResult {
    bool Durable;  // everything written on the file system is durable now
    int Errno = 0; // the error the flush reported; 0 where it is not known to reach the disk
};

// How everything written on one file system becomes durable at once.
class FileSystemFlush {
public:
    virtual ~FileSystemFlush() = default;
    // Flushes the file system of `folder` in one go. Not durable where such a flush is not known
    // to reach the disk there, or where it reported an error: the group's files on it are then
    // synced one by one.
    virtual FlushResult FlushWhole(const rtl::Folder& folder) = 0;
};

// The system's flush: syncfs, on the file systems known to write every file's data and metadata
// to the disk with it (ext2-4, xfs, btrfs, f2fs, tmpfs); on others (network and user-space file
// systems among them) it may not reach the storage, and each file is synced by itself.
FileSystemFlush& SystemFlush();

// How many files a group of `durable` commits holds at most: kGroupFiles, or fewer where the
// process may open few descriptors (each waiting file holds its original, its new content and
// maybe its folder open; a group takes at most a quarter of them); 1 without durability.
std::size_t GroupFileLimit(bool durable);

// What became of one file of a committed group.
enum class CommitFate {
    Switched,  // converted: the new content has the name, the original is PATH.bak
    Failed,    // a step failed; the file and its old backup are as they were
    Untouched, // an earlier file failed and the group stopped before this one
};

struct Committed {
    std::size_t Index; // the entry's index in the list
    CommitFate Fate;
    std::optional<rtl::IoError> Error; // Failed: the error of the step that failed
    // Switched: false when a sync after its name switch failed (its folder's, or its file
    // system's): converted on the live system, not confirmed on the disk.
    bool Confirmed = true;
    AttributeLoss Lost; // Switched: what of its attributes could not be kept
};

struct CommitResult {
    std::vector<Committed> Files; // in list order
    // The error of the folder (or the file system, named by a folder of the group on it) whose
    // sync failed after names were switched there; every file switched there is unconfirmed.
    std::optional<rtl::IoError> Unconfirmed;
};

class GroupCommit {
public:
    // `durable` syncs as above; `keepGoing` finishes the other files after a failing one.
    GroupCommit(bool durable, bool keepGoing, FileSystemFlush& flush = SystemFlush());

    bool Empty() const noexcept { return files_.empty(); }
    // True when the group is to be committed before another file joins it.
    bool Full() const noexcept;
    // The folder of the file that joined last; null when the group is empty.
    const rtl::Folder* LastFolder() const noexcept;

    // Step 1: the file joins the group; its new content starts for the disk.
    void Add(Pending file);
    // Steps 2-6 for the group in list order; the group is empty afterwards.
    CommitResult Commit();

private:
    bool durable_;
    bool keepGoing_;
    FileSystemFlush& flush_;
    std::size_t maxFiles_;
    std::vector<Pending> files_;
    std::uint64_t bytes_ = 0;
};

} // namespace tavik::batch
