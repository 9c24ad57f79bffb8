// EUC-JP to Shift_JIS.
//
// A byte is, in this order: the partner of a held lead byte (the pair goes through the JIS
// arithmetic, the partner unchecked; the user-defined rows 85-88 and 93-94 land on CP932's F0-F1
// and F4); the byte after SS2 0x8E (copied as it is, the shift itself never written, so 8E B1
// becomes the half-width katakana B1); a three-byte sequence after SS3 0x8F (vendor_chars.h); a
// lead byte (held); a single shift (remembered); or an ordinary byte, the only kind whose line
// endings translate.
//
// SS3 and two bytes A1-FE are one character, taken whole: its CP932 code, or the geta mark 81 AC
// where Shift_JIS cannot hold it; the byte after it starts afresh. A byte after SS3 that is not
// A1-FE is copied as it is, as after SS2; so is the first byte after SS3 when the second is not
// A1-FE, which then starts afresh.
//
// A lead byte or a shift still pending at the end of the input is dropped (the first byte after
// SS3 is copied), and the output ends with the DOS end-of-file mark 0x1A.
//
// The first sequence that is not EUC-JP text (NUL, a byte 80-A0 but the shifts, FF, a lead byte
// or shift without its partner, a three-byte code that is no character) or whose character
// Shift_JIS lacks is noted in the job's check. The block frame (stream_frame.h) runs these rules
// over the input, flushing all pending bytes.

#include "convert.h"
#include "pair_lanes.h"
#include "stream_frame.h"
#include "vendor_chars.h"

namespace tavik {
namespace {

constexpr bool IsEucKana(std::uint8_t b) {
    return b >= 0xA1 && b <= 0xDF;
}

struct EucToSjisRules {
    static constexpr bool kKeepsLastBack = false;

    static bool StartsPair(const std::uint8_t* at) {
        return IsEucLead(at[0]) && IsEucLead(at[1]) && !vendor::IsUserRowLead(at[0]);
    }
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

    bool Idle() const { return state == State::Idle; }

    void Step(std::uint8_t c, std::uint64_t at, frame::PendingOutput& output) {
        switch (state) {
        case State::Lead:
            state = State::Idle;
            if (IsEucLead(c)) {
                Put(vendor::EucPairToCp932(heldLead, c), output);
            } else {
                frame::Note(*Fidelity, false, heldAt, {heldLead, c});
                std::uint8_t first = heldLead;
                std::uint8_t second = c;
                EucPairToSjis(first, second);
                output.AppendPair(first, second);
            }
            return;
        case State::Shift:
            state = State::Idle;
            if (!IsEucKana(c)) {
                frame::Note(*Fidelity, false, heldAt, {0x8E, c});
            }
            output.Append(c);
            return;
        case State::Ss3:
            if (IsEucLead(c)) {
                heldLead = c;
                state = State::Ss3Second;
                return;
            }
            state = State::Idle;
            frame::Note(*Fidelity, false, heldAt, {vendor::kSs3, c});
            output.Append(c);
            return;
        case State::Ss3Second:
            state = State::Idle;
            if (IsEucLead(c)) {
                const vendor::Converted made = vendor::Ss3ToSjis(heldLead, c);
                if (made.Kind != vendor::Verdict::Faithful) {
                    frame::Note(*Fidelity, made.Kind == vendor::Verdict::TargetLacks, heldAt,
                                {vendor::kSs3, heldLead, c});
                }
                output.AppendPair(made.Bytes[0], made.Bytes[1]);
                return;
            }
            frame::Note(*Fidelity, false, heldAt, {vendor::kSs3, heldLead, c});
            output.Append(heldLead);
            Step(c, at, output);
            return;
        case State::Idle:
            break;
        }
        if (IsEucLead(c)) {
            heldLead = c;
            heldAt = at;
            state = State::Lead;
        } else if (IsEucShift(c)) {
            heldAt = at;
            state = c == vendor::kSs3 ? State::Ss3 : State::Shift;
        } else {
            if (c == 0 || c >= 0x80) {
                frame::Note(*Fidelity, false, at, {c});
            }
            output.AppendOrdinary(c);
        }
    }

    void End(frame::PendingOutput& output) {
        switch (state) {
        case State::Lead:
            frame::Note(*Fidelity, false, heldAt, {heldLead});
            break;
        case State::Shift:
            frame::Note(*Fidelity, false, heldAt, {0x8E});
            break;
        case State::Ss3:
            frame::Note(*Fidelity, false, heldAt, {vendor::kSs3});
            break;
        case State::Ss3Second:
            frame::Note(*Fidelity, false, heldAt, {vendor::kSs3, heldLead});
            output.Append(heldLead);
            break;
        case State::Idle:
            break;
        }
        output.Append(frame::kEndOfFileMark);
        output.Write(output.OutCount);
    }

    FidelityCheck* Fidelity = nullptr;

private:
    enum class State : std::uint8_t { Idle, Lead, Shift, Ss3, Ss3Second };

    static void Put(const vendor::Converted& made, frame::PendingOutput& output) {
        output.AppendPair(made.Bytes[0], made.Bytes[1]);
    }

    State state = State::Idle;
    std::uint8_t heldLead = 0;
    std::uint64_t heldAt = 0; // offset of the held lead byte or shift
};

} // namespace

void EucToSjis(ConvertJob& job) {
    frame::RunStream<EucToSjisRules>(job);
}

} // namespace tavik
