#pragma once
// Runs the converters over many small inputs quickly: the input and the output are files in
// memory (memfd, opened by their /proc path like any file), and one job serves every run, as the
// batch keeps one for every file. Each run still goes through the real 512-byte block frame.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/convert.h"

namespace tavik::test {

class MemoryRunner {
public:
    MemoryRunner();
    ~MemoryRunner();
    MemoryRunner(const MemoryRunner&) = delete;
    MemoryRunner& operator=(const MemoryRunner&) = delete;

    std::vector<std::uint8_t> Run(ConvertType type, const std::vector<std::uint8_t>& input,
                                  EolKind srcEol, EolKind dstEol);
    // The check of the last run, and the force flag the next runs keep.
    const FidelityCheck& Fidelity() const { return job_.Fidelity; }
    void SetForce(bool force) { job_.Fidelity.Force = force; }
    // Whether the next runs' UTF-8 output starts with a byte-order mark.
    void SetBom(bool bom) { job_.WriteBom = bom; }

private:
    int source_;
    int output_;
    ConvertJob job_;
};

} // namespace tavik::test
