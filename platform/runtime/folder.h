#pragma once
// A folder held open, and the operations of the in-place conversion on the names in it. Every
// operation works relative to the folder's descriptor and never follows a link at the name it
// acts on, so a name swapped for a link between two steps cannot send a step elsewhere.
//
// NewFile is the new content of a file, made beside it in the same folder without opening any
// existing name: an unnamed file (O_TMPFILE) where the file system has them, otherwise an
// exclusive hidden name ".NAME.XXXXXX.tavik-tmp" (NAME cut so that the whole stays a valid name).
// An unnamed file gets such a name just before it is renamed over the file. A crash leaves at
// most this hidden name behind, never a partial file under a user's name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "unique_fd.h"

namespace tavik::rtl {

// The same file: the same device and inode.
bool SameFile(const struct stat& a, const struct stat& b);

// True for a hidden name a NewFile takes: "." NAME "." six letters or digits ".tavik-tmp".
bool IsHiddenNewFileName(std::string_view name);
// A fresh hidden name of that form for a file that stands in for `name`.
std::string HiddenNameFor(std::string_view name);

class Folder {
public:
    // Opens the folder at `path`, following links on the way as any look-up does. Raises 3 when
    // it is missing, 5 when it may not be opened.
    explicit Folder(std::string path);

    const std::string& Path() const noexcept { return path_; }
    // What the folder is, from its open descriptor.
    const struct stat& Info() const noexcept { return info_; }
    int Fd() const noexcept { return fd_.Get(); }
    // Path()/name, for errors.
    std::string PathOf(std::string_view name) const;

    // What stands at `name` itself (a link is not followed); empty when nothing does.
    std::optional<struct stat> LookUp(const std::string& name) const;
    // What `name` leads to through links; empty when it leads nowhere.
    std::optional<struct stat> LookUpThroughLinks(const std::string& name) const;
    // True when the running user may write the file `name` leads to.
    bool MayWrite(const std::string& name) const;
    // The target of the link `name`.
    std::string ReadLink(const std::string& name) const;

    // Opens the regular file at `name` for reading, without following a link and without
    // waiting, and proves that it is the file `expected` describes. Anything else at the name
    // (a link, a pipe, another file put there since the look-up) raises 5 and is left alone.
    UniqueFd OpenToRead(const std::string& name, const struct stat& expected) const;

    // A second name `to` for the file `from`; false, with nothing done, where the file system
    // keeps no hard links. Raises 183 when `to` exists.
    bool Link(const std::string& from, const std::string& to) const;
    // Renames `from` to `to`; `replace` says whether a file at `to` is replaced (atomically) or
    // makes the rename fail with 183.
    void Rename(const std::string& from, const std::string& to, bool replace) const;
    // `a` and `b` trade names in one step (both must exist); false, with nothing done, where the
    // file system offers no such exchange (remembered: the folder does not ask again).
    bool Exchange(const std::string& a, const std::string& b) const;
    // Renames `name` to a fresh hidden name, which it returns.
    std::string MoveAside(const std::string& name) const;
    // Removes the name `name` (a link itself, never what it points to).
    void Delete(const std::string& name) const;
    // Makes the folder's entries durable. A folder that may be searched but not read cannot be
    // synced: there the entries are as durable as the file system makes them by itself. Raises
    // 5 (EROFS) where the file system answers but has turned read-only.
    void Sync() const;
    // False for a folder that may be searched but not read: it cannot be synced, nor its file
    // system through it.
    bool CanSync() const noexcept { return canSync_; }
    // Writes everything written to the folder's file system to it (syncfs); returns 0, or the
    // errno the system reported (it may be another file's; EBADF where the folder cannot be
    // synced). Whether that reaches the disk depends on the kind of file system.
    int SyncFileSystem() const noexcept;

private:
    std::string path_;
    UniqueFd fd_;
    struct stat info_ {};
    bool canSync_ = true;
    mutable bool exchangeRefused_ = false;
};

class NewFile {
public:
    // A new, empty, private (0600) file in `folder` that will replace `name`.
    NewFile(const Folder& folder, std::string_view name);
    ~NewFile() { Discard(); }
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int Fd() const noexcept { return fd_.Get(); }
    // Starts writing the content to the disk without waiting, so that the syncs of several new
    // files share the file system's commits.
    void StartWriteback() const noexcept;
    // Makes the written content durable (fdatasync).
    void Sync() const;
    // Waits until the written content has reached the disk's queue, raising the error of any
    // write that failed; durable only after a flush of the file system or Sync.
    void WaitWritten() const;
    // Renames the new file over `to`, atomically: `to` is the old file or the new one, never
    // missing. The new file is then no longer this object's.
    void RenameOver(const std::string& to);
    // Closes the new file and removes its hidden name if it has one: nothing of it stays.
    void Discard() noexcept;
    // The new file's hidden name, given to it now if it has none yet.
    const std::string& Name();
    // The new file now stands under another name (an exchange or a rename of Name()): it is
    // closed, and its hidden name is no longer this object's to remove.
    void Release() noexcept;

private:
    void GiveName();

    const Folder* folder_;
    std::string forName_;
    UniqueFd fd_;
    std::string hidden_; // its hidden name, once it has one
};

} // namespace tavik::rtl
