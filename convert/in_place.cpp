#include "in_place.h"

#include <chrono>

#include "platform/runtime/binary_file.h"
#include "platform/runtime/file_attributes.h"
#include "platform/runtime/file_lock.h"
#include "platform/runtime/file_ops.h"
#include "platform/runtime/file_times.h"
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

// The file's hard links besides its name and a PATH.bak that is the same file (as a crashed run
// may leave it).
std::uint32_t OtherNames(const rtl::Folder& folder, const std::string& name,
                         const struct stat& st) {
    std::uint32_t others = st.st_nlink > 1 ? static_cast<std::uint32_t>(st.st_nlink - 1) : 0;
    const auto backup = folder.LookUp(BackupName(name));
    if (others > 0 && backup && rtl::SameFile(*backup, st)) {
        --others;
    }
    return others;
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
            return {std::move(fd), expected, old, OtherNames(folder, name, expected)};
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
    return ConvertsTo(job, fd.Get(), folder.PathOf(backup), file.Fd.Get(), folder.PathOf(name),
                      convertType);
}

Repeat ConvertsTo(ConvertJob& job, int from, const std::string& fromPath, int to,
                  const std::string& toPath, ConvertType convertType) {
    job.SrcFile.Attach(from, fromPath, false);
    job.DstFile.CompareWith(to, toPath);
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
                                            ConvertType convertType, AttributeLoss& lost,
                                            bool keepTime) {
    const std::string path = folder.PathOf(name);
    rtl::NewFile converted(folder, name);
    rtl::AttributesNotKept notKept;
    rtl::CopyAttributesBefore(file.Fd.Get(), file.Info, converted.Fd(), folder.Info(), path,
                              notKept);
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
    rtl::CopyAttributesAfter(file.Fd.Get(), file.Info, converted.Fd(), path, notKept);
    if (keepTime) {
        rtl::CopyTimes(file.Info, converted.Fd(), path);
    }
    lost.OwnerNowYou = notKept.Owner;
    lost.GroupLost = notKept.Group;
    lost.PrivilegeBitsLost = notKept.PrivilegeBits;
    lost.CapabilityLost = notKept.Capability;
    lost.OtherNames = file.OtherNames;
    return converted;
}

namespace {

// Runs an undo step of a failed switch; false when it failed too.
template <class Step> bool Undo(Step&& step) noexcept {
    try {
        step();
        return true;
    } catch (const rtl::IoError&) {
        return false;
    }
}

void DeleteQuietly(const rtl::Folder& folder, const std::string& name) noexcept {
    Undo([&] { folder.Delete(name); });
}

bool Holds(const rtl::Folder& folder, const std::string& name, const struct stat& file) {
    const auto now = folder.LookUp(name);
    return now && rtl::SameFile(*now, file);
}

// Raised where the file system can exchange no names: the switch goes on another way, with
// nothing done.
struct NoExchange {};

// The names of one switch.
struct Names {
    const rtl::Folder& Folder;
    const std::string& File;
    std::string Backup;
    const LockedFile& Original;
};

// With hard links and no old backup: PATH.bak becomes a second name of the file, then the new
// file is renamed over it. False where the file system keeps no links.
bool SwitchByLink(const Names& n, rtl::NewFile& converted) {
    if (!n.Folder.Link(n.File, n.Backup)) {
        return false;
    }
    if (!Holds(n.Folder, n.Backup, n.Original.Info)) {
        // Another program put a file of its own under the name meanwhile: it is left as it is.
        n.Folder.Delete(n.Backup);
        throw rtl::IoError(rtl::kErrAccessDenied, n.Folder.PathOf(n.File));
    }
    try {
        converted.RenameOver(n.File);
    } catch (const rtl::IoError&) {
        DeleteQuietly(n.Folder, n.Backup);
        throw;
    }
    return true;
}

// The new file and PATH.bak trade names (or the new file takes PATH.bak), then the file and
// PATH.bak trade names. Every state between holds the file under its name and the original under
// PATH or PATH.bak. Raises NoExchange, with nothing done, where the file system exchanges no names.
void SwitchByExchange(const Names& n, rtl::NewFile& converted, bool oldBackup) {
    const std::string path = n.Folder.PathOf(n.File);
    const std::string hidden = converted.Name();
    const auto made = n.Folder.LookUp(hidden);
    if (!made) {
        rtl::RaiseNotFound(n.Folder.PathOf(hidden));
    }
    if (oldBackup) {
        if (!n.Folder.Exchange(hidden, n.Backup)) {
            throw NoExchange{};
        }
    } else {
        n.Folder.Rename(hidden, n.Backup, false);
    }
    // The new file stands at PATH.bak; the hidden name holds the old backup, if any. Undone, the
    // new file is under the hidden name again. Where that fails, the old backup stays under the
    // hidden name (the error says so), and a new file under PATH.bak goes.
    const auto putBack = [&](rtl::IoError& error) noexcept {
        if (oldBackup ? Undo([&] { n.Folder.Exchange(hidden, n.Backup); })
                      : Undo([&] { n.Folder.Rename(n.Backup, hidden, true); })) {
            return true;
        }
        converted.Release();
        if (oldBackup) {
            error.MarkOldBackupLost(n.Folder.PathOf(n.Backup), n.Folder.PathOf(hidden));
        } else if (Holds(n.Folder, n.Backup, *made)) {
            DeleteQuietly(n.Folder, n.Backup);
        }
        return false;
    };
    bool exchanged = false;
    try {
        exchanged = n.Folder.Exchange(n.File, n.Backup);
    } catch (rtl::IoError& error) {
        putBack(error);
        throw;
    }
    if (!exchanged) {
        // An exchange of names that works once and not twice: no such file system is known.
        rtl::IoError error(rtl::kErrOther, path);
        if (!putBack(error)) {
            throw error;
        }
        throw NoExchange{};
    }
    if (!Holds(n.Folder, n.Backup, n.Original.Info)) {
        // Another program put a file of its own under the name meanwhile: it goes back.
        rtl::IoError error(rtl::kErrAccessDenied, path);
        if (Undo([&] { n.Folder.Exchange(n.File, n.Backup); }) &&
            Holds(n.Folder, n.Backup, *made)) {
            putBack(error);
        } else {
            converted.Release();
            if (oldBackup) {
                error.MarkOldBackupLost(n.Folder.PathOf(n.Backup), n.Folder.PathOf(hidden));
            }
        }
        throw error;
    }
    converted.Release();
    if (oldBackup) {
        DeleteQuietly(n.Folder, hidden);
    }
}

// Neither hard links nor an exchange: PATH.bak is first written as a durable copy of the
// original, then the new file is renamed over the file. The old backup waits under a hidden name
// until the conversion stands.
void SwitchByCopy(const Names& n, rtl::NewFile& converted, bool oldBackup) {
    const std::string path = n.Folder.PathOf(n.File);
    rtl::NewFile copy(n.Folder, n.Backup);
    rtl::AttributesNotKept notKept;
    rtl::CopyAttributesBefore(n.Original.Fd.Get(), n.Original.Info, copy.Fd(), n.Folder.Info(),
                              path, notKept);
    rtl::CopyContent(n.Original.Fd.Get(), copy.Fd(), path);
    rtl::CopyAttributesAfter(n.Original.Fd.Get(), n.Original.Info, copy.Fd(), path, notKept);
    // As where PATH.bak is the original itself, it has the original's times.
    rtl::CopyTimes(n.Original.Info, copy.Fd(), path);
    copy.Sync();
    std::string aside;
    if (oldBackup) {
        aside = n.Folder.MoveAside(n.Backup);
    }
    const auto putBack = [&](rtl::IoError& error) noexcept {
        if (oldBackup && !Undo([&] { n.Folder.Rename(aside, n.Backup, true); })) {
            error.MarkOldBackupLost(n.Folder.PathOf(n.Backup), n.Folder.PathOf(aside));
        }
    };
    try {
        copy.RenameOver(n.Backup);
    } catch (rtl::IoError& error) {
        putBack(error);
        throw;
    }
    try {
        n.Folder.Sync();
        if (!Holds(n.Folder, n.File, n.Original.Info)) {
            // Another program put a file of its own under the name meanwhile: it stays.
            throw rtl::IoError(rtl::kErrAccessDenied, path);
        }
        converted.RenameOver(n.File);
    } catch (rtl::IoError& error) {
        if (!oldBackup) {
            DeleteQuietly(n.Folder, n.Backup);
        }
        putBack(error);
        throw;
    }
    if (oldBackup) {
        DeleteQuietly(n.Folder, aside);
    }
}

// No exchange, with an old backup: the old backup waits under a hidden name while the file gets
// its second name and the conversion takes the file's name; where there are no hard links either,
// it comes back and the switch is made by a copy.
void SwitchAside(const Names& n, rtl::NewFile& converted) {
    const std::string aside = n.Folder.MoveAside(n.Backup);
    bool linked = false;
    try {
        linked = SwitchByLink(n, converted);
    } catch (rtl::IoError& error) {
        if (!Undo([&] { n.Folder.Rename(aside, n.Backup, false); })) {
            error.MarkOldBackupLost(n.Folder.PathOf(n.Backup), n.Folder.PathOf(aside));
        }
        throw;
    }
    if (!linked) {
        // No hard links either.
        try {
            n.Folder.Rename(aside, n.Backup, false);
        } catch (rtl::IoError& error) {
            error.MarkOldBackupLost(n.Folder.PathOf(n.Backup), n.Folder.PathOf(aside));
            throw;
        }
        SwitchByCopy(n, converted, true);
        return;
    }
    DeleteQuietly(n.Folder, aside);
}

} // namespace

void SwitchNames(const rtl::Folder& folder, const std::string& name, const LockedFile& file,
                 bool backupListed, rtl::NewFile& converted) {
    const Names n{folder, name, BackupName(name), file};
    const OldBackup old = LookUpOldBackup(folder, n.Backup, backupListed);
    if (old == OldBackup::Kept) {
        throw rtl::IoError(rtl::kErrAlreadyExists, folder.PathOf(n.Backup));
    }
    const bool oldBackup = old == OldBackup::Removable;
    if (!oldBackup && SwitchByLink(n, converted)) {
        return;
    }
    try {
        SwitchByExchange(n, converted, oldBackup);
        return;
    } catch (const NoExchange&) {
        // Another way below.
    }
    if (oldBackup) {
        SwitchAside(n, converted);
    } else {
        SwitchByCopy(n, converted, false);
    }
}

} // namespace tavik::batch
