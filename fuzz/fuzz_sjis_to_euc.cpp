// libFuzzer entry: the Shift_JIS to EUC-JP converter against the reference model.

#include "converter_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavik::fuzz::ConvertAndCompare(1, data, size);
    return 0;
}
