// EUC-JP (eucJP-ms) to UTF-8.
//
// A byte without a pending lead byte or shift is ASCII (00-7F, the only kind whose line endings
// translate), a lead byte A1-FE (held), SS2 0x8E or SS3 0x8F (remembered), or a byte that is not
// EUC-JP text (80-8D, 90-A0, FF). A held lead byte and a second byte A1-FE are one code; SS2 and a
// kana byte A1-DF are a half-width katakana (U+FF61 - U+FF9F); SS3 and two bytes A1-FE are one
// three-byte code. A code's character is the one glibc's EUC-JP-MS reads, except in the two-byte
// rows 89-92, which hold the NEC-selected IBM extensions as Windows writes them
// (unicode_tables.h); a code without a character is not text. A lead byte or shift followed by a
// byte that does not continue it is not text, and that byte starts afresh, so a CR or LF after it
// is still a line end.
//
// Runs of characters go through the tables without the steps' state (CharacterRun) up to the first
// that is not text. What is not text is noted in the job's check and written as U+FFFD (NUL, which
// text does not hold, as NUL).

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

// Rows A1-FE with the second bytes A1-FE as columns 0-93, then SS2 0x8E, whose columns 0-62 are
// the kana A1-DF. SS3 0x8F stops the table's look-up; the run takes its three bytes itself.
unicode::RunTable MakeEucTable() {
    std::vector<std::uint8_t> leads;
    for (unsigned b = 0xA1; b <= 0xFE; ++b) {
        leads.push_back(static_cast<std::uint8_t>(b));
    }
    leads.push_back(0x8E);
    unicode::RunTable table =
        unicode::MakeRunTable(leads, 94, unicode::kEucToUnicode,
                              [](std::uint8_t b) { return IsEucLead(b) ? b - 0xA1 : -1; });
    const std::size_t kanaRow = table.RowOf[0x8E];
    for (unsigned b = 0xA1; b <= 0xDF; ++b) {
        table.Packed[kanaRow + (b - 0xA1)] =
            unicode::PackUtf8(unicode::OfKana(static_cast<std::uint8_t>(b)));
    }
    return table;
}

// The table of a job's line endings. Every byte 80-FF but SS3 is a lead byte or stops the run.
const unicode::RunTable& TableFor(const kernels::LineEnds& eol) {
    static unicode::RunTables tables = [] {
        unicode::RunTable table = MakeEucTable();
        table.SetLeadClass([](std::uint8_t b) { return b >= 0x80; });
        return unicode::RunTables(std::move(table));
    }();
    return tables.For(eol);
}

// The character of SS3 0x8F at `at` and the two bytes after it, packed (0: none).
std::uint32_t Ss3At(const std::uint8_t* at) {
    if (IsEucLead(at[1]) && IsEucLead(at[2])) {
        return unicode::kSs3Utf8[unicode::EucIndex(at[1], at[2])];
    }
    return 0;
}

struct EucToUtf8Rules : utf8::NoPairRuns {
    static constexpr bool kKeepsLastBack = false;

    static kernels::Run KernelOf(const kernels::Kernel& kernel) { return kernel.Ascii; }

    bool Idle() const { return count == 0; }

    void UseLineEnds(const kernels::LineEnds& eol) { table_ = &TableFor(eol); }

    // Two- and three-byte characters and kana whole in the block, each through its table, and
    // short ASCII between them. With the kernel the characters are walked by the bits of the lead
    // class of 64 bytes at a time, so that where one starts does not wait for the byte before.
    std::size_t CharacterRun(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint64_t,
                             frame::PendingOutput& output) const {
        if (leadBits_ == nullptr) {
            return ByteRun(in, i, n, output);
        }
        // SS3 and two bytes, which the table does not hold.
        const auto ss3 = [](const std::uint8_t* at, std::size_t left,
                            frame::PendingOutput& out) -> std::size_t {
            const std::uint32_t packed = at[0] == 0x8F && left >= 3 ? Ss3At(at) : 0;
            if (packed == 0) {
                return 0;
            }
            out.OutCount += unicode::PutPacked(packed, out.End());
            out.FlushIfFull();
            return 3;
        };
        return unicode::WindowRun(*table_, leadBits_, in, i, n, output, ss3);
    }

    void Step(std::uint8_t c, std::uint64_t at, frame::PendingOutput& output) {
        if (count > 0) {
            if (Continue(c, output)) {
                return;
            }
            NotText(output); // cut short: the byte starts afresh
        }
        if (c < 0x80) {
            if (c == 0) {
                utf8::NoteBytes(*Fidelity, false, at, &c, 1); // NUL stays NUL
            }
            output.AppendOrdinary(c);
            return;
        }
        held[0] = c;
        heldAt = at;
        count = 1;
        if (!IsEucLead(c) && !IsEucShift(c)) {
            NotText(output);
        }
    }

    void End(frame::PendingOutput& output) {
        if (count > 0) {
            NotText(output);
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
            const bool lead = in[i] >= 0x80;
            std::uint32_t packed = table.At(in + i, lead);
            std::size_t length = lead ? 2 : 1;
            if (packed == 0 && in[i] == 0x8F && n - i >= 3) {
                packed = Ss3At(in + i);
                length = 3;
            }
            ascii = in[i] < 0x80 ? ascii + 1 : 0;
            if (packed == 0 || ascii > kernels::kAsciiInRun) {
                break;
            }
            run.PutPacked(packed);
            i += length;
        }
        return i;
    }

    // The byte after held[0 .. count - 1]; false when it does not continue the code.
    bool Continue(std::uint8_t c, frame::PendingOutput& output) {
        const bool kana = held[0] == 0x8E;
        if (kana ? !(c >= 0xA1 && c <= 0xDF) : !IsEucLead(c)) {
            return false;
        }
        held[count++] = c;
        char32_t u = 0;
        if (kana) {
            u = unicode::OfKana(c);
        } else if (held[0] != 0x8F) {
            u = unicode::OfEucPair(held[0], c);
        } else if (count == 3) {
            u = unicode::OfSs3(held[1], c);
        } else {
            return true; // the first byte after SS3
        }
        if (u == 0) {
            NotText(output);
            return true;
        }
        count = 0;
        utf8::AppendUtf8(output, u);
        return true;
    }

    void NotText(frame::PendingOutput& output) {
        utf8::NoteBytes(*Fidelity, false, heldAt, held, count);
        utf8::AppendUtf8(output, unicode::kReplacement);
        count = 0;
    }

    std::uint8_t held[3] = {};
    std::uint8_t count = 0;   // bytes held of a code not yet complete
    std::uint64_t heldAt = 0; // offset of its first byte
    const unicode::RunTable* table_ = &TableFor(unicode::UnchangedLineEnds());
    kernels::LeadBits leadBits_ = kernels::Current().EucLeadBits;
};

} // namespace

void EucToUtf8(ConvertJob& job) {
    utf8::StartOutput(job);
    frame::RunStream<EucToUtf8Rules>(job);
}

} // namespace tavik
