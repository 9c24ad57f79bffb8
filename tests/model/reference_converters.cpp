#include "reference_converters.h"

namespace tavik::model {
namespace {

constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
constexpr int kEof = 0x1A;

void Put(Bytes& out, int byte) {
    out.push_back(static_cast<std::uint8_t>(byte & 0xFF));
}

// What the destination setting makes of one line-ending byte that the source setting takes as a
// whole line ending.
void PutLineEnd(Bytes& out, int dstEol, int original) {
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

} // namespace

Bytes ModelEucToSjis(std::span<const std::uint8_t> in, int srcEol, int dstEol) {
    Bytes out;
    std::size_t i = 0;
    while (i < in.size()) {
        const int c = in[i];
        if (InRange(c, 0xA1, 0xFE)) {
            if (i + 1 < in.size()) {
                PutJisAsSjis(out, c & 0x7F, in[i + 1] & 0x7F);
            }
            i += 2;
        } else if (c == 0x8E || c == 0x8F) {
            if (i + 1 < in.size()) {
                Put(out, in[i + 1]);
            }
            i += 2;
        } else {
            PutOrdinary(out, c, srcEol, dstEol);
            i += 1;
        }
    }
    Put(out, kEof);
    return out;
}

Bytes ModelSjisToEuc(std::span<const std::uint8_t> in, int srcEol, int dstEol) {
    Bytes out;
    std::size_t i = 0;
    while (i < in.size()) {
        const int c = in[i];
        if (InRange(c, 0xA0, 0xDF)) {
            Put(out, 0x8E);
            Put(out, c);
            i += 1;
        } else if (InRange(c, 0x80, 0x9F) || InRange(c, 0xE0, 0xFC)) {
            if (i + 1 < in.size()) {
                const int partner = in[i + 1];
                if (InRange(partner, 0x40, 0x7E) || InRange(partner, 0x80, 0xFC)) {
                    PutSjisAsEuc(out, c, partner);
                } else {
                    Put(out, c);
                    Put(out, partner);
                }
            }
            i += 2;
        } else {
            PutOrdinary(out, c, srcEol, dstEol);
            i += 1;
        }
    }
    if (!out.empty() && out.back() == kEof) {
        out.pop_back();
    }
    return out;
}

Bytes ModelConvert(int convertType, std::span<const std::uint8_t> in, int srcEol, int dstEol) {
    return convertType == 0 ? ModelEucToSjis(in, srcEol, dstEol)
                            : ModelSjisToEuc(in, srcEol, dstEol);
}

} // namespace tavik::model
