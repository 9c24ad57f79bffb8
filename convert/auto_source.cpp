/*
 * Decides each file's conversion from what its bytes read as, when the source encoding is found
 * per file. ReadingOfFile feeds the file's blocks to a TextDetector. ChooseSource turns that
 * reading and the target into a conversion, a skip or no source. BackupConversion applies the same
 * two steps to NAME.bak for the repeat check.
 */
#include "auto_source.h"

#include <algorithm>
#include <array>

#include "detect.h"
#include "examine.h"
#include "platform/runtime/binary_file.h"
#include "platform/runtime/io_error.h"

namespace tavik::batch {
namespace {

constexpr std::string_view kBackupSuffix = ".bak";

// The encoding a reading names; empty for ASCII (in every one) and for no encoding at all.
std::optional<TextEncoding> EncodingOf(TextReading reading) {
    switch (reading) {
    case TextReading::EucJp:
        return TextEncoding::EucJp;
    case TextReading::ShiftJis:
        return TextEncoding::ShiftJis;
    case TextReading::Utf8:
    case TextReading::Utf8Bom:
        return TextEncoding::Utf8;
    default:
        return std::nullopt;
    }
}

// A file read here is let go on every way out; the descriptor stays open.
struct Looking {
    rtl::BinaryFile File;
    ~Looking() { File.Abandon(); }
};

} // namespace

SourceFound ChooseSource(TextReading reading, TextEncoding target) {
    SourceFound found;
    found.Reading = reading;
    const std::optional<TextEncoding> source = EncodingOf(reading);
    // ASCII is tested first because EncodingOf gives it no encoding; without this test an ASCII
    // file would fall into NoSource.
    if (reading == TextReading::Ascii || source == target) {
        found.Skip = SkipReason::AlreadyTarget;
    } else if (!source) {
        found.NoSource = true;
    } else {
        found.Conversion = ConversionOf(*source, target);
    }
    return found;
}

TextReading ReadingOfFile(int fd, const std::string& path) {
    Looking looking;
    rtl::BinaryFile& file = looking.File;
    file.Attach(fd, path, false);
    file.Seek(0);
    TextDetector detector;
    std::array<std::uint8_t, rtl::BinaryFile::kBufferBytes> block{};
    // The limit starts at kDetectBytes and, after each block in which no high byte has been seen,
    // moves to kDetectBytes past the bytes seen so far.
    std::uint64_t until = kDetectBytes;
    bool atEnd = false;
    bool cut = false; // a block was fed only in part
    while (!cut) {
        if (file.AtEnd()) {
            atEnd = true;
            break;
        }
        if (detector.bSeen >= until) {
            break;
        }
        const std::size_t n = file.ReadBlock(block);
        const auto take =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, until - detector.bSeen));
        cut = take < n;
        DetectFeed(detector, std::span<const std::uint8_t>(block.data(), take));
        if (detector.HighBytes == 0) {
            until = detector.bSeen + kDetectBytes;
        }
    }
    // The position goes back to the start for the caller, as the header promises.
    file.Seek(0);
    // The detector is told the whole file was seen only when the end was reached and no block was
    // cut short.
    return DetectEnd(detector, atEnd && !cut);
}

std::optional<ConvertType> BackupConversion(const rtl::Folder& folder, const std::string& name,
                                            const LockedFile& file, TextEncoding target) {
    // Only a backup marked Removable is looked at; any other state gives no conversion.
    if (file.Backup != OldBackup::Removable) {
        return std::nullopt;
    }
    const std::string backup = name + std::string(kBackupSuffix);
    const auto old = folder.LookUp(backup);
    if (!old || !S_ISREG(old->st_mode)) {
        return std::nullopt;
    }
    rtl::UniqueFd fd;
    try {
        fd = folder.OpenToRead(backup, *old);
    } catch (const rtl::IoError&) {
        return std::nullopt;
    }
    const SourceFound found = ChooseSource(ReadingOfFile(fd.Get(), folder.PathOf(backup)), target);
    // A reading that leads to a skip or to no source leaves Conversion at -1, so no conversion is
    // returned.
    if (found.Conversion < 0) {
        return std::nullopt;
    }
    return found.Conversion;
}

} // namespace tavik::batch
