/*
 * Turns a row's bytes into display text by splitting them into Shift_JIS units, decoding each unit
 * alone and caching its text, so a unit always shows the same whatever stands around it.
 */
#include "sjis_display.h"

#include <algorithm>
#include <cstddef>

#include <QByteArray>
#include <QHash>
#include <QStringDecoder>

namespace tavik::preview {
namespace {

constexpr bool IsLead(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
constexpr bool IsTrail(std::uint8_t b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

std::size_t UnitLength(std::span<const std::uint8_t> rest) {
    // A lead byte forms a pair only with a valid trail after it; a lead byte at the end is a unit
    // of one byte.
    return rest.size() >= 2 && IsLead(rest[0]) && IsTrail(rest[1]) ? 2 : 1;
}

bool Printable(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar ch) {
        return ch.isPrint() && ch != QChar::ReplacementCharacter;
    });
}

QString DecodeUnit(QStringDecoder& decoder, std::span<const std::uint8_t> unit) {
    // Cleared for each unit, so no partial state carries over from the unit before.
    decoder.resetState();
    const QByteArray bytes(reinterpret_cast<const char*>(unit.data()),
                           static_cast<qsizetype>(unit.size()));
    QString text = decoder.decode(bytes);
    return Printable(text) ? text : QStringLiteral(".");
}

// A unit always shows the same: each is decoded once, when it first appears, and kept (at most
// the 256 single bytes and the 60 x 188 pairs).
class UnitTexts {
public:
    const QString& Of(std::span<const std::uint8_t> unit) {
        // Single bytes key as 0 to FF; pairs get bit 16 set so they never meet them: 82 A0 keys as
        // 0x182A0.
        const unsigned key = unit.size() == 1 ? unit[0] : 0x10000U | (unit[0] << 8U) | unit[1];
        auto found = texts_.constFind(key);
        if (found == texts_.cend()) {
            found = texts_.insert(key, DecodeUnit(decoder_, unit));
        }
        return *found;
    }

private:
    QStringDecoder decoder_{"Shift_JIS", QStringDecoder::Flag::Stateless};
    QHash<unsigned, QString> texts_;
};

} // namespace

QString ShiftJisDisplayText(std::span<const std::uint8_t> bytes) {
    // One cache for every call in the program, so each unit is decoded only on its first
    // appearance.
    static UnitTexts units;
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        const std::size_t length = UnitLength(bytes);
        text += units.Of(bytes.first(length));
        bytes = bytes.subspan(length);
    }
    return text;
}

} // namespace tavik::preview
