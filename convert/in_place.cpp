#include "in_place.h"

#include <chrono>

#include "platform/runtime/binary_file.h"
#include "platform/runtime/file_attributes.h"
#include "platform/runtime/file_lock.h"
#include "platform/runtime/io_error.h"

namespace tavik::batch {
namespace {

constexpr std::size_t kNameMaxBytes = 255;
constexpr std::string_view kBackupSuffix = ".bak";
// How long a file locked by another process is waited for.
constexpr std::chrono::milliseconds kLockPatience{2000};
// How often the look-ups start again when another process switched the name meanwhile.
constexpr int kLookUpRounds = 3;

std::string BackupName(const std::string& name) {
    return name + std::string(kBackupSuffix);
}

bool IsReadOnly(const rtl::Folder& folder, const std::string& name, const struct stat& st) {
    return (st.st_mode & 0222) == 0 || !folder.MayWrite(name);
}

// The checks of one round; returns the old backup's state.
OldBackup Check(const rtl::Folder& folder, const std::string& name, const struct stat& st,
                bool backupListed) {
    if (name.size() + kBackupSuffix.size() > kNameMaxBytes) {
        throw rtl::IoError(rtl::kErrPathNotFound, folder.PathOf(name));
    }
    const std::string backup = BackupName(name);
    const OldBackup old = LookUpOldBackup(folder, backup, backupListed);
    if (old == OldBackup::Kept) {
        throw rtl::IoError(rtl::kErrAlreadyExists, folder.PathOf(backup));
    }
    if (IsReadOnly(folder, name, st)) {
        throw rtl::IoError(rtl::kErrAccessDenied, folder.PathOf(name));
    }
    return old;
}

// The file stands at `name` as `expected` says, or the command stops.
void Expect(const rtl::Folder& folder, const std::string& name,
            const std::optional<struct stat>& now, const struct stat& expected) {
    if (!now) {
        rtl::RaiseNotFound(folder.PathOf(name));
    }
    if (!S_ISREG(now->st_mode) || !rtl::SameFile(*now, expected)) {
        throw rtl::IoError(rtl::kErrAccessDenied, folder.PathOf(name));
    }
}

} // namespace

LockedFile LockForConversion(const rtl::Folder& folder, const std::string& name,
                             struct stat expected, bool backupListed) {
    for (int round = 0; round < kLookUpRounds; ++round) {
        Expect(folder, name, folder.LookUp(name), expected);
        const OldBackup old = Check(folder, name, expected, backupListed);
        rtl::UniqueFd fd = folder.OpenToRead(name, expected);
        if (!rtl::LockExclusive(fd.Get(), kLockPatience)) {
            throw rtl::IoError(rtl::kErrAccessDenied, folder.PathOf(name));
        }
        const auto now = folder.LookUp(name);
        if (now && rtl::SameFile(*now, expected)) {
            return {std::move(fd), expected, old};
        }
        // Another process switched the name while this one waited for the lock: the look-ups
        // start again on what stands there now.
        if (!now) {
            rtl::RaiseNotFound(folder.PathOf(name));
        }
        expected = *now;
    }
    throw rtl::IoError(rtl::kErrAccessDenied, folder.PathOf(name));
}

Repeat CheckRepeat(ConvertJob& job, const rtl::Folder& folder, const std::string& name,
                   const LockedFile& file, ConvertType convertType) {
    if (file.Backup != OldBackup::Removable) {
        return Repeat::Differs;
    }
    const std::string backup = BackupName(name);
    const auto old = folder.LookUp(backup);
    if (!old || !S_ISREG(old->st_mode)) {
        return Repeat::Differs;
    }
    rtl::UniqueFd fd;
    try {
        fd = folder.OpenToRead(backup, *old);
    } catch (const rtl::IoError&) {
        return Repeat::Differs;
    }
    const std::string path = folder.PathOf(name);
    job.SrcFile.Attach(fd.Get(), folder.PathOf(backup), false);
    job.DstFile.CompareWith(file.Fd.Get(), path);
    Repeat found = Repeat::Differs;
    try {
        ConvertStream(job, convertType);
        found = job.Watch.Stopped            ? Repeat::Stopped
                : job.DstFile.MatchesWhole() ? Repeat::Matches
                                             : Repeat::Differs;
    } catch (...) {
        job.SrcFile.Abandon();
        job.DstFile.Abandon();
        throw;
    }
    job.SrcFile.Abandon();
    job.DstFile.Abandon();
    return found;
}

std::optional<rtl::NewFile> WriteConversion(ConvertJob& job, const rtl::Folder& folder,
                                            const std::string& name, const LockedFile& file,
                                            ConvertType convertType) {
    const std::string path = folder.PathOf(name);
    rtl::NewFile converted(folder, name);
    rtl::CopyAttributes(file.Fd.Get(), file.Info, converted.Fd(), folder.Info(), path);
    job.SrcFile.Attach(file.Fd.Get(), path, false);
    job.DstFile.Attach(converted.Fd(), path, false);
    try {
        ConvertStream(job, convertType);
        if (!job.Watch.Stopped) {
            job.SrcFile.Close();
            job.DstFile.Close();
        }
    } catch (const rtl::IoError&) {
        job.SrcFile.Abandon();
        job.DstFile.Abandon();
        if (!job.Watch.Stopped) {
            throw;
        }
        // The stop came first: what the end of the output then met does not matter.
    } catch (...) {
        job.SrcFile.Abandon();
        job.DstFile.Abandon();
        throw;
    }
    if (job.Watch.Stopped) {
        job.SrcFile.Abandon();
        job.DstFile.Abandon();
        return std::nullopt;
    }
    return converted;
}

void SwitchNames(const rtl::Folder& folder, const std::string& name, const LockedFile& file,
                 bool backupListed, rtl::NewFile& converted) {
    const std::string backup = BackupName(name);
    RemoveOldBackup(folder, backup, backupListed);
    const bool linked = folder.Link(name, backup);
    if (!linked) {
        // No hard links here: the file is missing under its name from this rename to the next.
        folder.Rename(name, backup, false);
    }
    const auto kept = folder.LookUp(backup);
    if (!kept || !rtl::SameFile(*kept, file.Info)) {
        // Another program put a file of its own under the name meanwhile: it is left as it is.
        if (linked) {
            folder.Delete(backup);
        } else {
            folder.Rename(backup, name, false);
        }
        throw rtl::IoError(rtl::kErrAccessDenied, folder.PathOf(name));
    }
    try {
        converted.RenameOver(name);
    } catch (const rtl::IoError&) {
        if (!linked) {
            try {
                folder.Rename(backup, name, false);
            } catch (const rtl::IoError&) {
                // The original stays under the backup's name.
            }
        }
        throw;
    }
}

} // namespace tavik::batch
