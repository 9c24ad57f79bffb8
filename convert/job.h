#pragma once
// The conversion context of one CONVERT command: set up by the batch, reused for every file.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/runtime/binary_file.h"

#include "wide_buffers.h"

namespace tavik {

// The conversions: the window's two ("EUC to SJIS", "SJIS to EUC") and the UTF-8 pairs that
// tavik-convert adds.
using ConvertType = int;
inline constexpr ConvertType kEucToSjis = 0;
inline constexpr ConvertType kSjisToEuc = 1;
inline constexpr ConvertType kEucToUtf8 = 2;
inline constexpr ConvertType kSjisToUtf8 = 3;
inline constexpr ConvertType kUtf8ToEuc = 4;
inline constexpr ConvertType kUtf8ToSjis = 5;
inline constexpr int kConvertTypes = 6;

using EolKind = int; // 0 "(NONE)", 1 "CR+LF", 2 "CR", 3 "LF"

// The encodings a conversion reads and writes: eucJP-ms, CP932, UTF-8.
enum class TextEncoding { EucJp, ShiftJis, Utf8 };

constexpr TextEncoding SourceOf(ConvertType type) {
    constexpr TextEncoding kSource[kConvertTypes] = {TextEncoding::EucJp, TextEncoding::ShiftJis,
                                                     TextEncoding::EucJp, TextEncoding::ShiftJis,
                                                     TextEncoding::Utf8,  TextEncoding::Utf8};
    return kSource[type];
}
constexpr TextEncoding TargetOf(ConvertType type) {
    constexpr TextEncoding kTarget[kConvertTypes] = {
        TextEncoding::ShiftJis, TextEncoding::EucJp, TextEncoding::Utf8,
        TextEncoding::Utf8,     TextEncoding::EucJp, TextEncoding::ShiftJis};
    return kTarget[type];
}
// The conversion from one encoding to another; -1 when both are the same.
constexpr ConvertType ConversionOf(TextEncoding from, TextEncoding to) {
    for (ConvertType type = 0; type < kConvertTypes; ++type) {
        if (SourceOf(type) == from && TargetOf(type) == to) {
            return type;
        }
    }
    return -1;
}

inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kLf = 0x0A;

inline constexpr std::size_t kInBufBytes = 512;
inline constexpr std::size_t kOutBufBytes = 1024;

// How often, in bytes of input, a file's conversion looks at the stop token and reports progress.
inline constexpr std::uint64_t kInputReportBytes = 64 * 1024;

// Who watches the input of one file: the batch's stop token and its progress report. Empty
// (the default), the converters run unwatched.
struct InputWatch {
    const std::atomic<bool>* Stop = nullptr;
    std::function<void(std::uint64_t bytesRead)> OnRead; // after each kInputReportBytes
    std::uint64_t BytesRead = 0;
    std::uint64_t NextReport = kInputReportBytes;
    bool Stopped = false; // the stop token read true: the input ended there
    void Restart() noexcept {
        BytesRead = 0;
        NextReport = kInputReportBytes;
        Stopped = false;
    }
};

// The check that rides in the conversion's own pass: the converters record the first sequence
// that is not text of the source encoding, or whose character the target cannot hold. Reset
// for each file; offsets count from the file's first byte.
struct FidelityCheck {
    bool Force = false; // convert as designed anyway (geta mark 81 AC / A2 AE for lacking ones)
    bool Found = false; // a problem was seen; the first one is below
    bool TargetLacks = false; // false: not text of the source encoding
    std::uint64_t Offset = 0;
    std::uint8_t Bytes[4] = {};
    std::uint8_t ByteCount = 0;
    char32_t CodePoint = 0; // for TargetLacks: the character as Unicode; 0 when unknown
    void Restart() noexcept {
        Found = false;
        TargetLacks = false;
        Offset = 0;
        ByteCount = 0;
        CodePoint = 0;
    }
};

struct ConvertJob {
    rtl::BinaryFile DstFile; // the new file under the entry's path, open for writing
    rtl::BinaryFile SrcFile; // the file to convert, open for reading
    // Pending output. Position 1 of the pending bytes is OutBuf[0]: a converter holding OutCount
    // bytes keeps them in OutBuf[0] .. OutBuf[OutCount - 1].
    std::array<std::uint8_t, kOutBufBytes> OutBuf{};
    std::array<std::uint8_t, kInBufBytes> InBuf{}; // the block being read
    EolKind SrcEol = 0;                            // the line ending the source is taken to use
    EolKind DstEol = 0;                            // the line ending to produce
    InputWatch Watch;
    FidelityCheck Fidelity;
    std::unique_ptr<frame::WideBuffers> Wide; // made by the first file a vector kernel converts
    bool WriteBom = false; // UTF-8 output starts with the byte-order mark EF BB BF
};

// Reads the next block of the source into `block` and returns how many bytes came (fewer than
// the block holds only at the end, none after it). Every kInputReportBytes of input it looks at
// the stop token and reports progress. The input ends early, with none: once the stop token reads
// true (the watch then says Stopped, and the output is to be abandoned), and once the output is
// compared with a file and already differs from it. The converters read their input through this
// and nothing else.
inline std::size_t ReadInput(ConvertJob& job, std::span<std::uint8_t> block) {
    if (job.DstFile.Differs()) {
        return 0;
    }
    const std::size_t n = job.SrcFile.ReadBlock(block);
    InputWatch& watch = job.Watch;
    watch.BytesRead += n;
    if (watch.BytesRead >= watch.NextReport) {
        watch.NextReport += kInputReportBytes;
        if (watch.Stop != nullptr && watch.Stop->load(std::memory_order_relaxed)) {
            watch.Stopped = true;
            return 0;
        }
        if (watch.OnRead) {
            watch.OnRead(watch.BytesRead);
        }
    }
    return n;
}

// The next block of kInBufBytes into InBuf.
inline std::size_t ReadInput(ConvertJob& job) {
    return ReadInput(job, job.InBuf);
}

} // namespace tavik
