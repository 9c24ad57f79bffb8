/*
 * Takes the exclusive flock by polling with LOCK_NB every 10 ms until the patience runs out. A
 * file system without such locks counts as locked, and any other failure raises.
 */
#include "file_lock.h"

#include <cerrno>
#include <sys/file.h>
#include <thread>

#include "io_error.h"

namespace tavik::rtl {

bool LockExclusive(int fd, std::chrono::milliseconds patience) {
    constexpr std::chrono::milliseconds kPause{10};
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        const int err = errno;
        // These errors mean that flock is not available here, so the caller goes on as if it held
        // the lock.
        if (err == ENOLCK || err == EOPNOTSUPP || err == EINVAL) {
            return true;
        }
        if (err != EWOULDBLOCK && err != EINTR) {
            RaiseErrno(err, {});
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(kPause);
    }
}

} // namespace tavik::rtl
