/*
 * Builds the words for a file left unchanged: names each encoding of a direction, spells the bytes
 * at a place in hex (with U+ code point when known), picks the reason from the check, and appends
 * the reading and a line:column place.
 */
#include "unfaithful_text.h"

#include <cstdio>

#include "detect.h"

namespace tavik {

namespace {

std::string NameOf(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::EucJp:
        return "EUC-JP";
    case TextEncoding::ShiftJis:
        return "Shift_JIS";
    case TextEncoding::Utf8:
        // Utf8 leaves the switch to reach the shared return below.
        break;
    }
    return "UTF-8";
}

} // namespace

std::string SourceName(ConvertType direction) {
    return NameOf(SourceOf(direction));
}

std::string TargetName(ConvertType direction) {
    return NameOf(TargetOf(direction));
}

std::string WhatIsThere(const TextPlace& place) {
    std::string bytes = place.ByteCount == 1 ? "byte" : "bytes";
    // Shows at most four bytes, e.g. a place of three bytes 8F B0 A1 gives "bytes 8F B0 A1".
    for (std::uint8_t i = 0; i < place.ByteCount && i < 4; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", place.Bytes[i]);
        bytes += hex;
    }
    // A code point of 0 means the character is unknown, so only the bytes are shown.
    if (place.CodePoint == 0) {
        return bytes;
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(place.CodePoint));
    return std::string(code) + " (" + bytes + ")";
}

std::string UnfaithfulText(ConvertType direction, const Faithfulness& check) {
    // Any reason other than TargetLacks or NoSource reads as not source text.
    std::string text =
        check.Why == Unfaithful::TargetLacks ? "a character " + TargetName(direction) + " lacks"
        : check.Why == Unfaithful::NoSource  ? "no source encoding found"
                                             : "not " + SourceName(direction) + " text";
    if (check.Where.ByteCount > 0) {
        text += ": " + WhatIsThere(check.Where);
    }
    if (check.ReadsAs != TextReading::Unknown) {
        text += "; reads as " + std::string(ReadingName(check.ReadsAs));
    }
    return text;
}

std::string LineColumn(const TextPlace& place) {
    return std::to_string(place.Line) + ":" + std::to_string(place.Column);
}

} // namespace tavik
