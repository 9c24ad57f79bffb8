#include "convert.h"
#include "platform/runtime/file_ops.h"
#include "platform/runtime/io_error.h"

namespace tavik {

// Opening the old backup for writing first means a read-only backup, or one that cannot be
// written for any other reason, is kept rather than deleted.
void PrepareBackup(const std::string& name) {
    if (!rtl::FileExists(name)) {
        return;
    }
    try {
        rtl::BinaryFile backup;
        backup.Open(name);
        backup.Close();
        rtl::DeleteFile(name);
    } catch (const rtl::IoError&) {
        // The backup stays; the rename that follows reports it.
    }
}

} // namespace tavik
