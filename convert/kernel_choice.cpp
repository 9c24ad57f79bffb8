// Which kernel runs: the best the processor runs, or a lower one named in TAVIK_KERNEL.

#include <cstdlib>

#include "kernels.h"

namespace tavik::kernels {

#define HAND(name)                                                                                 \
    std::size_t name(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*, std::int32_t&,  \
                     std::int32_t, const LineEnds&);
HAND(EucToSjisSse2)
HAND(SjisToEucSse2)
HAND(EucToSjisAvx2)
HAND(SjisToEucAvx2)
HAND(EucToSjisAvx512)
HAND(SjisToEucAvx512)
HAND(EucToSjisAvx512Vbmi2)
HAND(SjisToEucAvx512Vbmi2)

namespace {

struct Choice {
    std::vector<std::string> NotRunHere;
    std::vector<Kernel> Available = CompiledKernels(NotRunHere);
    Choice() {
        __builtin_cpu_init();
        Available.push_back({"sse2_hand", EucToSjisSse2, SjisToEucSse2});
        if (__builtin_cpu_supports("avx2")) {
            Available.push_back({"avx2_hand", EucToSjisAvx2, SjisToEucAvx2});
        }
        if (__builtin_cpu_supports("avx512bw")) {
            Available.push_back({"avx512_hand", EucToSjisAvx512, SjisToEucAvx512});
        }
        if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2")) {
            Available.push_back({"avx512vbmi2_hand", EucToSjisAvx512Vbmi2, SjisToEucAvx512Vbmi2});
        }
        Available.push_back(Kernel{});
    }
};

Choice& Kernels() {
    static Choice choice;
    return choice;
}

const Kernel& Named(std::string_view name) {
    for (const Kernel& kernel : Available()) {
        if (kernel.Name == name) {
            return kernel;
        }
    }
    return Available().front();
}

const Kernel*& InUse() {
    static const Kernel* kernel = [] {
        const char* named = std::getenv("TAVIK_KERNEL");
        return &Named(named != nullptr ? named : "");
    }();
    return kernel;
}

} // namespace

const std::vector<Kernel>& Available() {
    return Kernels().Available;
}

const std::vector<std::string>& NotRunHere() {
    return Kernels().NotRunHere;
}

const Kernel& Current() {
    return *InUse();
}

const Kernel& Use(std::string_view name) {
    InUse() = &Named(name);
    return *InUse();
}

} // namespace tavik::kernels
