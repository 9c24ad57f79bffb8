#pragma once
// The source of each file when the batch finds it per file (BatchControl::AutoSource): what the
// file's bytes read as (detect.h) decides its conversion to the batch's target.
//
//   reads as                 the file
//   the target encoding      skipped as already in it (SkipReason::AlreadyTarget)
//   ASCII                    the same: every target holds ASCII as it is
//   another of the three     converted from that encoding (UTF-8 with a BOM as UTF-8)
//   binary, ambiguous,       left unchanged (Unfaithful::NoSource): there is nothing to
//   another encoding         convert from
//
// The reading looks at the file's first kDetectBytes (examine.h) and, as long as every byte so far
// is ASCII, on until the first byte that is not and kDetectBytes beyond it: a long ASCII head
// proves nothing of what follows. A file of only ASCII is so read to its end.
//
// PATH.bak is read the same way for the repeat check: its own reading decides its conversion.

#include <cstdint>
#include <optional>
#include <string>

#include "convert.h"
#include "in_place.h"

namespace tavik::batch {

// What becomes of a file of `reading` for the target `target`.
struct SourceFound {
    TextReading Reading = TextReading::Unknown;
    ConvertType Conversion = -1;        // the file's conversion; -1 when it is left alone
    SkipReason Skip = SkipReason::None; // AlreadyTarget when it is already in the target
    bool NoSource = false;              // left unchanged: nothing to convert from
};

SourceFound ChooseSource(TextReading reading, TextEncoding target);

// What the file open at `fd` (named `path` in errors) reads as. Reads from its start and leaves
// the descriptor's position at the start again. Raises rtl::IoError when it cannot be read.
TextReading ReadingOfFile(int fd, const std::string& path);

// The conversion of PATH.bak for the repeat check of `name`, by PATH.bak's own reading: empty
// when there is no removable old backup, when it cannot be opened, and when its reading gives no
// conversion to `target`.
std::optional<ConvertType> BackupConversion(const rtl::Folder& folder, const std::string& name,
                                            const LockedFile& file, TextEncoding target);

} // namespace tavik::batch
