#pragma once
// What a new file takes over from the file it replaces, so that a shared file stays shared and a
// private file stays private:
// - the owner and the group, where the process may set them (root keeps both; another user keeps
//   the group where a member of it);
// - the extended attributes, POSIX ACLs among them, where the file system keeps them;
// - exactly the permission bits, whatever the umask, set-user-ID, set-group-ID and sticky among
//   them where the process may set them;
// - the file capability (security.capability), where the process may set it.
// Two steps, because writing to a file clears its set-user-ID and set-group-ID bits (for a
// process without CAP_FSETID) and its capability (for every process), and a change of owner
// clears both too: the owner, the group and the other extended attributes before the content is
// written, the permission bits and then the capability after it.
// The permission bits and an access ACL must come over, or the new file could be open to more
// users than the original was, and root must be able to give the owner: their failure raises.
// The rest is done as far as allowed, and what could not be kept is told.

#include <string>

#include <sys/stat.h>

namespace tavik::rtl {

// What of a file's attributes the new file could not take over.
struct AttributesNotKept {
    bool Owner = false;         // the new file belongs to the running user instead
    bool Group = false;         // its group could not be given
    bool PrivilegeBits = false; // set-user-ID, set-group-ID or sticky could not be set
    bool Capability = false;    // security.capability could not be set
};

// Before the content: the owner, the group and the extended attributes but the capability.
// `original` describes the open file `from`; `folder` the folder both are in; `to` is the new
// file, made by this process; `path` names the file in errors.
void CopyAttributesBefore(int from, const struct stat& original, int to, const struct stat& folder,
                          const std::string& path, AttributesNotKept& notKept);

// After the content is written: the permission bits, then the capability. Set-user-ID and
// set-group-ID are given only where the owner (for set-user-ID) and the group (for both) came
// over: a privilege of another user never becomes the running user's.
void CopyAttributesAfter(int from, const struct stat& original, int to, const std::string& path,
                         AttributesNotKept& notKept);

} // namespace tavik::rtl
