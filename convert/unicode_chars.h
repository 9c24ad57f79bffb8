#pragma once
// Characters between CP932 / eucJP-ms and Unicode, by the generated tables (unicode_tables.h), and
// UTF-8 itself: a character's bytes, and the reader of UTF-8 that the converters and the validity
// check share.
//
// A UTF-8 character is one of
//   00-7F                                  U+0000 - U+007F
//   C2-DF 80-BF                            U+0080 - U+07FF
//   E0 A0-BF 80-BF, E1-EC 80-BF 80-BF,     U+0800 - U+FFFF but the surrogates D800-DFFF
//   ED 80-9F 80-BF, EE-EF 80-BF 80-BF
//   F0 90-BF 80-BF 80-BF, F1-F3 80-BF x2,  U+10000 - U+10FFFF
//   F4 80-8F 80-BF 80-BF
// Anything else is not UTF-8: C0, C1 and F5-FF anywhere, a lone 80-BF, the overlong forms
// (E0 80-9F, F0 80-8F), the surrogates (ED A0-BF) and what lies above U+10FFFF (F4 90-BF), and a
// character cut short by a byte that does not continue it or by the end of the text. The reader
// takes the longest start of a character that is still valid as one sequence that is not UTF-8,
// and the byte that cut it short starts afresh.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "unicode_tables.h"

namespace tavik::unicode {

inline constexpr char32_t kByteOrderMark = 0xFEFF;
inline constexpr char32_t kReplacement = 0xFFFD; // written for text that is not of the source

// The character of a CP932 lead byte (81-9F, E0-FC) and trail byte (40-7E, 80-FC); 0 for none.
inline char32_t OfSjisPair(std::uint8_t lead, std::uint8_t trail) {
    // 81-9F are rows 0-30, E0-FC rows 31-59: the 64 bytes A0-DF between hold no lead bytes.
    const std::size_t row = lead - 0x81u - (lead >= 0xE0 ? 0x40u : 0u);
    const std::size_t cell = trail - 0x40u - (trail > 0x7E ? 1u : 0u);
    return kSjisToUnicode[row * kCellsPerLead + cell];
}

// The character of an EUC-JP two-byte code (both bytes A1-FE); 0 for none.
inline char32_t OfEucPair(std::uint8_t first, std::uint8_t second) {
    return kEucToUnicode[(first - 0xA1u) * 94 + (second - 0xA1u)];
}

// The character of a three-byte EUC-JP code 8F b1 b2 (both A1-FE); 0 for none.
inline char32_t OfSs3(std::uint8_t b1, std::uint8_t b2) {
    return kSs3ToUnicode[(b1 - 0xA1u) * 94 + (b2 - 0xA1u)];
}

// The half-width katakana of a kana byte A1-DF.
constexpr char32_t OfKana(std::uint8_t b) {
    return 0xFF61 + (b - 0xA1u);
}

// A character's code in CP932 or eucJP-ms as the tables hold it; 0 where the encoding lacks it.
inline std::uint16_t SjisCodeOf(char32_t u) {
    return u > 0xFFFF ? 0 : kUnicodeToSjis[kPageOf[u >> 8]][u & 0xFF];
}
inline std::uint16_t EucCodeOf(char32_t u) {
    return u > 0xFFFF ? 0 : kUnicodeToEuc[kPageOf[u >> 8]][u & 0xFF];
}

// The bytes of a table's code: 1-3, into `to`; returns how many.
inline int SjisBytesOf(std::uint16_t code, std::uint8_t* to) {
    if (code < 0x100) {
        to[0] = static_cast<std::uint8_t>(code);
        return 1;
    }
    to[0] = static_cast<std::uint8_t>(code >> 8);
    to[1] = static_cast<std::uint8_t>(code);
    return 2;
}
inline int EucBytesOf(std::uint16_t code, std::uint8_t* to) {
    const auto high = static_cast<std::uint8_t>(code >> 8);
    if (high == 0) {
        to[0] = static_cast<std::uint8_t>(code);
        return 1;
    }
    if (high < 0x80) {
        to[0] = 0x8F;
        to[1] = static_cast<std::uint8_t>(high | 0x80);
        to[2] = static_cast<std::uint8_t>(code);
        return 3;
    }
    to[0] = high;
    to[1] = static_cast<std::uint8_t>(code);
    return 2;
}

// The UTF-8 bytes of a character (up to U+10FFFF, no surrogate) into `to`; returns how many.
constexpr int Utf8BytesOf(char32_t u, std::uint8_t* to) {
    if (u < 0x80) {
        to[0] = static_cast<std::uint8_t>(u);
        return 1;
    }
    if (u < 0x800) {
        to[0] = static_cast<std::uint8_t>(0xC0 | u >> 6);
        to[1] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
        return 2;
    }
    if (u < 0x10000) {
        to[0] = static_cast<std::uint8_t>(0xE0 | u >> 12);
        to[1] = static_cast<std::uint8_t>(0x80 | (u >> 6 & 0x3F));
        to[2] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
        return 3;
    }
    to[0] = static_cast<std::uint8_t>(0xF0 | u >> 18);
    to[1] = static_cast<std::uint8_t>(0x80 | (u >> 12 & 0x3F));
    to[2] = static_cast<std::uint8_t>(0x80 | (u >> 6 & 0x3F));
    to[3] = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
    return 4;
}

// The UTF-8 bytes of each code's character, made once from the tables above for the runs of
// characters: the bytes in order from the lowest byte up, their count in the highest (0: no
// character).
template <std::size_t N>
std::array<std::uint32_t, N> PackedUtf8Of(const std::array<std::uint16_t, N>& table) {
    std::array<std::uint32_t, N> packed{};
    for (std::size_t k = 0; k < N; ++k) {
        if (table[k] == 0) {
            continue;
        }
        std::uint8_t bytes[4] = {};
        const int count = Utf8BytesOf(table[k], bytes);
        packed[k] =
            static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | count << 24);
    }
    return packed;
}
inline const std::array<std::uint32_t, kEucCodes> kSs3Utf8 = PackedUtf8Of(kSs3ToUnicode);

inline std::size_t EucIndex(std::uint8_t first, std::uint8_t second) {
    return (first - 0xA1u) * 94 + (second - 0xA1u);
}

// Writes packed UTF-8 (four bytes stored, the count's byte past the character among them) and
// returns how many bytes the character has.
inline int PutPacked(std::uint32_t packed, std::uint8_t* to) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, &packed, sizeof packed);
    } else {
        to[0] = static_cast<std::uint8_t>(packed);
        to[1] = static_cast<std::uint8_t>(packed >> 8);
        to[2] = static_cast<std::uint8_t>(packed >> 16);
    }
    return static_cast<int>(packed >> 24);
}

// The reader of UTF-8, one byte at a time. Feed returns what the byte did; after Character,
// CodePoint is the character, which began at Start with Count bytes (held in Bytes); after
// NotUtf8 the sequence held in Bytes (Count bytes from Start) is not UTF-8 and, when the byte
// fed did not belong to it, Again says that byte is to be fed once more (it starts afresh).
struct Utf8Reader {
    enum class Fed : std::uint8_t { Pending, Character, NotUtf8 };

    Fed Feed(std::uint8_t b, std::uint64_t at) {
        Again = false;
        if (need_ == 0) {
            Start = at;
            Bytes[0] = b;
            Count = 1;
            if (b < 0x80) {
                CodePoint = b;
                return Fed::Character;
            }
            if (b >= 0xC2 && b <= 0xDF) {
                Begin(b & 0x1Fu, 1, 0x80, 0xBF);
            } else if (b >= 0xE0 && b <= 0xEF) {
                Begin(b & 0x0Fu, 2, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF);
            } else if (b >= 0xF0 && b <= 0xF4) {
                Begin(b & 0x07u, 3, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF);
            } else {
                return Fed::NotUtf8;
            }
            return Fed::Pending;
        }
        if (b < low_ || b > high_) {
            need_ = 0;
            Again = true;
            return Fed::NotUtf8;
        }
        low_ = 0x80;
        high_ = 0xBF;
        Bytes[Count++] = b;
        CodePoint = CodePoint << 6 | (b & 0x3Fu);
        if (--need_ == 0) {
            return Fed::Character;
        }
        return Fed::Pending;
    }

    // The end of the text: true when a character was cut short there (Bytes, Count, Start).
    bool End() {
        const bool cut = need_ != 0;
        need_ = 0;
        return cut;
    }

    bool Idle() const { return need_ == 0; }

    char32_t CodePoint = 0;
    std::uint64_t Start = 0;
    std::uint8_t Bytes[4] = {};
    std::uint8_t Count = 0;
    bool Again = false;

private:
    void Begin(char32_t bits, std::uint8_t need, std::uint8_t low, std::uint8_t high) {
        CodePoint = bits;
        need_ = need;
        low_ = low;
        high_ = high;
    }

    std::uint8_t need_ = 0;
    std::uint8_t low_ = 0x80;
    std::uint8_t high_ = 0xBF;
};

} // namespace tavik::unicode
