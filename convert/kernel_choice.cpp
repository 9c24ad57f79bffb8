// Which kernel runs: the best the processor runs, or a lower one named in TAVIK_KERNEL.

#include <algorithm>
#include <cstdlib>

#include "kernels.h"

namespace tavik::kernels {

namespace {

// NotRunHere is declared before Available so that it exists when CompiledKernels fills it; the
// constructor then appends the empty Kernel{} after every compiled kernel.
struct Choice {
    std::vector<std::string> NotRunHere;
    std::vector<Kernel> Available = CompiledKernels(NotRunHere);
    Choice() { Available.push_back(Kernel{}); }
};

Choice& Kernels() {
    static Choice choice;
    return choice;
}

// A name that no kernel bears gives the first kernel of the list rather than failing.
const Kernel& Named(std::string_view name) {
    const std::vector<Kernel>& kernels = Available();
    const auto named = std::find_if(kernels.begin(), kernels.end(),
                                    [&](const Kernel& kernel) { return kernel.Name == name; });
    return named != kernels.end() ? *named : kernels.front();
}

// Read from TAVIK_KERNEL once, on the first call; Use replaces it later. The pointer stays valid
// because Available never changes after the Choice is built.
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
