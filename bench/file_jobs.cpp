/*
 * Implements the benchmark's file jobs on raw POSIX descriptors. Fd and Iconv each own one
 * descriptor or conversion handle for a scope, ReadSome and WriteAll move bytes through 64 KiB
 * buffers, and Fail turns the failing call's errno into std::runtime_error. IconvFile, CopyFile,
 * MoveAsideAndCopy and WriteBesideAndSwitch each read their source to end of file and write it
 * out. Of these, only WriteBesideAndSwitch renames a new file over the original and can sync it.
 * ConvertInPlace wraps the program's ConvertBatch with a status sink that shows nothing.
 */
#include "file_jobs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <stdexcept>
#include <unistd.h>

namespace tavik::bench {
namespace {

// Reads errno when it is called, so it must run straight after the failing call, before anything
// else can change errno.
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

class Fd {
public:
    // O_CLOEXEC keeps the descriptor out of child processes; mode 0666 is used only with O_CREAT
    // and is reduced by the umask.
    Fd(const std::string& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0666)) {
        if (fd_ < 0) {
            Fail("open", path);
        }
    }
    ~Fd() { ::close(fd_); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

class Iconv {
public:
    // iconv_open takes the target encoding first, so the arguments are swapped here to keep this
    // constructor's from-then-to order.
    Iconv(const char* from, const char* to) : cd_(::iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            Fail("iconv_open", std::string(from) + " -> " + to);
        }
    }
    ~Iconv() { ::iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Returns 0 only at end of file and may return fewer bytes than asked, so callers keep calling
// until 0.
std::size_t ReadSome(int fd, char* to, std::size_t bytes, const std::string& path) {
    const ssize_t n = ::read(fd, to, bytes);
    if (n < 0) {
        Fail("read", path);
    }
    return static_cast<std::size_t>(n);
}

// write may take fewer bytes than asked, so this steps past each partial write until every byte is
// out.
void WriteAll(int fd, const char* from, std::size_t bytes, const std::string& path) {
    while (bytes > 0) {
        const ssize_t n = ::write(fd, from, bytes);
        if (n < 0) {
            Fail("write", path);
        }
        from += n;
        bytes -= static_cast<std::size_t>(n);
    }
}

} // namespace

void ConvertInPlace(const std::string& path, ConvertType convertType, EolKind srcEol,
                    EolKind dstEol, bool durable) {
    SilentStatus status;
    BatchControl control;
    control.Durable = durable;
    ConvertBatch({{path, true}}, convertType, srcEol, dstEol, status, control);
}

void IconvFile(const char* from, const char* to, const std::string& src, const std::string& dst) {
    const Iconv cd(from, to);
    const Fd in(src, O_RDONLY);
    const Fd out(dst, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<char> inBuf(kIoBufferBytes);
    std::vector<char> outBuf(kIoBufferBytes);
    std::size_t kept = 0; // bytes of a character split by the previous read
    // Each read lands after the kept bytes, so a character split across reads reaches iconv whole.
    // For example, a two-byte character whose first byte ends a 64 KiB read leaves kept = 1, and
    // the next read fills 65,535 bytes.
    for (;;) {
        const std::size_t n = ReadSome(in.get(), inBuf.data() + kept, inBuf.size() - kept, src);
        if (n == 0) {
            if (kept > 0) {
                throw std::runtime_error("iconv: incomplete character at the end of " + src);
            }
            break;
        }
        char* inPtr = inBuf.data();
        std::size_t inLeft = kept + n;
        for (;;) {
            char* outPtr = outBuf.data();
            std::size_t outLeft = outBuf.size();
            // Output made before any error is written first. E2BIG means outBuf filled, so the
            // loop empties it and calls again. EINVAL means the input ends inside a character,
            // which is carried over to the next read. Any other error, such as an invalid
            // sequence, aborts the file.
            const std::size_t rc = ::iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
            WriteAll(out.get(), outBuf.data(), outBuf.size() - outLeft, dst);
            if (rc != static_cast<std::size_t>(-1) || errno == EINVAL) {
                break;
            }
            if (errno != E2BIG) {
                Fail("iconv", src);
            }
        }
        std::memmove(inBuf.data(), inPtr, inLeft);
        kept = inLeft;
    }
}

void CopyFile(const std::string& src, const std::string& dst) {
    const Fd in(src, O_RDONLY);
    const Fd out(dst, O_WRONLY | O_CREAT | O_TRUNC);
    std::vector<char> buf(kIoBufferBytes);
    while (const std::size_t n = ReadSome(in.get(), buf.data(), buf.size(), src)) {
        WriteAll(out.get(), buf.data(), n, dst);
    }
}

void MoveAsideAndCopy(const std::string& path) {
    const std::string backup = path + ".bak";
    if (std::rename(path.c_str(), backup.c_str()) != 0) {
        Fail("rename", path);
    }
    CopyFile(backup, path);
}

} // namespace tavik::bench

namespace tavik::bench {

void WriteBesideAndSwitch(const std::string& path, bool sync) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string temporary = folder + "." + name + ".bench-tmp";
    {
        const Fd in(path, O_RDONLY);
        // O_EXCL refuses a temporary that an earlier failed call left behind.
        const Fd out(temporary, O_WRONLY | O_CREAT | O_EXCL);
        std::vector<char> buf(kIoBufferBytes);
        while (const std::size_t n = ReadSome(in.get(), buf.data(), buf.size(), path)) {
            WriteAll(out.get(), buf.data(), n, temporary);
        }
        // The data is synced while the file is still open, before the switch makes it visible
        // under path.
        if (sync && ::fdatasync(out.get()) != 0) {
            Fail("fdatasync", temporary);
        }
    }
    const std::string backup = path + ".bak";
    // A hard link keeps the old content as the backup without copying it; link fails if path.bak
    // already exists.
    if (::link(path.c_str(), backup.c_str()) != 0) {
        Fail("link", backup);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        Fail("rename", temporary);
    }
    // One fsync of the folder after the rename covers both the backup link and the new name.
    if (sync) {
        const Fd dir(folder, O_RDONLY | O_DIRECTORY);
        if (::fsync(dir.get()) != 0) {
            Fail("fsync", folder);
        }
    }
}

} // namespace tavik::bench
