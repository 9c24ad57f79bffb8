#pragma once
// Helpers shared by the engine's tests: byte strings, a hex-diff assertion, temporary folders,
// and a status sink that records what the batch reports.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"

namespace tavik::test {

using Bytes = std::vector<std::uint8_t>;

// Bytes from a string of hex pairs: "A4 A2 0A".
Bytes Hex(std::string_view hex);
// The bytes of a string, as they are.
Bytes Raw(std::string_view text);
// Both byte strings as hex, with the first difference marked.
std::string HexDiff(const Bytes& expected, const Bytes& actual);

// EXPECT_PRED_FORMAT2-style comparison that prints a hex diff.
testing::AssertionResult BytesEqual(const char* expectedExpr, const char* actualExpr,
                                    const Bytes& expected, const Bytes& actual);
#define EXPECT_BYTES_EQ(expected, actual)                                                          \
    EXPECT_PRED_FORMAT2(::tavik::test::BytesEqual, expected, actual)

// Names parameterized tests after the row's Name, and prints the row as that name.
struct RowName {
    template <class Row> std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return info.param.Name;
    }
};
template <class Row>
requires requires(const Row& row) {
    row.Name;
}
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.Name;
}

Bytes ReadAll(const std::filesystem::path& path);
void WriteAll(const std::filesystem::path& path, const Bytes& bytes);

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The bytes in hex, each followed by a space: "82 A0 0D ".
inline std::string Printed(const Bytes& bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", b);
        text += hex;
    }
    return text;
}

// `a` followed by `b`.
inline Bytes Joined(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

// Runs one converter over `input` through real files, the way the batch does.
Bytes RunConverter(ConvertType type, const Bytes& input, EolKind srcEol, EolKind dstEol);

// Everything the batch reports, in order: "state: Busy", "file:a.txt", "repaint".
class RecordingSink : public StatusSink {
public:
    void SetState(const std::string& text) override { Calls.push_back("state:" + text); }
    void SetFile(const std::string& text) override { Calls.push_back("file:" + text); }
    void Repaint() override { Calls.push_back("repaint"); }
    std::vector<std::string> Calls;
};

} // namespace tavik::test
