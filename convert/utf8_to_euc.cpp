// UTF-8 to EUC-JP (eucJP-ms, rows 89-92 as the NEC-selected IBM extensions), by the rules of
// utf8_source.h.

#include "convert.h"
#include "utf8_source.h"

namespace tavik {

void Utf8ToEuc(ConvertJob& job) {
    frame::RunStream<utf8::Utf8SourceRules<utf8::EucTarget>>(job);
}

} // namespace tavik
