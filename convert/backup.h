#pragma once
// The old backup PATH.bak that a conversion replaces. Only one generation is kept: an old backup
// goes when the file is converted again, unless it must stay:
// - a file the list names (ticked or not) is a file of its own, never an old backup;
// - a backup that could not be written (no write bit, or the user may not write it), or that is
//   no regular file (a folder, a link leading nowhere), stays.
// A backup that stays makes the conversion stop with 183, the file untouched.

#include <string>

#include "platform/runtime/folder.h"

namespace tavik::batch {

enum class OldBackup {
    None,      // nothing has the name
    Removable, // may be deleted before the new backup takes its name
    Kept,      // must stay
};

OldBackup LookUpOldBackup(const rtl::Folder& folder, const std::string& name, bool listed);

// Deletes an old backup that may go (a link named so goes itself, never the file it points to).
// Reports nothing: a backup that stays is reported by the link that then finds its name taken.
void RemoveOldBackup(const rtl::Folder& folder, const std::string& name, bool listed) noexcept;

} // namespace tavik::batch
