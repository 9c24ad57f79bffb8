#include "sjis_display.h"

#include <algorithm>
#include <cstddef>

#include <QByteArray>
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
    return rest.size() >= 2 && IsLead(rest[0]) && IsTrail(rest[1]) ? 2 : 1;
}

bool Printable(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar ch) {
        return ch.isPrint() && ch != QChar::ReplacementCharacter;
    });
}

QString DecodeUnit(QStringDecoder& decoder, std::span<const std::uint8_t> unit) {
    decoder.resetState();
    const QByteArray bytes(reinterpret_cast<const char*>(unit.data()),
                           static_cast<qsizetype>(unit.size()));
    QString text = decoder.decode(bytes);
    return Printable(text) ? text : QStringLiteral(".");
}

} // namespace

QString ShiftJisDisplayText(std::span<const std::uint8_t> bytes) {
    QStringDecoder decoder("Shift_JIS", QStringDecoder::Flag::Stateless);
    QString text;
    while (!bytes.empty()) {
        const std::size_t length = UnitLength(bytes);
        text += DecodeUnit(decoder, bytes.first(length));
        bytes = bytes.subspan(length);
    }
    return text;
}

} // namespace tavik::preview
