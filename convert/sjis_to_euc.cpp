// Shift_JIS to EUC-JP.
//
// A byte without a held lead byte is a half-width katakana (written after SS2 0x8E), a lead byte
// (held), or an ordinary byte, the only kind whose line endings translate. The byte after a held
// lead byte is its partner when it is a trail byte (the pair goes through the JIS arithmetic and
// gets bit 7 set); otherwise both are copied unchanged and the partner starts nothing.
//
// The end: a lead byte still held is dropped, having no partner to pair with. The output's final
// byte is left out when it is the end-of-file mark 0x1A that EUC-JP to Shift_JIS appends; any
// other final byte is written. So the block frame (stream_frame.h) keeps the last pending byte
// back at each flush until more output or the end shows whether it is the final one.

#include "convert.h"
#include "pair_lanes.h"
#include "stream_frame.h"

namespace tavik {
namespace {

struct SjisToEucRules {
    static constexpr bool kKeepsLastBack = true;

    static bool StartsPair(const std::uint8_t* at) {
        return IsSjisLead(at[0]) && IsSjisTrail(at[1]);
    }
    static void ConvertPair(const std::uint8_t* at, std::uint8_t* to) {
        std::uint8_t first = at[0];
        std::uint8_t second = at[1];
        SjisPairToJis(first, second);
        to[0] = static_cast<std::uint8_t>(first | 0x80);
        to[1] = static_cast<std::uint8_t>(second | 0x80);
    }
    static std::size_t ConvertLanes(const std::uint8_t* at, std::uint8_t* to) {
        return SjisPairsToEuc(at, to);
    }

    static kernels::Run KernelOf(const kernels::Kernel& kernel) { return kernel.SjisToEuc; }

    bool Idle() const { return !PendingLead; }

    void Step(std::uint8_t c, frame::PendingOutput& output) {
        if (!PendingLead) {
            if (IsSjisKana(c)) {
                output.AppendPair(0x8E, c);
            } else if (IsSjisLead(c)) {
                heldLead = c;
                PendingLead = true;
            } else {
                output.AppendOrdinary(c);
            }
        } else {
            if (IsSjisTrail(c)) {
                std::uint8_t first = heldLead;
                std::uint8_t second = c;
                SjisPairToJis(first, second);
                output.AppendPair(static_cast<std::uint8_t>(first | 0x80),
                                  static_cast<std::uint8_t>(second | 0x80));
            } else {
                output.AppendPair(heldLead, c);
            }
            PendingLead = false;
        }
    }

    void End(frame::PendingOutput& output) {
        if (output.OutCount > 0 && output.Data()[output.OutCount - 1] == frame::kEndOfFileMark) {
            --output.OutCount;
        }
        output.Write(output.OutCount);
    }

    bool PendingLead = false;
    std::uint8_t heldLead = 0;
};

} // namespace

void SjisToEuc(ConvertJob& job) {
    frame::RunStream<SjisToEucRules>(job);
}

} // namespace tavik
