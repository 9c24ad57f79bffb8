// Placeholders for the UTF-8 converters while they are being written; each raises.
#include <stdexcept>

#include "convert.h"

namespace tavik {

void EucToUtf8(ConvertJob&) {
    throw std::logic_error("EucToUtf8 is not built yet");
}
void SjisToUtf8(ConvertJob&) {
    throw std::logic_error("SjisToUtf8 is not built yet");
}
void Utf8ToEuc(ConvertJob&) {
    throw std::logic_error("Utf8ToEuc is not built yet");
}
void Utf8ToSjis(ConvertJob&) {
    throw std::logic_error("Utf8ToSjis is not built yet");
}

} // namespace tavik
