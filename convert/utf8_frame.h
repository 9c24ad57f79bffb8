#pragma once
// What the four UTF-8 converters share on top of the block frame (stream_frame.h): a character's
// UTF-8 bytes into the pending output, the byte-order mark, the notes of the fidelity check with
// the bytes of a sequence and the character the target lacks, and the rules' parts the frame asks
// of every encoding but these have no use for (pair runs: their two-byte characters go through
// the tables one at a time).

#include <cstdint>

#include "stream_frame.h"
#include "unicode_chars.h"

namespace tavik::utf8 {

inline constexpr std::uint8_t kBom[3] = {0xEF, 0xBB, 0xBF};

// UTF-8 output starts with the byte-order mark when the job asks for it.
inline void StartOutput(ConvertJob& job) {
    if (job.WriteBom) {
        job.DstFile.WriteBlock({kBom, sizeof kBom});
    }
}

inline void AppendUtf8(frame::PendingOutput& output, char32_t u) {
    output.OutCount += unicode::Utf8BytesOf(u, output.End());
}

// Notes the first sequence that does not convert faithfully, with `count` of its bytes; for a
// character the target lacks, `u` is that character.
inline void NoteBytes(FidelityCheck& check, bool targetLacks, std::uint64_t at,
                      const std::uint8_t* bytes, std::uint8_t count, char32_t u = 0) {
    if (check.Found) {
        return;
    }
    check.Found = true;
    check.TargetLacks = targetLacks;
    check.Offset = at;
    check.ByteCount = 0;
    for (std::uint8_t k = 0; k < count && k < sizeof check.Bytes; ++k) {
        check.Bytes[check.ByteCount++] = bytes[k];
    }
    check.CodePoint = targetLacks ? u : 0;
}

// The pending output of a run of characters, kept in locals while the run goes (the bytes it
// stores could otherwise alias the count): flushes as the steps would, once more than the flush
// point is pending, and hands the count back at the end.
class RunOutput {
public:
    explicit RunOutput(frame::PendingOutput& output)
        : output_(output), out_(output.Data()), count_(output.OutCount),
          flushAbove_(output.FlushAbove()) {}
    ~RunOutput() { output_.OutCount = count_; }
    RunOutput(const RunOutput&) = delete;
    RunOutput& operator=(const RunOutput&) = delete;

    std::uint8_t* End() const { return out_ + count_; }
    void Grow(int bytes) {
        count_ += bytes;
        if (count_ > flushAbove_) {
            output_.OutCount = count_;
            output_.FlushIfFull();
            count_ = output_.OutCount;
        }
    }
    void PutPacked(std::uint32_t packed) { Grow(unicode::PutPacked(packed, End())); }

private:
    frame::PendingOutput& output_;
    std::uint8_t* const out_;
    std::int32_t count_;
    const std::int32_t flushAbove_;
};

// The parts of the frame's rules for pair runs, which the UTF-8 conversions do not take.
struct NoPairRuns {
    static bool StartsPair(const std::uint8_t*) { return false; }
    static void ConvertPair(const std::uint8_t*, std::uint8_t*) {}
    static std::size_t ConvertLanes(const std::uint8_t*, std::uint8_t*) { return 0; }
};

} // namespace tavik::utf8
