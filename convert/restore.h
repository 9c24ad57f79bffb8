#pragma once
// Undoing a conversion: each listed FILE gets its previous content back from FILE.bak, which
// takes the name FILE again in one rename, so that FILE is at every moment either the conversion
// or the original, and FILE.bak goes only in the step that gives FILE the original.
//
// FILE.bak takes the name back only where FILE is still exactly what FILE.bak converts to with the
// options given: the repeat check's own test (in_place.h, ConvertsTo), streaming, in fixed memory.
// A FILE edited since, a missing FILE.bak, or a FILE.bak that is no regular file (a folder, a
// symbolic link, a device) is left alone and reported; so is a FILE.bak whose own reading names no
// conversion when each file's source is found from its bytes.
//
// The rest is as the conversion's batch does it:
// - the entries: a symbolic link is followed under the same rule (targets.h), FILE.bak is beside
//   the file it leads to, and the link stays a link; entries that are no regular file, the
//   engine's hidden new files, a file listed before, and FILE.bak of another ticked entry are
//   skipped; a name with a NUL byte fails before anything is looked up;
// - FILE and FILE.bak are opened without following a link and locked, so that another Tavik never
//   converts or restores them at the same time; a read-only FILE stops with 5;
// - durability, as the group commit does it (group_commit.h) for several files together: every
//   FILE.bak's content is made durable before it takes the name, and each folder is synced once
//   after every rename in it; where that fails, the files restored there are reported not
//   confirmed on the disk and the folder's error ends the batch;
// - FILE with other hard links: the name FILE gets the original; its other names are other names
//   of the conversion and keep it (reported), as a conversion leaves other names with the
//   original;
// - the dry run, the stop token, KeepGoing and the progress as BatchControl says.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert.h"

namespace tavik {

// What became of one ticked entry of a restore.
enum class RestoreOutcome {
    Restored,         // FILE holds its original again; FILE.bak is gone
    WouldRestore,     // dry run only: would be restored
    NotTheConversion, // FILE is not exactly what FILE.bak converts to (edited since): left alone
    NoBackup,         // nothing is named FILE.bak: left alone
    BackupNotAFile,   // FILE.bak is a folder, a symbolic link, a device, a pipe: left alone
    SourceUnknown,    // FILE.bak's own reading names no conversion to FILE's encoding: left alone
    Skipped,          // as the conversion's batch skips it (Skip says why)
    Failed,           // an I/O error; Code holds the run time's error code
};

struct RestoreReport {
    std::size_t Index;      // the entry's index in the list
    std::string Path;       // the entry's path as listed
    std::string BackupPath; // FILE.bak beside the file the entry leads to; "" when skipped
    RestoreOutcome Outcome;
    int Code = 0; // rtl::IoError code when Failed
    SkipReason Skip = SkipReason::None;
    bool Confirmed = true;        // Restored: false when the folder's sync after it failed
    std::uint32_t OtherNames = 0; // Restored: FILE's other hard links, which keep the conversion
};

// True for the outcomes that leave FILE and FILE.bak alone because FILE.bak cannot be its
// original: NotTheConversion, NoBackup, BackupNotAFile, SourceUnknown.
bool IsLeftAlone(RestoreOutcome outcome);

// Restores every ticked entry, in list order. `convertType`, `srcEol` and `dstEol` are the options
// of the conversion to undo. Uses of `control`: Stop, OnProgress, KeepGoing, DryRun, Durable and
// AutoSource (the conversion is then the one FILE.bak's reading names, towards TargetOf
// convertType); OnFile is not called: `onFile` gets each entry's report instead. Raises
// rtl::IoError, with the entry's path as listed, at the first file that fails (unless KeepGoing);
// that file and its FILE.bak are then as they were.
BatchResult RestoreBatch(const std::vector<TargetEntry>& entries, ConvertType convertType,
                         EolKind srcEol, EolKind dstEol, StatusSink& status,
                         const BatchControl& control = {},
                         const std::function<void(const RestoreReport&)>& onFile = {});

// The conversion that made FILE from its FILE.bak, open as `backupFd` (at its start) and named
// `backupPath`: `convertType` itself, or, with `autoSource`, the conversion from what FILE.bak
// reads as to TargetOf(convertType); empty when that reading names none. It leaves the
// descriptor's position at its start (the comparison reads from there).
std::optional<ConvertType> BackupConversion(int backupFd, const std::string& backupPath,
                                            ConvertType convertType, bool autoSource);

} // namespace tavik
