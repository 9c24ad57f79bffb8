#pragma once
// The conversion engine: EUC-JP <-> Shift_JIS in place, with line-ending translation, over a
// batch of target entries. Free of any window: the batch reports through a StatusSink.
//
// Texts are UTF-8 std::strings; paths are the file system's bytes.

#include <string>
#include <vector>

#include "byte_class.h"
#include "eol.h"
#include "jis_pair.h"
#include "job.h"

namespace tavik {

// One item of the target list: a path and its check mark.
struct TargetEntry {
    std::string Path;
    bool Checked;
};

// Status panels 0 and 2 of the window, and its immediate repaint.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void SetState(const std::string& text) = 0; // " Busy" / " Ready"
    virtual void SetFile(const std::string& text) = 0;  // name part of the current file, or ""
    virtual void Repaint() = 0;
};

// Converts the job's SrcFile (EUC-JP) into its DstFile (Shift_JIS); the output ends with the DOS
// end-of-file mark 0x1A.
void EucToSjis(ConvertJob& job);
// Converts the job's SrcFile (Shift_JIS) into its DstFile (EUC-JP); a final 0x1A is left out.
void SjisToEuc(ConvertJob& job);

// Deletes an old backup so that the file can be renamed to its name. Reports nothing: a backup
// that cannot be opened for writing or deleted stays, and the rename then fails.
void PrepareBackup(const std::string& name);

// Converts every ticked entry in place, in list order, keeping its previous content as
// PATH.bak. Raises rtl::IoError at the first file operation that fails; that file is then left
// as it was.
void ConvertBatch(const std::vector<TargetEntry>& entries, ConvertType convertType, EolKind srcEol,
                  EolKind dstEol, StatusSink& status);

} // namespace tavik
