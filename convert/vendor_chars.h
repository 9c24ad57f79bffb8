#pragma once
// The characters of CP932 and eucJP-ms beyond the JIS rows the pair arithmetic maps, and what each
// becomes in the other encoding. The converters and the validity check come here only for rare
// bytes: Shift_JIS lead bytes 80, EB-EC and EF-FC, EUC-JP lead bytes of the user-defined rows, and
// the three-byte sequences after SS3 0x8F.
//
//   Shift_JIS (CP932)                        EUC-JP (eucJP-ms, rows 89-92 as Windows writes them)
//   81-9F, E0-EA, ED-EE   JIS X 0208, NEC    the pair arithmetic, both ways (rows 1-84, 89-92)
//   + trail               row 13, NEC-selected ED-EE (rows 89-92)
//   EB-EC, EF             no character       not CP932 text: their EUC-JP rows 85-88 and 93-94
//                                            hold eucJP-ms's user-defined characters
//   FA 40 - FC 4B         IBM extensions     the code of the same character among JIS X 0208,
//                                            NEC row 13 and rows 89-92 (kIbmToNec); EUC-JP to
//                                            Shift_JIS gives the IBM code only for the three-byte
//                                            forms 8F F3 F3 - 8F F4 FE, as Windows does
//   F0 40 - F1 FC         user-defined       rows 85-88 (F5 A1 - F8 FE): the arithmetic, lead - 5
//   F2 40 - F3 FC         user-defined       eucJP-ms puts them in rows 89-92, where the NEC-
//                                            selected characters are: EUC-JP cannot hold them
//   F4 40 - F4 FC         user-defined       rows 93-94 (FD A1 - FE FE): the arithmetic, lead - 5
//   F5 40 - F9 FC         user-defined       8F F5 A1 - 8F FE FE: the arithmetic, lead - 10
//   from JIS X 0212 (8F A1 A1 - 8F F2 FE)    the CP932 code where CP932 holds the character
//                                            (kSs3ToCp932), else Shift_JIS cannot hold it
//
// A character the target cannot hold becomes the geta mark (U+3013), Shift_JIS 81 AC, EUC-JP
// A2 AE. Bytes that are not text of the source encoding (lead bytes 80, EB-EC and EF, FC 4C -
// FC FC) keep what the pair arithmetic makes of them; a three-byte code that is no character
// becomes the geta mark.

#include <algorithm>
#include <cstdint>

#include "jis_pair.h"
#include "vendor_tables.h"

namespace tavik::vendor {

// What became of a character.
enum class Verdict : std::uint8_t {
    Faithful,    // the same character in the target
    TargetLacks, // a character the target cannot hold: the geta mark
    NotText,     // not a character of the source encoding: as the pair arithmetic makes it
};

// A character's bytes in the target encoding: two, or three for 8F and two more.
struct Converted {
    std::uint8_t Bytes[3];
    std::uint8_t Count;
    Verdict Kind;
};

inline constexpr std::uint8_t kSs3 = 0x8F;

// Shift_JIS lead bytes of CP932's JIS rows (1-84 and the NEC-selected 89-92), which the pair
// arithmetic maps both ways.
constexpr bool IsJisRowLead(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA) || b == 0xED || b == 0xEE;
}

// EUC-JP lead bytes of the user-defined rows 85-88 and 93-94 (Shift_JIS F0-F1 and F4).
constexpr bool IsUserRowLead(std::uint8_t b) {
    return (b >= 0xF5 && b <= 0xF8) || b >= 0xFD;
}

// Position 0-187 of a trail byte (40-7E, 80-FC) among the cells of its lead byte.
constexpr std::size_t CellOf(std::uint8_t trail) {
    return trail <= 0x7E ? trail - 0x40u : trail - 0x41u;
}

// The EUC-JP bytes of a Shift_JIS lead and trail byte (IsSjisLead, IsSjisTrail).
inline Converted SjisPairToEuc(std::uint8_t lead, std::uint8_t trail) {
    Verdict kind = Verdict::Faithful;
    std::uint8_t first = lead;
    std::uint8_t second = trail;
    bool threeBytes = false;
    if (lead >= 0xFA) {
        const std::size_t at = (lead - 0xFAu) * kCellsPerLead + CellOf(trail);
        if (at < kIbmCodes) {
            first = static_cast<std::uint8_t>(kIbmToNec[at] >> 8);
            second = static_cast<std::uint8_t>(kIbmToNec[at]);
        } else {
            kind = Verdict::NotText;
        }
    } else if (lead >= 0xF5) {
        first = static_cast<std::uint8_t>(lead - 10);
        threeBytes = true;
    } else if (lead == 0xF2 || lead == 0xF3) {
        return {{0xA2, 0xAE, 0}, 2, Verdict::TargetLacks};
    } else if (lead >= 0xF0) {
        first = static_cast<std::uint8_t>(lead - 5);
    } else if (!IsJisRowLead(lead)) {
        kind = Verdict::NotText; // 80, EB-EC, EF
    }
    SjisPairToJis(first, second);
    first |= 0x80;
    second |= 0x80;
    if (threeBytes) {
        return {{kSs3, first, second}, 3, kind};
    }
    return {{first, second, 0}, 2, kind};
}

// The Shift_JIS bytes of an EUC-JP two-byte character (both bytes A1-FE).
inline Converted EucPairToCp932(std::uint8_t lead, std::uint8_t second) {
    std::uint8_t first = lead;
    EucPairToSjis(first, second);
    if (IsUserRowLead(lead)) {
        first = static_cast<std::uint8_t>(first + 5);
    }
    return {{first, second, 0}, 2, Verdict::Faithful};
}

// Whether 8F b1 b2 (both A1-FE) is a character of eucJP-ms.
inline bool IsSs3Character(std::uint8_t b1, std::uint8_t b2) {
    const std::size_t bit = (b1 - 0xA1u) * 94 + (b2 - 0xA1u);
    return (kSs3Known[bit / 64] >> (bit % 64) & 1) != 0;
}

// The Shift_JIS bytes of a three-byte EUC-JP code 8F b1 b2 (both A1-FE).
inline Converted Ss3ToSjis(std::uint8_t b1, std::uint8_t b2) {
    if (!IsSs3Character(b1, b2)) {
        return {{0x81, 0xAC, 0}, 2, Verdict::NotText};
    }
    if (b1 >= 0xF5) {
        std::uint8_t first = b1;
        std::uint8_t second = b2;
        EucPairToSjis(first, second);
        return {{static_cast<std::uint8_t>(first + 10), second, 0}, 2, Verdict::Faithful};
    }
    const auto code = static_cast<std::uint16_t>(b1 << 8 | b2);
    const auto* found =
        std::lower_bound(kSs3ToCp932.begin(), kSs3ToCp932.end(), code,
                         [](const Ss3Code& entry, std::uint16_t euc) { return entry.Euc < euc; });
    if (found != kSs3ToCp932.end() && found->Euc == code) {
        return {{static_cast<std::uint8_t>(found->Sjis >> 8),
                 static_cast<std::uint8_t>(found->Sjis), 0},
                2,
                Verdict::Faithful};
    }
    return {{0x81, 0xAC, 0}, 2, Verdict::TargetLacks};
}

} // namespace tavik::vendor
