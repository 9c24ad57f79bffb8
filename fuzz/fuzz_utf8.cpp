// libFuzzer entry: the four UTF-8 converters against the reference model. The first byte picks
// the conversion (EUC-JP or Shift_JIS to UTF-8, UTF-8 to EUC-JP or Shift_JIS); the rest is the
// input of converter_frame.h.

#include "converter_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    tavik::fuzz::ConvertAndCompare(2 + data[0] % 4, data + 1, size - 1);
    return 0;
}
