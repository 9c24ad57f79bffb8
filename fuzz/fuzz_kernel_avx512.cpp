// libFuzzer entry: both AVX-512 vector kernels (AVX-512 BW alone, and with VBMI2) against the
// scalar path, both directions.

#include "converter_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tavik::fuzz::CompareKernelWithScalar(tavik::kernels::Level::Avx512, data, size);
    tavik::fuzz::CompareKernelWithScalar(tavik::kernels::Level::Avx512Vbmi2, data, size);
    return 0;
}
