#include "validate.h"

#include <array>

#include "byte_class.h"
#include "platform/runtime/binary_file.h"

namespace tavik {
namespace {

constexpr bool IsSingleByte(std::uint8_t b) {
    return b != 0x00 && b < 0x80;
}

constexpr bool IsEucKana(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xDF;
}

constexpr bool IsSjisJisLead(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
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
    return {IsEucLead(b) || b == 0x8E, true};
}

constexpr bool EucSecond(std::uint8_t lead, std::uint8_t b) {
    return lead == 0x8E ? IsEucKana(b) : IsEucLead(b);
}

constexpr FirstByte SjisFirst(std::uint8_t b) {
    if (IsSingleByte(b) || (b >= 0xA1 && b <= 0xDF)) {
        return {true, false};
    }
    return {IsSjisJisLead(b), true};
}

static_assert(EucFirst(0x41).Valid && !EucFirst(0x41).NeedsSecond);
static_assert(!EucFirst(0x8F).Valid && !EucFirst(0xA0).Valid && !EucFirst(0x00).Valid);
static_assert(SjisFirst(0xB1).Valid && !SjisFirst(0xB1).NeedsSecond);
static_assert(!SjisFirst(0xA0).Valid && !SjisFirst(0x80).Valid && !SjisFirst(0xF0).Valid);

} // namespace

void ScanValidity(ValidityScan& scan, std::span<const std::uint8_t> bytes) {
    const bool euc = scan.Source == 0;
    for (const std::uint8_t b : bytes) {
        if (scan.bFirstInvalid) {
            return;
        }
        const std::uint64_t bAt = scan.bSeen++;
        if (scan.Lead != 0) {
            const bool partner = euc ? EucSecond(scan.Lead, b) : IsSjisTrail(b);
            if (!partner) {
                scan.bFirstInvalid = scan.bLead;
            }
            scan.Lead = 0;
            continue;
        }
        const FirstByte first = euc ? EucFirst(b) : SjisFirst(b);
        if (!first.Valid) {
            scan.bFirstInvalid = bAt;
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
    }
    return scan.bFirstInvalid;
}

std::optional<std::uint64_t> FirstInvalidByte(std::span<const std::uint8_t> text,
                                              ConvertType convertType) {
    ValidityScan scan{.Source = convertType};
    ScanValidity(scan, text);
    return EndValidity(scan);
}

std::optional<std::uint64_t> FirstInvalidByteInFile(const std::string& path,
                                                    ConvertType convertType) {
    rtl::BinaryFile file;
    file.Open(path, rtl::FileAccess::Read);
    ValidityScan scan{.Source = convertType};
    std::array<std::uint8_t, rtl::BinaryFile::kBufferBytes> block{};
    while (!scan.bFirstInvalid && !file.AtEnd()) {
        const std::size_t n = file.ReadBlock(block);
        ScanValidity(scan, std::span<const std::uint8_t>(block.data(), n));
    }
    file.Close();
    return EndValidity(scan);
}

} // namespace tavik
