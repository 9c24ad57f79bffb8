/*
 * Models the EUC-JP and Shift_JIS conversions byte by byte over an input held in memory, and
 * ModelConvert picks one of these or one of the UTF-8 models by convert type. Ordinary bytes go
 * through PutOrdinary's line-ending rule. Two-byte codes go through JIS row and cell arithmetic
 * (PutJisAsSjis, PutSjisAsEuc), except vendor, user-defined and SS3 codes, which are looked up in
 * the VendorCodes tables. Vendor() builds those tables once, on first use, by asking iconv about
 * every candidate code through IconvCodes, and every later call reads the same static. Notice
 * keeps only the first unfaithful offset in the caller's ModelCheck.
 */
#include "reference_converters.h"

#include "reference_utf8.h"

#include <array>
#include <cstdlib>
#include <iconv.h>
#include <map>
#include <optional>

namespace tavik::model {
namespace {

constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
// 1A is appended to every EUC-JP to Shift_JIS output and removed from the end of a Shift_JIS to
// EUC-JP output.
constexpr int kEof = 0x1A;

// Only the low eight bits are kept, so callers can pass ints such as `row | 0x80` built in wider
// arithmetic.
void Put(Bytes& out, int byte) {
    out.push_back(static_cast<std::uint8_t>(byte & 0xFF));
}

// What the destination setting makes of one line-ending byte that the source setting takes as a
// whole line ending.
void PutLineEnd(Bytes& out, int dstEol, int original) {
    // 0 drops the ending, 1 writes CR LF, 2 CR, 3 LF; any other value copies the original byte
    // unchanged.
    switch (dstEol) {
    case 0:
        return;
    case 1:
        Put(out, kCr);
        Put(out, kLf);
        return;
    case 2:
        Put(out, kCr);
        return;
    case 3:
        Put(out, kLf);
        return;
    default:
        Put(out, original);
    }
}

// Bytes other than CR and LF, and any destination outside 0-3, are copied. With source 1 (CR+LF)
// and destination 3, "CR LF" keeps only LF. With source 2 and destination 1, a CR becomes CR LF
// and an LF falls to the last branch and is copied. A source outside 1-3 also reaches the last
// branch, so nothing changes.
void PutOrdinary(Bytes& out, int c, int srcEol, int dstEol) {
    const bool isEnding = c == kCr || c == kLf;
    if (!isEnding || dstEol < 0 || dstEol > 3) {
        Put(out, c);
        return;
    }
    if (srcEol == 1) {
        // Each byte of a CR+LF stands on its own: kept when the destination's ending holds it.
        const bool kept = dstEol == 1 || (dstEol == 2 && c == kCr) || (dstEol == 3 && c == kLf);
        if (kept) {
            Put(out, c);
        }
    } else if ((srcEol == 2 && c == kCr) || (srcEol == 3 && c == kLf)) {
        PutLineEnd(out, dstEol, c);
    } else {
        Put(out, c);
    }
}

// JIS X 0208 row and cell bytes (21-7E for assigned characters) to the Shift_JIS pair.
void PutJisAsSjis(Bytes& out, int row, int cell) {
    // Two JIS rows share one lead byte, and rows from 5F on are moved past the half-width kana
    // range A0-DF. Example: row 30, cell 21 gives lead (31 >> 1) + 70 = 88; the row is even, so
    // trail = 21 + 7E = 9F, written as 88 9F. Odd rows take trails 40-9E, with 20 added from cell
    // 60 on so that 7F is skipped.
    const int lead = ((row + 1) >> 1) + (row >= 0x5F ? 0xB0 : 0x70);
    int trail;
    if (row % 2 == 1) {
        trail = cell + (cell >= 0x60 ? 0x20 : 0x1F);
    } else {
        trail = cell + 0x7E;
    }
    Put(out, lead);
    Put(out, trail);
}

// A Shift_JIS pair to the JIS row and cell, each with bit 7 set.
void PutSjisAsEuc(Bytes& out, int lead, int trail) {
    // Inverse of PutJisAsSjis. Example: 88 9F gives base (88 - 70) * 2 = 30; the trail is at least
    // 9F, so row 30 and cell 9F - 7E = 21, written B0 A1. The mask and the bit-7 set always write
    // two bytes, even for leads that name no JIS row.
    const int base = (lead <= 0x9F ? lead - 0x70 : lead - 0xB0) * 2;
    int row;
    int cell;
    if (trail >= 0x9F) {
        row = base;
        cell = trail - 0x7E;
    } else {
        row = base - 1;
        cell = trail >= 0x7F ? trail - 0x20 : trail - 0x1F;
    }
    Put(out, (row & 0xFF) | 0x80);
    Put(out, (cell & 0xFF) | 0x80);
}

bool InRange(int c, int low, int high) {
    return c >= low && c <= high;
}

// One code at a time through glibc iconv(3), with the descriptor kept for the next.
class IconvCodes {
public:
    // iconv_open takes the target first, hence the swapped order. The process aborts when glibc
    // does not know either encoding.
    IconvCodes(const char* from, const char* to) : cd_(::iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            std::abort(); // the model cannot stand without its oracle
        }
    }
    ~IconvCodes() { ::iconv_close(cd_); }
    IconvCodes(const IconvCodes&) = delete;
    IconvCodes& operator=(const IconvCodes&) = delete;
    // The null call returns the descriptor to its initial state, so no state from the previous
    // code carries over. `in` holds eight bytes, and callers pass codes of two or three. Nothing
    // is returned when iconv fails or leaves input unread, for example on an incomplete code.
    std::optional<Bytes> Of(const Bytes& code) {
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char in[8];
        char out[16];
        for (std::size_t k = 0; k < code.size(); ++k) {
            in[k] = static_cast<char>(code[k]);
        }
        char* inAt = in;
        char* outAt = out;
        std::size_t inLeft = code.size();
        std::size_t outLeft = sizeof out;
        if (::iconv(cd_, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) ||
            inLeft != 0) {
            return std::nullopt;
        }
        return Bytes(out, outAt);
    }

private:
    iconv_t cd_;
};

// Faithful is never noted. TargetLacks sets ModelCheck::TargetLacks when noted. NotText is noted
// without it.
enum class Kind { Faithful, TargetLacks, NotText };

// A NotText entry with an empty Out makes ModelSjisToEuc fall back to the JIS arithmetic.
struct Made {
    Bytes Out;
    Kind What = Kind::Faithful;
};

// What iconv says of the vendor codes, asked once.
struct VendorCodes {
    std::map<int, Made> SjisVendor;   // lead F0-FC and trail, lead << 8 | trail
    std::map<int, Bytes> EucUserRows; // two-byte rows 85-88 and 93-94, to CP932
    std::map<int, Made> Ss3;          // the two bytes after 8F, both A1-FE
};

// 40-7E and 80-FC: every byte from 40 to FC except 7F.
bool IsSjisTrailByte(int b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The function-local static is built by the lambda on the first call only. The four descriptors
// close when the lambda returns.
const VendorCodes& Vendor() {
    static const VendorCodes codes = [] {
        VendorCodes v;
        IconvCodes cp932ToEuc("CP932", "EUC-JP-MS");
        IconvCodes cp932ToUcs("CP932", "UCS-4BE");
        IconvCodes eucToUcs("EUC-JP-MS", "UCS-4BE");
        IconvCodes eucToCp932("EUC-JP-MS", "CP932");
        // The character of each two-byte EUC-JP code as Tavik writes them: rows 89-92 hold the
        // NEC-selected characters of CP932's ED-EE, the other rows eucJP-ms's; the first code of a
        // character in row order is the one to write.
        std::map<Bytes, Bytes> eucOfCharacter;
        // Rows 85-88 and 93-94 are left out. For rows 89-92 the character is taken from CP932 for
        // the Shift_JIS pair of the same row and cell. Rows and cells are scanned in ascending
        // order, and emplace does not replace an existing key, so each character keeps its lowest
        // EUC code.
        for (int row = 0xA1; row <= 0xFE; ++row) {
            const int jisRow = row - 0xA0;
            if ((jisRow >= 85 && jisRow <= 88) || jisRow >= 93) {
                continue;
            }
            for (int cell = 0xA1; cell <= 0xFE; ++cell) {
                const Bytes euc{static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(cell)};
                std::optional<Bytes> character;
                if (jisRow >= 89) {
                    Bytes sjis;
                    PutJisAsSjis(sjis, row & 0x7F, cell & 0x7F);
                    character = cp932ToUcs.Of(sjis);
                } else {
                    character = eucToUcs.Of(euc);
                }
                if (character) {
                    eucOfCharacter.emplace(*character, euc);
                }
            }
        }
        // Every lead F0-FC and every valid trail gets an entry, so the `.at` in ModelSjisToEuc
        // finds one for any pair that reaches it. F2-F3 always become the geta A2 AE as
        // TargetLacks. F0-F9 take iconv's EUC-JP-MS code. FA-FC go through their UCS-4 character
        // to the EUC code found above. A failed lookup stays NotText with an empty Out.
        for (int lead = 0xF0; lead <= 0xFC; ++lead) {
            for (int trail = 0; trail <= 0xFF; ++trail) {
                if (!IsSjisTrailByte(trail)) {
                    continue;
                }
                const Bytes code{static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
                Made made;
                if (lead == 0xF2 || lead == 0xF3) {
                    made = {{0xA2, 0xAE}, Kind::TargetLacks};
                } else if (lead < 0xFA) {
                    if (const auto euc = cp932ToEuc.Of(code)) {
                        made = {*euc, Kind::Faithful};
                    } else {
                        made.What = Kind::NotText;
                    }
                } else {
                    const auto character = cp932ToUcs.Of(code);
                    const auto found =
                        character ? eucOfCharacter.find(*character) : eucOfCharacter.end();
                    if (found != eucOfCharacter.end()) {
                        made = {found->second, Kind::Faithful};
                    } else {
                        made.What = Kind::NotText;
                    }
                }
                v.SjisVendor[lead << 8 | trail] = made;
            }
        }
        // EucUserRows holds only user-defined rows that iconv maps to CP932. Ss3 holds an entry
        // for every A1-FE pair: the CP932 code when iconv gives one; else the geta 81 AC, as
        // TargetLacks when the three bytes are still a character and as NotText when they are not.
        for (int first = 0xA1; first <= 0xFE; ++first) {
            for (int second = 0xA1; second <= 0xFE; ++second) {
                const int jisRow = first - 0xA0;
                const Bytes two{static_cast<std::uint8_t>(first),
                                static_cast<std::uint8_t>(second)};
                if ((jisRow >= 85 && jisRow <= 88) || jisRow >= 93) {
                    if (const auto sjis = eucToCp932.Of(two)) {
                        v.EucUserRows[first << 8 | second] = *sjis;
                    }
                }
                const Bytes three{0x8F, static_cast<std::uint8_t>(first),
                                  static_cast<std::uint8_t>(second)};
                Made made{{0x81, 0xAC}, Kind::NotText};
                if (const auto sjis = eucToCp932.Of(three)) {
                    made = {*sjis, Kind::Faithful};
                } else if (eucToUcs.Of(three)) {
                    made.What = Kind::TargetLacks;
                }
                v.Ss3[first << 8 | second] = made;
            }
        }
        return v;
    }();
    return codes;
}

// Faithful is ignored, and once Found is set later findings never overwrite the offset. A null
// check records nothing.
void Notice(ModelCheck* check, std::size_t at, Kind kind) {
    if (check != nullptr && !check->Found && kind != Kind::Faithful) {
        check->Found = true;
        check->TargetLacks = kind == Kind::TargetLacks;
        check->Offset = at;
    }
}

void PutAll(Bytes& out, const Bytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

// `i` always advances by the length of the sequence taken, so a lead or shift at the end moves
// past the input and ends the loop.
Bytes ModelEucToSjis(std::span<const std::uint8_t> in, int srcEol, int dstEol, ModelCheck* check) {
    Bytes out;
    std::size_t i = 0;
    const auto has = [&](std::size_t k) { return k < in.size(); };
    while (i < in.size()) {
        const int c = in[i];
        if (InRange(c, 0xA1, 0xFE)) {
            if (!has(i + 1)) {
                Notice(check, i, Kind::NotText);
            } else if (const int partner = in[i + 1]; InRange(partner, 0xA1, 0xFE)) {
                const auto user = Vendor().EucUserRows.find(c << 8 | partner);
                // A user-defined row that iconv does not map is missing from the table and falls
                // back to the arithmetic like any other row.
                if (user != Vendor().EucUserRows.end()) {
                    PutAll(out, user->second);
                } else {
                    PutJisAsSjis(out, c & 0x7F, partner & 0x7F);
                }
            } else {
                Notice(check, i, Kind::NotText);
                PutJisAsSjis(out, c & 0x7F, partner & 0x7F);
            }
            i += 2;
        } else if (c == 0x8E) {
            if (has(i + 1)) {
                Put(out, in[i + 1]);
            }
            if (!has(i + 1) || !InRange(in[i + 1], 0xA1, 0xDF)) {
                Notice(check, i, Kind::NotText);
            }
            i += 2;
        } else if (c == 0x8F) {
            const bool first = has(i + 1) && InRange(in[i + 1], 0xA1, 0xFE);
            const bool second = first && has(i + 2) && InRange(in[i + 2], 0xA1, 0xFE);
            if (second) {
                const Made& made = Vendor().Ss3.at(in[i + 1] << 8 | in[i + 2]);
                Notice(check, i, made.What);
                PutAll(out, made.Out);
                i += 3;
            } else {
                Notice(check, i, Kind::NotText);
                if (has(i + 1)) {
                    Put(out, in[i + 1]);
                }
                i += 2;
            }
        } else {
            // Here, NUL and any byte 80 or above that starts no sequence (80-8D, 90-A0, FF) are
            // noted but still go through PutOrdinary.
            if (c == 0 || c >= 0x80) {
                Notice(check, i, Kind::NotText);
            }
            PutOrdinary(out, c, srcEol, dstEol);
            i += 1;
        }
    }
    // Appended even to an empty output.
    Put(out, kEof);
    return out;
}

Bytes ModelSjisToEuc(std::span<const std::uint8_t> in, int srcEol, int dstEol, ModelCheck* check) {
    Bytes out;
    std::size_t i = 0;
    while (i < in.size()) {
        const int c = in[i];
        // Half-width kana are prefixed by SS2. A0 is written the same way but noted as not text.
        if (InRange(c, 0xA0, 0xDF)) {
            if (c == 0xA0) {
                Notice(check, i, Kind::NotText);
            }
            Put(out, 0x8E);
            Put(out, c);
            i += 1;
        } else if (InRange(c, 0x80, 0x9F) || InRange(c, 0xE0, 0xFC)) {
            // A lead byte at the end is noted and writes nothing, and `i += 2` ends the loop.
            if (i + 1 >= in.size()) {
                Notice(check, i, Kind::NotText);
            } else if (const int partner = in[i + 1]; !IsSjisTrailByte(partner)) {
                Notice(check, i, Kind::NotText);
                Put(out, c);
                Put(out, partner);
            } else if (c >= 0xF0) {
                const Made& made = Vendor().SjisVendor.at(c << 8 | partner);
                Notice(check, i, made.What);
                // An empty Out means iconv found no mapping, and the JIS arithmetic is written
                // instead.
                if (made.Out.empty()) {
                    PutSjisAsEuc(out, c, partner);
                } else {
                    PutAll(out, made.Out);
                }
            } else {
                // CP932 has no characters with the lead bytes 80, EB, EC and EF.
                if (c == 0x80 || c == 0xEB || c == 0xEC || c == 0xEF) {
                    Notice(check, i, Kind::NotText);
                }
                PutSjisAsEuc(out, c, partner);
            }
            i += 2;
        } else {
            if (c == 0 || c >= 0x80) {
                Notice(check, i, Kind::NotText);
            }
            PutOrdinary(out, c, srcEol, dstEol);
            i += 1;
        }
    }
    // Only a final byte 1A is removed, whether a converted pair produced it or it was copied from
    // the input as an ordinary byte.
    if (!out.empty() && out.back() == kEof) {
        out.pop_back();
    }
    return out;
}

Bytes ModelConvert(int convertType, std::span<const std::uint8_t> in, int srcEol, int dstEol,
                   ModelCheck* check) {
    // Type 1, and any other unlisted value, selects Shift_JIS to EUC-JP. The UTF-8 models are
    // called with their default of no byte-order mark.
    switch (convertType) {
    case 0:
        return ModelEucToSjis(in, srcEol, dstEol, check);
    case 2:
        return ModelEucToUtf8(in, srcEol, dstEol, check);
    case 3:
        return ModelSjisToUtf8(in, srcEol, dstEol, check);
    case 4:
        return ModelUtf8ToEuc(in, srcEol, dstEol, check);
    case 5:
        return ModelUtf8ToSjis(in, srcEol, dstEol, check);
    default:
        return ModelSjisToEuc(in, srcEol, dstEol, check);
    }
}

} // namespace tavik::model
