#pragma once
// UTF-8 to Shift_JIS (CP932) or EUC-JP (eucJP-ms): the rules of both, by the target's table.
//
// The UTF-8 reader (unicode_chars.h) takes the source one byte at a time. ASCII (00-7F) is copied,
// the only kind whose line endings translate. Every other character becomes its code in the
// target as the tables hold it (iconv -t CP932; for EUC-JP the eucJP-ms code where it reads back
// as the same character). A byte-order mark at the very start of the source is read and dropped;
// U+FEFF anywhere else is a character like any other (neither target holds it).
//
// Runs of two- and three-byte characters the target holds go through the table without the
// reader (CharacterRun). A character the target lacks is noted in the job's check as such, with its
// code point; a sequence that is not UTF-8 (overlong, a surrogate, above U+10FFFF, C0, C1, F5-FF, a
// lone continuation byte, a character cut short) as not text. Either becomes the geta mark (81 AC /
// A2 AE). The byte that cuts a character short starts afresh, so a CR or LF after it is still a
// line end. The output gets no end-of-file mark.

#include <cstdint>

#include "utf8_frame.h"

namespace tavik::utf8 {

struct SjisTarget {
    static std::uint16_t CodeOf(char32_t u) { return unicode::SjisCodeOf(u); }
    static int BytesOf(std::uint16_t code, std::uint8_t* to) {
        return unicode::SjisBytesOf(code, to);
    }
    // Stores the code's bytes (two stored, the second past a one-byte code among them); returns
    // how many it has.
    static int PutCode(std::uint16_t code, std::uint8_t* to) {
        const bool one = code < 0x100;
        to[0] = static_cast<std::uint8_t>(one ? code : code >> 8);
        to[1] = static_cast<std::uint8_t>(code);
        return one ? 1 : 2;
    }
    static constexpr std::uint16_t kGeta = 0x81AC;
};

struct EucTarget {
    static std::uint16_t CodeOf(char32_t u) { return unicode::EucCodeOf(u); }
    static int BytesOf(std::uint16_t code, std::uint8_t* to) {
        return unicode::EucBytesOf(code, to);
    }
    // Stores the code's bytes (two stored for a code of one or two, the second past a one-byte
    // code among them); returns how many it has.
    static int PutCode(std::uint16_t code, std::uint8_t* to) {
        const auto high = static_cast<std::uint8_t>(code >> 8);
        if (high != 0 && high < 0x80) {
            return unicode::EucBytesOf(code, to); // three bytes after SS3
        }
        to[0] = static_cast<std::uint8_t>(high != 0 ? high : code);
        to[1] = static_cast<std::uint8_t>(code);
        return high != 0 ? 2 : 1;
    }
    static constexpr std::uint16_t kGeta = 0xA2AE;
};

template <class Target> struct Utf8SourceRules : NoPairRuns {
    static constexpr bool kKeepsLastBack = false;

    static kernels::Run KernelOf(const kernels::Kernel& kernel) { return kernel.Ascii; }

    bool Idle() const { return reader.Idle(); }

    // Two- and three-byte characters whole in the block that the target holds, each through the
    // table (four-byte ones, which neither target holds, and the byte-order mark go to the steps),
    // and short ASCII between them.
    std::size_t CharacterRun(const std::uint8_t* in, std::size_t i, std::size_t n,
                             std::uint64_t base, frame::PendingOutput& output) const {
        RunOutput run(output);
        while (n - i >= 2) {
            const std::uint8_t c = in[i];
            if (c < 0x80) {
                if (!run.PutAscii(c)) {
                    break;
                }
                ++i;
                continue;
            }
            run.EndAscii();
            const std::uint8_t c1 = in[i + 1];
            char32_t u = 0;
            std::size_t length = 0;
            if (c >= 0xC2 && c <= 0xDF && (c1 & 0xC0) == 0x80) {
                u = (c & 0x1Fu) << 6 | (c1 & 0x3Fu);
                length = 2;
            } else if (c >= 0xE0 && c <= 0xEF && n - i >= 3 && (c1 & 0xC0) == 0x80 &&
                       (in[i + 2] & 0xC0) == 0x80 && (c != 0xE0 || c1 >= 0xA0) &&
                       (c != 0xED || c1 <= 0x9F)) {
                u = (c & 0x0Fu) << 12 | (c1 & 0x3Fu) << 6 | (in[i + 2] & 0x3Fu);
                length = 3;
                if (u == unicode::kByteOrderMark && base + i == 0) {
                    break;
                }
            } else {
                break;
            }
            const std::uint16_t code = Target::CodeOf(u);
            if (code == 0) {
                break;
            }
            run.Grow(Target::PutCode(code, run.End()));
            i += length;
        }
        return i;
    }

    void Step(std::uint8_t c, std::uint64_t at, frame::PendingOutput& output) {
        switch (reader.Feed(c, at)) {
        case unicode::Utf8Reader::Fed::Pending:
            return;
        case unicode::Utf8Reader::Fed::Character:
            Put(reader.CodePoint, c, output);
            return;
        case unicode::Utf8Reader::Fed::NotUtf8:
            NotText(output);
            if (reader.Again) {
                Step(c, at, output);
            }
            return;
        }
    }

    void End(frame::PendingOutput& output) {
        if (reader.End()) {
            NotText(output);
        }
        output.Write(output.OutCount);
    }

    FidelityCheck* Fidelity = nullptr;

private:
    void Put(char32_t u, std::uint8_t c, frame::PendingOutput& output) {
        if (u < 0x80) {
            if (u == 0) {
                NoteBytes(*Fidelity, false, reader.Start, &c, 1); // NUL stays NUL
            }
            output.AppendOrdinary(c);
            return;
        }
        if (u == unicode::kByteOrderMark && reader.Start == 0) {
            return;
        }
        std::uint16_t code = Target::CodeOf(u);
        if (code == 0) {
            NoteBytes(*Fidelity, true, reader.Start, reader.Bytes, reader.Count, u);
            code = Target::kGeta;
        }
        output.OutCount += Target::BytesOf(code, output.End());
    }

    void NotText(frame::PendingOutput& output) {
        NoteBytes(*Fidelity, false, reader.Start, reader.Bytes, reader.Count);
        output.OutCount += Target::BytesOf(Target::kGeta, output.End());
    }

    unicode::Utf8Reader reader;
};

} // namespace tavik::utf8
