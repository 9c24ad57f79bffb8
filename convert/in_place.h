#pragma once
// Converting one file in place so that a crash, a power cut or a failing step at any moment
// leaves the file whole under its own name, with the original or the conversion:
// 1. look the file up in its open folder, check it (backup name, old backup, read-only), open it
//    for reading without following a link or waiting, prove by device and inode that it is the
//    file looked up, and take its advisory lock (another Tavik waits, then stops with 5);
// 2. write the conversion into a new file beside it that takes the original's owner, group and
//    extended attributes before the content is written, and its permission bits and capability
//    after (file_attributes.h), with its access and modification times when asked (file_times.h);
//    nothing under a user's name changes;
// 3. (the group commit, group_commit.h, for several files at once) make the new content durable;
// 4. switch names, so that the file is never missing under its name, and an old backup stays until
//    the conversion stands under the file's name:
//    - no old backup, hard links: the file gets its second name PATH.bak, and the new file is
//      renamed over the file, atomically;
//    - an old backup, or no hard links, where the file system can exchange two names in one step:
//      the new file and PATH.bak trade names (the new file takes the name PATH.bak where there is
//      no old backup), then the file and PATH.bak trade names, so that the conversion is PATH and
//      the original PATH.bak; the old backup, now under the new file's hidden name, goes last;
//    - no hard links and no exchange: the old backup is renamed aside to a hidden name, PATH.bak
//      is written as a durable copy of the original (with its times), the new file is renamed over
//      the file, and the old backup goes last;
//    - hard links but no exchange, with an old backup: the old backup is renamed aside to a
//      hidden name, then as without one, and the old backup goes last;
// 5. (the group commit) make the folder durable.
// A failure before step 4 leaves the file and its old backup as they were; a failure in step 4
// undoes what it did, and where an old backup that had to go first cannot come back, the error
// says so (IoError::OldBackupLost).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "backup.h"
#include "convert.h"
#include "platform/runtime/folder.h"
#include "platform/runtime/unique_fd.h"

namespace tavik::batch {

// The file open for reading and locked; its checks passed.
struct LockedFile {
    rtl::UniqueFd Fd;
    struct stat Info;
    OldBackup Backup;
    std::uint32_t OtherNames = 0; // hard links besides its name and PATH.bak
};

// Step 1 for `name` in `folder`, which the look-up found as `expected`. Raises 2 when it has
// gone, 3 when its backup's name would be too long, 183 for an old backup that stays, 5 for a
// read-only file, a file swapped since the look-up, or one another process holds locked.
LockedFile LockForConversion(const rtl::Folder& folder, const std::string& name,
                             struct stat expected, bool backupListed);

// What the repeat check found.
enum class Repeat {
    Differs, // PATH.bak is missing, may not go, or does not convert exactly to the file
    Matches, // PATH.bak converts exactly to the file: a repeated run
    Stopped, // the stop token read true during the check
};

// Whether PATH.bak is a regular file whose conversion is exactly the file. Compares while
// converting, in fixed memory, and stops reading at the first difference.
Repeat CheckRepeat(ConvertJob& job, const rtl::Folder& folder, const std::string& name,
                   const LockedFile& file, ConvertType convertType);

// The test of CheckRepeat on two open files: whether the conversion of `from` (read from its
// current position) is exactly the whole of `to` (from its start). Differs at the first byte that
// differs; Stopped when the stop token read true meanwhile. The paths name the files in errors.
Repeat ConvertsTo(ConvertJob& job, int from, const std::string& fromPath, int to,
                  const std::string& toPath, ConvertType convertType);

// Step 2: the new file, with the whole conversion written and the attributes applied; empty when
// the stop token read true (nothing of the new file stays). `lost` tells what of the attributes
// could not be kept, and the other names, which keep the original. With `keepTime` the new file
// takes the original's access and modification times in the same step as the permission bits,
// once its content is written.
std::optional<rtl::NewFile> WriteConversion(ConvertJob& job, const rtl::Folder& folder,
                                            const std::string& name, const LockedFile& file,
                                            ConvertType convertType, AttributeLoss& lost,
                                            bool keepTime = false);

// Step 4. Raises 183 when the old backup stays after all, 5 when the file was changed by a
// program that ignores the lock; the file is whole under its name either way.
// A copy made for PATH.bak is always synced, and so is the folder before the new file takes the
// name: from then on it is the only copy of the original.
void SwitchNames(const rtl::Folder& folder, const std::string& name, const LockedFile& file,
                 bool backupListed, rtl::NewFile& converted);

} // namespace tavik::batch
