/*
 * Gives the open file the access and modification times from the stat result with futimens, to the
 * nanosecond. A failure raises.
 */
#include "file_times.h"

#include <cerrno>

#include "io_error.h"

namespace tavik::rtl {

void CopyTimes(const struct stat& original, int to, const std::string& path) {
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    if (::futimens(to, times) != 0) {
        RaiseErrno(errno, path);
    }
}

} // namespace tavik::rtl
