#include "validate.h"

#include <array>

#include "byte_class.h"
#include "platform/runtime/binary_file.h"
#include "vendor_chars.h"

namespace tavik {
namespace {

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

void Invalid(ValidityScan& scan, std::uint64_t at) {
    scan.bFirstInvalid = at;
}

void Judged(ValidityScan& scan, vendor::Verdict verdict) {
    if (verdict == vendor::Verdict::NotText) {
        Invalid(scan, scan.bLead);
    } else if (verdict == vendor::Verdict::TargetLacks && !scan.bFirstLacking) {
        scan.bFirstLacking = scan.bLead;
    }
}

// The byte after a held first byte of EUC-JP; true when the character is complete.
bool EucNext(ValidityScan& scan, std::uint8_t b) {
    if (scan.Lead == vendor::kSs3) {
        if (!IsEucLead(b)) {
            Invalid(scan, scan.bLead);
        } else if (scan.Second == 0) {
            scan.Second = b;
            return false;
        } else {
            Judged(scan, vendor::Ss3ToSjis(scan.Second, b).Kind);
        }
    } else if (!(scan.Lead == 0x8E ? IsEucKana(b) : IsEucLead(b))) {
        Invalid(scan, scan.bLead);
    }
    return true;
}

// The byte after a held Shift_JIS lead byte.
void SjisNext(ValidityScan& scan, std::uint8_t b) {
    if (!IsSjisTrail(b)) {
        Invalid(scan, scan.bLead);
    } else {
        Judged(scan, vendor::SjisPairToEuc(scan.Lead, b).Kind);
    }
}

} // namespace

void ScanValidity(ValidityScan& scan, std::span<const std::uint8_t> bytes) {
    const bool euc = scan.Source == 0;
    for (const std::uint8_t b : bytes) {
        if (scan.bFirstInvalid) {
            return;
        }
        const std::uint64_t bAt = scan.bSeen++;
        if (scan.Lead != 0) {
            if (euc) {
                if (!EucNext(scan, b)) {
                    continue;
                }
            } else {
                SjisNext(scan, b);
            }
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
    if (!scan.bFirstInvalid && scan.Lead != 0) {
        scan.bFirstInvalid = scan.bLead;
        scan.Lead = 0;
        scan.Second = 0;
    }
    return scan.bFirstInvalid;
}

Validity ValidityOf(std::span<const std::uint8_t> text, ConvertType convertType) {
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
