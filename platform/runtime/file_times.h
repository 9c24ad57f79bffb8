#pragma once
// The times a new file takes over from the file it replaces, when asked to: the modification time
// and the access time, to the nanosecond where the file system keeps them. The change time is the
// system's own and cannot be given.

#include <string>

#include <sys/stat.h>

namespace tavik::rtl {

// Gives the open file `to` the access and modification times `original` describes. Writing to
// `to` afterwards would set its modification time again: call this once its content is written.
// `path` names the file in errors.
void CopyTimes(const struct stat& original, int to, const std::string& path);

} // namespace tavik::rtl
