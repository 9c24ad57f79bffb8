/*
 * Models the four UTF-8 conversions over an input held in memory. It classifies each byte sequence
 * itself and asks iconv, through the memoizing Iconv helper, what each code or character becomes.
 * Decoding to UTF-8 writes U+FFFD for a sequence that fits no class or that iconv refuses.
 * Encoding from UTF-8 goes through FromUtf8 for both targets and writes the target's geta mark
 * instead. Both directions send ASCII through the same line-ending rule as the other model, and
 * Note keeps only the first unfaithful offset in the caller's ModelCheck.
 */
#include "reference_utf8.h"

#include <iconv.h>
#include <map>
#include <optional>
#include <string>

namespace tavik::model {
namespace {

constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;

// The whole of `input` through iconv(3), remembered; nothing when iconv refuses it.
const std::optional<Bytes>& Iconv(const char* from, const char* to, const Bytes& input) {
    // The cache is keyed first by "from>to" and then by the input. A refusal is stored as an empty
    // optional, so each input goes to iconv once. The returned reference points into a std::map
    // node, which later insertions do not move.
    static std::map<std::string, std::map<Bytes, std::optional<Bytes>>> known;
    auto& table = known[std::string(from) + ">" + to];
    const auto found = table.find(input);
    if (found != table.end()) {
        return found->second;
    }
    std::optional<Bytes> result;
    const iconv_t cd = ::iconv_open(to, from);
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        // Four output bytes per input byte plus 16, so a two-byte code gets a 24-byte buffer.
        Bytes out(input.size() * 4 + 16);
        char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
        std::size_t inLeft = input.size();
        char* outPtr = reinterpret_cast<char*>(out.data());
        std::size_t outLeft = out.size();
        if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) &&
            inLeft == 0) {
            out.resize(out.size() - outLeft);
            result = out;
        }
        ::iconv_close(cd);
    }
    return table.emplace(input, result).first->second;
}

void Append(Bytes& out, const Bytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The line-ending rule for one ordinary byte.
void PutOrdinary(Bytes& out, int c, int srcEol, int dstEol) {
    // Same rule as in the EUC and Shift_JIS model. Out-of-range settings are caught here, so
    // `ends` is indexed only by 0-3.
    const bool ending = c == kCr || c == kLf;
    if (!ending || dstEol < 0 || dstEol > 3 || srcEol < 1 || srcEol > 3) {
        out.push_back(static_cast<std::uint8_t>(c));
        return;
    }
    if (srcEol == 1) {
        if (dstEol == 1 || (dstEol == 2 && c == kCr) || (dstEol == 3 && c == kLf)) {
            out.push_back(static_cast<std::uint8_t>(c));
        }
        return;
    }
    if (!((srcEol == 2 && c == kCr) || (srcEol == 3 && c == kLf))) {
        out.push_back(static_cast<std::uint8_t>(c));
        return;
    }
    const Bytes ends[4] = {{}, {kCr, kLf}, {kCr}, {kLf}};
    Append(out, ends[dstEol]);
}

// Only the first call on a check records anything. `lacks` separates a character the target does
// not have from input that is not text.
void Note(ModelCheck* check, std::uint64_t at, bool lacks) {
    if (check != nullptr && !check->Found) {
        check->Found = true;
        check->TargetLacks = lacks;
        check->Offset = at;
    }
}

// U+FFFD in UTF-8.
const Bytes kReplacement{0xEF, 0xBF, 0xBD};

// The Shift_JIS pair of a JIS row and cell (each 21-7E).
Bytes SjisPairOf(int row, int cell) {
    // The same arithmetic as PutJisAsSjis. Example: row 79, cell 21 gives lead 7A / 2 + B0 = ED;
    // the row is odd, so trail 21 + 1F = 40, written ED 40.
    const int lead = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
    const int trail = row % 2 == 1 ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
    return {static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)};
}

bool In(int b, int low, int high) {
    return b >= low && b <= high;
}

// One code's UTF-8, or U+FFFD noted as not text.
void PutCharacter(Bytes& out, const std::optional<Bytes>& utf8, std::uint64_t at,
                  ModelCheck* check) {
    // A missing code is noted as not text, never as lacking.
    if (utf8) {
        Append(out, *utf8);
    } else {
        Note(check, at, false);
        Append(out, kReplacement);
    }
}

} // namespace

Bytes ModelSjisToUtf8(std::span<const std::uint8_t> in, int srcEol, int dstEol, ModelCheck* check,
                      bool writeBom) {
    Bytes out;
    if (writeBom) {
        Append(out, {0xEF, 0xBB, 0xBF});
    }
    const std::size_t n = in.size();
    // A pair needs a lead 81-9F or E0-FC and a following 40-7E or 80-FC partner. Anything else
    // non-ASCII (80, A0, FD-FF, or a lead with a bad or missing partner) writes U+FFFD for one
    // byte, and the next byte starts afresh.
    for (std::size_t i = 0; i < n;) {
        const int b = in[i];
        if (b < 0x80) {
            if (b == 0) {
                Note(check, i, false);
            }
            PutOrdinary(out, b, srcEol, dstEol);
            ++i;
        } else if (In(b, 0xA1, 0xDF)) {
            PutCharacter(out, Iconv("CP932", "UTF-8", {in[i]}), i, check);
            ++i;
        } else if ((In(b, 0x81, 0x9F) || In(b, 0xE0, 0xFC)) && i + 1 < n &&
                   (In(in[i + 1], 0x40, 0x7E) || In(in[i + 1], 0x80, 0xFC))) {
            PutCharacter(out, Iconv("CP932", "UTF-8", {in[i], in[i + 1]}), i, check);
            i += 2;
        } else {
            PutCharacter(out, std::nullopt, i, check);
            ++i;
        }
    }
    // Removes only a final 1A. With a byte-order mark and empty input, the output is just the
    // mark.
    if (!out.empty() && out.back() == 0x1A) {
        out.pop_back();
    }
    return out;
}

Bytes ModelEucToUtf8(std::span<const std::uint8_t> in, int srcEol, int dstEol, ModelCheck* check,
                     bool writeBom) {
    Bytes out;
    if (writeBom) {
        Append(out, {0xEF, 0xBB, 0xBF});
    }
    const std::size_t n = in.size();
    const auto lead = [&](std::size_t k) { return k < n && In(in[k], 0xA1, 0xFE); };
    for (std::size_t i = 0; i < n;) {
        const int b = in[i];
        if (b < 0x80) {
            if (b == 0) {
                Note(check, i, false);
            }
            PutOrdinary(out, b, srcEol, dstEol);
            ++i;
        } else if (In(b, 0xA1, 0xFE) && lead(i + 1)) {
            const int second = in[i + 1];
            // Lead bytes F9-FC are read as CP932. Example: F9 A1 becomes row 79, cell 21, which is
            // Shift_JIS ED 40.
            if (In(b, 0xF9, 0xFC)) {
                PutCharacter(out, Iconv("CP932", "UTF-8", SjisPairOf(b - 0x80, second - 0x80)), i,
                             check);
            } else {
                PutCharacter(out, Iconv("EUC-JP-MS", "UTF-8", {in[i], in[i + 1]}), i, check);
            }
            i += 2;
        } else if (b == 0x8E && i + 1 < n && In(in[i + 1], 0xA1, 0xDF)) {
            PutCharacter(out, Iconv("EUC-JP-MS", "UTF-8", {in[i], in[i + 1]}), i, check);
            i += 2;
        } else if (b == 0x8F && lead(i + 1) && lead(i + 2)) {
            PutCharacter(out, Iconv("EUC-JP-MS", "UTF-8", {in[i], in[i + 1], in[i + 2]}), i, check);
            i += 3;
        } else {
            PutCharacter(out, std::nullopt, i, check);
            i += b == 0x8F && lead(i + 1) ? 2 : 1;
        }
    }
    return out;
}

namespace {

// The length of the UTF-8 character at in[i], or the negative length of the sequence there
// that is not text.
int Utf8Length(std::span<const std::uint8_t> in, std::size_t i) {
    const int b = in[i];
    if (b < 0x80) {
        return 1;
    }
    int need = 0;
    int low = 0x80;
    int high = 0xBF;
    if (In(b, 0xC2, 0xDF)) {
        need = 1;
    } else if (In(b, 0xE0, 0xEF)) {
        need = 2;
        low = b == 0xE0 ? 0xA0 : 0x80;
        high = b == 0xED ? 0x9F : 0xBF;
    } else if (In(b, 0xF0, 0xF4)) {
        need = 3;
        low = b == 0xF0 ? 0x90 : 0x80;
        high = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    int k = 1;
    for (; k <= need; ++k) {
        if (i + static_cast<std::size_t>(k) >= in.size()) {
            return -k;
        }
        const int c = in[i + static_cast<std::size_t>(k)];
        if (!In(c, k == 1 ? low : 0x80, k == 1 ? high : 0xBF)) {
            return -k;
        }
    }
    return k;
}

Bytes FromUtf8(std::span<const std::uint8_t> in, int srcEol, int dstEol, ModelCheck* check,
               bool euc) {
    // Not-text sequences and characters the target lacks both become this geta. Only lacking
    // characters are noted with `lacks` true.
    const Bytes geta = euc ? Bytes{0xA2, 0xAE} : Bytes{0x81, 0xAC};
    const char* target = euc ? "EUC-JP-MS" : "CP932";
    Bytes out;
    for (std::size_t i = 0; i < in.size();) {
        const int length = Utf8Length(in, i);
        if (length < 0) {
            Note(check, i, false);
            Append(out, geta);
            i += static_cast<std::size_t>(-length);
            continue;
        }
        const Bytes character(in.begin() + static_cast<std::ptrdiff_t>(i),
                              in.begin() + static_cast<std::ptrdiff_t>(i) + length);
        if (length == 1) {
            if (in[i] == 0) {
                Note(check, i, false);
            }
            PutOrdinary(out, in[i], srcEol, dstEol);
        } else if (i == 0 && character == Bytes{0xEF, 0xBB, 0xBF}) {
            // the byte-order mark
        } else {
            std::optional<Bytes> code = Iconv("UTF-8", target, character);
            if (code && code->empty()) {
                code.reset(); // glibc drops the tag characters U+E0000-E007F, which neither holds
            }
            // For EUC-JP, a lone byte 80 or above or a pair with lead F9-FC counts as lacking,
            // because the EUC-JP decoder reads those codes differently.
            if (euc && code &&
                ((code->size() == 1 && (*code)[0] >= 0x80) ||
                 (code->size() == 2 && In((*code)[0], 0xF9, 0xFC)))) {
                code.reset();
            }
            if (code) {
                Append(out, *code);
            } else {
                Note(check, i, true);
                Append(out, geta);
            }
        }
        i += static_cast<std::size_t>(length);
    }
    return out;
}

} // namespace

Bytes ModelUtf8ToEuc(std::span<const std::uint8_t> in, int srcEol, int dstEol, ModelCheck* check) {
    return FromUtf8(in, srcEol, dstEol, check, true);
}

Bytes ModelUtf8ToSjis(std::span<const std::uint8_t> in, int srcEol, int dstEol, ModelCheck* check) {
    return FromUtf8(in, srcEol, dstEol, check, false);
}

} // namespace tavik::model
