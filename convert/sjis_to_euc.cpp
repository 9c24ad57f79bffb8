// Shift_JIS to EUC-JP.
//
// A byte without a held lead byte is a half-width katakana (written after SS2 0x8E), a lead byte
// (held), or an ordinary byte, the only kind whose line endings translate. The byte after a held
// lead byte is its partner when it is a trail byte: the pair of the JIS rows goes through the JIS
// arithmetic and gets bit 7 set, a CP932 vendor or user-defined character becomes its EUC-JP form
// (vendor_chars.h); otherwise both are copied unchanged and the partner starts nothing.
//
// The end: a lead byte still held is dropped, having no partner to pair with. The output's final
// byte is left out when it is the end-of-file mark 0x1A that EUC-JP to Shift_JIS appends; any
// other final byte is written. So the block frame (stream_frame.h) keeps the last pending byte
// back at each flush until more output or the end shows whether it is the final one.
//
// The first sequence that is not CP932 text (NUL, 80, A0, FD-FF, a lead byte without a trail
// byte, FC 4C - FC FC) or whose character EUC-JP lacks (user-defined F2-F3) is noted in the job's
// check.

#include "convert.h"
#include "pair_lanes.h"
#include "stream_frame.h"
#include "vendor_chars.h"

namespace tavik {
namespace {

struct SjisToEucRules {
    static constexpr bool kKeepsLastBack = true;

    static bool StartsPair(const std::uint8_t* at) {
        return vendor::IsJisRowLead(at[0]) && IsSjisTrail(at[1]);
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

    void Step(std::uint8_t c, std::uint64_t at, frame::PendingOutput& output) {
        if (!PendingLead) {
            if (IsSjisKana(c)) {
                if (c == 0xA0) {
                    frame::Note(*Fidelity, false, at, {c});
                }
                output.AppendPair(0x8E, c);
            } else if (IsSjisLead(c)) {
                heldLead = c;
                heldAt = at;
                PendingLead = true;
            } else {
                if (c == 0 || c >= 0x80) {
                    frame::Note(*Fidelity, false, at, {c});
                }
                output.AppendOrdinary(c);
            }
            return;
        }
        PendingLead = false;
        if (!IsSjisTrail(c)) {
            frame::Note(*Fidelity, false, heldAt, {heldLead, c});
            output.AppendPair(heldLead, c);
            return;
        }
        const vendor::Converted made = vendor::SjisPairToEuc(heldLead, c);
        if (made.Kind != vendor::Verdict::Faithful) {
            frame::Note(*Fidelity, made.Kind == vendor::Verdict::TargetLacks, heldAt,
                        {heldLead, c});
        }
        for (std::uint8_t k = 0; k < made.Count; ++k) {
            output.Append(made.Bytes[k]);
        }
    }

    void End(frame::PendingOutput& output) {
        if (PendingLead) {
            frame::Note(*Fidelity, false, heldAt, {heldLead});
        }
        if (output.OutCount > 0 && output.Data()[output.OutCount - 1] == frame::kEndOfFileMark) {
            --output.OutCount;
        }
        output.Write(output.OutCount);
    }

    FidelityCheck* Fidelity = nullptr;
    bool PendingLead = false;
    std::uint8_t heldLead = 0;
    std::uint64_t heldAt = 0; // offset of the held lead byte
};

} // namespace

void SjisToEuc(ConvertJob& job) {
    frame::RunStream<SjisToEucRules>(job);
}

} // namespace tavik
