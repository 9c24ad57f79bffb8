#include "binary_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "block_worker.h"
#include "io_error.h"
#include "retry.h"

namespace tavik::rtl {
namespace {

bool HasNoWriteBit(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

int OpenFd(const std::string& path, int flags, mode_t mode = 0) {
    return RetryOnInterrupt([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
}

[[noreturn]] void CloseAndRaise(int fd, int code, const std::string& path) {
    ::close(fd);
    throw IoError(code, path);
}

} // namespace

BinaryFile::BinaryFile() = default;

BinaryFile::~BinaryFile() {
    Abandon();
}

void BinaryFile::Open(const std::string& path, FileAccess access) {
    Abandon();
    // Without waiting: a pipe or a device put where a file was expected must not block the open.
    const int fd =
        OpenFd(path, (access == FileAccess::Read ? O_RDONLY : O_RDWR) | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        RaiseErrno(errno, path);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        RaiseErrno(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        CloseAndRaise(fd, kErrAccessDenied, path);
    }
    if (access == FileAccess::ReadWrite && HasNoWriteBit(st.st_mode)) {
        CloseAndRaise(fd, kErrAccessDenied, path);
    }
    if (::fcntl(fd, F_SETFL, 0) != 0) {
        const int err = errno;
        ::close(fd);
        RaiseErrno(err, path);
    }
    Take(fd, path, true);
}

void BinaryFile::Create(const std::string& path, std::optional<mode_t> permissions) {
    Abandon();
    const mode_t mode = permissions.value_or(0666);
    const int fd = OpenFd(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd < 0) {
        RaiseErrno(errno, path);
    }
    // The mode given to open(2) passes through the umask; the caller asked for exact bits.
    if (permissions && RetryOnInterrupt([&] { return ::fchmod(fd, *permissions); }) != 0) {
        const int err = errno;
        ::close(fd);
        RaiseErrno(err, path);
    }
    Take(fd, path, true);
}

void BinaryFile::Attach(int fd, const std::string& path, bool owns) {
    Abandon();
    Take(fd, path, owns);
}

void BinaryFile::CompareWith(int fd, const std::string& path) {
    Attach(fd, path, false);
    comparing_ = true;
    differs_ = false;
    compareAt_ = 0;
}

// The buffer comes with the first file and serves every later one.
void BinaryFile::Take(int fd, const std::string& path, bool owns) {
    if (!ring_[0]) {
        try {
            // Not cleared: every byte is written (by read(2) or a copy) before it is read.
            ring_[0] = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
        } catch (...) {
            if (owns) {
                ::close(fd);
            }
            throw;
        }
    }
    fd_ = fd;
    owns_ = owns;
    path_ = path;
}

std::size_t BinaryFile::ReadInto(std::span<std::uint8_t> to) {
    const ssize_t n = RetryOnInterrupt([&] {
        return comparing_ ? ::pread(fd_, to.data(), to.size(), compareAt_)
                          : ::read(fd_, to.data(), to.size());
    });
    if (n < 0) {
        RaiseErrno(errno, path_);
    }
    return static_cast<std::size_t>(n);
}

void BinaryFile::Fill() {
    begin_ = 0;
    end_ = 0; // nothing is left to read should the read fail
    end_ = ReadInto({Buffer(), kBufferBytes});
}

// Writes all of `bytes`, resuming a short write.
void BinaryFile::WriteAll(std::span<const std::uint8_t> bytes) {
    if (const int err = WriteWhole(fd_, bytes); err != 0) {
        RaiseErrno(err, path_);
    }
}

// The worker and the other buffers of the ring come with the first block that moves behind the
// caller.
BlockWorker& BinaryFile::Worker() {
    if (!worker_) {
        for (std::size_t i = 1; i < kRing; ++i) {
            ring_[i] = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferBytes);
        }
        worker_ = std::make_unique<BlockWorker>();
    }
    return *worker_;
}

// Waits for the blocks on their way; raises the failure of the first that failed.
void BinaryFile::Settle() {
    if (worker_) {
        job_.fill(0);
        if (const int err = worker_->WaitAll(); err != 0) {
            end_ = 0;
            RaiseErrno(err, path_);
        }
    }
}

// Sends the full buffer to the file behind the caller and goes on in the next one of the ring,
// free once its last block has moved. Where the caller has to wait for that, it waits for the
// block after it too, so that a file slower than the caller wakes it every other block.
void BinaryFile::HandOver() {
    BlockWorker& worker = Worker();
    job_[at_] = worker.Write(fd_, {Buffer(), end_}, moved_[at_]);
    at_ = (at_ + 1) % kRing;
    end_ = 0;
    if (job_[at_] != 0) {
        worker.WaitFor(std::min(job_[at_] + 1, worker.Last()));
        job_[at_] = 0;
    }
    if (const int err = worker.Failure(); err != 0) {
        RaiseErrno(err, path_);
    }
}

// Writes everything pending, behind and in the buffer, before the file is read, moved in or closed.
void BinaryFile::Drain() {
    Settle();
    const std::size_t pending = end_;
    // What cannot be written is dropped: the error goes to the caller, who abandons the file.
    end_ = 0;
    WriteAll({Buffer(), pending});
}

// Reads the next buffer of the file ahead into the ring's free buffer `slot`.
void BinaryFile::ReadAhead(std::size_t slot) {
    job_[slot] = Worker().Read(fd_, {ring_[slot].get(), kBufferBytes}, moved_[slot]);
    ++ahead_;
}

// The next buffer of the file: the one read ahead, or one read now. From the second full buffer
// in a row on, the buffers of the ring after this one are read ahead while the caller takes it,
// and each one taken is read into again until the file ends; a file read a page here and a page
// there never reads ahead.
void BinaryFile::Refill() {
    begin_ = 0;
    end_ = 0; // nothing is left to read should the read fail
    if (ahead_ > 0) {
        const std::size_t taken = at_;
        at_ = (at_ + 1) % kRing;
        --ahead_;
        worker_->WaitFor(job_[at_]);
        job_[at_] = 0;
        const BlockWorker::Moved moved = moved_[at_];
        if (moved.Error != 0) {
            // Raised here, once: the blocks read ahead behind it end, and the worker forgets it.
            StopReadingAhead();
            (void)worker_->WaitAll();
            RaiseErrno(moved.Error, path_);
        }
        end_ = moved.Bytes;
        aheadEnded_ = aheadEnded_ || end_ < kBufferBytes;
        if (!aheadEnded_) {
            ReadAhead(taken);
        }
        return;
    }
    end_ = ReadInto({Buffer(), kBufferBytes});
    fullInARow_ = end_ == kBufferBytes ? fullInARow_ + 1 : 0;
    if (fullInARow_ >= 2) {
        aheadEnded_ = false;
        for (std::size_t k = 1; k < kRing; ++k) {
            ReadAhead((at_ + k) % kRing);
        }
    }
}

// Ends the reading ahead; returns how many bytes it took from the file that the caller has not.
std::size_t BinaryFile::StopReadingAhead() noexcept {
    fullInARow_ = 0;
    if (ahead_ == 0) {
        return 0;
    }
    (void)worker_->WaitAll();
    std::size_t bytes = 0;
    for (std::size_t k = 1; k <= ahead_; ++k) {
        bytes += moved_[(at_ + k) % kRing].Bytes;
    }
    ahead_ = 0;
    job_.fill(0);
    return bytes;
}

// Before writing after reading, the kernel's position has to come back over the read-ahead.
void BinaryFile::DropReadAhead() {
    const std::size_t back = end_ - begin_ + StopReadingAhead();
    begin_ = end_ = 0;
    if (back > 0 && ::lseek(fd_, -static_cast<off_t>(back), SEEK_CUR) < 0) {
        RaiseErrno(errno, path_);
    }
}

std::size_t BinaryFile::ReadBlock(std::span<std::uint8_t> buffer) {
    if (fd_ < 0 || comparing_) {
        throw IoError(kErrOther, path_);
    }
    if (writing_) {
        Drain();
        writing_ = false;
    }
    std::size_t moved = 0;
    while (moved < buffer.size()) {
        if (begin_ == end_) {
            Refill();
            if (end_ == 0) {
                break;
            }
        }
        const std::size_t take = std::min(end_ - begin_, buffer.size() - moved);
        std::memcpy(buffer.data() + moved, Buffer() + begin_, take);
        begin_ += take;
        moved += take;
    }
    return moved;
}

void BinaryFile::Compare(std::span<const std::uint8_t> bytes) {
    std::size_t checked = 0;
    while (checked < bytes.size() && !differs_) {
        if (begin_ == end_) {
            compareAt_ += static_cast<std::int64_t>(end_);
            Fill();
            if (end_ == 0) {
                differs_ = true;
                return;
            }
        }
        const std::size_t take = std::min(end_ - begin_, bytes.size() - checked);
        if (std::memcmp(Buffer() + begin_, bytes.data() + checked, take) != 0) {
            differs_ = true;
            return;
        }
        begin_ += take;
        checked += take;
    }
}

bool BinaryFile::MatchesWhole() {
    if (fd_ < 0 || !comparing_) {
        throw IoError(kErrOther, path_);
    }
    if (differs_ || begin_ < end_) {
        return false;
    }
    compareAt_ += static_cast<std::int64_t>(end_);
    Fill();
    return end_ == 0;
}

std::size_t BinaryFile::WriteBlock(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) {
        throw IoError(kErrOther, path_);
    }
    if (comparing_) {
        Compare(bytes);
        return bytes.size();
    }
    if (!writing_) {
        DropReadAhead();
        writing_ = true;
    }
    std::size_t moved = 0;
    while (moved < bytes.size()) {
        if (end_ == kBufferBytes) {
            HandOver();
        }
        const std::size_t take = std::min(kBufferBytes - end_, bytes.size() - moved);
        std::memcpy(Buffer() + end_, bytes.data() + moved, take);
        end_ += take;
        moved += take;
    }
    return moved;
}

bool BinaryFile::AtEnd() {
    if (fd_ < 0 || comparing_) {
        throw IoError(kErrOther, path_);
    }
    if (writing_) {
        return true;
    }
    if (begin_ == end_) {
        Refill();
    }
    return begin_ == end_;
}

void BinaryFile::Seek(std::int64_t offset) {
    if (fd_ < 0 || comparing_) {
        throw IoError(kErrOther, path_);
    }
    if (writing_) {
        Drain();
        writing_ = false;
    }
    StopReadingAhead();
    begin_ = end_ = 0;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        RaiseErrno(errno, path_);
    }
}

mode_t BinaryFile::Permissions() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        throw IoError(kErrOther, path_);
    }
    return st.st_mode & 07777;
}

void BinaryFile::Close() {
    if (fd_ < 0) {
        return;
    }
    if (writing_) {
        try {
            Drain();
        } catch (const IoError&) {
            Abandon();
            throw;
        }
    }
    StopReadingAhead();
    int err = 0;
    // Linux closes the descriptor even when close(2) reports EINTR: it is never closed twice.
    if (owns_ && ::close(fd_) != 0 && errno != EINTR) {
        err = errno;
    }
    Release();
    if (err != 0) {
        RaiseErrno(err, path_);
    }
}

void BinaryFile::Abandon() noexcept {
    // The descriptor stays open until the blocks on their way have moved.
    if (worker_) {
        (void)worker_->WaitAll();
        job_.fill(0);
    }
    if (fd_ >= 0 && owns_) {
        ::close(fd_);
    }
    Release();
}

void BinaryFile::Release() noexcept {
    fd_ = -1;
    owns_ = true;
    comparing_ = false;
    differs_ = false;
    begin_ = end_ = 0;
    writing_ = false;
    ahead_ = 0;
    fullInARow_ = 0;
}

} // namespace tavik::rtl
