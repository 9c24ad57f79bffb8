#include "examine.h"

#include <algorithm>
#include <array>
#include <limits>

#include "detect.h"
#include "platform/runtime/binary_file.h"
#include "unicode_chars.h"
#include "validate.h"

namespace tavik {
namespace {

using Block = std::array<std::uint8_t, rtl::BinaryFile::kBufferBytes>;

// Beyond any offset: no problem found.
constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// Line ends counted over a text read in pieces, up to the place wanted.
struct LineCount {
    std::uint64_t bSeen = 0;
    std::uint64_t Line = 1;
    std::uint64_t bLineStart = 0;
    bool AfterCr = false;
};

void CountLines(LineCount& count, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
        const std::uint64_t bAt = count.bSeen++;
        if (count.AfterCr && b != kLf) {
            ++count.Line;
            count.bLineStart = bAt;
        }
        count.AfterCr = b == kCr;
        if (b == kLf) {
            ++count.Line;
            count.bLineStart = bAt + 1;
        }
    }
}

// The place of `offset`, once every line end before it is counted (and none after it).
TextPlace PlaceAt(const LineCount& count, std::uint64_t offset) {
    TextPlace place;
    place.Offset = offset;
    place.Line = count.Line;
    std::uint64_t bLineStart = count.bLineStart;
    if (count.AfterCr) {
        ++place.Line;
        bLineStart = offset;
    }
    place.Column = offset - bLineStart + 1;
    return place;
}

// The first `limit - already` bytes of `bytes` at most.
std::span<const std::uint8_t> Upto(std::span<const std::uint8_t> bytes, std::uint64_t already,
                                   std::uint64_t limit) {
    if (already >= limit) {
        return {};
    }
    return bytes.first(
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), limit - already)));
}

// A file read here is closed (or let go, when attached) on every way out.
struct Reading {
    rtl::BinaryFile File;
    ~Reading() { File.Abandon(); }
};

// The character of a sequence of EUC-JP or Shift_JIS whose character the other lacks: a
// three-byte EUC-JP code (JIS X 0212) or a CP932 user-defined character F2-F3; 0 for others.
char32_t LackingCodePoint(const std::uint8_t* bytes, std::size_t count) {
    if (count == 3 && bytes[0] == 0x8F && IsEucLead(bytes[1]) && IsEucLead(bytes[2])) {
        return unicode::OfSs3(bytes[1], bytes[2]);
    }
    if (count == 2 && (bytes[0] == 0xF2 || bytes[0] == 0xF3) && IsSjisTrail(bytes[1])) {
        return unicode::OfSjisPair(bytes[0], bytes[1]);
    }
    return 0;
}

// The conversions to UTF-8 take a first byte alone where the byte after it does not continue it
// (that byte starts afresh): how many of the `length` bytes at `there` belong to the sequence.
std::uint8_t ToUtf8Length(TextEncoding source, const std::uint8_t* there, std::uint8_t length) {
    std::uint8_t k = 1;
    const auto continues = [&](std::uint8_t b) {
        if (source == TextEncoding::ShiftJis) {
            return IsSjisTrail(b);
        }
        return there[0] == 0x8E ? b >= 0xA1 && b <= 0xDF : IsEucLead(b);
    };
    while (k < length && continues(there[k])) {
        ++k;
    }
    return k;
}

// The sequence of the source encoding at the start of `there` (the `got` bytes read there): how
// many bytes it has, and for a character the target lacks, the character.
struct Sequence {
    std::uint8_t Length = 0;
    char32_t CodePoint = 0;
};

Sequence SequenceThere(ConvertType type, const std::uint8_t* there, std::size_t got, bool lacking) {
    if (got == 0) {
        return {};
    }
    const std::uint8_t b = there[0];
    Sequence sequence;
    switch (SourceOf(type)) {
    case TextEncoding::EucJp:
        sequence.Length = b == 0x8F ? 3 : (b == 0x8E || IsEucLead(b)) ? 2 : 1;
        break;
    case TextEncoding::ShiftJis:
        sequence.Length = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 2 : 1;
        break;
    case TextEncoding::Utf8: {
        unicode::Utf8Reader reader;
        std::size_t k = 0;
        unicode::Utf8Reader::Fed fed = unicode::Utf8Reader::Fed::Pending;
        while (k < got && fed == unicode::Utf8Reader::Fed::Pending) {
            fed = reader.Feed(there[k], k);
            ++k;
        }
        sequence.Length = reader.Count;
        if (fed == unicode::Utf8Reader::Fed::Character && lacking) {
            sequence.CodePoint = reader.CodePoint;
        }
        return sequence;
    }
    }
    sequence.Length = static_cast<std::uint8_t>(std::min<std::size_t>(sequence.Length, got));
    if (TargetOf(type) == TextEncoding::Utf8) {
        sequence.Length = ToUtf8Length(SourceOf(type), there, sequence.Length);
    }
    if (lacking) {
        sequence.CodePoint = LackingCodePoint(there, sequence.Length);
    }
    return sequence;
}

} // namespace

TextPlace PlaceIn(std::span<const std::uint8_t> text, std::uint64_t offset) {
    LineCount count;
    CountLines(count, Upto(text, 0, offset));
    return PlaceAt(count, offset);
}

Faithfulness ExamineUnfaithful(int fd, const std::string& path, const FidelityCheck& check) {
    Reading reading;
    rtl::BinaryFile& file = reading.File;
    file.Attach(fd, path, false);
    file.Seek(0);
    TextDetector detector;
    LineCount lines;
    Block block{};
    bool atEnd = false;
    while (detector.bSeen < kDetectBytes || lines.bSeen < check.Offset) {
        if (file.AtEnd()) {
            atEnd = true;
            break;
        }
        const std::span<const std::uint8_t> read(block.data(), file.ReadBlock(block));
        DetectFeed(detector, Upto(read, detector.bSeen, kDetectBytes));
        CountLines(lines, Upto(read, lines.bSeen, check.Offset));
    }
    Faithfulness result;
    result.Why = check.TargetLacks ? Unfaithful::TargetLacks : Unfaithful::NotSourceText;
    result.ReadsAs = DetectEnd(detector, atEnd && detector.bSeen < kDetectBytes);
    result.Where = PlaceAt(lines, check.Offset);
    result.Where.ByteCount = std::min<std::uint8_t>(check.ByteCount, 4);
    std::copy_n(check.Bytes, result.Where.ByteCount, result.Where.Bytes);
    if (check.TargetLacks) {
        result.Where.CodePoint = check.CodePoint != 0
                                     ? check.CodePoint
                                     : LackingCodePoint(check.Bytes, result.Where.ByteCount);
    }
    return result;
}

Faithfulness ExamineFile(const std::string& path, ConvertType convertType) {
    Reading reading;
    rtl::BinaryFile& file = reading.File;
    file.Open(path, rtl::FileAccess::Read);
    TextDetector detector;
    ValidityScan scan{.Source = convertType};
    LineCount lines;
    Block block{};
    bool atEnd = false;
    // The scan runs in order, so the first problem it finds, invalid or lacking, is the first.
    const auto problemFound = [&scan] { return scan.bFirstInvalid || scan.bFirstLacking; };
    while (!problemFound() || detector.bSeen < kDetectBytes) {
        if (file.AtEnd()) {
            atEnd = true;
            break;
        }
        const std::span<const std::uint8_t> read(block.data(), file.ReadBlock(block));
        DetectFeed(detector, Upto(read, detector.bSeen, kDetectBytes));
        if (!problemFound()) {
            ScanValidity(scan, read);
            const std::uint64_t until =
                std::min(scan.bFirstInvalid.value_or(kNever), scan.bFirstLacking.value_or(kNever));
            CountLines(lines, Upto(read, lines.bSeen, std::min(until, lines.bSeen + read.size())));
        }
    }
    Faithfulness result;
    result.ReadsAs = DetectEnd(detector, atEnd && detector.bSeen < kDetectBytes);
    const std::optional<std::uint64_t> bInvalid = atEnd ? EndValidity(scan) : scan.bFirstInvalid;
    const std::optional<std::uint64_t> bLacking = scan.bFirstLacking;
    if (!bInvalid && !bLacking) {
        return result;
    }
    const bool lacking = bLacking && (!bInvalid || *bLacking < *bInvalid);
    const std::uint64_t bFirst = lacking ? *bLacking : *bInvalid;
    result.Where = PlaceAt(lines, bFirst);
    file.Seek(static_cast<std::int64_t>(bFirst));
    std::array<std::uint8_t, 4> there{};
    const std::size_t got = file.ReadBlock(there);
    const Sequence sequence = SequenceThere(convertType, there.data(), got, lacking);
    result.Where.ByteCount = sequence.Length;
    result.Where.CodePoint = sequence.CodePoint;
    std::copy_n(there.begin(), sequence.Length, result.Where.Bytes);
    result.Why = lacking ? Unfaithful::TargetLacks : Unfaithful::NotSourceText;
    return result;
}

} // namespace tavik
