#pragma once
// Pair arithmetic between EUC-JP and Shift_JIS double-byte characters.
//
// Both encode a JIS X 0208 character, row j1 and cell j2, each in 0x21-0x7E:
//   EUC-JP     e1 = j1 | 0x80, e2 = j2 | 0x80                  (A1-FE, A1-FE)
//   Shift_JIS  two rows share one lead byte s1 (81-9F, E0-EF); the trail byte s2 says which:
//     odd j1:  s1 = (j1 >> 1) + 0x71, s2 = j2 + 0x1F, plus 1 when that reaches 0x7F (40-9E)
//     even j1: s1 = (j1 >> 1) + 0x70, s2 = j2 + 0x7E                           (9F-FC)
//     s1 above 0x9F moves up by 0x40, over the half-width katakana A0-DF.
//
// Worked examples: EUC-JP B0 A1 (JIS 30 21) is Shift_JIS 88 9F; EUC-JP A1 A1 (JIS 21 21) is
// Shift_JIS 81 40; EUC-JP E0 A1 (JIS 60 21) is Shift_JIS E0 9F.
//
// Shift_JIS to JIS undoes it: s1 - 0x70 (or - 0xB0 above 0x9F), doubled; a trail byte from 9F
// gives the even row, s2 - 0x7E; a lower one the odd row, s2 - 0x1F (- 0x20 from 0x7F on).
//
// Neither direction checks its input: all arithmetic is on bytes and wraps modulo 256, so a
// second byte that is no valid partner, or a Shift_JIS lead byte outside the JIS rows (80,
// F0-FC), still gives a pair of bytes.

#include <cstdint>
#include <utility>

namespace tavik {

// Replaces the two bytes of an EUC-JP character with the two Shift_JIS bytes.
constexpr void EucPairToSjis(std::uint8_t& first, std::uint8_t& second) {
    first &= 0x7F;
    second &= 0x7F;
    if ((first & 1) != 0) {
        first = static_cast<std::uint8_t>((first >> 1) + 0x71);
        second = static_cast<std::uint8_t>(second + 0x1F);
        if (second >= 0x7F) {
            ++second;
        }
    } else {
        first = static_cast<std::uint8_t>((first >> 1) + 0x70);
        second = static_cast<std::uint8_t>(second + 0x7E);
    }
    if (first > 0x9F) {
        first = static_cast<std::uint8_t>(first + 0x40);
    }
}

// Replaces the two bytes of a Shift_JIS character with the two JIS X 0208 bytes; setting bit 7 of
// both gives EUC-JP.
constexpr void SjisPairToJis(std::uint8_t& first, std::uint8_t& second) {
    first = static_cast<std::uint8_t>(first <= 0x9F ? first - 0x70 : first - 0xB0);
    first = static_cast<std::uint8_t>(first << 1);
    if (second >= 0x9F) {
        second = static_cast<std::uint8_t>(second - 0x7E);
    } else {
        second = static_cast<std::uint8_t>(second >= 0x7F ? second - 0x20 : second - 0x1F);
        --first;
    }
}

namespace detail {
constexpr std::pair<std::uint8_t, std::uint8_t> EucToSjisOf(std::uint8_t a, std::uint8_t b) {
    EucPairToSjis(a, b);
    return {a, b};
}
constexpr std::pair<std::uint8_t, std::uint8_t> SjisToJisOf(std::uint8_t a, std::uint8_t b) {
    SjisPairToJis(a, b);
    return {a, b};
}
} // namespace detail

static_assert(detail::EucToSjisOf(0xB0, 0xA1) == std::pair<std::uint8_t, std::uint8_t>{0x88, 0x9F});
static_assert(detail::EucToSjisOf(0xA1, 0xA1) == std::pair<std::uint8_t, std::uint8_t>{0x81, 0x40});
static_assert(detail::EucToSjisOf(0xE0, 0xA1) == std::pair<std::uint8_t, std::uint8_t>{0xE0, 0x9F});
static_assert(detail::SjisToJisOf(0x88, 0x9F) == std::pair<std::uint8_t, std::uint8_t>{0x30, 0x21});
static_assert(detail::SjisToJisOf(0x81, 0x40) == std::pair<std::uint8_t, std::uint8_t>{0x21, 0x21});

} // namespace tavik
