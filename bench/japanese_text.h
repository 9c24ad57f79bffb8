#pragma once
// Generated text that looks like Japanese prose, for the benchmarks: kanji compounds from every
// kanji row of JIS X 0208 (rows 16-84) with hiragana endings, katakana words, punctuation, now and
// then symbols of rows 1-8, ASCII words and digits between spaces, and half-width katakana. Lines
// hold 40 to 80 characters and end in LF.
//
// The same seed gives the same characters, and both encodings spell the same characters, so an
// EUC-JP text and a Shift_JIS text of one seed differ only in their bytes. Every character is one
// that JIS X 0208 assigns (or ASCII without backslash and tilde, or a half-width katakana), so
// glibc iconv converts the whole text without refusing any of it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavik::bench {

enum class TextEncoding { EucJp, ShiftJis };

inline constexpr std::uint64_t kTextSeed = 0x7461766B; // "tavk"

// A stream of characters, one call at a time.
class JapaneseText {
public:
    JapaneseText(TextEncoding encoding, std::uint64_t seed);

    // Appends the bytes of the next character (1 or 2 bytes, LF included).
    void AppendCharacter(std::vector<std::uint8_t>& out);

private:
    enum class Phrase { Kanji, Hiragana, Katakana, AsciiWord, Digits, HalfWidthKana, Symbol };

    std::uint32_t Below(std::uint32_t bound);
    void StartPhrase();
    void AppendJis(std::vector<std::uint8_t>& out, int row, int cell) const;
    void AppendPhraseCharacter(std::vector<std::uint8_t>& out);

    TextEncoding encoding_;
    std::uint64_t state_;
    Phrase phrase_ = Phrase::Kanji;
    int phraseLeft_ = 0;   // characters left in the current phrase
    int phraseLength_ = 0; // characters of the current ASCII word, its two spaces included
    int endingLeft_ = 0;   // hiragana that follow a kanji compound
    int lineLeft_ = 0;     // characters left before the next LF
    bool symbolIsPunctuation_ = true;
};

// Exactly `bytes` bytes of text: whole characters, padded with ASCII spaces and a final LF.
std::vector<std::uint8_t> MakeJapaneseText(TextEncoding encoding, std::size_t bytes,
                                           std::uint64_t seed = kTextSeed);

// Writes exactly `bytes` bytes of text to a new file at `path`, in chunks of 1 MiB, so that any
// size fits in fixed memory. Throws std::runtime_error when the file cannot be written.
void WriteJapaneseTextFile(const std::string& path, TextEncoding encoding, std::uint64_t bytes,
                           std::uint64_t seed = kTextSeed);

} // namespace tavik::bench
