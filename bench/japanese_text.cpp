/*
 * Generates reproducible pseudo-Japanese text one character at a time. AppendCharacter places line
 * breaks, StartPhrase picks the kind and length of the next phrase, AppendPhraseCharacter picks
 * one character of it, and AppendJis spells a row and cell in EUC-JP or Shift_JIS. Every random
 * choice comes from Below, which advances the single state_, so a seed fixes the whole text, and
 * any added or reordered call changes everything after it. MakeJapaneseText builds the text in
 * memory, and WriteJapaneseTextFile streams the same characters to a file in chunks; both pad the
 * end to an exact byte count.
 */
#include "japanese_text.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace tavik::bench {
namespace {

constexpr std::uint8_t kLf = 0x0A;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
// The most bytes one AppendCharacter call appends; both size loops rely on it to stop before
// overshooting.
constexpr std::size_t kMaxCharacterBytes = 2;

// Cells that JIS X 0208 assigns in the non-kanji rows used for symbols, as [first, last] runs.
struct CellRun {
    int Row;
    int First;
    int Last;
};
constexpr CellRun kSymbolRuns[] = {
    {1, 1, 94},  {2, 1, 14},  {2, 26, 33}, {2, 42, 48}, {2, 60, 74},
    {2, 82, 89}, {2, 94, 94}, {3, 16, 25}, {3, 33, 58}, {3, 65, 90},
    {6, 1, 24},  {6, 33, 56}, {7, 1, 33},  {7, 49, 81}, {8, 1, 32},
};

// Row 1 punctuation of running text: 、 。 ・ 「 」
constexpr int kPunctuationCells[] = {2, 3, 6, 54, 55};
constexpr int kProlongedSoundMark = 28; // ー, row 1

// Rows 47 and 84 end early at cells 51 and 6; every other kanji row runs to cell 94.
int LastKanjiCell(int row) {
    if (row == 47) {
        return 51;
    }
    if (row == 84) {
        return 6;
    }
    return 94;
}

} // namespace

JapaneseText::JapaneseText(TextEncoding encoding, std::uint64_t seed)
    : encoding_(encoding), state_(seed) {
    lineLeft_ = 40 + static_cast<int>(Below(41));
}

// splitmix64: the same numbers on every platform and library, unlike <random>'s distributions.
std::uint32_t JapaneseText::Below(std::uint32_t bound) {
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // The high 32 bits are reduced modulo bound, so bound must be nonzero; for example, Below(4)
    // returns 0 to 3.
    return static_cast<std::uint32_t>((z >> 32) % bound);
}

void JapaneseText::StartPhrase() {
    // Out of 100: 35 kanji, 30 hiragana, 10 katakana, 15 punctuation, 4 ASCII words, 3 digits, 1
    // half-width kana and 2 other symbols.
    const std::uint32_t pick = Below(100);
    endingLeft_ = 0;
    if (pick < 35) {
        phrase_ = Phrase::Kanji;
        phraseLeft_ = 1 + static_cast<int>(Below(3));
        // A compound of 1 to 3 kanji is followed by 0 to 3 hiragana; every other phrase keeps the
        // ending at 0.
        endingLeft_ = static_cast<int>(Below(4));
    } else if (pick < 65) {
        phrase_ = Phrase::Hiragana;
        phraseLeft_ = 1 + static_cast<int>(Below(5));
    } else if (pick < 75) {
        phrase_ = Phrase::Katakana;
        phraseLeft_ = 2 + static_cast<int>(Below(5));
    } else if (pick < 90) {
        phrase_ = Phrase::Symbol;
        phraseLeft_ = 1;
        symbolIsPunctuation_ = true;
    } else if (pick < 94) {
        phrase_ = Phrase::AsciiWord;
        phraseLeft_ = 2 + 2 + static_cast<int>(Below(8)); // a space either side
        phraseLength_ = phraseLeft_;
    } else if (pick < 97) {
        phrase_ = Phrase::Digits;
        phraseLeft_ = 1 + static_cast<int>(Below(4));
    } else if (pick < 98) {
        phrase_ = Phrase::HalfWidthKana;
        phraseLeft_ = 3 + static_cast<int>(Below(4));
    } else {
        phrase_ = Phrase::Symbol;
        phraseLeft_ = 1;
        symbolIsPunctuation_ = false;
    }
}

void JapaneseText::AppendJis(std::vector<std::uint8_t>& out, int row, int cell) const {
    if (encoding_ == TextEncoding::EucJp) {
        // EUC-JP adds 0xA0 to both row and cell, so row 4 cell 2 becomes A4 A2.
        out.push_back(static_cast<std::uint8_t>(0xA0 + row));
        out.push_back(static_cast<std::uint8_t>(0xA0 + cell));
        return;
    }
    // Two rows share one Shift_JIS lead byte; odd rows take trail bytes 40-9E (skipping 7F),
    // even rows 9F-FC.
    const int lead = ((row + 1) >> 1) + (row <= 62 ? 0x80 : 0xC0);
    int trail = 0;
    if ((row & 1) != 0) {
        trail = cell + (cell >= 64 ? 0x40 : 0x3F);
    } else {
        trail = cell + 0x9E;
    }
    out.push_back(static_cast<std::uint8_t>(lead));
    out.push_back(static_cast<std::uint8_t>(trail));
}

void JapaneseText::AppendPhraseCharacter(std::vector<std::uint8_t>& out) {
    // The phrase is used up but endingLeft_ is still above 0, so this emits one hiragana of the
    // kanji compound's ending.
    if (phraseLeft_ == 0) {
        --endingLeft_;
        AppendJis(out, 4, 1 + static_cast<int>(Below(83)));
        return;
    }
    --phraseLeft_;
    switch (phrase_) {
    case Phrase::Kanji: {
        // Three in four kanji come from rows 16-47 and the rest from rows 48-84, each with a cell
        // from 1 to the row's last.
        const int row =
            Below(4) < 3 ? 16 + static_cast<int>(Below(32)) : 48 + static_cast<int>(Below(37));
        AppendJis(out, row,
                  1 + static_cast<int>(Below(static_cast<std::uint32_t>(LastKanjiCell(row)))));
        break;
    }
    case Phrase::Hiragana:
        AppendJis(out, 4, 1 + static_cast<int>(Below(83)));
        break;
    case Phrase::Katakana:
        if (Below(8) == 0) {
            AppendJis(out, 1, kProlongedSoundMark);
        } else {
            AppendJis(out, 5, 1 + static_cast<int>(Below(86)));
        }
        break;
    case Phrase::Symbol:
        if (symbolIsPunctuation_) {
            AppendJis(out, 1, kPunctuationCells[Below(std::size(kPunctuationCells))]);
        } else {
            // A run is chosen first and then a cell within it, so the cells of short runs appear
            // more often than those of long runs.
            const CellRun& run = kSymbolRuns[Below(std::size(kSymbolRuns))];
            AppendJis(out, run.Row,
                      run.First + static_cast<int>(
                                      Below(static_cast<std::uint32_t>(run.Last - run.First + 1))));
        }
        break;
    case Phrase::AsciiWord:
        // phraseLeft_ is already decremented, so the word's first call sees length - 1 and its
        // last sees 0; both of these write spaces.
        if (phraseLeft_ == phraseLength_ - 1 || phraseLeft_ == 0) {
            out.push_back(' ');
        } else {
            out.push_back(static_cast<std::uint8_t>((Below(6) == 0 ? 'A' : 'a') + Below(26)));
        }
        break;
    case Phrase::Digits:
        out.push_back(static_cast<std::uint8_t>('0' + Below(10)));
        break;
    case Phrase::HalfWidthKana: {
        // Half-width katakana take two bytes in EUC-JP, with the 0x8E prefix, but one byte in
        // Shift_JIS, so the byte counts of the two encodings differ.
        const auto kana = static_cast<std::uint8_t>(0xA1 + Below(0xDF - 0xA1 + 1));
        if (encoding_ == TextEncoding::EucJp) {
            out.push_back(0x8E);
        }
        out.push_back(kana);
        break;
    }
    }
}

void JapaneseText::AppendCharacter(std::vector<std::uint8_t>& out) {
    if (lineLeft_ == 0) {
        out.push_back(kLf);
        lineLeft_ = 40 + static_cast<int>(Below(41));
        return;
    }
    --lineLeft_;
    // A new phrase starts only when both the phrase and its hiragana ending are spent.
    if (phraseLeft_ == 0 && endingLeft_ == 0) {
        StartPhrase();
    }
    AppendPhraseCharacter(out);
}

std::vector<std::uint8_t> MakeJapaneseText(TextEncoding encoding, std::size_t bytes,
                                           std::uint64_t seed) {
    std::vector<std::uint8_t> out;
    if (bytes == 0) {
        return out;
    }
    out.reserve(bytes + kMaxCharacterBytes);
    JapaneseText text(encoding, seed);
    // The loop appends only while at least 3 bytes remain, and each character adds at most 2. So
    // the text ends at no more than bytes - 1, and resize only pads with spaces, never cutting a
    // character. For example, bytes = 1 gives just the LF; bytes = 0 returns early above, because
    // bytes - 1 would wrap.
    while (out.size() + kMaxCharacterBytes < bytes) {
        text.AppendCharacter(out);
    }
    out.resize(bytes - 1, ' ');
    out.push_back(kLf);
    return out;
}

void WriteJapaneseTextFile(const std::string& path, TextEncoding encoding, std::uint64_t bytes,
                           std::uint64_t seed) {
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"),
                                                                  &std::fclose);
    if (!file) {
        throw std::runtime_error("cannot create " + path);
    }
    const auto put = [&](const std::vector<std::uint8_t>& chunk) {
        if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size()) {
            throw std::runtime_error("cannot write " + path);
        }
    };
    JapaneseText text(encoding, seed);
    std::vector<std::uint8_t> chunk;
    chunk.reserve(kChunkBytes + kMaxCharacterBytes);
    std::uint64_t written = 0;
    // This is the same stopping rule as MakeJapaneseText with written counted in, so the file
    // holds the same bytes as MakeJapaneseText given the same arguments. A chunk is written out
    // once it reaches 1 MiB.
    while (bytes > 0 && written + chunk.size() + kMaxCharacterBytes < bytes) {
        text.AppendCharacter(chunk);
        if (chunk.size() >= kChunkBytes) {
            put(chunk);
            written += chunk.size();
            chunk.clear();
        }
    }
    if (bytes > 0) {
        // The loop's bound makes bytes - written - 1 at least the chunk's size, so this only pads;
        // a request of 0 bytes leaves the file empty.
        chunk.resize(static_cast<std::size_t>(bytes - written - 1), ' ');
        chunk.push_back(kLf);
        put(chunk);
    }
    // fwrite may still hold data in its buffer, so the flush reports any write failure; the
    // unique_ptr closes the file on every path.
    if (std::fflush(file.get()) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace tavik::bench
