#pragma once
// What the window shows of a running batch's progress: how far it is in thousandths, the text
// on the status bar's progress bar, and the window's caption with the percentage.
//
// The whole is the ticked files; the file being converted counts by the part of its bytes read.
// The bar reads "done/total" files, and for a large current file also its MiB read of its size:
// "0/1  412/1024 MiB".

#include <cstdint>

#include <QString>

#include "convert/convert.h"

namespace tavik {

// From this size on, the bar also shows the current file's bytes.
inline constexpr std::uint64_t kLargeFileBytes = 16 * 1024 * 1024;

// 0 to 1000.
int ProgressPermille(const BatchProgress& progress);
QString ProgressBarText(const BatchProgress& progress);
// "Tavik 1.2 - 37%".
QString CaptionWithPercent(const QString& caption, int permille);

} // namespace tavik
