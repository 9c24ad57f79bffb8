#pragma once
// The advisory lock that two Tavik processes take on a file they are about to convert, so that
// they never convert it at the same time.

#include <chrono>

namespace tavik::rtl {

// Takes the exclusive lock (flock) on the open file `fd`, waiting up to `patience` while another
// process holds it. False when that process still holds it then. Where the file system has no
// such locks, the file counts as locked.
bool LockExclusive(int fd, std::chrono::milliseconds patience);

} // namespace tavik::rtl
