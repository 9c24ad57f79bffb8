// Which kernel runs: the best the processor reports, or a lower one named in TAVIK_KERNEL.

#include <cstdlib>
#include <string_view>

#include "kernels.h"

namespace tavik::kernels {
namespace {

Kernel KernelOf(Level level) {
    switch (level) {
#if defined(__x86_64__)
    case Level::Avx512Vbmi2:
        return {Level::Avx512Vbmi2, EucToSjisAvx512Vbmi2, SjisToEucAvx512Vbmi2};
    case Level::Avx512:
        return {Level::Avx512, EucToSjisAvx512, SjisToEucAvx512};
    case Level::Avx2:
        return {Level::Avx2, EucToSjisAvx2, SjisToEucAvx2};
    case Level::Sse2:
        return {Level::Sse2, EucToSjisSse2, SjisToEucSse2};
#endif
    default:
        return {Level::Scalar, nullptr, nullptr};
    }
}

Level Lower(Level a, Level b) {
    return static_cast<int>(a) < static_cast<int>(b) ? a : b;
}

Level FromEnvironment() {
    const char* named = std::getenv("TAVIK_KERNEL");
    const std::string_view name = named != nullptr ? named : "";
    for (const Level level :
         {Level::Scalar, Level::Sse2, Level::Avx2, Level::Avx512, Level::Avx512Vbmi2}) {
        if (name == NameOf(level)) {
            return Lower(level, Best());
        }
    }
    return Best();
}

Kernel& InUse() {
    static Kernel kernel = KernelOf(FromEnvironment());
    return kernel;
}

} // namespace

Level Best() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2")) {
        return Level::Avx512Vbmi2;
    }
    if (__builtin_cpu_supports("avx512bw")) {
        return Level::Avx512;
    }
    if (__builtin_cpu_supports("avx2")) {
        return Level::Avx2;
    }
    return Level::Sse2;
#else
    return Level::Scalar;
#endif
}

const Kernel& Current() {
    return InUse();
}

Level Use(Level wanted) {
    InUse() = KernelOf(Lower(wanted, Best()));
    return InUse().Rank;
}

const char* NameOf(Level level) {
    switch (level) {
    case Level::Sse2:
        return "sse2";
    case Level::Avx2:
        return "avx2";
    case Level::Avx512:
        return "avx512";
    case Level::Avx512Vbmi2:
        return "avx512vbmi2";
    default:
        return "scalar";
    }
}

} // namespace tavik::kernels
