#pragma once
// Lowers this process's limit of open files, for as long as the object lives, so that exactly
// `newFiles` more files can be opened: the next open after those fails with EMFILE.

#include <sys/resource.h>

namespace tavik::soak {

class OpenFileLimit {
public:
    explicit OpenFileLimit(int newFiles);
    ~OpenFileLimit();
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;

private:
    rlimit saved_{};
};

} // namespace tavik::soak
