#pragma once
// An untyped binary file with a record size of one byte: the run time's file of the batch and the
// preview. Every operation the system refuses raises IoError.
//
// Reads and writes go through one 64 KiB buffer, taken when the first file opens, so the
// converters' 512-byte blocks cost a memory copy rather than a system call each. A file read or
// written straight on moves behind the caller (block_worker.h), through a ring of five such
// buffers: each full buffer of writes goes to the file while the caller fills the next one; from
// the second full buffer read in a row on, the next four are read ahead while the caller takes
// this one. The system's copies then overlap the caller's work. Each write but the last is a
// whole 64 KiB.
//
// A read that fails raises IoError from the call that needed its bytes. A write that fails raises
// IoError from the next write that needs a buffer, or from whatever waits for the writes (a read,
// Seek(), Close()), at the latest from Close(). Abandon() waits for the blocks on their way and
// drops what is pending. A short write is resumed; a write that moves nothing is an I/O error,
// never a loop.
//
// Read-only files: a file whose mode has no write bit at all (0444, say) refuses every open that
// asks for writing with kErrAccessDenied, for every user, root included.
//
// No operation opens an existing name for writing through a link: Create makes a new file or
// fails, and Open takes only regular files, opened without waiting (a pipe never blocks it).
//
// Compare mode: CompareWith() turns the file into a sink that checks what is written against an
// open file instead of writing it. From the first byte that differs (or lies past the compared
// file's end) on, it takes what is written without looking at it, and Differs() says so.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <sys/types.h>

#include "block_worker.h"

namespace tavik::rtl {

enum class FileAccess { Read, ReadWrite };

class BinaryFile {
public:
    static constexpr std::size_t kBufferBytes = 64 * 1024;

    BinaryFile();
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Opens an existing regular file; the default access asks for reading and writing.
    void Open(const std::string& path, FileAccess access = FileAccess::ReadWrite);
    // Creates a new, empty file; refuses, with kErrAlreadyExists, when anything stands at the
    // path (a link too). With `permissions`, the new file gets exactly those bits; without, the
    // system's default for a new file.
    void Create(const std::string& path, std::optional<mode_t> permissions = std::nullopt);
    // Works on a descriptor opened elsewhere, read and written from its current position. The
    // file closes it at Close() only when it `owns` it; `path` names it in errors.
    void Attach(int fd, const std::string& path, bool owns);
    // Compare mode over the descriptor `fd` (not owned), from its start: what is written is
    // compared with it.
    void CompareWith(int fd, const std::string& path);
    // Compare mode: true when everything written so far equals the whole compared file.
    bool MatchesWhole();
    // Compare mode: true once a written byte differed from the compared file or lay past its end.
    bool Differs() const noexcept { return differs_; }

    // Reads up to buffer.size() bytes; returns how many came (fewer only at the end of the file).
    std::size_t ReadBlock(std::span<std::uint8_t> buffer);
    // Writes the bytes; returns how many were taken.
    std::size_t WriteBlock(std::span<const std::uint8_t> bytes);
    // True when no byte is left to read.
    bool AtEnd();
    // Moves the read position to `offset` bytes from the start.
    void Seek(std::int64_t offset);
    // The permission bits of the open file (mode & 07777).
    mode_t Permissions() const;
    // Writes what is pending and closes; raises if either fails. The file is closed either way.
    void Close();
    // Closes without raising; whatever is pending and cannot be written is lost.
    void Abandon() noexcept;

    bool IsOpen() const noexcept { return fd_ >= 0; }
    const std::string& Path() const noexcept { return path_; }

private:
    void Take(int fd, const std::string& path, bool owns);
    std::size_t ReadInto(std::span<std::uint8_t> to);
    void Fill();
    void WriteAll(std::span<const std::uint8_t> bytes);
    BlockWorker& Worker();
    void HandOver();
    void Settle();
    void Drain();
    void ReadAhead(std::size_t slot);
    void Refill();
    std::size_t StopReadingAhead() noexcept;
    std::uint8_t* Buffer() const noexcept { return ring_[at_].get(); }
    void DropReadAhead();
    void Compare(std::span<const std::uint8_t> bytes);
    void Release() noexcept;

    int fd_ = -1;
    bool owns_ = true;
    bool comparing_ = false;
    bool differs_ = false;       // compare mode: a difference was found
    std::int64_t compareAt_ = 0; // compare mode: offset of the buffer's first byte
    std::string path_;
    // As many as may be on their way: the caller hands over its buffer, then waits for the next.
    static constexpr std::size_t kRing = BlockWorker::kDepth;
    // The buffers: ring_[at_] the caller's; the others, once a block moves behind, free or moving.
    std::array<std::unique_ptr<std::uint8_t[]>, kRing> ring_;
    std::size_t at_ = 0;
    std::array<std::uint64_t, kRing> job_{};        // the block moving in each buffer, 0: none
    std::array<BlockWorker::Moved, kRing> moved_{}; // what it came to
    std::unique_ptr<BlockWorker> worker_;           // made with the first block that moves behind
    std::size_t begin_ = 0;                         // read and compare mode: next unread byte
    std::size_t end_ = 0; // read mode: end of the read-ahead; write mode: end of pending bytes
    bool writing_ = false;
    std::size_t ahead_ = 0;   // buffers read ahead after ring_[at_], on their way or moved
    bool aheadEnded_ = false; // a buffer read ahead came short: the file ended there
    int fullInARow_ = 0;      // full buffers read one after the other
};

} // namespace tavik::rtl
