// libFuzzer entry: the EUC-JP to Shift_JIS converter against the reference model.

#include "converter_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavik::fuzz::ConvertAndCompare(0, data, size);
    return 0;
}
