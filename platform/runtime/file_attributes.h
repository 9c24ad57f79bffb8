#pragma once
// What a new file takes over from the file it replaces, so that a shared file stays shared and a
// private file stays private:
// - the owner and the group, where the process may set them (root keeps both; another user keeps
//   the group where a member of it);
// - the extended attributes, POSIX ACLs among them, where the file system keeps them;
// - exactly the permission bits, whatever the umask.
// The permission bits and an access ACL must come over, or the new file could be open to more
// users than the original was, and root must be able to give the owner: their failure raises.
// The rest is done as far as allowed.

#include <string>

#include <sys/stat.h>

namespace tavik::rtl {

// `original` describes the open file `from`; `folder` the folder both are in; `to` is the new
// file, made by this process; `path` names the file in errors.
void CopyAttributes(int from, const struct stat& original, int to, const struct stat& folder,
                    const std::string& path);

} // namespace tavik::rtl
