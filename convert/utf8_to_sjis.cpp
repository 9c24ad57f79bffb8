// UTF-8 to Shift_JIS (CP932), by the rules of utf8_source.h; the output gets no end-of-file mark.

#include "convert.h"
#include "utf8_source.h"

namespace tavik {

void Utf8ToSjis(ConvertJob& job) {
    frame::RunStream<utf8::Utf8SourceRules<utf8::SjisTarget>>(job);
}

} // namespace tavik
