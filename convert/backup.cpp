/*
 * Decides whether an old PATH.bak may be deleted before a new backup takes its name, and deletes
 * it only then; a listed name stays.
 */
#include "backup.h"

#include "convert.h"
#include "platform/runtime/file_ops.h"
#include "platform/runtime/io_error.h"

namespace tavik::batch {

OldBackup LookUpOldBackup(const rtl::Folder& folder, const std::string& name, bool listed) {
    if (!folder.LookUp(name)) {
        return OldBackup::None;
    }
    if (listed) {
        return OldBackup::Kept;
    }
    const auto file = folder.LookUpThroughLinks(name);
    // It may go only if the name resolves to a regular file with some write bit (0222) that the
    // user may write.
    const bool writable =
        file && S_ISREG(file->st_mode) && (file->st_mode & 0222) != 0 && folder.MayWrite(name);
    return writable ? OldBackup::Removable : OldBackup::Kept;
}

void RemoveOldBackup(const rtl::Folder& folder, const std::string& name, bool listed) noexcept {
    try {
        if (LookUpOldBackup(folder, name, listed) == OldBackup::Removable) {
            // Deletes the name itself.
            folder.Delete(name);
        }
    } catch (const rtl::IoError&) {
        // The backup stays; the link that follows reports it.
    }
}

} // namespace tavik::batch
