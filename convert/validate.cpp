/*
 * Finds, for a conversion, the offset of the first byte that makes the text invalid and the offset
 * of the first character the target lacks. ScanValidity takes the text block by block. The
 * ValidityScan keeps the held lead byte, the second byte of an SS3 code, the lead's offset and,
 * for a UTF-8 source, the UTF-8 reader, so a character may span two blocks. EndValidity must
 * follow the last block, because only it turns a character still cut short into an invalid one.
 * ValidityOf and ValidityOfFile run both over a span or over a file's blocks.
 */
#include "validate.h"

#include <array>

#include "byte_class.h"
#include "platform/runtime/binary_file.h"
#include "vendor_chars.h"

namespace tavik {
namespace {

// NUL is never valid, so it is neither a single byte nor a lead; 01-7F stand alone.
constexpr bool IsSingleByte(std::uint8_t b) {
    return b != 0x00 && b < 0x80;
}

constexpr bool IsEucKana(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xDF;
}

// Whether `b` may start a character that needs a second byte, or stands alone as a valid one;
// false for a byte that is invalid where a character starts.
struct FirstByte {
    bool Valid;
    bool NeedsSecond;
};

constexpr FirstByte EucFirst(std::uint8_t b) {
    if (IsSingleByte(b)) {
        return {true, false};
    }
    return {IsEucLead(b) || IsEucShift(b), true};
}

constexpr FirstByte SjisFirst(std::uint8_t b) {
    // In Shift_JIS, A1-DF are half-width kana of one byte each; the asserts below show that 80,
    // A0, EB, EF and FD are invalid where a character starts.
    if (IsSingleByte(b) || (b >= 0xA1 && b <= 0xDF)) {
        return {true, false};
    }
    return {vendor::IsJisRowLead(b) || (b >= 0xF0 && b <= 0xFC), true};
}

static_assert(EucFirst(0x41).Valid && !EucFirst(0x41).NeedsSecond);
static_assert(EucFirst(0x8F).Valid && !EucFirst(0xA0).Valid && !EucFirst(0x00).Valid);
static_assert(SjisFirst(0xB1).Valid && !SjisFirst(0xB1).NeedsSecond);
static_assert(!SjisFirst(0xA0).Valid && !SjisFirst(0x80).Valid && SjisFirst(0xF0).Valid);
static_assert(!SjisFirst(0xEB).Valid && !SjisFirst(0xEF).Valid && !SjisFirst(0xFD).Valid);

// Only the first invalid offset matters: every scan loop returns once it is set.
void Invalid(ValidityScan& scan, std::uint64_t at) {
    scan.bFirstInvalid = at;
}

// A pair judged not text is invalid from its lead byte; a lacking character is recorded only the
// first time.
void Judged(ValidityScan& scan, vendor::Verdict verdict) {
    if (verdict == vendor::Verdict::NotText) {
        Invalid(scan, scan.bLead);
    } else if (verdict == vendor::Verdict::TargetLacks && !scan.bFirstLacking) {
        scan.bFirstLacking = scan.bLead;
    }
}

// A code read to UTF-8: text where it has a character.
vendor::Verdict HasCharacter(char32_t u) {
    return u != 0 ? vendor::Verdict::Faithful : vendor::Verdict::NotText;
}

// The byte after a held first byte of EUC-JP; true when the character is complete.
bool EucNext(ValidityScan& scan, std::uint8_t b, bool toUtf8) {
    // SS3 takes two more bytes. The first is held in Second, and returning false keeps Lead set so
    // the next byte comes here too: for 8F B0 A1, B0 is held and the pair is judged at A1.
    if (scan.Lead == vendor::kSs3) {
        if (!IsEucLead(b)) {
            Invalid(scan, scan.bLead);
        } else if (scan.Second == 0) {
            scan.Second = b;
            return false;
        } else {
            Judged(scan, toUtf8 ? HasCharacter(unicode::OfSs3(scan.Second, b))
                                : vendor::Ss3ToSjis(scan.Second, b).Kind);
        }
    } else if (!(scan.Lead == 0x8E ? IsEucKana(b) : IsEucLead(b))) {
        Invalid(scan, scan.bLead);
    } else if (toUtf8 && scan.Lead != 0x8E) {
        Judged(scan, HasCharacter(unicode::OfEucPair(scan.Lead, b)));
    }
    return true;
}

// The byte after a held Shift_JIS lead byte.
void SjisNext(ValidityScan& scan, std::uint8_t b, bool toUtf8) {
    if (!IsSjisTrail(b)) {
        Invalid(scan, scan.bLead);
    } else {
        Judged(scan, toUtf8 ? HasCharacter(unicode::OfSjisPair(scan.Lead, b))
                            : vendor::SjisPairToEuc(scan.Lead, b).Kind);
    }
}

// A UTF-8 source: every character must be UTF-8 and no NUL; one the target lacks is noted.
void ScanUtf8(ValidityScan& scan, std::span<const std::uint8_t> bytes) {
    const bool toEuc = TargetOf(scan.Source) == TextEncoding::EucJp;
    for (const std::uint8_t b : bytes) {
        if (scan.bFirstInvalid) {
            return;
        }
        const std::uint64_t bAt = scan.bSeen++;
        switch (scan.Utf8.Feed(b, bAt)) {
        case unicode::Utf8Reader::Fed::Pending:
            break;
        case unicode::Utf8Reader::Fed::NotUtf8:
            // The byte that cut the sequence short is not fed again: the scan ends at this first
            // invalid byte, so Again has no use here.
            Invalid(scan, scan.Utf8.Start);
            break;
        case unicode::Utf8Reader::Fed::Character: {
            const char32_t u = scan.Utf8.CodePoint;
            // NUL is invalid at its own offset. A non-ASCII character the target's table lacks is
            // noted, except a byte-order mark at offset 0, which the conversion drops.
            if (u == 0) {
                Invalid(scan, bAt);
            } else if (u >= 0x80 && !(u == unicode::kByteOrderMark && scan.Utf8.Start == 0) &&
                       (toEuc ? unicode::EucCodeOf(u) : unicode::SjisCodeOf(u)) == 0 &&
                       !scan.bFirstLacking) {
                scan.bFirstLacking = scan.Utf8.Start;
            }
            break;
        }
        }
    }
}

} // namespace

void ScanValidity(ValidityScan& scan, std::span<const std::uint8_t> bytes) {
    const TextEncoding source = SourceOf(scan.Source);
    if (source == TextEncoding::Utf8) {
        ScanUtf8(scan, bytes);
        return;
    }
    const bool euc = source == TextEncoding::EucJp;
    const bool toUtf8 = TargetOf(scan.Source) == TextEncoding::Utf8;
    for (const std::uint8_t b : bytes) {
        if (scan.bFirstInvalid) {
            return;
        }
        const std::uint64_t bAt = scan.bSeen++;
        if (scan.Lead != 0) {
            if (euc) {
                if (!EucNext(scan, b, toUtf8)) {
                    continue;
                }
            } else {
                SjisNext(scan, b, toUtf8);
            }
            // Whatever the verdict on the pair, the next byte starts a character afresh.
            scan.Lead = 0;
            scan.Second = 0;
            continue;
        }
        const FirstByte first = euc ? EucFirst(b) : SjisFirst(b);
        if (!first.Valid) {
            Invalid(scan, bAt);
        } else if (first.NeedsSecond) {
            scan.Lead = b;
            scan.bLead = bAt;
        }
    }
}

std::optional<std::uint64_t> EndValidity(ValidityScan& scan) {
    // A UTF-8 character cut short by the end of the text, or a lead byte with no trail, is invalid
    // from where it began. For the other sources the reader is idle, so End returns false.
    if (!scan.bFirstInvalid && scan.Utf8.End()) {
        scan.bFirstInvalid = scan.Utf8.Start;
    }
    if (!scan.bFirstInvalid && scan.Lead != 0) {
        scan.bFirstInvalid = scan.bLead;
        scan.Lead = 0;
        scan.Second = 0;
    }
    return scan.bFirstInvalid;
}

Validity ValidityOf(std::span<const std::uint8_t> text, ConvertType convertType) {
    // A fresh scan on each call, so offsets count from the text's first byte.
    ValidityScan scan{.Source = convertType};
    ScanValidity(scan, text);
    EndValidity(scan);
    return {scan.bFirstInvalid, scan.bFirstLacking};
}

std::optional<std::uint64_t> FirstInvalidByte(std::span<const std::uint8_t> text,
                                              ConvertType convertType) {
    return ValidityOf(text, convertType).bFirstInvalid;
}

Validity ValidityOfFile(const std::string& path, ConvertType convertType) {
    rtl::BinaryFile file;
    file.Open(path, rtl::FileAccess::Read);
    ValidityScan scan{.Source = convertType};
    std::array<std::uint8_t, rtl::BinaryFile::kBufferBytes> block{};
    // Reading stops at the first invalid byte, so bFirstLacking can only name a character before
    // it.
    while (!scan.bFirstInvalid && !file.AtEnd()) {
        const std::size_t n = file.ReadBlock(block);
        ScanValidity(scan, std::span<const std::uint8_t>(block.data(), n));
    }
    file.Close();
    EndValidity(scan);
    return {scan.bFirstInvalid, scan.bFirstLacking};
}

std::optional<std::uint64_t> FirstInvalidByteInFile(const std::string& path,
                                                    ConvertType convertType) {
    return ValidityOfFile(path, convertType).bFirstInvalid;
}

} // namespace tavik
