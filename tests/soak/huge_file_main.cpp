// A file larger than 4 GiB through the batch, both ways, with fixed memory. The file is sparse:
// Japanese text at its start, across the 2 GiB and 4 GiB marks, and at its end, zero bytes in
// between. EUC-JP to Shift_JIS (LF to CR+LF), then the result back (CR+LF to LF). Each output is
// compared, streaming, with the reference model of its pieces (the conversion forced, the zeros
// being no text); the peak resident memory during each conversion must stay within a fixed bound.
//
//   tavik_soak_huge [--dir PATH] [--seed S]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "convert/convert.h"
#include "tests/model/reference_converters.h"

namespace tavik::soak {
namespace {
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
constexpr std::uint64_t kFileBytes = 4 * kGiB + 256 * 1024 * 1024 + 12345;
constexpr long kRssLimitKiB = 24 * 1024; // growth allowed during one conversion
constexpr std::uint64_t kDiskNeededBytes = 2 * kFileBytes + kGiB;

// The file as pieces: text, or a run of zero bytes.
struct Piece {
    Bytes Text;
    std::uint64_t Zeros = 0;
};
using Layout = std::vector<Piece>;

// Whole characters only, so that no piece leaves a pair open for the zeros after it: words,
// hiragana, kanji, half-width katakana after SS2, LF line endings.
Bytes WholeEucText(std::mt19937_64& rng, std::size_t atLeast) {
    Bytes text;
    auto pick = [&](int low, int high) {
        return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(low, high)(rng));
    };
    while (text.size() < atLeast) {
        switch (pick(0, 4)) {
        case 0:
            text.insert(text.end(), {pick(0xA4, 0xA5), pick(0xA1, 0xF3)});
            break;
        case 1:
            text.insert(text.end(), {pick(0xB0, 0xF4), pick(0xA1, 0xFE)});
            break;
        case 2:
            text.insert(text.end(), {0x8E, pick(0xA1, 0xDF)});
            break;
        case 3:
            text.insert(text.end(), {pick('a', 'z'), pick('a', 'z'), ' '});
            break;
        default:
            text.push_back(0x0A);
        }
    }
    return text;
}

// Text at the start, across 2 GiB and 4 GiB, and at the end.
Layout SourceLayout(std::mt19937_64& rng) {
    Layout layout;
    std::uint64_t at = 0;
    auto textAt = [&](std::uint64_t start, std::size_t bytes) {
        layout.push_back({{}, start - at});
        layout.push_back({WholeEucText(rng, bytes), 0});
        at = start + layout.back().Text.size();
    };
    textAt(0, 70000);
    textAt(2 * kGiB - 3000, 6000);
    textAt(4 * kGiB - 2001, 5000);
    const std::size_t tail = 40000;
    textAt(kFileBytes - tail - 3, tail); // ends at kFileBytes, give or take a character
    return layout;
}

std::uint64_t SizeOf(const Layout& layout) {
    std::uint64_t size = 0;
    for (const auto& piece : layout) {
        size += piece.Text.size() + piece.Zeros;
    }
    return size;
}

void WriteSparse(const fs::path& path, const Layout& layout) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(SizeOf(layout))) != 0) {
        throw std::runtime_error("cannot create " + path.string());
    }
    std::uint64_t at = 0;
    for (const auto& piece : layout) {
        if (!piece.Text.empty() &&
            ::pwrite(fd, piece.Text.data(), piece.Text.size(), static_cast<off_t>(at)) !=
                static_cast<ssize_t>(piece.Text.size())) {
            throw std::runtime_error("cannot write " + path.string());
        }
        at += piece.Text.size() + piece.Zeros;
    }
    ::close(fd);
}

// The model's output for a file made of these pieces. Zero bytes are ordinary bytes that no
// line-ending setting touches, and no text piece leaves anything pending, so each piece converts
// on its own; only the end of the whole file has its own rule (EUC-JP to Shift_JIS appends 1A;
// Shift_JIS to EUC-JP leaves a final 1A out).
Layout ExpectedLayout(int direction, const Layout& source, int srcEol, int dstEol) {
    Layout expected;
    for (const auto& piece : source) {
        if (piece.Text.empty()) {
            expected.push_back(piece);
            continue;
        }
        Bytes text = model::ModelConvert(direction, piece.Text, srcEol, dstEol);
        if (direction == 0) {
            text.pop_back(); // the end-of-file mark belongs to the whole file
        }
        expected.push_back({std::move(text), 0});
    }
    if (direction == 0) {
        expected.push_back({{0x1A}, 0});
    } else if (!expected.empty() && !expected.back().Text.empty() &&
               expected.back().Text.back() == 0x1A) {
        expected.back().Text.pop_back();
    }
    return expected;
}

// Streams the file past the expected pieces; returns the offset of the first difference, or -1.
std::int64_t FirstDifference(const fs::path& path, const Layout& expected) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    std::uint64_t offset = 0;
    for (const auto& piece : expected) {
        std::uint64_t left = piece.Text.empty() ? piece.Zeros : piece.Text.size();
        std::uint64_t inPiece = 0;
        while (left > 0) {
            const auto want =
                static_cast<std::streamsize>(std::min<std::uint64_t>(left, chunk.size()));
            in.read(chunk.data(), want);
            if (in.gcount() != want) {
                return static_cast<std::int64_t>(offset + static_cast<std::uint64_t>(in.gcount()));
            }
            for (std::streamsize i = 0; i < want; ++i) {
                const auto got = static_cast<std::uint8_t>(chunk[static_cast<std::size_t>(i)]);
                const std::uint8_t wanted = piece.Text.empty() ? 0 : piece.Text[inPiece + i];
                if (got != wanted) {
                    return static_cast<std::int64_t>(offset + static_cast<std::uint64_t>(i));
                }
            }
            offset += static_cast<std::uint64_t>(want);
            inPiece += static_cast<std::uint64_t>(want);
            left -= static_cast<std::uint64_t>(want);
        }
    }
    if (in.peek() != std::char_traits<char>::eof()) {
        return static_cast<std::int64_t>(offset);
    }
    return -1;
}

long PeakRssKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class NoStatus : public StatusSink {
public:
    void SetState(const std::string&) override {}
    void SetFile(const std::string&) override {}
    void Repaint() override {}
};

bool ConvertAndCheck(const fs::path& file, int direction, int srcEol, int dstEol,
                     const Layout& expected) {
    const long rssBefore = PeakRssKiB();
    NoStatus status;
    // Forced: the zeros between the pieces of text are no text, and the batch would otherwise
    // leave the file unchanged (as it should) instead of running 4 GiB through the converters.
    BatchControl control;
    control.Force = true;
    ConvertBatch({{file.string(), true}}, direction, srcEol, dstEol, status, control);
    const long rssAfter = PeakRssKiB();
    const std::int64_t difference = FirstDifference(file, expected);
    const auto size = fs::file_size(file);
    std::printf("huge: %s, eol %d->%d: %llu bytes out, peak RSS %ld KiB before, %ld KiB after "
                "(growth %ld KiB, allowed %ld)%s\n",
                direction == 0 ? "EUC to SJIS" : "SJIS to EUC", srcEol, dstEol,
                static_cast<unsigned long long>(size), rssBefore, rssAfter, rssAfter - rssBefore,
                kRssLimitKiB, difference < 0 ? ", matches the model" : "");
    if (difference >= 0) {
        std::printf("huge: FAULT: the output differs from the model at byte %lld\n",
                    static_cast<long long>(difference));
    }
    return difference < 0 && rssAfter - rssBefore <= kRssLimitKiB;
}

int Run(const fs::path& dir, std::uint64_t seed) {
    fs::create_directories(dir);
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) == 0 &&
        static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize < kDiskNeededBytes) {
        std::printf("huge: skipped: %s has less than %llu bytes free\n", dir.c_str(),
                    static_cast<unsigned long long>(kDiskNeededBytes));
        return EXIT_SUCCESS;
    }
    std::mt19937_64 rng(seed);
    const Layout source = SourceLayout(rng);
    const fs::path file = dir / "huge text.txt";
    WriteSparse(file, source);
    std::printf("huge: %llu-byte sparse file, text at 0, 2 GiB and 4 GiB and at the end\n",
                static_cast<unsigned long long>(SizeOf(source)));

    const Layout sjis = ExpectedLayout(0, source, 3, 1);
    bool ok = ConvertAndCheck(file, 0, 3, 1, sjis);
    if (ok) {
        ok = ConvertAndCheck(file, 1, 1, 3, ExpectedLayout(1, sjis, 1, 3));
    }
    fs::remove(file);
    fs::remove(dir / "huge text.txt.bak");
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace
} // namespace tavik::soak

int main(int argc, char** argv) {
    std::filesystem::path dir = "/var/tmp/tavik-soak-huge";
    std::uint64_t seed = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--dir") {
            dir = argv[i + 1];
        } else if (arg == "--seed") {
            seed = std::stoull(argv[i + 1]);
        }
    }
    try {
        return tavik::soak::Run(dir, seed);
    } catch (const std::exception& error) {
        std::cerr << "huge: " << error.what() << "\n";
        return EXIT_FAILURE;
    }
}
