#pragma once
// UTF-8 to Shift_JIS (CP932) or EUC-JP (eucJP-ms): the rules of both, by the target's table.
//
// The UTF-8 reader (unicode_chars.h) takes the source one byte at a time. ASCII (00-7F) is copied,
// the only kind whose line endings translate. Every other character becomes its code in the
// target as the tables hold it (iconv -t CP932; for EUC-JP the eucJP-ms code where it reads back
// as the same character). A byte-order mark at the very start of the source is read and dropped;
// U+FEFF anywhere else is a character like any other (neither target holds it).
//
// Runs of characters the target holds go through the table without the reader (CharacterRun):
// with a vector kernel a window of 64 bytes at a time, the kernel marking where the characters
// start and what they are, each then one look-up in a flat table of the target's bytes; on the
// scalar path one character after another. A character the target lacks is noted in the job's check
// as such, with its code point; a sequence that is not UTF-8 (overlong, a surrogate, above
// U+10FFFF, C0, C1, F5-FF, a lone continuation byte, a character cut short) as not text. Either
// becomes the geta mark (81 AC / A2 AE). The byte that cuts a character short starts afresh, so a
// CR or LF after it is still a line end. The output gets no end-of-file mark.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels.h"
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
    static constexpr bool kHasSs3 = false;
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
    static constexpr bool kHasSs3 = true; // three-byte codes, SS3 first
    static constexpr std::uint16_t kGeta = 0xA2AE;
};

// Each character's bytes in the target, U+0000 to U+FFFF in one table, made once from the
// target's pages: the bytes in the order they are written (the first lowest; one, two, or SS3 and
// two) and their count in the top byte, as unicode::PutPacked writes them. ASCII 01-7F is
// itself, as the steps copy it; 0 is no code (NUL among them). Read as little-endian words, as
// the vector kernels, which alone use it, run only there.
template <class Target> struct FlatBytes {
    FlatBytes() {
        for (char32_t u = 1; u < Bytes.size(); ++u) {
            const std::uint16_t code = u < 0x80 ? static_cast<std::uint16_t>(u) : Target::CodeOf(u);
            std::uint8_t put[3] = {};
            const int count = code != 0 ? Target::BytesOf(code, put) : 0;
            Bytes[u] =
                static_cast<std::uint32_t>(put[0] | put[1] << 8 | put[2] << 16 | count << 24);
        }
    }
    static const std::uint32_t* Table() {
        static const FlatBytes table;
        return table.Bytes.data();
    }
    std::array<std::uint32_t, 0x10000> Bytes{};
};

template <class Target> struct Utf8SourceRules : NoPairRuns {
    static constexpr bool kKeepsLastBack = false;

    static kernels::Run KernelOf(const kernels::Kernel& kernel) { return kernel.Ascii; }

    bool Idle() const { return reader.Idle(); }

    void UseLineEnds(const kernels::LineEnds& eol) {
        translating_ = eol.Translating;
        marker_ = kernels::Current().Utf8Starts;
        if (marker_ != nullptr) {
            bytes_ = FlatBytes<Target>::Table();
        }
    }

    // Characters whole in the block that the target holds, ASCII among them, each through the
    // table (four-byte ones, which neither target holds, and the byte-order mark go to the
    // steps). CR and LF are copied too while line endings do not translate.
    std::size_t CharacterRun(const std::uint8_t* in, std::size_t i, std::size_t n,
                             std::uint64_t base, frame::PendingOutput& output) const {
        if (marker_ != nullptr) {
            return WindowRun(in, i, n, base, output);
        }
        return ByteRun(in, i, n, base, output);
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
    // The character runs with a vector kernel, a window of 64 bytes at a time from in[i] on
    // (readable to in[n + 64]): the kernel finds the characters that convert and their code
    // points (kernels.h), so that a character's place does not wait on the bytes before it, and
    // each goes through the flat table. The run stops before the first character the kernel
    // leaves out and before one the target lacks.
    std::size_t WindowRun(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint64_t base,
                          frame::PendingOutput& output) const {
        if (base + i == 0 && n >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) {
            return i; // the byte-order mark
        }
        std::uint8_t* const out = output.Data();
        const std::uint32_t* const table = bytes_;
        const bool translating = translating_;
        std::int32_t count = output.OutCount;
        const std::int32_t flushAbove = output.FlushAbove();
        alignas(64) std::uint16_t units[kWindow];
        while (i < n) {
            const kernels::Utf8Window window = marker_(in + i, n - i, translating, units);
            std::uint64_t starts = window.Starts;
            std::size_t end = window.End;
            if (window.After == kernels::Utf8Window::CopyAscii) {
                const auto take =
                    std::min<std::size_t>(end, static_cast<std::size_t>(flushAbove + 1 - count));
                std::memcpy(out + count, in + i, kWindow);
                count += static_cast<std::int32_t>(take);
                i += take;
                if (count > flushAbove) {
                    output.OutCount = count;
                    output.FlushIfFull();
                    count = output.OutCount;
                }
                continue;
            }
            if (flushAbove - count >= static_cast<std::int32_t>(kWindow)) {
                // No character's output is longer than its UTF-8: no flush within the window.
                std::uint8_t* to = out + count; // a pointer: no widening of the count each time
                for (; starts != 0; starts &= starts - 1) {
                    const auto at = static_cast<std::size_t>(std::countr_zero(starts));
                    const std::uint32_t bytes = table[units[at]];
                    if (bytes == 0) {
                        end = at;
                        break;
                    }
                    to += unicode::PutPacked(bytes, to);
                }
                count = static_cast<std::int32_t>(to - out);
            } else {
                for (; starts != 0; starts &= starts - 1) {
                    const auto at = static_cast<std::size_t>(std::countr_zero(starts));
                    const std::uint32_t bytes = table[units[at]];
                    if (bytes == 0) {
                        end = at;
                        break;
                    }
                    count += unicode::PutPacked(bytes, out + count);
                    if (count > flushAbove) {
                        output.OutCount = count;
                        output.FlushIfFull();
                        count = output.OutCount;
                    }
                }
            }
            i += end;
            if (starts != 0 || window.After == kernels::Utf8Window::Stop) {
                break;
            }
        }
        output.OutCount = count;
        return i;
    }

    // The character runs of the scalar path, one byte at a time, with short ASCII between the
    // characters (a longer run goes to the plain runs).
    std::size_t ByteRun(const std::uint8_t* in, std::size_t i, std::size_t n, std::uint64_t base,
                        frame::PendingOutput& output) const {
        RunOutput run(output);
        int ascii = 0; // ASCII bytes copied in a row
        while (n - i >= 2) {
            const std::uint8_t c = in[i];
            if (c < 0x80) {
                if (c == 0 || (translating_ && (c == kCr || c == kLf)) ||
                    ++ascii > kernels::kAsciiInRun) {
                    break;
                }
                *run.End() = c;
                run.Grow(1);
                ++i;
                continue;
            }
            ascii = 0;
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

    static constexpr std::size_t kWindow = 64;

    unicode::Utf8Reader reader;
    bool translating_ = false;
    kernels::Utf8Marker marker_ = nullptr;
    const std::uint32_t* bytes_ = nullptr; // FlatBytes, with the marker
};

} // namespace tavik::utf8
