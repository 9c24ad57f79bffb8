// How often the detection (convert/detect.h) names the right encoding, by the length of the text:
// labelled samples cut from UTF-8 corpora, each taken to EUC-JP (glibc's EUC-JP-MS), Shift_JIS
// (CP932) and UTF-8, and cut at a character boundary to at most LENGTH bytes; each sample starts
// at a non-ASCII character, so that none is plain ASCII. Files named after --binary are cut at
// random offsets and labelled binary.
//
//   detect_rate [--samples N] [--seed S] [--show-wrong] CORPUS.utf8... [--binary FILE...]
//
// Prints one table: per length and label, the share read right, read as ambiguous, and read
// wrong (as another encoding, binary or another encoding for text); --show-wrong prints each
// sample read wrong on the standard error.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <iconv.h>

#include "convert/detect.h"

namespace {

using tavik::TextReading;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kLengths[] = {2,   3,    4,    5,    6,    8,     10,    12,
                                    16,  24,   32,   48,   64,   96,    128,   256,
                                    512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Label {
    const char* Name;
    const char* Iconv; // null for UTF-8 as it is
    TextReading Reading;
};

constexpr Label kLabels[] = {{"EUC-JP", "EUC-JP-MS", TextReading::EucJp},
                             {"Shift_JIS", "CP932", TextReading::ShiftJis},
                             {"UTF-8", nullptr, TextReading::Utf8}};

// The UTF-8 text taken to the label's encoding; characters it lacks are left out.
Bytes Encode(const Label& label, const std::uint8_t* text, std::size_t n) {
    if (label.Iconv == nullptr) {
        return Bytes(text, text + n);
    }
    iconv_t cd = iconv_open(label.Iconv, "UTF-8");
    Bytes out(n * 2 + 16);
    char* in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(text));
    std::size_t inLeft = n;
    char* to = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno != EILSEQ) {
            break; // a character cut off at the window's end
        }
        do { // skip the character iconv cannot take
            ++in;
            --inLeft;
        } while (inLeft > 0 && (static_cast<std::uint8_t>(*in) & 0xC0) == 0x80);
    }
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// The length of the character that starts with `b` in the label's encoding.
std::size_t CharLength(const Label& label, std::uint8_t b) {
    if (b < 0x80) {
        return 1;
    }
    switch (label.Reading) {
    case TextReading::EucJp:
        return b == 0x8F ? 3 : 2;
    case TextReading::ShiftJis:
        return b >= 0xA1 && b <= 0xDF ? 1 : 2;
    default:
        return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    }
}

// Cuts the encoded text to at most `length` bytes at a character boundary.
void CutTo(const Label& label, Bytes& text, std::size_t length) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t next = i + CharLength(label, text[i]);
        if (next > length) {
            break;
        }
        i = next;
    }
    text.resize(i);
}

struct Tally {
    std::uint64_t Right = 0;
    std::uint64_t Ambiguous = 0;
    std::uint64_t Wrong = 0;
    std::uint64_t Total() const { return Right + Ambiguous + Wrong; }
};

void Count(Tally& tally, TextReading read, TextReading expected) {
    if (read == expected) {
        ++tally.Right;
    } else if (read == TextReading::Ambiguous) {
        ++tally.Ambiguous;
    } else {
        ++tally.Wrong;
    }
}

double Percent(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

// A sample of the corpus: from a non-ASCII character at a random place, about `length` bytes
// after encoding.
bool CutSample(const Bytes& corpus, const Label& label, std::size_t length, std::mt19937_64& rng,
               Bytes& sample) {
    std::uniform_int_distribution<std::size_t> at(0, corpus.size() - 1);
    std::size_t start = at(rng);
    while (start < corpus.size() && corpus[start] < 0xC0) {
        ++start;
    }
    if (start >= corpus.size()) {
        return false;
    }
    const std::size_t window = std::min(corpus.size() - start, length * 2 + 8);
    sample = Encode(label, corpus.data() + start, window);
    CutTo(label, sample, length);
    return !sample.empty() && sample.size() >= std::min<std::size_t>(length, 2) &&
           sample[0] >= 0x80;
}

// A sample read wrong, on the standard error: its label, the reading and its first bytes.
void ShowWrong(const Label& label, TextReading read, const Bytes& sample) {
    std::fprintf(stderr, "%zu %s read as %s:", sample.size(), label.Name,
                 std::string(tavik::ReadingName(read)).c_str());
    for (std::size_t i = 0; i < std::min<std::size_t>(sample.size(), 24); ++i) {
        std::fprintf(stderr, " %02X", sample[i]);
    }
    std::fprintf(stderr, "\n");
}

} // namespace

int main(int argc, char** argv) {
    std::size_t samples = 1000;
    std::uint64_t seed = 1;
    std::vector<std::string> corpora;
    std::vector<std::string> binaries;
    bool binary = false;
    bool showWrong = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--samples" && i + 1 < argc) {
            samples = std::stoul(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::stoull(argv[++i]);
        } else if (arg == "--show-wrong") {
            showWrong = true;
        } else if (arg == "--binary") {
            binary = true;
        } else {
            (binary ? binaries : corpora).push_back(arg);
        }
    }
    if (corpora.empty()) {
        std::fprintf(stderr, "usage: detect_rate [--samples N] [--seed S] CORPUS.utf8... "
                             "[--binary FILE...]\n");
        return 2;
    }
    std::vector<Bytes> texts;
    for (const std::string& path : corpora) {
        texts.push_back(ReadAll(path));
    }
    std::vector<Bytes> blobs;
    for (const std::string& path : binaries) {
        blobs.push_back(ReadAll(path));
    }
    std::mt19937_64 rng(seed);
    std::printf("%7s  %-9s %7s %9s %11s %8s\n", "length", "label", "samples", "right %",
                "ambiguous %", "wrong %");
    Bytes sample;
    for (const std::size_t length : kLengths) {
        Tally all;
        for (const Label& label : kLabels) {
            Tally tally;
            for (const Bytes& text : texts) {
                for (std::size_t s = 0; s < samples; ++s) {
                    if (!CutSample(text, label, length, rng, sample)) {
                        continue;
                    }
                    const TextReading read = tavik::DetectText(sample);
                    Count(tally, read, label.Reading);
                    Count(all, read, label.Reading);
                    if (showWrong && read != label.Reading && read != TextReading::Ambiguous) {
                        ShowWrong(label, read, sample);
                    }
                }
            }
            std::printf(
                "%7zu  %-9s %7llu %9.2f %11.2f %8.2f\n", length, label.Name,
                static_cast<unsigned long long>(tally.Total()), Percent(tally.Right, tally.Total()),
                Percent(tally.Ambiguous, tally.Total()), Percent(tally.Wrong, tally.Total()));
        }
        if (!blobs.empty()) {
            Tally tally;
            for (const Bytes& blob : blobs) {
                if (blob.size() < length) {
                    continue;
                }
                std::uniform_int_distribution<std::size_t> at(0, blob.size() - length);
                for (std::size_t s = 0; s < samples; ++s) {
                    const std::size_t start = at(rng);
                    const TextReading read = tavik::DetectText(
                        std::span<const std::uint8_t>(blob.data() + start, length));
                    Count(tally, read, TextReading::Binary);
                }
            }
            std::printf(
                "%7zu  %-9s %7llu %9.2f %11.2f %8.2f\n", length, "binary",
                static_cast<unsigned long long>(tally.Total()), Percent(tally.Right, tally.Total()),
                Percent(tally.Ambiguous, tally.Total()), Percent(tally.Wrong, tally.Total()));
        }
        std::printf("%7zu  %-9s %7llu %9.2f %11.2f %8.2f\n", length, "all text",
                    static_cast<unsigned long long>(all.Total()), Percent(all.Right, all.Total()),
                    Percent(all.Ambiguous, all.Total()), Percent(all.Wrong, all.Total()));
    }
    return 0;
}
