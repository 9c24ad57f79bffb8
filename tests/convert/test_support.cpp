/*
 * Test helpers that turn hex text and strings into byte vectors, compare byte vectors with a hex
 * excerpt around their first difference, read and write whole files, and give a temporary folder
 * that is deleted with its contents when destroyed. RunConverter ties these together. It writes
 * the input to "src" in a fresh TempDir, runs ConvertStream into "dst" with the given line-ending
 * kinds, closes both files and returns the bytes of "dst". HexDiff finds the first differing
 * index, and HexOf prints a window of each vector around it.
 */
#include "test_support.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

namespace tavik::test {
namespace fs = std::filesystem;

Bytes Hex(std::string_view hex) {
    Bytes out;
    int nibbles = 0;
    unsigned value = 0;
    for (const char ch : hex) {
        unsigned digit;
        if (ch >= '0' && ch <= '9') {
            digit = static_cast<unsigned>(ch - '0');
        } else if (ch >= 'A' && ch <= 'F') {
            digit = static_cast<unsigned>(ch - 'A' + 10);
        } else if (ch >= 'a' && ch <= 'f') {
            digit = static_cast<unsigned>(ch - 'a' + 10);
        } else {
            // Any other character, spaces included, is skipped, so "A4 A2" and "a4a2" give the
            // same two bytes.
            continue;
        }
        value = value * 16 + digit;
        if (++nibbles == 2) {
            out.push_back(static_cast<std::uint8_t>(value));
            nibbles = 0;
            value = 0;
        }
    }
    // A nibble left over means the digits were odd in number, so nothing partial is returned.
    if (nibbles != 0) {
        throw std::invalid_argument("odd number of hex digits");
    }
    return out;
}

Bytes Raw(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

namespace {

std::string HexOf(const Bytes& bytes, std::size_t mark) {
    std::ostringstream out;
    constexpr std::size_t kShown = 48;
    // The window is 48 bytes and starts 24 before the mark. A mark of 100 shows bytes 76 to 123
    // with byte 100 bracketed, and any mark of 24 or less starts at byte 0.
    const std::size_t from = mark > kShown / 2 ? mark - kShown / 2 : 0;
    if (from > 0) {
        out << "... ";
    }
    for (std::size_t i = from; i < bytes.size() && i < from + kShown; ++i) {
        char cell[8];
        // When the mark equals the vector's size, as for the shorter of two vectors where one is a
        // prefix of the other, no byte is bracketed.
        std::snprintf(cell, sizeof cell, i == mark ? "[%02X] " : "%02X ", bytes[i]);
        out << cell;
    }
    if (from + kShown < bytes.size()) {
        out << "...";
    }
    return out.str();
}

} // namespace

std::string HexDiff(const Bytes& expected, const Bytes& actual) {
    std::size_t first = 0;
    // Stops at the shorter size when one vector is a prefix of the other.
    while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
        ++first;
    }
    std::ostringstream out;
    out << "first difference at byte " << first << " (sizes " << expected.size() << " and "
        << actual.size() << ")\n  expected: " << HexOf(expected, first)
        << "\n  actual:   " << HexOf(actual, first);
    return out.str();
}

testing::AssertionResult BytesEqual(const char* expectedExpr, const char* actualExpr,
                                    const Bytes& expected, const Bytes& actual) {
    if (expected == actual) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << expectedExpr << " != " << actualExpr << ": " << HexDiff(expected, actual);
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

TempDir::TempDir() {
    std::random_device seed;
    // create_directory returns false for a name that already exists, so a clash just draws another
    // random name, up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate = fs::temp_directory_path() / ("tavik-test-" + std::to_string(seed()));
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Read-only files and folders left by a test must not stop the clean-up.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Symlinks are skipped because chmod follows them and would change files outside the
        // folder.
        if (!it->is_symlink(ignored)) {
            ::chmod(it->path().c_str(), it->is_directory(ignored) ? 0755 : 0644);
        }
    }
    // Errors are swallowed so the destructor never throws.
    fs::remove_all(path_, ignored);
}

Bytes RunConverter(ConvertType type, const Bytes& input, EolKind srcEol, EolKind dstEol) {
    TempDir dir;
    WriteAll(dir / "src", input);
    ConvertJob job;
    job.SrcEol = srcEol;
    job.DstEol = dstEol;
    job.SrcFile.Open((dir / "src").string());
    job.DstFile.Create((dir / "dst").string());
    ConvertStream(job, type);
    // Both files are closed before "dst" is read, so all written bytes are on disk.
    job.SrcFile.Close();
    job.DstFile.Close();
    return ReadAll(dir / "dst");
}

} // namespace tavik::test
