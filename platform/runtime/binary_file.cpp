#include "binary_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io_error.h"

namespace tavik::rtl {
namespace {

bool HasNoWriteBit(mode_t mode) {
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// open(2) without the race of a signal: retried on EINTR.
int OpenFd(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

BinaryFile::BinaryFile() = default;

BinaryFile::~BinaryFile() {
    Abandon();
}

void BinaryFile::Open(const std::string& path, FileAccess access) {
    Abandon();
    const int fd = OpenFd(path, access == FileAccess::Read ? O_RDONLY : O_RDWR);
    if (fd < 0) {
        RaiseErrno(errno, path);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        RaiseErrno(err, path);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw IoError(ErrAccessDenied, path);
    }
    if (access == FileAccess::ReadWrite && HasNoWriteBit(st.st_mode)) {
        ::close(fd);
        throw IoError(ErrAccessDenied, path);
    }
    Take(fd, path);
}

void BinaryFile::Create(const std::string& path, std::optional<mode_t> permissions) {
    Abandon();
    const mode_t mode = permissions.value_or(0666);
    // Mostly nothing stands at the path yet (the batch has just renamed the file away): an
    // exclusive create makes the file without a look first. Only an existing file is looked at,
    // and refused when it is read-only.
    int fd = OpenFd(path, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0 && errno == EEXIST) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && HasNoWriteBit(st.st_mode)) {
            throw IoError(ErrAccessDenied, path);
        }
        fd = OpenFd(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
    }
    if (fd < 0) {
        RaiseErrno(errno, path);
    }
    // The mode given to open(2) passes through the umask; the caller asked for exact bits.
    if (permissions && ::fchmod(fd, *permissions) != 0) {
        const int err = errno;
        ::close(fd);
        RaiseErrno(err, path);
    }
    Take(fd, path);
}

// The buffer comes with the first file and serves every later one.
void BinaryFile::Take(int fd, const std::string& path) {
    if (!buffer_) {
        try {
            buffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    fd_ = fd;
    path_ = path;
}

void BinaryFile::Fill() {
    ssize_t n;
    do {
        n = ::read(fd_, buffer_.get(), kBufferSize);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        RaiseErrno(errno, path_);
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(n);
}

void BinaryFile::Drain() {
    std::size_t done = 0;
    while (done < end_) {
        const ssize_t n = ::write(fd_, buffer_.get() + done, end_ - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int err = errno;
            end_ = 0;
            RaiseErrno(err, path_);
        }
        done += static_cast<std::size_t>(n);
    }
    end_ = 0;
}

// Before writing after reading, the kernel's position has to come back over the read-ahead.
void BinaryFile::DropReadAhead() {
    if (end_ > begin_) {
        const auto back = static_cast<off_t>(end_ - begin_);
        if (::lseek(fd_, -back, SEEK_CUR) < 0) {
            RaiseErrno(errno, path_);
        }
    }
    begin_ = end_ = 0;
}

std::size_t BinaryFile::ReadBlock(std::span<std::uint8_t> buffer) {
    if (fd_ < 0) {
        throw IoError(ErrOther, path_);
    }
    if (writing_) {
        Drain();
        writing_ = false;
    }
    std::size_t moved = 0;
    while (moved < buffer.size()) {
        if (begin_ == end_) {
            Fill();
            if (end_ == 0) {
                break;
            }
        }
        const std::size_t take = std::min(end_ - begin_, buffer.size() - moved);
        std::memcpy(buffer.data() + moved, buffer_.get() + begin_, take);
        begin_ += take;
        moved += take;
    }
    return moved;
}

std::size_t BinaryFile::WriteBlock(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) {
        throw IoError(ErrOther, path_);
    }
    if (!writing_) {
        DropReadAhead();
        writing_ = true;
    }
    std::size_t moved = 0;
    while (moved < bytes.size()) {
        if (end_ == kBufferSize) {
            Drain();
        }
        const std::size_t take = std::min(kBufferSize - end_, bytes.size() - moved);
        std::memcpy(buffer_.get() + end_, bytes.data() + moved, take);
        end_ += take;
        moved += take;
    }
    return moved;
}

bool BinaryFile::AtEnd() {
    if (fd_ < 0) {
        throw IoError(ErrOther, path_);
    }
    if (writing_) {
        return true;
    }
    if (begin_ == end_) {
        Fill();
    }
    return begin_ == end_;
}

void BinaryFile::Seek(std::int64_t offset) {
    if (fd_ < 0) {
        throw IoError(ErrOther, path_);
    }
    if (writing_) {
        Drain();
        writing_ = false;
    }
    begin_ = end_ = 0;
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        RaiseErrno(errno, path_);
    }
}

mode_t BinaryFile::Permissions() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        throw IoError(ErrOther, path_);
    }
    return st.st_mode & 07777;
}

void BinaryFile::Close() {
    if (fd_ < 0) {
        return;
    }
    int err = 0;
    if (writing_ && end_ > 0) {
        try {
            Drain();
        } catch (const IoError&) {
            Abandon();
            throw;
        }
    }
    if (::close(fd_) != 0 && errno != EINTR) {
        err = errno;
    }
    fd_ = -1;
    begin_ = end_ = 0;
    writing_ = false;
    if (err != 0) {
        RaiseErrno(err, path_);
    }
}

void BinaryFile::Abandon() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = -1;
    begin_ = end_ = 0;
    writing_ = false;
}

} // namespace tavik::rtl
