// Shift_JIS (CP932) to UTF-8.
//
// A byte without a held lead byte is ASCII (00-7F, the only kind whose line endings translate), a
// half-width katakana A1-DF (U+FF61 - U+FF9F), a lead byte 81-9F or E0-FC (held), or a byte that
// is not CP932 text (80, A0, FD-FF). A held lead byte and a trail byte 40-7E or 80-FC are one
// code: its character as glibc's CP932 reads it (unicode_tables.h), or not text where CP932 has
// none there. A lead byte followed by anything else is not text, and that byte starts afresh, so
// a CR or LF after it is still a line end.
//
// Runs of kana and two-byte characters go through the table without the steps' state (CharacterRun)
// up to the first that is not text. What is not text is noted in the job's check and written as
// U+FFFD (NUL, which text does not hold, as NUL). The output's final byte is left out when it is
// the end-of-file mark 0x1A, as in Shift_JIS to EUC-JP: the block frame keeps the last pending byte
// back at each flush.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "byte_class.h"
#include "convert.h"
#include "run_table.h"
#include "utf8_frame.h"

namespace tavik {
namespace {

// Rows 81-9F then E0-FC (the 64 bytes A0-DF between hold no lead bytes), the trail bytes 40-7E
// and 80-FC as columns 0-187, and the kana A1-DF standing alone.
unicode::RunTable MakeSjisTable() {
    std::vector<std::uint8_t> leads;
    for (unsigned b = 0x81; b <= 0xFC; ++b) {
        if (b <= 0x9F || b >= 0xE0) {
            leads.push_back(static_cast<std::uint8_t>(b));
        }
    }
    unicode::RunTable table = unicode::MakeRunTable(
        leads, unicode::kCellsPerLead, unicode::kSjisToUnicode,
        [](std::uint8_t b) { return IsSjisTrail(b) ? b - 0x40 - (b > 0x7E ? 1 : 0) : -1; });
    for (unsigned b = 0xA1; b <= 0xDF; ++b) {
        table.Packed[b] = unicode::PackUtf8(unicode::OfKana(static_cast<std::uint8_t>(b)));
    }
    return table;
}

bool IsLeadClass(std::uint8_t c) {
    return static_cast<std::uint8_t>(c - 0x81) < 0x1F || static_cast<std::uint8_t>(c - 0xE0) < 0x1D;
}

// The table of a job's line endings.
const unicode::RunTable& TableFor(const kernels::LineEnds& eol) {
    static unicode::RunTables tables = [] {
        unicode::RunTable table = MakeSjisTable();
        table.SetLeadClass(IsLeadClass);
        return unicode::RunTables(std::move(table));
    }();
    return tables.For(eol);
}

struct SjisToUtf8Rules : utf8::NoPairRuns {
    static constexpr bool kKeepsLastBack = true;

    static kernels::Run KernelOf(const kernels::Kernel& kernel) { return kernel.Ascii; }

    bool Idle() const { return !pendingLead; }

    void UseLineEnds(const kernels::LineEnds& eol) { table_ = &TableFor(eol); }

    // Kana and two-byte characters whole in the block, each through the table, and short ASCII
    // between them. With the kernel the characters are walked by the bits of the lead class of 64
    // bytes at a time, so that where one starts does not wait for the byte before.
    std::size_t CharacterRun(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint64_t,
                             frame::PendingOutput& output) const {
        if (leadBits_ == nullptr) {
            return ByteRun(in, i, n, output);
        }
        const auto none = [](const std::uint8_t*, std::size_t, frame::PendingOutput&) {
            return std::size_t{0};
        };
        return unicode::WindowRun(*table_, leadBits_, in, i, n, output, none);
    }

    void Step(std::uint8_t c, std::uint64_t at, frame::PendingOutput& output) {
        if (pendingLead) {
            pendingLead = false;
            if (IsSjisTrail(c)) {
                const char32_t u = unicode::OfSjisPair(heldLead, c);
                if (u == 0) {
                    const std::uint8_t code[2] = {heldLead, c};
                    NotText(heldAt, code, 2, output);
                } else {
                    utf8::AppendUtf8(output, u);
                }
                return;
            }
            NotText(heldAt, &heldLead, 1, output);
        }
        if (c < 0x80) {
            if (c == 0) {
                utf8::NoteBytes(*Fidelity, false, at, &c, 1); // NUL stays NUL
            }
            output.AppendOrdinary(c);
        } else if (c >= 0xA1 && c <= 0xDF) {
            utf8::AppendUtf8(output, unicode::OfKana(c));
        } else if (IsSjisLead(c) && c != 0x80) {
            heldLead = c;
            heldAt = at;
            pendingLead = true;
        } else {
            NotText(at, &c, 1, output);
        }
    }

    void End(frame::PendingOutput& output) {
        if (pendingLead) {
            pendingLead = false;
            NotText(heldAt, &heldLead, 1, output);
        }
        if (output.OutCount > 0 && output.Data()[output.OutCount - 1] == frame::kEndOfFileMark) {
            --output.OutCount;
        }
        output.Write(output.OutCount);
    }

    FidelityCheck* Fidelity = nullptr;

private:
    // The run without the kernel: one character after the other by its first byte.
    std::size_t ByteRun(const std::uint8_t* in, std::size_t i, std::size_t n,
                        frame::PendingOutput& output) const {
        const unicode::RunTable& table = *table_;
        utf8::RunOutput run(output);
        int ascii = 0; // ASCII bytes in a row
        while (n - i >= 2) {
            const std::uint8_t c = in[i];
            const bool lead = IsLeadClass(c);
            const std::uint32_t packed = table.At(in + i, lead);
            const std::size_t length = lead ? 2 : 1;
            ascii = c < 0x80 ? ascii + 1 : 0;
            if (packed == 0 || ascii > kernels::kAsciiInRun) {
                break;
            }
            run.PutPacked(packed);
            i += length;
        }
        return i;
    }

    void NotText(std::uint64_t at, const std::uint8_t* bytes, std::uint8_t count,
                 frame::PendingOutput& output) {
        utf8::NoteBytes(*Fidelity, false, at, bytes, count);
        utf8::AppendUtf8(output, unicode::kReplacement);
    }

    bool pendingLead = false;
    std::uint8_t heldLead = 0;
    std::uint64_t heldAt = 0; // offset of the held lead byte
    const unicode::RunTable* table_ = &TableFor(unicode::UnchangedLineEnds());
    kernels::LeadBits leadBits_ = kernels::Current().SjisLeadBits;
};

} // namespace

void SjisToUtf8(ConvertJob& job) {
    utf8::StartOutput(job);
    frame::RunStream<SjisToUtf8Rules>(job);
}

} // namespace tavik
