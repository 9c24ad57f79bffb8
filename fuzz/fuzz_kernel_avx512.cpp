// libFuzzer entry: the avx512 vector kernel against the scalar path, both directions.

#include "converter_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavik::fuzz::CompareKernelWithScalar(tavik::kernels::Level::Avx512, data, size);
    return 0;
}
