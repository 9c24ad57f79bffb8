#pragma once
// The five byte classes that decide how the converters treat an input byte.
//
//   IsSjisKana   A0-DF          Shift_JIS half-width katakana
//   IsSjisLead   80-9F, E0-FC   first byte of a Shift_JIS double-byte character
//   IsSjisTrail  40-7E, 80-FC   acceptable second byte of a Shift_JIS double-byte character
//   IsEucLead    A1-FE          first byte of an EUC-JP two-byte character
//   IsEucShift   8E-8F          EUC-JP single shifts SS2 and SS3
//
// The ranges are exact: A0 is a kana byte and 80 a lead byte, 7F is no trail byte, FD-FF belong to
// no Shift_JIS class, A0 and FF are no EUC lead bytes.

#include <cstdint>

namespace tavik {

constexpr bool IsSjisKana(std::uint8_t b) {
    return b >= 0xA0 && b <= 0xDF;
}
constexpr bool IsSjisLead(std::uint8_t b) {
    return (b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsSjisTrail(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
constexpr bool IsEucLead(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xFE;
}
constexpr bool IsEucShift(std::uint8_t b) {
    return b == 0x8E || b == 0x8F;
}

} // namespace tavik
