// Which conversion made a file from its backup, for the restore.

#include "auto_source.h"
#include "restore.h"

namespace tavik {

std::optional<ConvertType> BackupConversion(int backupFd, const std::string& backupPath,
                                            ConvertType convertType, bool autoSource) {
    if (!autoSource) {
        return convertType;
    }
    // The backup's own reading names the encoding it was converted from, as for the repeat check.
    const batch::SourceFound found =
        batch::ChooseSource(batch::ReadingOfFile(backupFd, backupPath), TargetOf(convertType));
    if (found.Conversion < 0) {
        return std::nullopt;
    }
    return found.Conversion;
}

} // namespace tavik
