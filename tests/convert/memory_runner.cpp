/*
 * Runs each conversion against two in-memory files that are reached through their /proc/self/fd
 * paths, so the job opens them as it would open any path. The constructor creates both descriptors
 * and the destructor closes them. Every Run reuses them and the same job_, so the force and
 * byte-order-mark settings, and the last check, carry over from one run to the next. Each Run
 * refills the source, empties the output, converts, and then reads back the whole output.
 */
#include "memory_runner.h"

#include <stdexcept>

#include <sys/mman.h>
#include <unistd.h>

namespace tavik::test {
namespace {

int MemoryFile(const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("memfd_create failed");
    }
    return fd;
}

std::string PathOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

} // namespace

MemoryRunner::MemoryRunner()
    : source_(MemoryFile("tavik-test-source")), output_(MemoryFile("tavik-test-output")) {
}

MemoryRunner::~MemoryRunner() {
    ::close(source_);
    ::close(output_);
}

std::vector<std::uint8_t> MemoryRunner::Run(ConvertType type,
                                            const std::vector<std::uint8_t>& input, EolKind srcEol,
                                            EolKind dstEol) {
    // The source is truncated before it is written, so a shorter input never keeps the tail of the
    // run before it.
    if (::ftruncate(source_, 0) != 0 ||
        ::pwrite(source_, input.data(), input.size(), 0) != static_cast<ssize_t>(input.size())) {
        throw std::runtime_error("cannot fill the memory file");
    }
    job_.SrcEol = srcEol;
    job_.DstEol = dstEol;
    if (::ftruncate(output_, 0) != 0) {
        throw std::runtime_error("cannot empty the memory file");
    }
    job_.SrcFile.Open(PathOf(source_));
    job_.DstFile.Open(PathOf(output_));
    ConvertStream(job_, type);
    job_.SrcFile.Close();
    job_.DstFile.Close();
    // The output's size comes from seeking to its end, so an empty result gives an empty vector.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(::lseek(output_, 0, SEEK_END)));
    if (::pread(output_, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) {
        throw std::runtime_error("cannot read the memory file");
    }
    return out;
}

} // namespace tavik::test
