#include "open_file_limit.h"

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tavik::soak {

OpenFileLimit::OpenFileLimit(int newFiles) {
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0) {
        throw std::runtime_error("getrlimit failed");
    }
    // Open files take the lowest free numbers, and none may reach the limit.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree < 0) {
        throw std::runtime_error("cannot open /dev/null");
    }
    ::close(lowestFree);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(lowestFree + newFiles);
    if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) {
        throw std::runtime_error("setrlimit failed");
    }
}

OpenFileLimit::~OpenFileLimit() {
    ::setrlimit(RLIMIT_NOFILE, &saved_);
}

} // namespace tavik::soak
