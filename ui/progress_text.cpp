/*
 * Turns a BatchProgress into what the window shows: a 0–1000 fraction of the batch, the progress
 * bar's text, and a caption with the percentage.
 */
#include "progress_text.h"

#include <algorithm>

namespace tavik {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

} // namespace

int ProgressPermille(const BatchProgress& progress) {
    if (progress.FilesTotal == 0) {
        return 0;
    }
    double files = static_cast<double>(progress.FilesDone);
    if (progress.BytesTotal > 0) {
        // The current file adds only the share of its bytes read. For example, 1 of 4 files done
        // plus 256 of 1024 bytes gives 1.25 files, which is 312 permille after truncation.
        files += static_cast<double>(std::min(progress.BytesDone, progress.BytesTotal)) /
                 static_cast<double>(progress.BytesTotal);
    }
    const double permille = 1000.0 * files / static_cast<double>(progress.FilesTotal);
    return std::clamp(static_cast<int>(permille), 0, 1000);
}

QString ProgressBarText(const BatchProgress& progress) {
    QString text = QString("%1/%2").arg(progress.FilesDone).arg(progress.FilesTotal);
    if (progress.BytesTotal >= kLargeFileBytes) {
        text += QString("  %1/%2 MiB")
                    .arg(std::min(progress.BytesDone, progress.BytesTotal) / kMiB)
                    .arg((progress.BytesTotal + kMiB - 1) / kMiB);
    }
    return text;
}

QString CaptionWithPercent(const QString& caption, int permille) {
    // Integer division drops the last digit, so 375 shows as 37%.
    return QString("%1 - %2%").arg(caption).arg(permille / 10);
}

} // namespace tavik
