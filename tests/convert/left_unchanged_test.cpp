// The batch's guard on real folders: a file that is not text of the source encoding, or that
// holds a character the target lacks, is left exactly as it was (the file, its old backup, the
// folder), reported with the reason, what it reads as and the first place; the batch goes on;
// Force converts it anyway. Every row runs under every kernel the processor has. A FILE.bak
// ticked beside its FILE is skipped as its backup; listed alone it converts.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/convert.h"
#include "convert/detect.h"
#include "convert/kernels.h"
#include "platform/runtime/io_error.h"
#include "test_support.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Hex;
using test::PrintTo;
using test::ReadAll;
using test::RecordingSink;
using test::TempDir;
using test::WriteAll;

const Bytes kOldBackup = test::Raw("an older generation");

std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        files[e.path().filename().string()] = ReadAll(e.path());
    }
    return files;
}

std::vector<FileReport> RunBatch(const std::vector<TargetEntry>& entries, ConvertType type,
                                 bool force = false) {
    std::vector<FileReport> reports;
    BatchControl control;
    control.Force = force;
    control.OnFile = [&](const FileReport& r) { reports.push_back(r); };
    RecordingSink sink;
    ConvertBatch(entries, type, 0, 0, sink, control);
    return reports;
}

Bytes Repeated(const Bytes& piece, std::size_t times) {
    Bytes text;
    for (std::size_t i = 0; i < times; ++i) {
        text.insert(text.end(), piece.begin(), piece.end());
    }
    return text;
}

Bytes Then(Bytes text, const Bytes& tail) {
    text.insert(text.end(), tail.begin(), tail.end());
    return text;
}

struct UnfaithfulRow {
    const char* Name;
    ConvertType Source;
    Bytes Text;
    Unfaithful Why;
    TextReading ReadsAs;
    std::uint64_t Offset;
    std::uint64_t Line;
    std::uint64_t Column;
    std::uint8_t FirstByte; // the first byte of what is there
};

const Bytes kEucLine = Hex("A4 A2 A4 A4 A4 A6 0A"); // あいう LF, 7 bytes

const UnfaithfulRow kRows[] = {
    {"utf8_given_as_euc", 0, Hex("41 0A E3 81 93 E3 82 93 E3 81 AB E3 81 A1 E3 81 AF 0A"),
     Unfaithful::NotSourceText, TextReading::Utf8, 2, 2, 1, 0xE3},
    {"sjis_given_as_euc", 0, Hex("82 B1 82 F1 82 C9 82 BF 82 CD 0A 1A"), Unfaithful::NotSourceText,
     TextReading::ShiftJis, 0, 1, 1, 0x82},
    {"binary_given_as_euc", 0, Hex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52"),
     Unfaithful::NotSourceText, TextReading::Binary, 0, 1, 1, 0x89},
    {"utf8_given_as_sjis", 1, Hex("E3 81 82 0A"), Unfaithful::NotSourceText, TextReading::Utf8, 2,
     1, 3, 0x82},
    {"euc_given_as_sjis", 1, Hex("A4 B3 A4 F3 0A"), Unfaithful::NotSourceText, TextReading::EucJp,
     3, 1, 4, 0xF3},
    {"jis_x_0212_character_cp932_lacks", 0, Hex("A4 A2 A4 A4 0A 8F B0 A1 41 0A"),
     Unfaithful::TargetLacks, TextReading::EucJp, 5, 2, 1, 0x8F},
    {"lone_lead_byte_at_the_end", 0, Hex("A4 A2 A4 A4 A4 A6 A4 A8 41 B0"),
     Unfaithful::NotSourceText, TextReading::EucJp, 9, 1, 10, 0xB0},
    // 10,000 lines (70,000 bytes) of valid text, then one byte that is no EUC-JP.
    {"invalid_only_after_the_first_64_kib", 0, Then(Repeated(kEucLine, 10000), Hex("41 FF 0A")),
     Unfaithful::NotSourceText, TextReading::EucJp, 70001, 10001, 2, 0xFF},
};

struct KernelRow {
    std::string Name;
    bool RunsHere;
};

// Every kernel of the build, the scalar path included: those the processor runs, then the others.
std::vector<KernelRow> EveryKernel() {
    std::vector<KernelRow> rows;
    for (const kernels::Kernel& kernel : kernels::Available()) {
        rows.push_back({kernel.Name, true});
    }
    for (const std::string& name : kernels::NotRunHere()) {
        rows.push_back({name, false});
    }
    return rows;
}

class LeftUnchanged : public testing::TestWithParam<std::tuple<UnfaithfulRow, KernelRow>> {
protected:
    void SetUp() override {
        const KernelRow& kernel = std::get<1>(GetParam());
        if (!kernel.RunsHere) {
            GTEST_SKIP() << "untested: this processor does not run the " << kernel.Name
                         << " kernel";
        }
        ASSERT_EQ(kernel.Name, kernels::Use(kernel.Name).Name);
    }
    void TearDown() override { kernels::Use(""); }
};

TEST_P(LeftUnchanged, FileAndOldBackupStayByteForByte) {
    const UnfaithfulRow& row = std::get<0>(GetParam());
    TempDir dir;
    WriteAll(dir / "f.txt", row.Text);
    WriteAll(dir / "f.txt.bak", kOldBackup);
    WriteAll(dir / "after.txt", kEucLine);
    const auto before = Snapshot(dir.Path());

    const auto reports = RunBatch({{(dir / "f.txt").string(), true}}, row.Source);

    ASSERT_EQ(reports.size(), 1u);
    const FileReport& r = reports[0];
    EXPECT_EQ(r.Outcome, FileOutcome::LeftUnchanged);
    EXPECT_EQ(r.Check.Why, row.Why);
    EXPECT_EQ(ReadingName(r.Check.ReadsAs), ReadingName(row.ReadsAs));
    EXPECT_EQ(r.Check.Where.Offset, row.Offset);
    EXPECT_EQ(r.Check.Where.Line, row.Line);
    EXPECT_EQ(r.Check.Where.Column, row.Column);
    ASSERT_GE(r.Check.Where.ByteCount, 1);
    EXPECT_EQ(r.Check.Where.Bytes[0], row.FirstByte);
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Rows, LeftUnchanged,
                         testing::Combine(testing::ValuesIn(kRows),
                                          testing::ValuesIn(EveryKernel())),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).Name) + "_" +
                                    std::get<1>(param.param).Name;
                         });

class Guard : public testing::Test {};

// The batch goes on after a file left unchanged, and reports every entry in list order.
TEST_F(Guard, BatchGoesOnAfterAFileLeftUnchanged) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEucLine);
    WriteAll(dir / "u.txt", Hex("E3 81 82 0A"));
    WriteAll(dir / "b.txt", kEucLine);
    const auto reports = RunBatch({{(dir / "a.txt").string(), true},
                                   {(dir / "u.txt").string(), true},
                                   {(dir / "b.txt").string(), true}},
                                  0);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].Outcome, FileOutcome::Converted);
    EXPECT_EQ(reports[1].Outcome, FileOutcome::LeftUnchanged);
    EXPECT_EQ(reports[2].Outcome, FileOutcome::Converted);
    EXPECT_BYTES_EQ(Hex("E3 81 82 0A"), ReadAll(dir / "u.txt"));
    EXPECT_FALSE(fs::exists(dir / "u.txt.bak"));
    EXPECT_BYTES_EQ(Hex("82 A0 82 A2 82 A4 0A 1A"), ReadAll(dir / "b.txt"));
}

// Force converts it as the plain arithmetic does, keeping the original as FILE.bak.
TEST_F(Guard, ForceConvertsAnyway) {
    TempDir dir;
    const Bytes utf8 = Hex("E3 81 82 0A");
    WriteAll(dir / "u.txt", utf8);
    const auto reports = RunBatch({{(dir / "u.txt").string(), true}}, 0, true);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Outcome, FileOutcome::Converted);
    EXPECT_BYTES_EQ(utf8, ReadAll(dir / "u.txt.bak"));
    EXPECT_NE(utf8, ReadAll(dir / "u.txt"));
}

} // namespace

// These need no faithfulness check from the converters.
namespace {

// Pure ASCII converts as always: only the end-of-file mark is added.
TEST(AsciiText, ConvertsAsAlways) {
    TempDir dir;
    WriteAll(dir / "a.txt", test::Raw("plain text\n"));
    const auto reports = RunBatch({{(dir / "a.txt").string(), true}}, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Outcome, FileOutcome::Converted);
    EXPECT_BYTES_EQ(test::Raw("plain text\n\x1A"), ReadAll(dir / "a.txt"));
}

// "select all" after a first run lists each FILE.bak beside its FILE: the second run leaves the
// files as already converted and skips the backups, without stopping.
TEST(ListedBackup, TickedBesideItsFileIsSkippedAsItsBackup) {
    TempDir dir;
    const Bytes euc = kEucLine;
    WriteAll(dir / "a.txt", euc);
    WriteAll(dir / "b.txt", euc);
    ASSERT_EQ(
        RunBatch({{(dir / "a.txt").string(), true}, {(dir / "b.txt").string(), true}}, 0).size(),
        2u);
    const auto before = Snapshot(dir.Path());
    const auto reports = RunBatch({{(dir / "a.txt").string(), true},
                                   {(dir / "a.txt.bak").string(), true},
                                   {(dir / "b.txt.bak").string(), true},
                                   {(dir / "b.txt").string(), true}},
                                  0);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].Outcome, FileOutcome::AlreadyConverted);
    EXPECT_EQ(reports[1].Outcome, FileOutcome::Skipped);
    EXPECT_EQ(reports[1].Skip, SkipReason::BackupOfListed);
    EXPECT_EQ(reports[2].Outcome, FileOutcome::Skipped);
    EXPECT_EQ(reports[2].Skip, SkipReason::BackupOfListed);
    EXPECT_EQ(reports[3].Outcome, FileOutcome::AlreadyConverted);
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

// A FILE.bak listed alone, its FILE not ticked, converts like any other file.
TEST(ListedBackup, AloneConvertsAsAnOrdinaryFile) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEucLine);
    WriteAll(dir / "a.txt.bak", kEucLine);
    const auto reports =
        RunBatch({{(dir / "a.txt").string(), false}, {(dir / "a.txt.bak").string(), true}}, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Outcome, FileOutcome::Converted);
    EXPECT_BYTES_EQ(Hex("82 A0 82 A2 82 A4 0A 1A"), ReadAll(dir / "a.txt.bak"));
    EXPECT_BYTES_EQ(kEucLine, ReadAll(dir / "a.txt.bak.bak"));
}

// A ticked FILE.bak that is a file of its own (it does not convert to FILE) is skipped, and it is
// never deleted as FILE's old backup: FILE stops with 183, both as they were.
TEST(ListedBackup, FileOfItsOwnIsNeverDeleted) {
    TempDir dir;
    WriteAll(dir / "notes", kEucLine);
    WriteAll(dir / "notes.bak", test::Raw("other\n"));
    std::vector<FileReport> reports;
    BatchControl control;
    control.KeepGoing = true;
    control.OnFile = [&](const FileReport& r) { reports.push_back(r); };
    RecordingSink sink;
    ConvertBatch({{(dir / "notes.bak").string(), true}, {(dir / "notes").string(), true}}, 0, 0, 0,
                 sink, control);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].Skip, SkipReason::BackupOfListed);
    EXPECT_EQ(reports[1].Outcome, FileOutcome::Failed);
    EXPECT_EQ(reports[1].Code, rtl::kErrAlreadyExists);
    EXPECT_BYTES_EQ(kEucLine, ReadAll(dir / "notes"));
    EXPECT_BYTES_EQ(test::Raw("other\n"), ReadAll(dir / "notes.bak"));
}

} // namespace
} // namespace tavik
