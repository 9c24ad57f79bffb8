// The batch that finds each file's source from what it reads as (BatchControl::AutoSource): the
// choice for every reading and target, the reading of a file whose text starts after a long ASCII
// head, a folder of labelled files with each one's outcome and bytes, the repeat check by the
// backup's own reading, the byte-order mark, and the dry run.

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "convert/auto_source.h"
#include "convert/convert.h"
#include "convert/examine.h"
#include "platform/runtime/unique_fd.h"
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

// こんにちは世界 and a line feed, in each encoding. Long enough for the score to be sure.
const Bytes kEuc = Hex("A4 B3 A4 F3 A4 CB A4 C1 A4 CF C0 A4 B3 A6 0A");
const Bytes kSjis = Hex("82 B1 82 F1 82 C9 82 BF 82 CD 90 A2 8A 45 0A");
const Bytes kUtf8 = Hex("E3 81 93 E3 82 93 E3 81 AB E3 81 A1 E3 81 AF E4 B8 96 E7 95 8C 0A");
const Bytes kBom = Hex("EF BB BF");
const Bytes kAscii = test::Raw("plain text\n");
const Bytes kBinary = Hex("7F 45 4C 46 02 01 01 00 00 00");
const Bytes kShortKana = Hex("A4 A2 0A"); // あ in EUC-JP, or two half-width katakana in Shift_JIS
const Bytes kLatin1 = test::Raw("caf\xE9 cr\xE8me br\xFB"
                                "l\xE9"
                                "e\n"); // café crème brûlée

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The designed EUC-JP -> Shift_JIS result ends with the end-of-file mark.
Bytes WithEof(const Bytes& sjis) {
    return Cat({sjis, Hex("1A")});
}

// ---- the choice for every reading and target ----

struct ChoiceRow {
    const char* Name;
    TextReading Reading;
    TextEncoding Target;
    ConvertType Conversion; // -1: left alone
    SkipReason Skip;
    bool NoSource;
};

constexpr TextEncoding kE = TextEncoding::EucJp;
constexpr TextEncoding kS = TextEncoding::ShiftJis;
constexpr TextEncoding kU = TextEncoding::Utf8;
constexpr SkipReason kNone = SkipReason::None;
constexpr SkipReason kThere = SkipReason::AlreadyTarget;

const ChoiceRow kChoices[] = {
    {"ascii_to_sjis", TextReading::Ascii, kS, -1, kThere, false},
    {"ascii_to_euc", TextReading::Ascii, kE, -1, kThere, false},
    {"ascii_to_utf8", TextReading::Ascii, kU, -1, kThere, false},
    {"euc_to_sjis", TextReading::EucJp, kS, kEucToSjis, kNone, false},
    {"euc_to_euc", TextReading::EucJp, kE, -1, kThere, false},
    {"euc_to_utf8", TextReading::EucJp, kU, kEucToUtf8, kNone, false},
    {"sjis_to_sjis", TextReading::ShiftJis, kS, -1, kThere, false},
    {"sjis_to_euc", TextReading::ShiftJis, kE, kSjisToEuc, kNone, false},
    {"sjis_to_utf8", TextReading::ShiftJis, kU, kSjisToUtf8, kNone, false},
    {"utf8_to_sjis", TextReading::Utf8, kS, kUtf8ToSjis, kNone, false},
    {"utf8_to_euc", TextReading::Utf8, kE, kUtf8ToEuc, kNone, false},
    {"utf8_to_utf8", TextReading::Utf8, kU, -1, kThere, false},
    {"utf8_bom_to_sjis", TextReading::Utf8Bom, kS, kUtf8ToSjis, kNone, false},
    {"utf8_bom_to_utf8", TextReading::Utf8Bom, kU, -1, kThere, false},
    {"binary", TextReading::Binary, kU, -1, kNone, true},
    {"ambiguous", TextReading::Ambiguous, kS, -1, kNone, true},
    {"other", TextReading::Other, kE, -1, kNone, true},
    {"unknown", TextReading::Unknown, kS, -1, kNone, true},
};

class SourceChoice : public testing::TestWithParam<ChoiceRow> {};

TEST_P(SourceChoice, followsTheReading) {
    const ChoiceRow& row = GetParam();
    const batch::SourceFound found = batch::ChooseSource(row.Reading, row.Target);
    EXPECT_EQ(row.Reading, found.Reading);
    EXPECT_EQ(row.Conversion, found.Conversion);
    EXPECT_EQ(row.Skip, found.Skip);
    EXPECT_EQ(row.NoSource, found.NoSource);
    if (found.Conversion >= 0) {
        EXPECT_EQ(row.Target, TargetOf(found.Conversion));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SourceChoice, testing::ValuesIn(kChoices), test::RowName());

// ---- the reading of a file ----

// The content is made by the test that needs it: gtest copies every row at every test's
// registration, in every process the tests run in, and five of these hold a megabyte.
struct ReadingRow {
    const char* Name;
    Bytes (*Content)();
    TextReading Expected;
};

// Text after an ASCII head longer than the detection's usual look.
Bytes LongAscii() {
    return Bytes(kDetectBytes + 70000, 'a');
}

const ReadingRow kReadings[] = {
    {"empty", [] { return Bytes{}; }, TextReading::Ascii},
    {"ascii", [] { return kAscii; }, TextReading::Ascii},
    {"euc", [] { return kEuc; }, TextReading::EucJp},
    {"sjis", [] { return kSjis; }, TextReading::ShiftJis},
    {"utf8", [] { return kUtf8; }, TextReading::Utf8},
    {"utf8_bom",
     [] {
         return Cat({kBom, kUtf8});
     },
     TextReading::Utf8Bom},
    {"binary", [] { return kBinary; }, TextReading::Binary},
    {"short_kana", [] { return kShortKana; }, TextReading::Ambiguous},
    {"latin1", [] { return kLatin1; }, TextReading::Other},
    {"long_ascii", LongAscii, TextReading::Ascii},
    {"euc_after_long_ascii",
     [] {
         return Cat({LongAscii(), kEuc, kEuc});
     },
     TextReading::EucJp},
    {"sjis_after_long_ascii",
     [] {
         return Cat({LongAscii(), kSjis, kSjis});
     },
     TextReading::ShiftJis},
    {"utf8_after_long_ascii",
     [] {
         return Cat({LongAscii(), kUtf8});
     },
     TextReading::Utf8},
};

class FileReading : public testing::TestWithParam<ReadingRow> {};

// The reading, and the descriptor left at the file's start for the conversion that follows.
TEST_P(FileReading, readsTheFileAndRewinds) {
    const ReadingRow& row = GetParam();
    TempDir dir;
    WriteAll(dir / "f", row.Content());
    const rtl::UniqueFd fd(::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    EXPECT_EQ(row.Expected, batch::ReadingOfFile(fd.Get(), (dir / "f").string()));
    EXPECT_EQ(0, ::lseek(fd.Get(), 0, SEEK_CUR));
}

INSTANTIATE_TEST_SUITE_P(Rows, FileReading, testing::ValuesIn(kReadings), test::RowName());

// ---- the batch over labelled files ----

struct RunResult {
    std::vector<FileReport> Reports;
    BatchResult Result;
};

RunResult RunAuto(const std::vector<std::string>& paths, ConvertType type, bool dryRun = false,
                  bool autoSource = true) {
    std::vector<TargetEntry> entries;
    for (const std::string& path : paths) {
        entries.push_back({path, true});
    }
    RunResult run;
    BatchControl control;
    control.AutoSource = autoSource;
    control.DryRun = dryRun;
    control.KeepGoing = true;
    control.OnFile = [&](const FileReport& r) { run.Reports.push_back(r); };
    RecordingSink sink;
    run.Result = ConvertBatch(entries, type, 0, 0, sink, control);
    return run;
}

struct LabelledRow {
    const char* Name;
    Bytes Content;
    ConvertType Type; // the batch's; only its target counts
    FileOutcome Outcome;
    SkipReason Skip;
    Unfaithful Why;
    TextReading ReadsAs;
    ConvertType Conversion;
    Bytes After; // the file afterwards; its old content is in FILE.bak when converted
};

const LabelledRow kLabelled[] = {
    // To Shift_JIS.
    {"ascii_to_sjis", kAscii, kEucToSjis, FileOutcome::Skipped, kThere, Unfaithful::None,
     TextReading::Ascii, kEucToSjis, kAscii},
    {"euc_to_sjis", kEuc, kUtf8ToSjis, FileOutcome::Converted, kNone, Unfaithful::None,
     TextReading::EucJp, kEucToSjis, WithEof(kSjis)},
    {"sjis_to_sjis", kSjis, kEucToSjis, FileOutcome::Skipped, kThere, Unfaithful::None,
     TextReading::ShiftJis, kEucToSjis, kSjis},
    {"binary_to_sjis", kBinary, kEucToSjis, FileOutcome::LeftUnchanged, kNone, Unfaithful::NoSource,
     TextReading::Binary, kEucToSjis, kBinary},
    {"short_kana_to_sjis", kShortKana, kEucToSjis, FileOutcome::LeftUnchanged, kNone,
     Unfaithful::NoSource, TextReading::Ambiguous, kEucToSjis, kShortKana},
    {"latin1_to_sjis", kLatin1, kEucToSjis, FileOutcome::LeftUnchanged, kNone, Unfaithful::NoSource,
     TextReading::Other, kEucToSjis, kLatin1},
    {"utf8_to_sjis", kUtf8, kEucToSjis, FileOutcome::Converted, kNone, Unfaithful::None,
     TextReading::Utf8, kUtf8ToSjis, kSjis},
    {"utf8_bom_to_sjis", Cat({kBom, kUtf8}), kEucToSjis, FileOutcome::Converted, kNone,
     Unfaithful::None, TextReading::Utf8Bom, kUtf8ToSjis, kSjis},
    // To EUC-JP.
    {"sjis_to_euc", kSjis, kSjisToEuc, FileOutcome::Converted, kNone, Unfaithful::None,
     TextReading::ShiftJis, kSjisToEuc, kEuc},
    {"sjis_with_eof_to_euc", WithEof(kSjis), kUtf8ToEuc, FileOutcome::Converted, kNone,
     Unfaithful::None, TextReading::ShiftJis, kSjisToEuc, kEuc},
    {"euc_to_euc", kEuc, kSjisToEuc, FileOutcome::Skipped, kThere, Unfaithful::None,
     TextReading::EucJp, kSjisToEuc, kEuc},
    {"utf8_to_euc", kUtf8, kSjisToEuc, FileOutcome::Converted, kNone, Unfaithful::None,
     TextReading::Utf8, kUtf8ToEuc, kEuc},
    // To UTF-8.
    {"ascii_to_utf8", kAscii, kSjisToUtf8, FileOutcome::Skipped, kThere, Unfaithful::None,
     TextReading::Ascii, kSjisToUtf8, kAscii},
    {"utf8_to_utf8", kUtf8, kEucToUtf8, FileOutcome::Skipped, kThere, Unfaithful::None,
     TextReading::Utf8, kEucToUtf8, kUtf8},
    {"utf8_bom_to_utf8", Cat({kBom, kUtf8}), kEucToUtf8, FileOutcome::Skipped, kThere,
     Unfaithful::None, TextReading::Utf8Bom, kEucToUtf8, Cat({kBom, kUtf8})},
    {"binary_to_utf8", kBinary, kEucToUtf8, FileOutcome::LeftUnchanged, kNone, Unfaithful::NoSource,
     TextReading::Binary, kEucToUtf8, kBinary},
    {"euc_to_utf8", kEuc, kSjisToUtf8, FileOutcome::Converted, kNone, Unfaithful::None,
     TextReading::EucJp, kEucToUtf8, kUtf8},
    {"sjis_to_utf8", kSjis, kEucToUtf8, FileOutcome::Converted, kNone, Unfaithful::None,
     TextReading::ShiftJis, kSjisToUtf8, kUtf8},
    {"sjis_with_eof_to_utf8", WithEof(kSjis), kEucToUtf8, FileOutcome::Converted, kNone,
     Unfaithful::None, TextReading::ShiftJis, kSjisToUtf8, kUtf8},
};

class Labelled : public testing::TestWithParam<LabelledRow> {};

// Each labelled file alone, with an old backup beside it: its outcome, its reading, its
// conversion, its bytes; a file left alone keeps its old backup, a converted one has its
// original as FILE.bak.
TEST_P(Labelled, outcomeReadingAndBytes) {
    const LabelledRow& row = GetParam();
    TempDir dir;
    const Bytes old = test::Raw("an older generation");
    WriteAll(dir / "f.txt", row.Content);
    WriteAll(dir / "f.txt.bak", old);
    const RunResult run = RunAuto({(dir / "f.txt").string()}, row.Type);
    ASSERT_EQ(1u, run.Reports.size());
    const FileReport& r = run.Reports[0];
    EXPECT_EQ(row.Outcome, r.Outcome);
    EXPECT_EQ(row.Skip, r.Skip);
    EXPECT_EQ(row.Why, r.Check.Why);
    EXPECT_EQ(row.ReadsAs, r.Check.ReadsAs);
    EXPECT_EQ(row.Conversion, r.Conversion);
    EXPECT_BYTES_EQ(row.After, ReadAll(dir / "f.txt"));
    EXPECT_BYTES_EQ(row.Outcome == FileOutcome::Converted ? row.Content : old,
                    ReadAll(dir / "f.txt.bak"));
    EXPECT_EQ(2, std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()));
}

INSTANTIATE_TEST_SUITE_P(Rows, Labelled, testing::ValuesIn(kLabelled), test::RowName());

// A folder of files in every encoding to Shift_JIS in one batch: each reads as what it is, the
// batch goes on past every file left alone.
TEST(AutoSourceBatch, mixedFolderToShiftJis) {
    TempDir dir;
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"a.txt", kAscii},  {"b.txt", kEuc},       {"c.txt", kSjis},
        {"d.bin", kBinary}, {"e.txt", kShortKana}, {"f.txt", kEuc}};
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : files) {
        WriteAll(dir / name, bytes);
        paths.push_back((dir / name).string());
    }
    const RunResult run = RunAuto(paths, kEucToSjis);
    ASSERT_EQ(files.size(), run.Reports.size());
    const FileOutcome expected[] = {FileOutcome::Skipped,       FileOutcome::Converted,
                                    FileOutcome::Skipped,       FileOutcome::LeftUnchanged,
                                    FileOutcome::LeftUnchanged, FileOutcome::Converted};
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(expected[i], run.Reports[i].Outcome) << files[i].first;
        EXPECT_EQ(i, run.Reports[i].Index);
    }
    EXPECT_BYTES_EQ(WithEof(kSjis), ReadAll(dir / "b.txt"));
    EXPECT_BYTES_EQ(WithEof(kSjis), ReadAll(dir / "f.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "b.txt.bak"));
    for (const char* name : {"a.txt", "c.txt", "d.bin", "e.txt"}) {
        EXPECT_FALSE(fs::exists(dir / (std::string(name) + ".bak"))) << name;
    }
}

// The second run of the same batch finds every converted file's backup converting exactly to it,
// by the backup's own reading, and changes nothing; the files already in the target stay skipped.
TEST(AutoSourceBatch, secondRunFindsTheRepeatByTheBackupsReading) {
    TempDir dir;
    WriteAll(dir / "e.txt", kEuc);
    WriteAll(dir / "s.txt", kSjis);
    const std::vector<std::string> paths = {(dir / "e.txt").string(), (dir / "s.txt").string()};
    const RunResult first = RunAuto(paths, kSjisToEuc);
    ASSERT_EQ(2u, first.Reports.size());
    EXPECT_EQ(FileOutcome::Skipped, first.Reports[0].Outcome);
    EXPECT_EQ(FileOutcome::Converted, first.Reports[1].Outcome);
    const RunResult second = RunAuto(paths, kSjisToEuc);
    ASSERT_EQ(2u, second.Reports.size());
    EXPECT_EQ(FileOutcome::Skipped, second.Reports[0].Outcome);
    EXPECT_EQ(FileOutcome::AlreadyConverted, second.Reports[1].Outcome);
    EXPECT_EQ(kSjisToEuc, second.Reports[1].Conversion);
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "s.txt"));
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "s.txt.bak"));
}

// A backup whose own reading is not what the batch's direction would read: the batch's target is
// Shift_JIS, FILE.bak is EUC-JP and FILE its conversion; without the source per file the repeat
// check would read FILE.bak as the direction says. Here the direction names Shift_JIS as its
// source (UTF-8 to Shift_JIS), so only the backup's own reading finds the repeat.
TEST(AutoSourceBatch, backupReadAsWhatItIsNotAsTheDirectionSays) {
    TempDir dir;
    WriteAll(dir / "a.txt", WithEof(kSjis));
    WriteAll(dir / "a.txt.bak", kEuc);
    const RunResult run = RunAuto({(dir / "a.txt").string()}, kUtf8ToSjis);
    ASSERT_EQ(1u, run.Reports.size());
    EXPECT_EQ(FileOutcome::AlreadyConverted, run.Reports[0].Outcome);
    EXPECT_EQ(kEucToSjis, run.Reports[0].Conversion);
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "a.txt.bak"));
}

// A backup that does not convert exactly to FILE (FILE was edited since): the file is read as
// what it is and converted again, its old backup replaced as in any run.
TEST(AutoSourceBatch, editedFileIsConvertedAgain) {
    TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    WriteAll(dir / "a.txt.bak", Hex("A4 A2 A4 A4 A4 A6 0A"));
    const RunResult run = RunAuto({(dir / "a.txt").string()}, kEucToSjis);
    ASSERT_EQ(1u, run.Reports.size());
    EXPECT_EQ(FileOutcome::Converted, run.Reports[0].Outcome);
    EXPECT_BYTES_EQ(WithEof(kSjis), ReadAll(dir / "a.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "a.txt.bak"));
}

// The dry run says what each file reads as and the conversion it would make, and touches nothing.
TEST(AutoSourceBatch, dryRunGivesEachFilesReadingAndConversion) {
    TempDir dir;
    WriteAll(dir / "e.txt", kEuc);
    WriteAll(dir / "s.txt", kSjis);
    WriteAll(dir / "k.txt", kShortKana);
    const std::vector<std::string> paths = {(dir / "e.txt").string(), (dir / "s.txt").string(),
                                            (dir / "k.txt").string()};
    const RunResult run = RunAuto(paths, kSjisToEuc, true);
    ASSERT_EQ(3u, run.Reports.size());
    EXPECT_EQ(FileOutcome::Skipped, run.Reports[0].Outcome);
    EXPECT_EQ(TextReading::EucJp, run.Reports[0].Check.ReadsAs);
    EXPECT_EQ(FileOutcome::WouldConvert, run.Reports[1].Outcome);
    EXPECT_EQ(TextReading::ShiftJis, run.Reports[1].Check.ReadsAs);
    EXPECT_EQ(kSjisToEuc, run.Reports[1].Conversion);
    EXPECT_EQ(FileOutcome::LeftUnchanged, run.Reports[2].Outcome);
    EXPECT_EQ(TextReading::Ambiguous, run.Reports[2].Check.ReadsAs);
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir / "e.txt"));
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir / "s.txt"));
    EXPECT_EQ(3, std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()));
}

// Without AutoSource (the window's batch) nothing is read ahead: a Shift_JIS file given as EUC-JP
// is left unchanged by the converters' own check, and an ASCII file converts as designed.
TEST(AutoSourceBatch, theWindowsBatchReadsNothingAhead) {
    TempDir dir;
    WriteAll(dir / "s.txt", kSjis);
    WriteAll(dir / "a.txt", kAscii);
    const RunResult run =
        RunAuto({(dir / "s.txt").string(), (dir / "a.txt").string()}, kEucToSjis, false, false);
    ASSERT_EQ(2u, run.Reports.size());
    EXPECT_EQ(FileOutcome::LeftUnchanged, run.Reports[0].Outcome);
    EXPECT_EQ(Unfaithful::NotSourceText, run.Reports[0].Check.Why);
    EXPECT_EQ(kEucToSjis, run.Reports[0].Conversion);
    EXPECT_EQ(FileOutcome::Converted, run.Reports[1].Outcome);
    EXPECT_BYTES_EQ(WithEof(kAscii), ReadAll(dir / "a.txt"));
}

// A file whose text turns invalid after the part the reading looks at is read as that encoding
// and then left unchanged by the converters' check, with the place.
TEST(AutoSourceBatch, invalidLaterIsLeftUnchangedByTheCheck) {
    TempDir dir;
    Bytes text;
    while (text.size() < kDetectBytes + 4096) {
        text.insert(text.end(), kEuc.begin(), kEuc.end());
    }
    const std::uint64_t bad = text.size();
    text.push_back(0x80);
    text.push_back('\n');
    WriteAll(dir / "a.txt", text);
    const RunResult run = RunAuto({(dir / "a.txt").string()}, kEucToSjis);
    ASSERT_EQ(1u, run.Reports.size());
    EXPECT_EQ(FileOutcome::LeftUnchanged, run.Reports[0].Outcome);
    EXPECT_EQ(Unfaithful::NotSourceText, run.Reports[0].Check.Why);
    EXPECT_EQ(bad, run.Reports[0].Check.Where.Offset);
    EXPECT_EQ(kEucToSjis, run.Reports[0].Conversion);
    EXPECT_BYTES_EQ(text, ReadAll(dir / "a.txt"));
    EXPECT_FALSE(fs::exists(dir / "a.txt.bak"));
}

// With Bom, UTF-8 written from Shift_JIS starts with the byte-order mark; the repeat check of the
// next run converts the backup with the mark too and finds it matching.
TEST(AutoSourceBatch, byteOrderMarkOnUtf8Output) {
    TempDir dir;
    WriteAll(dir / "a.txt", kSjis);
    std::vector<FileReport> reports;
    BatchControl control;
    control.AutoSource = true;
    control.Bom = true;
    control.OnFile = [&](const FileReport& r) { reports.push_back(r); };
    RecordingSink sink;
    ConvertBatch({{(dir / "a.txt").string(), true}}, kEucToUtf8, 0, 0, sink, control);
    ConvertBatch({{(dir / "a.txt").string(), true}}, kEucToUtf8, 0, 0, sink, control);
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(FileOutcome::Converted, reports[0].Outcome);
    EXPECT_EQ(FileOutcome::AlreadyConverted, reports[1].Outcome);
    EXPECT_BYTES_EQ(Cat({kBom, kUtf8}), ReadAll(dir / "a.txt"));
}

// The dry run's look at a UTF-8 pair runs the converter itself: a Shift_JIS file given as
// EUC-JP to UTF-8 would be left unchanged where the conversion would find it not EUC-JP text.
TEST(AutoSourceBatch, dryRunLookAtAUtf8PairFindsWhatTheRunWould) {
    TempDir dir;
    WriteAll(dir / "s.txt", kSjis);
    WriteAll(dir / "e.txt", kEuc);
    const Faithfulness bad = ExamineFile((dir / "s.txt").string(), kEucToUtf8);
    EXPECT_EQ(Unfaithful::NotSourceText, bad.Why);
    EXPECT_EQ(TextReading::ShiftJis, bad.ReadsAs);
    const Faithfulness good = ExamineFile((dir / "e.txt").string(), kEucToUtf8);
    EXPECT_EQ(Unfaithful::None, good.Why);
    EXPECT_EQ(TextReading::EucJp, good.ReadsAs);
}

} // namespace
} // namespace tavik
