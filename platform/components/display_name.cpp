/*
 * Turns a file name's raw bytes into display text. The bytes are read as UTF-8 when that decodes
 * without error; otherwise Shift_JIS and then EUC-JP are tried, and the first reading
 * DecodeExactly accepts wins; failing both, the lossy UTF-8 reading is returned.
 */
#include "display_name.h"

#include <algorithm>
#include <optional>

#include <QByteArray>
#include <QStringDecoder>
#include <QStringEncoder>

namespace tavik::components {
namespace {

// Accepts a reading only if it passes three checks: the decoder reports no error, the text holds
// no U+FFFD and no U+0080–U+009F, and encoding the text again gives bytes equal to the input. An
// encoding name Qt does not know yields nullopt.
std::optional<QString> DecodeExactly(const QByteArray& bytes, const char* encoding) {
    const auto flags =
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    QStringDecoder decoder(encoding, flags);
    QStringEncoder encoder(encoding, flags);
    if (!decoder.isValid() || !encoder.isValid()) {
        return std::nullopt;
    }
    QString text = decoder.decode(bytes);
    const bool strayByte = std::any_of(text.cbegin(), text.cend(), [](QChar ch) {
        return ch == QChar::ReplacementCharacter || (ch.unicode() >= 0x80 && ch.unicode() <= 0x9F);
    });
    if (decoder.hasError() || strayByte) {
        return std::nullopt;
    }
    const QByteArray again = encoder.encode(text);
    if (encoder.hasError() || again != bytes) {
        return std::nullopt;
    }
    return text;
}

} // namespace

QString DisplayName(std::string_view bytes) {
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(raw);
    if (!utf8.hasError()) {
        return text;
    }
    // Shift_JIS comes before EUC-JP, so bytes that are valid in both are shown as Shift_JIS.
    for (const char* encoding : {"Shift_JIS", "EUC-JP"}) {
        if (std::optional<QString> decoded = DecodeExactly(raw, encoding)) {
            return *decoded;
        }
    }
    // Neither legacy reading fitted, so the UTF-8 text is returned with its replacement
    // characters.
    return text;
}

} // namespace tavik::components
