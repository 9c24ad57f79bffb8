// EUC-JP to Shift_JIS.
//
// A byte is, in this order: the partner of a held lead byte (the pair goes through the JIS
// arithmetic, the partner unchecked); the byte after a single shift SS2/SS3 (copied as it is, the
// shift itself never written, so 8E B1 becomes the half-width katakana B1); a lead byte (held);
// a single shift (remembered); or an ordinary byte, the only kind whose line endings translate.
// A lead byte or a shift still pending at the end of the input is dropped, and the output ends
// with the DOS end-of-file mark 0x1A.
//
// The block frame (stream_frame.h) runs these rules over the input, flushing all pending bytes.

#include "convert.h"
#include "pair_lanes.h"
#include "stream_frame.h"

namespace tavik {
namespace {

struct EucToSjisRules {
    static constexpr bool kKeepsLastBack = false;

    static bool StartsPair(const std::uint8_t* at) { return IsEucLead(at[0]); }
    static void ConvertPair(const std::uint8_t* at, std::uint8_t* to) {
        std::uint8_t first = at[0];
        std::uint8_t second = at[1];
        EucPairToSjis(first, second);
        to[0] = first;
        to[1] = second;
    }
    static std::size_t ConvertLanes(const std::uint8_t* at, std::uint8_t* to) {
        return EucPairsToSjis(at, to);
    }

    static kernels::Run KernelOf(const kernels::Kernel& kernel) { return kernel.EucToSjis; }

    bool Idle() const { return !PendingLead && !PendingShift; }

    void Step(std::uint8_t c, frame::PendingOutput& output) {
        if (PendingLead) {
            std::uint8_t first = heldLead;
            std::uint8_t second = c;
            EucPairToSjis(first, second);
            output.AppendPair(first, second);
            PendingLead = false;
        } else if (PendingShift) {
            output.Append(c);
            PendingShift = false;
        } else if (IsEucLead(c)) {
            heldLead = c;
            PendingLead = true;
        } else if (IsEucShift(c)) {
            PendingShift = true;
        } else {
            output.AppendOrdinary(c);
        }
    }

    void End(frame::PendingOutput& output) {
        output.Append(frame::kEndOfFileMark);
        output.Write(output.OutCount);
    }

    bool PendingLead = false;
    bool PendingShift = false;
    std::uint8_t heldLead = 0;
};

} // namespace

void EucToSjis(ConvertJob& job) {
    frame::RunStream<EucToSjisRules>(job);
}

} // namespace tavik
