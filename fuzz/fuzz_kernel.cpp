// libFuzzer entry: the vector kernel, as built for each instruction set this processor runs,
// against the scalar path, every conversion. The first input names the kernels it runs and those
// it leaves untested.

#include <cstdio>

#include "converter_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool told = [] {
        std::fprintf(stderr, "fuzz_kernel: kernels run:");
        for (const tavik::kernels::Kernel& kernel : tavik::kernels::Available()) {
            if (kernel.EucToSjis != nullptr) {
                std::fprintf(stderr, " %s", kernel.Name.c_str());
            }
        }
        std::fprintf(stderr, "; untested (this processor does not run them):");
        for (const std::string& name : tavik::kernels::NotRunHere()) {
            std::fprintf(stderr, " %s", name.c_str());
        }
        std::fprintf(stderr, "\n");
        return true;
    }();
    (void)told;
    for (const tavik::kernels::Kernel& kernel : tavik::kernels::Available()) {
        if (kernel.EucToSjis != nullptr) {
            tavik::fuzz::CompareKernelWithScalar(kernel.Name, data, size);
        }
    }
    return 0;
}
