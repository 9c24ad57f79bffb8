// tavik-convert's pairs of encodings: --from/--to with their names and aliases, --from=auto,
// --bom, the table of accepted and refused command lines with their messages, the help's table of
// pairs; --from=auto on a folder of labelled files (each file's line, its bytes, the exit status),
// its dry run, and the second run that finds nothing to do.

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/convert_command.h"
#include "cli/encoding_names.h"
#include "cli/options.h"
#include "tests/cli/command_support.h"
#include "tests/convert/test_support.h"

namespace tavik::cli {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Hex;
using test::Lines;
using test::PrintTo;
using test::ReadAll;
using test::Result;
using test::RunCommand;
using test::WriteAll;

// ---- the names ----

TEST(EncodingNames, namesAndAliasesInAnyCase) {
    // Matching ignores case and treats "-", "_" or no separator alike. Vendor names such as
    // eucJP-ms, cp932, MS932 and Windows-31J resolve to the same encoding as the plain names.
    const std::pair<const char*, TextEncoding> names[] = {
        {"euc-jp", TextEncoding::EucJp},       {"EUC-JP", TextEncoding::EucJp},
        {"eucjp", TextEncoding::EucJp},        {"euc_jp", TextEncoding::EucJp},
        {"eucJP-ms", TextEncoding::EucJp},     {"shift_jis", TextEncoding::ShiftJis},
        {"Shift_JIS", TextEncoding::ShiftJis}, {"shift-jis", TextEncoding::ShiftJis},
        {"SJIS", TextEncoding::ShiftJis},      {"cp932", TextEncoding::ShiftJis},
        {"MS932", TextEncoding::ShiftJis},     {"Windows-31J", TextEncoding::ShiftJis},
        {"utf-8", TextEncoding::Utf8},         {"UTF8", TextEncoding::Utf8},
    };
    for (const auto& [name, encoding] : names) {
        EXPECT_EQ(std::optional<TextEncoding>(encoding), EncodingFromName(name)) << name;
    }
    // "auto" is not an encoding name: --from handles it itself and --to refuses it. "utf-8 " with
    // a trailing space shows that names are not trimmed.
    for (const char* wrong :
         {"", "euc", "jis", "iso-2022-jp", "utf-16", "latin1", "auto", "utf-8 "}) {
        EXPECT_EQ(std::nullopt, EncodingFromName(wrong)) << wrong;
    }
}

// ---- the options table ----

struct PairRow {
    const char* Name;
    std::vector<std::string> Args;
    // For the auto rows, Direction follows --to only on its target side. Its source side is
    // EUC-JP, except that with --to=euc-jp the row expects kSjisToEuc.
    ConvertType Direction;
    bool AutoSource;
    bool Bom;
};

// The rows also pin that --to may come before --from, that a value may be a separate argument, and
// that a later --from replaces an earlier one.
const PairRow kPairs[] = {
    {"euc_to_sjis_by_name", {"--from=euc-jp", "--to=shift_jis", "a"}, kEucToSjis, false, false},
    {"sjis_to_euc_by_name", {"--from=sjis", "--to=eucjp", "a"}, kSjisToEuc, false, false},
    {"euc_to_utf8", {"--from=EUC-JP", "--to=UTF-8", "a"}, kEucToUtf8, false, false},
    {"sjis_to_utf8_separate_values",
     {"--from", "cp932", "--to", "utf8", "a"},
     kSjisToUtf8,
     false,
     false},
    {"utf8_to_euc", {"--to=euc_jp", "--from=utf8", "a"}, kUtf8ToEuc, false, false},
    {"utf8_to_sjis", {"--from=utf-8", "--to=Shift_JIS", "a"}, kUtf8ToSjis, false, false},
    {"bom", {"--from=sjis", "--to=utf-8", "--bom", "a"}, kSjisToUtf8, false, true},
    {"auto_to_utf8", {"--from=auto", "--to=utf-8", "a"}, kEucToUtf8, true, false},
    {"auto_to_utf8_bom", {"--from=AUTO", "--to=utf-8", "--bom", "a"}, kEucToUtf8, true, true},
    {"auto_to_sjis", {"--from=auto", "--to=sjis", "a"}, kEucToSjis, true, false},
    {"auto_to_euc", {"--from=auto", "--to=euc-jp", "a"}, kSjisToEuc, true, false},
    {"last_from_counts",
     {"--from=utf-8", "--from=euc-jp", "--to=sjis", "a"},
     kEucToSjis,
     false,
     false},
    {"window_direction_stays", {"--euc-to-sjis", "a"}, kEucToSjis, false, false},
};

class PairOptions : public testing::TestWithParam<PairRow> {};

TEST_P(PairOptions, parse) {
    const PairRow& row = GetParam();
    const auto parsed = ParseOptions(row.Args);
    // If parsing refuses the line, the failure prints the usage message, so a broken row shows
    // why.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).Message;
    const Options& o = std::get<Options>(parsed);
    EXPECT_EQ(row.Direction, o.Direction);
    EXPECT_EQ(row.AutoSource, o.AutoSource);
    EXPECT_EQ(row.Bom, o.Bom);
}

INSTANTIATE_TEST_SUITE_P(Rows, PairOptions, testing::ValuesIn(kPairs), test::RowName());

// The line-ending options go with every pair.
TEST(PairOptionsLineEndings, goWithEveryPair) {
    const auto parsed = ParseOptions(std::vector<std::string>{
        "--from=auto", "--to=utf-8", "--from-eol=crlf", "--to-eol=lf", "a"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    // These are the stored values the parser gives for crlf and lf, checked together with an auto
    // pair.
    EXPECT_EQ(1, std::get<Options>(parsed).SrcEol);
    EXPECT_EQ(3, std::get<Options>(parsed).DstEol);
}

struct RefusedRow {
    const char* Name;
    std::vector<std::string> Args;
    // The test compares for equality, so any change of wording, even punctuation, has to be made
    // here as well.
    const char* Message; // the whole message
};

const RefusedRow kRefused[] = {
    {"same_encoding",
     {"--from=utf-8", "--to=utf8", "a"},
     "--from and --to are both utf-8: nothing to convert"},
    {"same_encoding_by_alias",
     {"--from=cp932", "--to=sjis", "a"},
     "--from and --to are both shift_jis: nothing to convert"},
    {"from_without_to",
     {"--from=euc-jp", "a"},
     "--from needs --to: the encoding to write (euc-jp, shift_jis or utf-8)"},
    {"auto_without_to",
     {"--from=auto", "a"},
     "--from needs --to: the encoding to write (euc-jp, shift_jis or utf-8)"},
    {"to_without_from",
     {"--to=utf-8", "a"},
     "--to needs --from: the encoding to read (euc-jp, shift_jis or utf-8), or auto"},
    {"unknown_source",
     {"--from=latin1", "--to=utf-8", "a"},
     "invalid value 'latin1' for --from (euc-jp, shift_jis, utf-8 or auto)"},
    {"unknown_target",
     {"--from=sjis", "--to=utf-16", "a"},
     "invalid value 'utf-16' for --to (euc-jp, shift_jis or utf-8)"},
    {"auto_target",
     {"--from=sjis", "--to=auto", "a"},
     "invalid value 'auto' for --to (euc-jp, shift_jis or utf-8)"},
    {"empty_target",
     {"--from=sjis", "--to=", "a"},
     "invalid value '' for --to (euc-jp, shift_jis or utf-8)"},
    {"to_without_value", {"--from=sjis", "--to"}, "option '--to' needs a value"},
    {"pair_and_window_direction",
     {"--euc-to-sjis", "--from=euc-jp", "--to=shift_jis", "a"},
     "give one direction only: --euc-to-sjis, --sjis-to-euc, or --from and --to"},
    {"both_window_directions",
     {"--euc-to-sjis", "--sjis-to-euc", "a"},
     "give one direction only: --euc-to-sjis, --sjis-to-euc, or --from and --to"},
    {"no_direction",
     {"a"},
     "no direction: give --euc-to-sjis, --sjis-to-euc, or --from=ENC --to=ENC"},
    {"bom_to_sjis",
     {"--from=utf-8", "--to=sjis", "--bom", "a"},
     "--bom needs --to=utf-8: only UTF-8 output has a byte-order mark"},
    {"bom_with_window_direction",
     {"--euc-to-sjis", "--bom", "a"},
     "--bom needs --to=utf-8: only UTF-8 output has a byte-order mark"},
    {"bom_auto_to_euc",
     {"--from=auto", "--to=euc-jp", "--bom", "a"},
     "--bom needs --to=utf-8: only UTF-8 output has a byte-order mark"},
    {"bom_takes_no_value",
     {"--from=sjis", "--to=utf-8", "--bom=yes", "a"},
     "option '--bom' takes no value"},
};

class RefusedPairs : public testing::TestWithParam<RefusedRow> {};

// Status 2, the message on standard error with the pointer to --help, nothing on standard output.
TEST_P(RefusedPairs, exitTwoWithTheirMessage) {
    const RefusedRow& row = GetParam();
    // Both the parser and the full command are checked, so the message is pinned at the source and
    // as the user sees it.
    const auto parsed = ParseOptions(row.Args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    EXPECT_EQ(row.Message, std::get<UsageError>(parsed).Message);
    const Result r = RunCommand(row.Args);
    EXPECT_EQ(kExitUsage, r.Code);
    // The command adds the program prefix and the line pointing to --help, and prints nothing on
    // standard output.
    EXPECT_EQ("tavik-convert: " + std::string(row.Message) +
                  "\nTry 'tavik-convert --help' for more information.\n",
              r.Err);
    EXPECT_EQ("", r.Out);
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusedPairs, testing::ValuesIn(kRefused), test::RowName());

// One table of every pair, the window's two with their long forms beside them.
TEST(PairOptionsHelp, showsThePairsInOneTable) {
    const Result r = RunCommand({"--help"});
    ASSERT_EQ(kExitDone, r.Code);
    const std::vector<std::string> lines = Lines(r.Out);
    // The table is found by its exact header. Changing the header's spacing moves the test's
    // anchor.
    const auto header =
        std::find(lines.begin(), lines.end(),
                  "  from        to          option                          the same");
    ASSERT_NE(lines.end(), header) << r.Out;
    // The seven lines after the header are the six named pairs followed by the auto row.
    const std::vector<std::string> table(header + 1, header + 8);
    EXPECT_EQ((std::vector<std::string>{
                  "  EUC-JP      Shift_JIS   --euc-to-sjis                   --from=euc-jp "
                  "--to=shift_jis",
                  "  Shift_JIS   EUC-JP      --sjis-to-euc                   --from=shift_jis "
                  "--to=euc-jp",
                  "  EUC-JP      UTF-8       --from=euc-jp --to=utf-8",
                  "  Shift_JIS   UTF-8       --from=shift_jis --to=utf-8",
                  "  UTF-8       EUC-JP      --from=utf-8 --to=euc-jp",
                  "  UTF-8       Shift_JIS   --from=utf-8 --to=shift_jis",
                  "  each file's own         --from=auto --to=ENC            read as what it is",
              }),
              table);
    // These texts must appear somewhere else in the help, outside the table.
    for (const char* text : {"--bom", "cp932", "utf8", "no source encoding found"}) {
        EXPECT_NE(std::string::npos, r.Out.find(text)) << text;
    }
}

// ---- --from=auto on labelled files ----

const Bytes kEuc = Hex("A4 B3 A4 F3 A4 CB A4 C1 A4 CF C0 A4 B3 A6 0A");
// kSjisEof is kSjis with one more byte at the end. Tests expect EUC-JP to Shift_JIS to produce
// kSjisEof, while UTF-8 to Shift_JIS produces kSjis.
const Bytes kSjis = Hex("82 B1 82 F1 82 C9 82 BF 82 CD 90 A2 8A 45 0A");
const Bytes kSjisEof = Hex("82 B1 82 F1 82 C9 82 BF 82 CD 90 A2 8A 45 0A 1A");
const Bytes kUtf8 = Hex("E3 81 93 E3 82 93 E3 81 AB E3 81 A1 E3 81 AF E4 B8 96 E7 95 8C 0A");
// kUtf8Bom is kUtf8 with three bytes in front. Converted files get it when --bom is given.
const Bytes kUtf8Bom = Hex("EF BB BF E3 81 93 E3 82 93 E3 81 AB E3 81 A1 E3 81 AF E4 B8 96 E7 "
                           "95 8C 0A");
const Bytes kAscii = test::Raw("plain text\n");
const Bytes kBinary = Hex("7F 45 4C 46 02 01 01 00 00 00");
// The outputs below show that this file reads as ambiguous, so --from=auto finds no source for it.
const Bytes kShortKana = Hex("A4 A2 0A");

class AutoSource : public testing::Test {
protected:
    test::TempDir dir_;
    // At("") gives the folder path with a trailing separator, which the tests use as the prefix d
    // for each expected path.
    std::string At(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const Bytes& bytes) const { WriteAll(dir_ / name, bytes); }
    // The labelled folder, without the UTF-8 files when they cannot be converted.
    void WriteLabelled(bool utf8Files) const {
        Write("ascii.txt", kAscii);
        Write("binary.bin", kBinary);
        Write("euc.txt", kEuc);
        Write("kana.txt", kShortKana);
        Write("sjis.txt", kSjis);
        // utf8Files is false in the runs to Shift_JIS and EUC-JP and true in the run to UTF-8.
        if (utf8Files) {
            Write("utf8.txt", kUtf8);
            Write("utf8-bom.txt", kUtf8Bom);
        }
    }
};

// To Shift_JIS, without the UTF-8 converters: each file's line, its bytes, exit 3 for the files
// with no source; then the same command finds nothing to do but those.
TEST_F(AutoSource, folderToShiftJisAndAgain) {
    WriteLabelled(false);
    // -rv walks the folder and prints one line per file. The expected lines follow the files'
    // names in sorted order.
    const std::vector<std::string> args = {"--from=auto", "--to=shift_jis", "-rv", At("")};
    const Result r = RunCommand(args);
    // Exit 3 comes from the two files left unchanged. One conversion and two skips alone would
    // give kExitDone.
    EXPECT_EQ(kExitUnchanged, r.Code) << r.Err;
    const std::string d = At("");
    EXPECT_EQ((std::vector<std::string>{
                  "skipped: " + d + "ascii.txt: already Shift_JIS; reads as ASCII",
                  "left unchanged: " + d + "binary.bin",
                  "converted: " + d + "euc.txt",
                  "left unchanged: " + d + "kana.txt",
                  "skipped: " + d + "sjis.txt: already Shift_JIS; reads as Shift_JIS",
                  "1 converted, 0 already converted, 2 left unchanged, 2 skipped, 0 failed",
              }),
              Lines(r.Out));
    // Left-unchanged files explain themselves on standard error with what they read as, while
    // their -v lines on standard output carry only the path.
    EXPECT_EQ((std::vector<std::string>{
                  d + "binary.bin: left unchanged: no source encoding found; reads as binary",
                  d + "kana.txt: left unchanged: no source encoding found; reads as ambiguous",
              }),
              Lines(r.Err));
    EXPECT_BYTES_EQ(kSjisEof, ReadAll(dir_ / "euc.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir_ / "euc.txt.bak"));
    EXPECT_BYTES_EQ(kAscii, ReadAll(dir_ / "ascii.txt"));
    EXPECT_BYTES_EQ(kBinary, ReadAll(dir_ / "binary.bin"));
    EXPECT_BYTES_EQ(kShortKana, ReadAll(dir_ / "kana.txt"));
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir_ / "sjis.txt"));
    // Only a converted file gets a backup. Skipped and unchanged files keep their bytes and gain
    // no .bak.
    for (const char* name : {"ascii.txt", "binary.bin", "kana.txt", "sjis.txt"}) {
        EXPECT_FALSE(fs::exists(dir_ / (std::string(name) + ".bak"))) << name;
    }

    const Result again = RunCommand(args);
    EXPECT_EQ(kExitUnchanged, again.Code);
    // On the second run euc.txt, now Shift_JIS with its backup beside it, counts as already
    // converted rather than skipped. It keeps its third place in the listing.
    EXPECT_EQ("already converted: " + d + "euc.txt", Lines(again.Out).at(2));
    EXPECT_EQ("0 converted, 1 already converted, 2 left unchanged, 2 skipped, 0 failed",
              Lines(again.Out).back());
    EXPECT_BYTES_EQ(kSjisEof, ReadAll(dir_ / "euc.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir_ / "euc.txt.bak"));
}

// Only files already in the target or converted: exit 0; a failure still exits 1.
TEST_F(AutoSource, exitStatuses) {
    Write("euc.txt", kEuc);
    Write("ascii.txt", kAscii);
    EXPECT_EQ(kExitDone,
              RunCommand({"--from=auto", "--to=sjis", At("euc.txt"), At("ascii.txt")}).Code);
    // The second identical run finds euc.txt already converted and ascii.txt already in the
    // target, and still exits with kExitDone.
    EXPECT_EQ(kExitDone,
              RunCommand({"--from=auto", "--to=sjis", At("euc.txt"), At("ascii.txt")}).Code);
    Write("kana.txt", kShortKana);
    EXPECT_EQ(kExitUnchanged, RunCommand({"--from=auto", "--to=sjis", At("kana.txt")}).Code);
    // A failure outranks a file left unchanged. -k keeps the run going past the missing file.
    EXPECT_EQ(
        kExitFailed,
        RunCommand({"--from=auto", "--to=sjis", "-k", At("kana.txt"), At("missing.txt")}).Code);
    // --force chooses no source: the file stays as it is.
    const Result forced = RunCommand({"--from=auto", "--to=sjis", "--force", At("kana.txt")});
    // Even with --force, the ambiguous file stays as it is and gets no backup, so --force cannot
    // stand in for a source encoding.
    EXPECT_EQ(kExitUnchanged, forced.Code);
    EXPECT_BYTES_EQ(kShortKana, ReadAll(dir_ / "kana.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "kana.txt.bak"));
}

// The dry run gives each file's reading and the conversion it would make, changes nothing, and
// has the run's exit status.
TEST_F(AutoSource, dryRunReadings) {
    WriteLabelled(false);
    const Result r = RunCommand({"--from=auto", "--to=euc-jp", "-n", "-r", At("")});
    EXPECT_EQ(kExitUnchanged, r.Code);
    const std::string d = At("");
    // A dry run gives each file's reading and, for a file it would convert, the pair of encodings,
    // all on standard output.
    EXPECT_EQ((std::vector<std::string>{
                  "skipped: " + d + "ascii.txt: already EUC-JP; reads as ASCII",
                  "would be left unchanged: " + d +
                      "binary.bin: no source encoding found; reads as binary",
                  "skipped: " + d + "euc.txt: already EUC-JP; reads as EUC-JP",
                  "would be left unchanged: " + d +
                      "kana.txt: no source encoding found; reads as ambiguous",
                  "would convert: " + d + "sjis.txt: reads as Shift_JIS; Shift_JIS to EUC-JP",
                  "dry run: 1 would be converted, 0 already converted, 2 would be left "
                  "unchanged, 2 skipped, 0 failed",
              }),
              Lines(r.Out));
    EXPECT_EQ("", r.Err);
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir_ / "sjis.txt"));
    // Five entries means only the five labelled files are there: the dry run created no backup and
    // no other file.
    EXPECT_EQ(5, std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()));
}

// A file already converted, in the dry run of the same command: said so, with what it reads as.
TEST_F(AutoSource, dryRunOfTheSecondRun) {
    Write("sjis.txt", kSjis);
    // The real run must succeed first, so that the dry run below sees a file already converted,
    // with its backup.
    ASSERT_EQ(kExitDone, RunCommand({"--from=auto", "--to=euc-jp", At("sjis.txt")}).Code);
    const Result r = RunCommand({"--from=auto", "--to=euc-jp", "-n", At("sjis.txt")});
    // A file already converted does not raise the status, so the dry run exits with kExitDone.
    EXPECT_EQ(kExitDone, r.Code);
    EXPECT_EQ("already converted: " + At("sjis.txt") + ": reads as EUC-JP", Lines(r.Out).at(0));
}

// --from=euc-jp --to=shift_jis is --euc-to-sjis, byte for byte.
TEST_F(AutoSource, longFormIsTheWindowsDirection) {
    Write("a.txt", kEuc);
    Write("b.txt", kEuc);
    // Both runs change the line endings, so the comparison also covers that the long form handles
    // the end-of-line options the same way.
    ASSERT_EQ(kExitDone,
              RunCommand({"--euc-to-sjis", "--from-eol=lf", "--to-eol=crlf", At("a.txt")}).Code);
    ASSERT_EQ(kExitDone, RunCommand({"--from=eucjp", "--to=sjis", "--from-eol=lf", "--to-eol=crlf",
                                     At("b.txt")})
                             .Code);
    EXPECT_BYTES_EQ(ReadAll(dir_ / "a.txt"), ReadAll(dir_ / "b.txt"));
    // The expected bytes differ from kSjisEof only by one byte added before the last two, from the
    // line-ending change.
    EXPECT_BYTES_EQ(Hex("82 B1 82 F1 82 C9 82 BF 82 CD 90 A2 8A 45 0D 0A 1A"),
                    ReadAll(dir_ / "b.txt"));
}

// With the UTF-8 converters: the whole labelled folder to UTF-8, with the BOM asked for, then
// the same command again.
TEST_F(AutoSource, folderToUtf8WithBomAndAgain) {
    WriteLabelled(true);
    const std::vector<std::string> args = {"--from=auto", "--to=utf-8", "--bom", "-rv", At("")};
    const Result r = RunCommand(args);
    // Exit 3 again comes from binary.bin and kana.txt, which are left unchanged.
    EXPECT_EQ(kExitUnchanged, r.Code) << r.Err;
    const std::string d = At("");
    EXPECT_EQ((std::vector<std::string>{
                  "skipped: " + d + "ascii.txt: already UTF-8; reads as ASCII",
                  "left unchanged: " + d + "binary.bin",
                  "converted: " + d + "euc.txt",
                  "left unchanged: " + d + "kana.txt",
                  "converted: " + d + "sjis.txt",
                  "skipped: " + d + "utf8-bom.txt: already UTF-8; reads as UTF-8 with BOM",
                  "skipped: " + d + "utf8.txt: already UTF-8; reads as UTF-8",
                  "2 converted, 0 already converted, 2 left unchanged, 3 skipped, 0 failed",
              }),
              Lines(r.Out));
    // Both converted files end up with kUtf8Bom, whatever their source encoding.
    EXPECT_BYTES_EQ(kUtf8Bom, ReadAll(dir_ / "euc.txt"));
    EXPECT_BYTES_EQ(kUtf8Bom, ReadAll(dir_ / "sjis.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir_ / "euc.txt.bak"));
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir_ / "sjis.txt.bak"));
    // utf8.txt is skipped as already UTF-8 and gets no BOM: --bom applies only to files this run
    // converts.
    EXPECT_BYTES_EQ(kUtf8, ReadAll(dir_ / "utf8.txt"));

    const Result again = RunCommand(args);
    // The second run counts both converted files as already converted. The other counts are as
    // before.
    EXPECT_EQ("0 converted, 2 already converted, 2 left unchanged, 3 skipped, 0 failed",
              Lines(again.Out).back());
}

// With the UTF-8 converters: UTF-8 to Shift_JIS gets no end-of-file mark, and the BOM of a
// UTF-8 source is dropped.
TEST_F(AutoSource, utf8ToShiftJisDropsTheBom) {
    Write("u.txt", kUtf8);
    Write("b.txt", kUtf8Bom);
    const Result r = RunCommand({"--from=auto", "--to=sjis", At("u.txt"), At("b.txt")});
    EXPECT_EQ(kExitDone, r.Code) << r.Err;
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir_ / "u.txt"));
    // Both sources give kSjis with no trailing extra byte, and the BOM of b.txt does not show up
    // in the output.
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir_ / "b.txt"));
}

// With the UTF-8 converters: the named pairs and --bom.
TEST_F(AutoSource, namedUtf8PairsAndBom) {
    Write("s.txt", kSjisEof);
    Write("e.txt", kEuc);
    Write("u.txt", kUtf8);
    EXPECT_EQ(kExitDone, RunCommand({"--from=sjis", "--to=utf-8", At("s.txt")}).Code);
    EXPECT_EQ(kExitDone, RunCommand({"--from=euc-jp", "--to=utf-8", "--bom", At("e.txt")}).Code);
    EXPECT_EQ(kExitDone, RunCommand({"--from=utf-8", "--to=euc-jp", At("u.txt")}).Code);
    // s.txt began as kSjisEof and becomes plain kUtf8, so the trailing byte of the Shift_JIS
    // source is not carried into the UTF-8 output.
    EXPECT_BYTES_EQ(kUtf8, ReadAll(dir_ / "s.txt"));
    EXPECT_BYTES_EQ(kUtf8Bom, ReadAll(dir_ / "e.txt"));
    EXPECT_BYTES_EQ(kEuc, ReadAll(dir_ / "u.txt"));
    // A Shift_JIS file named as UTF-8 is left unchanged, with the place.
    Write("wrong.txt", kSjis);
    const Result r = RunCommand({"--from=utf-8", "--to=euc-jp", At("wrong.txt")});
    EXPECT_EQ(kExitUnchanged, r.Code);
    // A named source that does not match is reported with the position where reading failed, and
    // the file is left unchanged with exit 3.
    EXPECT_TRUE(r.Err.starts_with(At("wrong.txt") + ":1:1: left unchanged: not UTF-8 text"))
        << r.Err;
    EXPECT_BYTES_EQ(kSjis, ReadAll(dir_ / "wrong.txt"));
}

} // namespace
} // namespace tavik::cli
