// Which conversion made a file from its backup, for the restore.

#include "restore.h"

namespace tavik {

std::optional<ConvertType> BackupConversion(int /*backupFd*/, const std::string& /*backupPath*/,
                                            ConvertType convertType, bool autoSource) {
    if (!autoSource) {
        return convertType;
    }
    // Each backup's own reading (what its bytes read as, then the conversion from that encoding
    // to TargetOf(convertType)) is not joined to the restore: no conversion is named, and the
    // file is left alone.
    return std::nullopt;
}

} // namespace tavik
