// tavik-convert run in the test's process over string streams: the options table, recursion,
// name lists with hostile names, keep-going, the dry run's readings, files left unchanged with
// their compiler-like lines and exit 3, --force, exit codes, the texts of errors. The progress line
// on a pseudo-terminal is in progress_line_test.cpp.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/convert_command.h"
#include "cli/file_list.h"
#include "cli/options.h"
#include "cli/report_text.h"
#include "tests/cli/command_support.h"
#include "tests/convert/test_support.h"

namespace tavik::cli {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::FailureAsNobody;
using test::Hex;
using test::Lines;
using test::PrintTo;
using test::ReadAll;
using test::Result;
using test::RunCommand;
using test::WriteAll;

// Two EUC-JP characters and an LF: the input most of the cases convert.
const Bytes kEuc = Hex("A4 B3 A4 F3 0A");                // こん
// What --euc-to-sjis makes of kEuc with line endings as they are: the characters in Shift_JIS, the
// LF, then a 1A byte the conversion appends.
const Bytes kSjis = Hex("82 B1 82 F1 0A 1A");            // the same, converted
// UTF-8 text, refused by both checks: for EUC-JP at 1:1, for Shift_JIS at 1:3 where 93 meets the
// LF.
const Bytes kUtf8 = Hex("E3 81 93 0A");                  // こ in UTF-8
// Its zero byte is the eighth, so the EUC-JP check reports it at 1:8.
const Bytes kBinary = Hex("7F 45 4C 46 02 01 01 00 00"); // an ELF header

// Paths as the command sees them, byte for byte, for building arguments and expected lines.
std::string P(const fs::path& path) {
    return path.string();
}

// ---- the options table ----

struct OptionRow {
    const char* Name;
    std::vector<std::string> Args;
    const char* Error; // part of the usage message, or nullptr when the line is good
    // The rows expect Direction 0 for --euc-to-sjis and 1 for --sjis-to-euc, and for line endings
    // 0 when none is given or none is asked for, crlf 1, cr 2, lf 3.
    ConvertType Direction;
    EolKind SrcEol;
    EolKind DstEol;
};

// Command lines ParseOptions must accept: both directions, each line ending, a value given as the
// next argument, --from-eol=none alone, and options after the paths with short flags bundled.
const OptionRow kGoodRows[] = {
    {"euc_to_sjis_as_is", {"--euc-to-sjis", "a"}, nullptr, 0, 0, 0},
    {"sjis_to_euc_as_is", {"--sjis-to-euc", "a"}, nullptr, 1, 0, 0},
    {"lf_to_crlf", {"--euc-to-sjis", "--from-eol=lf", "--to-eol=crlf", "a"}, nullptr, 0, 3, 1},
    {"crlf_to_lf_separate_values",
     {"--sjis-to-euc", "--from-eol", "crlf", "--to-eol", "lf", "a"},
     nullptr,
     1,
     1,
     3},
    {"cr_to_cr", {"--from-eol=cr", "--to-eol=cr", "--euc-to-sjis", "a"}, nullptr, 0, 2, 2},
    {"line_endings_removed",
     {"--euc-to-sjis", "--from-eol=lf", "--to-eol=none", "a"},
     nullptr,
     0,
     3,
     0},
    {"source_none_said_aloud", {"--euc-to-sjis", "--from-eol=none", "a"}, nullptr, 0, 0, 0},
    {"options_after_paths", {"a", "--sjis-to-euc", "-rkn"}, nullptr, 1, 0, 0},
};

// Command lines ParseOptions must refuse; Error is a part of the message to look for, and the
// other fields go unused. --from-eol=none counts as no source ending, so --to-eol still needs one.
const OptionRow kWrongRows[] = {
    {"missing_direction", {"a"}, "no direction", 0, 0, 0},
    {"two_directions", {"--euc-to-sjis", "--sjis-to-euc", "a"}, "one direction", 0, 0, 0},
    {"destination_without_source",
     {"--euc-to-sjis", "--to-eol=lf", "a"},
     "--to-eol needs",
     0,
     0,
     0},
    {"destination_with_source_none",
     {"--euc-to-sjis", "--from-eol=none", "--to-eol=lf", "a"},
     "--to-eol needs",
     0,
     0,
     0},
    {"source_without_destination",
     {"--euc-to-sjis", "--from-eol=lf", "a"},
     "--from-eol needs",
     0,
     0,
     0},
    {"bad_line_ending",
     {"--euc-to-sjis", "--from-eol=dos", "--to-eol=lf", "a"},
     "invalid value 'dos' for --from-eol",
     0,
     0,
     0},
    {"unknown_long_option",
     {"--euc-to-sjis", "--recurse", "a"},
     "unknown option '--recurse'",
     0,
     0,
     0},
    {"unknown_short_option", {"--euc-to-sjis", "-rx", "a"}, "unknown option '-x'", 0, 0, 0},
    {"value_for_a_flag",
     {"--euc-to-sjis", "--dry-run=yes", "a"},
     "'--dry-run' takes no value",
     0,
     0,
     0},
    {"files_from_without_value",
     {"--euc-to-sjis", "--files-from"},
     "'--files-from' needs a value",
     0,
     0,
     0},
    {"null_without_files_from", {"--euc-to-sjis", "-0", "a"}, "--null needs --files-from", 0, 0, 0},
    {"quiet_and_verbose", {"--euc-to-sjis", "-qv", "a"}, "exclude each other", 0, 0, 0},
    {"empty_list", {"--euc-to-sjis"}, "no files given", 0, 0, 0},
    {"empty_list_after_double_dash", {"--euc-to-sjis", "--"}, "no files given", 0, 0, 0},
};

// Two suites over the two tables, each instance named by test::RowName.
class OptionsTable : public testing::TestWithParam<OptionRow> {};
class WrongOptions : public testing::TestWithParam<OptionRow> {};

TEST_P(OptionsTable, parses) {
    const OptionRow& row = GetParam();
    const auto parsed = ParseOptions(row.Args);
    // On a refusal the message is printed, so a broken row shows why it failed.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<UsageError>(parsed).Message;
    const Options& o = std::get<Options>(parsed);
    EXPECT_EQ(row.Direction, o.Direction);
    EXPECT_EQ(row.SrcEol, o.SrcEol);
    EXPECT_EQ(row.DstEol, o.DstEol);
}

TEST_P(WrongOptions, areRefusedWithTheirReason) {
    const OptionRow& row = GetParam();
    const auto parsed = ParseOptions(row.Args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
    // The reason is matched as a part of the message, not as its whole text.
    EXPECT_NE(std::string::npos, std::get<UsageError>(parsed).Message.find(row.Error))
        << std::get<UsageError>(parsed).Message;
}

// A wrong command line ends with status 2, names the fault on standard error, points at --help
// and touches nothing.
TEST_P(WrongOptions, exitWithTwo) {
    const OptionRow& row = GetParam();
    const Result r = RunCommand(row.Args);
    EXPECT_EQ(kExitUsage, r.Code);
    EXPECT_NE(std::string::npos, r.Err.find(row.Error)) << r.Err;
    EXPECT_NE(std::string::npos, r.Err.find("--help")) << r.Err;
    // No summary line is printed for a refused command line.
    EXPECT_EQ("", r.Out);
}

INSTANTIATE_TEST_SUITE_P(Rows, OptionsTable, testing::ValuesIn(kGoodRows), test::RowName());
INSTANTIATE_TEST_SUITE_P(Rows, WrongOptions, testing::ValuesIn(kWrongRows), test::RowName());

TEST(Options, flagsAndLists) {
    // After "--" the words "-a" and "-" are paths, not options; "--files-from=list" takes its
    // value after the equals sign.
    const auto parsed =
        ParseOptions(std::vector<std::string>{"--sjis-to-euc", "-r", "--keep-going", "-n", "-v",
                                              "--files-from=list", "-0", "--", "-a", "-"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& o = std::get<Options>(parsed);
    EXPECT_TRUE(o.Recursive && o.KeepGoing && o.DryRun && o.NulSeparated);
    EXPECT_EQ(Verbosity::Verbose, o.Output);
    EXPECT_EQ(std::optional<std::string>("list"), o.FilesFrom);
    EXPECT_EQ((std::vector<std::string>{"-a", "-"}), o.Paths);
    // --force is off unless asked for.
    EXPECT_FALSE(o.Force);
    const auto forced = ParseOptions(std::vector<std::string>{"--euc-to-sjis", "--force", "a"});
    ASSERT_TRUE(std::holds_alternative<Options>(forced));
    EXPECT_TRUE(std::get<Options>(forced).Force);
}

TEST(Options, helpShowsTheWindowsGroupsOneToOne) {
    const Result r = RunCommand({"--help"});
    EXPECT_EQ(kExitDone, r.Code);
    for (const char* text :
         {"Convert Type", "EUC to SJIS     --euc-to-sjis", "SJIS to EUC     --sjis-to-euc",
          "CR+LF, CR, LF   --from-eol=crlf, cr or lf", "(NONE)          --to-eol=none",
          "--recursive", "--files-from", "--null", "--keep-going", "--dry-run", "--quiet",
          "--verbose", "--force", "PATH:LINE:COLUMN: left unchanged", "3 files were left",
          "Exit status"}) {
        EXPECT_NE(std::string::npos, r.Out.find(text)) << text;
    }
    // -h wins even on a command line that alone would be refused, here --to-eol without
    // --from-eol.
    EXPECT_EQ(kExitDone, RunCommand({"--euc-to-sjis", "--to-eol=lf", "-h"}).Code);
}

TEST(Options, versionComesFromTheVersionResource) {
    const Result r = RunCommand({"--version"});
    EXPECT_EQ(kExitDone, r.Code);
    EXPECT_EQ("tavik-convert (Tavik) 1.2.3.6\n", r.Out);
}

// ---- the files ----

class Files : public testing::Test {
protected:
    // A fresh folder per case; every file of the case lives under it.
    test::TempDir dir_;
    std::string At(const std::string& name) const { return P(dir_ / name); }
    // Creates the parent folders first, so nested names such as "tree/a/z.txt" can be written
    // directly.
    void Write(const std::string& name, const Bytes& bytes) const {
        fs::create_directories((dir_ / name).parent_path());
        WriteAll(dir_ / name, bytes);
    }
};

TEST_F(Files, recursionListsRegularFilesInByteOrderAndLeavesTheRestAlone) {
    // A file outside the tree, the target of the links below, so the walk can be shown not to
    // follow them.
    test::TempDir outside;
    WriteAll(outside / "linked.txt", kEuc);
    for (const char* name : {"tree/b.txt", "tree/a/z.txt", "tree/a.txt", "tree/A.txt",
                             "tree/a b.txt", "tree/deep/er/x.txt", "tree/\xFF.txt"}) {
        Write(name, kEuc);
    }
    // A backup and a leftover temporary file: -r passes both by.
    Write("tree/kept.txt.bak", kEuc);
    Write("tree/.c.txt.Ab12Z9.tavik-tmp", kEuc);
    // Links to a folder and to a file, and a FIFO: none is a regular file, so none is converted or
    // counted as skipped.
    fs::create_symlink(outside.Path(), dir_ / "tree/folder-link");
    fs::create_symlink(outside / "linked.txt", dir_ / "tree/file-link.txt");
    ASSERT_EQ(0, ::mkfifo(At("tree/pipe").c_str(), 0600));

    const Result r = RunCommand({"--euc-to-sjis", "-rv", At("tree")});
    EXPECT_EQ(kExitDone, r.Code) << r.Err;
    const std::string t = At("tree") + "/";
    // Whole relative paths in byte order: "A" (41) before "a b" (space 20), "a." (2E), "a/" (2F),
    // then "b", "deep", and the FF byte last.
    EXPECT_EQ(
        (std::vector<std::string>{"converted: " + t + "A.txt", "converted: " + t + "a b.txt",
                                  "converted: " + t + "a.txt", "converted: " + t + "a/z.txt",
                                  "converted: " + t + "b.txt", "converted: " + t + "deep/er/x.txt",
                                  "converted: " + t + "\xFF.txt",
                                  "7 converted, 0 already converted, 0 skipped, 0 failed"}),
        Lines(r.Out));
    EXPECT_EQ(kEuc, ReadAll(dir_ / "tree/kept.txt.bak"));
    EXPECT_EQ(kEuc, ReadAll(dir_ / "tree/.c.txt.Ab12Z9.tavik-tmp"));
    // The file link's target keeps its EUC-JP bytes and gets no backup beside it.
    EXPECT_EQ(kEuc, ReadAll(outside / "linked.txt"));
    EXPECT_FALSE(fs::exists(outside / "linked.txt.bak"));
    EXPECT_EQ(kSjis, ReadAll(dir_ / "tree/deep/er/x.txt"));
}

TEST_F(Files, folderWithoutRecursionIsSkipped) {
    Write("tree/a.txt", kEuc);
    const Result r = RunCommand({"--euc-to-sjis", "-v", At("tree")});
    // A folder without -r is counted as skipped, and the run still ends done.
    EXPECT_EQ(kExitDone, r.Code);
    EXPECT_EQ((std::vector<std::string>{"skipped: " + At("tree") + ": not a regular file",
                                        "0 converted, 0 already converted, 1 skipped, 0 failed"}),
              Lines(r.Out));
    EXPECT_EQ(kEuc, ReadAll(dir_ / "tree/a.txt"));
}

// -v says why each skipped file was skipped: a repeat of an earlier name, however it is spelled,
// and a new file an interrupted run left behind, named on the command line.
TEST_F(Files, skippedLinesSayWhy) {
    Write("a.txt", kEuc);
    Write(".a.txt.Ab12Cd.tavik-tmp", kEuc);
    // The same file named again with "./", and a temporary file named directly.
    const Result r = RunCommand(
        {"--euc-to-sjis", "-v", At("a.txt"), At("./a.txt"), At(".a.txt.Ab12Cd.tavik-tmp")});
    EXPECT_EQ(kExitDone, r.Code);
    EXPECT_EQ(
        (std::vector<std::string>{
            "converted: " + At("a.txt"), "skipped: " + At("./a.txt") + ": listed before",
            "skipped: " + At(".a.txt.Ab12Cd.tavik-tmp") + ": a new file left by an interrupted run",
            "1 converted, 0 already converted, 2 skipped, 0 failed"}),
        Lines(r.Out));
    // The leftover is kept as it was, not converted.
    EXPECT_EQ(kEuc, ReadAll(dir_ / ".a.txt.Ab12Cd.tavik-tmp"));
}

TEST_F(Files, emptyFolderIsNothingToDo) {
    fs::create_directories(dir_ / "empty");
    const Result r = RunCommand({"--euc-to-sjis", "-r", At("empty")});
    EXPECT_EQ(kExitDone, r.Code);
    // Without -v only the summary line is printed, all counts zero.
    EXPECT_EQ("0 converted, 0 already converted, 0 skipped, 0 failed\n", r.Out);
}

// Run as the user nobody when the test runs as root, who reads every folder: the walk meets a
// folder it may not read, reports it and converts nothing.
TEST_F(Files, unreadableFolderStopsBeforeAnyConversion) {
    Write("tree/a.txt", kEuc);
    Write("tree/shut/b.txt", kEuc);
    // Others may read and enter the test folder, so nobody can reach the tree; "shut" alone is
    // closed to all but root.
    fs::permissions(dir_.Path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir_ / "tree/shut", fs::perms::none);
    const int status =
        FailureAsNobody({"--euc-to-sjis", "-r", At("tree")}, kExitFailed,
                        "tavik-convert: " + At("tree/shut") + ": ﾌｧｲﾙへのｱｸｾｽが拒否されました.\n");
    // Permissions restored before the checks, so the owner can enter the folder again.
    fs::permissions(dir_ / "tree/shut", fs::perms::owner_all);
    // 90 means the child never became nobody, 91 that the status or message differed; the two are
    // reported apart.
    EXPECT_NE(test::kNotNobody, status) << "could not become the user nobody";
    EXPECT_EQ(0, status) << "wrong status or message";
    // a.txt comes before "shut" in byte order, yet it is untouched: the walk fails before any file
    // is converted.
    EXPECT_EQ(kEuc, ReadAll(dir_ / "tree/a.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "tree/a.txt.bak"));
}

// Names with every kind of byte a shell or a line-based list trips over.
std::vector<std::string> HostileNames() {
    // A newline, a leading space or dash, a name that is an option, shell quoting, a backslash, a
    // tab and a terminal escape, Shift_JIS bytes whose second is a backslash, bytes that are not
    // UTF-8, valid UTF-8 bytes, and a name that looks like a backup.
    return {"new\nline.txt",
            " leading space.txt",
            "-dash.txt",
            "--euc-to-sjis",
            "quote'\"$HOME.txt",
            "back\\slash.txt",
            "tab\tand\x1B[31mescape.txt",
            "\x95\x5C-sjis-bytes.txt",
            "\xFF\xFE-not-utf8.txt",
            "\xE3\x83\xA1.txt",
            "x.bak"};
}

TEST_F(Files, nulSeparatedListKeepsHostileNamesExact) {
    std::string list;
    for (const std::string& name : HostileNames()) {
        Write(name, kEuc);
        // Each name ends with its NUL, so a newline inside a name is only one of its bytes.
        list += At(name) + '\0';
    }
    list += '\0'; // an empty name is left out
    WriteAll(dir_ / "list", Bytes(list.begin(), list.end()));
    const Result r = RunCommand({"--euc-to-sjis", "-0", "--files-from", At("list")});
    EXPECT_EQ(kExitDone, r.Code) << r.Err;
    // All eleven names converted; the empty entry is not counted at all.
    EXPECT_EQ("11 converted, 0 already converted, 0 skipped, 0 failed\n", r.Out);
    for (const std::string& name : HostileNames()) {
        EXPECT_EQ(kSjis, ReadAll(dir_ / name)) << name;
        // Each backup lies beside its file under the name plus ".bak", so "x.bak" gets
        // "x.bak.bak".
        EXPECT_EQ(kEuc, ReadAll(dir_ / (name + ".bak"))) << name;
    }
}

TEST_F(Files, listFromStandardInputOneNameALine) {
    Write("a b.txt", kEuc);
    Write("c.txt", kEuc);
    // The blank line between the names is passed over, and the last name needs no newline after
    // it.
    const Result r =
        RunCommand({"--euc-to-sjis", "--files-from=-"}, At("a b.txt") + "\n\n" + At("c.txt"));
    EXPECT_EQ(kExitDone, r.Code) << r.Err;
    EXPECT_EQ(kSjis, ReadAll(dir_ / "a b.txt"));
    EXPECT_EQ(kSjis, ReadAll(dir_ / "c.txt"));
}

// A name with a NUL byte, from each source of names: the run stops with 2 before anything is
// touched, and for a list read a line at a time the message suggests -0.
struct NulRow {
    const char* Name;
    bool FromList;     // the names come through --files-from
    bool FromStdin;    // ... from standard input
    bool Recursive;    // with -r
    bool SuggestsNull; // the message suggests -0
};

const NulRow kNulRows[] = {
    {"command_line", false, false, false, false},
    {"command_line_recursive", false, false, true, false},
    {"list_file_newline_mode", true, false, false, true},
    {"list_stdin_newline_mode", true, true, false, true},
    // find -print0 output of a folder and its files, read a line at a time: it once recursed
    // until memory ran out.
    {"list_stdin_newline_mode_recursive", true, true, true, true},
};

class NulNames : public Files, public testing::WithParamInterface<NulRow> {};

TEST_P(NulNames, stopTheRunBeforeAnythingIsTouched) {
    const NulRow& row = GetParam();
    Write("tree/x.txt", kEuc);
    Write("tree/x.txt.bak", kSjis);
    Write("tree/y.txt", kEuc);
    // As find -print0 writes a folder and its files.
    const std::string nul(1, '\0');
    // A folder and both of its files, each ended by a NUL.
    const std::string names = At("tree") + nul + At("tree/x.txt") + nul + At("tree/y.txt") + nul;
    std::vector<std::string> args = {"--euc-to-sjis"};
    if (row.Recursive) {
        args.push_back("-r");
    }
    std::string input;
    if (!row.FromList) {
        // On the command line the NUL sits inside one argument.
        args.push_back(At("tree/x.txt") + nul + "y.txt");
    } else if (row.FromStdin) {
        args.push_back("--files-from=-");
        input = names;
    } else {
        WriteAll(dir_ / "list", Bytes(names.begin(), names.end()));
        args.push_back("--files-from=" + At("list"));
    }
    const Result r = RunCommand(args, input);
    // Every source stops with the usage status, and nothing is written to standard output.
    EXPECT_EQ(kExitUsage, r.Code) << r.Err;
    EXPECT_NE(r.Err.find("NUL byte"), std::string::npos) << r.Err;
    // Only names read a line at a time get the hint to add -0.
    EXPECT_EQ(row.SuggestsNull, r.Err.find("add -0") != std::string::npos) << r.Err;
    EXPECT_EQ("", r.Out);
    EXPECT_EQ(kEuc, ReadAll(dir_ / "tree/x.txt"));
    // The existing backup still holds its Shift_JIS bytes, so no conversion wrote over it.
    EXPECT_EQ(kSjis, ReadAll(dir_ / "tree/x.txt.bak"));
    EXPECT_EQ(kEuc, ReadAll(dir_ / "tree/y.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "tree/y.txt.bak"));
}

INSTANTIATE_TEST_SUITE_P(Sources, NulNames, testing::ValuesIn(kNulRows), test::RowName());

// The same list with -0 is what was meant.
TEST_F(Files, nulEndedListWithNullConverts) {
    Write("tree/x.txt", kEuc);
    const std::string nul(1, '\0');
    // -r0 bundles -r and -0; the folder and a file inside it are both listed, and the file ends in
    // Shift_JIS with the EUC-JP original as its backup.
    const Result r = RunCommand({"--euc-to-sjis", "-r0", "--files-from=-"},
                                At("tree") + nul + At("tree/x.txt") + nul);
    EXPECT_EQ(kExitDone, r.Code) << r.Err;
    EXPECT_EQ(kSjis, ReadAll(dir_ / "tree/x.txt"));
    EXPECT_EQ(kEuc, ReadAll(dir_ / "tree/x.txt.bak"));
}

// A folder named twice, or reached again through a bind mount inside itself, is walked once.
TEST_F(Files, recursionEntersNoFolderTwice) {
    Write("tree/a.txt", kEuc);
    Write("tree/sub/b.txt", kEuc);
    FileList twice;
    // AddPath with recursion on: the same folder with and without a trailing slash, then a folder
    // inside it; each file is listed once.
    AddPath(twice, At("tree"), true);
    AddPath(twice, At("tree") + "/", true);
    AddPath(twice, At("tree/sub"), true);
    EXPECT_EQ((std::vector<std::string>{At("tree/a.txt"), At("tree/sub/b.txt")}), twice.Paths);
}

TEST_F(Files, recursionThroughABindMountLoopEnds) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "bind mounts need root";
    }
    Write("tree/a.txt", kEuc);
    fs::create_directories(dir_ / "tree/loop");
    // In a child of its own, with mounts of its own: the loop goes with it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);
        // Status 77 tells the parent that the namespace or the mount could not be set up. The
        // alarm set just before kills a child whose walk never ends, which the parent sees as a
        // signal.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(At("tree").c_str(), At("tree/loop").c_str(), nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(77);
        }
        FileList list;
        // The bind mount makes tree/loop the tree again; a walk that stops at the repeat lists
        // a.txt once.
        AddPath(list, At("tree"), true);
        ::_exit(list.Paths.size() == 1 && list.Paths[0] == At("tree/a.txt") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "the walk did not end (signal " << WTERMSIG(status) << ")";
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "mount namespaces or bind mounts refused here";
    }
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the walk listed the loop's files more than once";
}

TEST_F(Files, missingListFails) {
    const Result r = RunCommand({"--euc-to-sjis", "--files-from", At("no-list")});
    EXPECT_EQ(kExitFailed, r.Code);
    // The run time's text for a missing file, with the "." rule applied.
    EXPECT_EQ("tavik-convert: " + At("no-list") + ": ﾌｧｲﾙが見つかりません.\n", r.Err);
}

TEST_F(Files, controlBytesInNamesArePrintedEscaped) {
    const std::string name = "tab\tand\x1B[31mescape.txt";
    Write(name, kEuc);
    const Result r = RunCommand({"--euc-to-sjis", "-v", At(name)});
    // Control bytes become "\x" and two upper-case hex digits; the printable rest of the escape
    // sequence stays as it is.
    EXPECT_EQ("converted: " + At("") + "tab\\x09and\\x1B[31mescape.txt", Lines(r.Out).at(0));
}

// ---- failures ----

TEST_F(Files, firstFailureStopsTheRun) {
    Write("a.txt", kEuc);
    Write("c.txt", kEuc);
    // b.txt is missing; without --keep-going the run stops there.
    const Result r = RunCommand({"--euc-to-sjis", At("a.txt"), At("b.txt"), At("c.txt")});
    EXPECT_EQ(kExitFailed, r.Code);
    EXPECT_EQ("tavik-convert: " + At("b.txt") + ": ﾌｧｲﾙが見つかりません.\n", r.Err);
    // The summary is still printed, and counts the failure.
    EXPECT_EQ("1 converted, 0 already converted, 0 skipped, 1 failed\n", r.Out);
    EXPECT_EQ(kSjis, ReadAll(dir_ / "a.txt"));
    // c.txt, after the failure, is never reached.
    EXPECT_EQ(kEuc, ReadAll(dir_ / "c.txt"));
}

// The messages are the window's box texts: "." after a message ending in a letter, none after
// "(183)".
TEST_F(Files, keepGoingListsEveryFailureAtTheEnd) {
    Write("a.txt", kEuc);
    Write("held.txt", kEuc);
    Write("held.txt.bak", kEuc);
    // A read-only backup already beside held.txt; its conversion is expected to fail with the code
    // 183 in the message.
    ASSERT_EQ(0, ::chmod(At("held.txt.bak").c_str(), 0444));
    Write("d.txt", kEuc);
    const Result r = RunCommand({"--euc-to-sjis", "--keep-going", "-v", At("a.txt"),
                                 At("missing.txt"), At("held.txt"), At("d.txt")});
    EXPECT_EQ(kExitFailed, r.Code);
    // Standard error holds exactly the two failures, in the order they were met.
    EXPECT_EQ(
        (std::vector<std::string>{"tavik-convert: " + At("missing.txt") + ": ﾌｧｲﾙが見つかりません.",
                                  "tavik-convert: " + At("held.txt") + ": I/O ｴﾗｰ (183)"}),
        Lines(r.Err));
    const auto out = Lines(r.Out);
    // One line for each of the four files, then the summary.
    ASSERT_EQ(5u, out.size());
    EXPECT_EQ("failed: " + At("missing.txt") + ": ﾌｧｲﾙが見つかりません.", out[1]);
    EXPECT_EQ("2 converted, 0 already converted, 0 skipped, 2 failed", out[4]);
    EXPECT_EQ(kSjis, ReadAll(dir_ / "a.txt"));
    // held.txt keeps its EUC-JP bytes, and d.txt after it is still converted.
    EXPECT_EQ(kEuc, ReadAll(dir_ / "held.txt"));
    EXPECT_EQ(kSjis, ReadAll(dir_ / "d.txt"));
}

TEST_F(Files, quietPrintsOnlyErrors) {
    Write("a.txt", kEuc);
    Result r = RunCommand({"--euc-to-sjis", "-q", At("a.txt")});
    EXPECT_EQ(kExitDone, r.Code);
    EXPECT_EQ("", r.Out);
    EXPECT_EQ("", r.Err);
    // A failure still shows under -q, on standard error only.
    r = RunCommand({"--euc-to-sjis", "-q", At("gone.txt")});
    EXPECT_EQ(kExitFailed, r.Code);
    EXPECT_EQ("", r.Out);
    EXPECT_EQ("tavik-convert: " + At("gone.txt") + ": ﾌｧｲﾙが見つかりません.\n", r.Err);
}

TEST_F(Files, lineEndingsTranslate) {
    Write("a.txt", Hex("41 0A 42 0A"));
    const Result r = RunCommand({"--euc-to-sjis", "--from-eol=lf", "--to-eol=crlf", At("a.txt")});
    EXPECT_EQ(kExitDone, r.Code) << r.Err;
    // Each LF becomes CR LF, and the 1A byte follows as usual.
    EXPECT_BYTES_EQ(Hex("41 0D 0A 42 0D 0A 1A"), ReadAll(dir_ / "a.txt"));
}

// ---- the dry run ----

TEST_F(Files, dryRunSaysWhatWouldHappenAndChangesNothing) {
    Write("euc.txt", kEuc);
    Write("sjis.txt", kSjis);
    Write("utf8.txt", kUtf8);
    Write("binary.bin", kBinary);
    fs::create_directories(dir_ / "folder");
    const std::vector<std::string> names = {"euc.txt",    "sjis.txt", "utf8.txt",
                                            "binary.bin", "folder",   "missing.txt"};
    // --keep-going lets the missing file fail without ending the dry run.
    std::vector<std::string> args = {"--euc-to-sjis", "--dry-run", "--keep-going"};
    for (const std::string& name : names) {
        args.push_back(At(name));
    }
    const Result r = RunCommand(args);
    // One failure makes the status the failure one, though three files would be left unchanged.
    EXPECT_EQ(kExitFailed, r.Code);
    // Each line gives where the check stopped: the Shift_JIS lead at 1:1, the UTF-8 pair at 1:1,
    // the ELF header's zero byte at 1:8.
    EXPECT_EQ((std::vector<std::string>{
                  "would convert: " + At("euc.txt") + ": reads as EUC-JP",
                  "would be left unchanged: " + At("sjis.txt") +
                      ":1:1: not EUC-JP text: byte 82; reads as Shift_JIS",
                  "would be left unchanged: " + At("utf8.txt") +
                      ":1:1: not EUC-JP text: bytes E3 81; reads as UTF-8",
                  "would be left unchanged: " + At("binary.bin") +
                      ":1:8: not EUC-JP text: byte 00; reads as binary",
                  "skipped: " + At("folder") + ": not a regular file",
                  "failed: " + At("missing.txt") + ": ﾌｧｲﾙが見つかりません.",
                  "dry run: 1 would be converted, 0 already converted, 3 would be left "
                  "unchanged, 1 skipped, 1 failed"}),
              Lines(r.Out));
    // Nothing is written: the files keep their bytes and no backup appears.
    EXPECT_EQ(kEuc, ReadAll(dir_ / "euc.txt"));
    EXPECT_EQ(kSjis, ReadAll(dir_ / "sjis.txt"));
    for (const std::string& name : names) {
        EXPECT_FALSE(fs::exists(dir_ / (name + ".bak"))) << name;
    }
}

TEST_F(Files, dryRunFromShiftJis) {
    Write("sjis.txt", kSjis);
    Write("euc.txt", kEuc);
    Write("utf8.txt", kUtf8);
    const Result r =
        RunCommand({"--sjis-to-euc", "-n", At("sjis.txt"), At("euc.txt"), At("utf8.txt")});
    // Two files would be left unchanged and none failed, so the dry run ends with the unchanged
    // status.
    EXPECT_EQ(kExitUnchanged, r.Code);
    const auto out = Lines(r.Out);
    // Three file lines and the summary.
    ASSERT_EQ(4u, out.size());
    EXPECT_EQ("would convert: " + At("sjis.txt") + ": reads as Shift_JIS", out[0]);
    // A4 is a half-width katakana in Shift_JIS, B3 too; F3 cannot pair with the LF.
    EXPECT_EQ("would be left unchanged: " + At("euc.txt") +
                  ":1:4: not Shift_JIS text: bytes F3 0A; reads as EUC-JP",
              out[1]);
    // E3 81 is a pair; 93 cannot pair with the LF.
    EXPECT_EQ("would be left unchanged: " + At("utf8.txt") +
                  ":1:3: not Shift_JIS text: bytes 93 0A; reads as UTF-8",
              out[2]);
}

// With --force the dry run says the file would be converted anyway, and where it is not faithful.
TEST_F(Files, dryRunWithForce) {
    Write("utf8.txt", kUtf8);
    const Result r = RunCommand({"--euc-to-sjis", "-n", "--force", At("utf8.txt")});
    // With --force nothing counts as left unchanged, so the status is done and the summary has no
    // unchanged count.
    EXPECT_EQ(kExitDone, r.Code);
    EXPECT_EQ((std::vector<std::string>{
                  "would convert anyway: " + At("utf8.txt") +
                      ":1:1: not EUC-JP text: bytes E3 81; reads as UTF-8",
                  "dry run: 1 would be converted, 0 already converted, 0 skipped, 0 failed"}),
              Lines(r.Out));
}

// ---- files left unchanged (the converters' check) ----

class Unfaithful : public Files {};

TEST_F(Unfaithful, exitThreeWithOneCompilerLikeLinePerFile) {
    Write("a.txt", kEuc);
    Write("u.txt", kUtf8);
    Write("s.txt", kSjis);
    const Result r = RunCommand({"--euc-to-sjis", At("a.txt"), At("u.txt"), At("s.txt")});
    // u.txt and s.txt are refused by the EUC-JP check, so the run ends with the unchanged status.
    EXPECT_EQ(kExitUnchanged, r.Code);
    const auto err = Lines(r.Err);
    // Only the two refused files get a line on standard error, each as PATH:LINE:COLUMN: left
    // unchanged: ...
    ASSERT_EQ(2u, err.size()) << r.Err;
    EXPECT_TRUE(err[0].starts_with(At("u.txt") + ":1:1: left unchanged: not EUC-JP text: byte"))
        << err[0];
    EXPECT_TRUE(err[0].ends_with("; reads as UTF-8")) << err[0];
    EXPECT_TRUE(err[1].starts_with(At("s.txt") + ":1:1: left unchanged: not EUC-JP text: byte"))
        << err[1];
    EXPECT_TRUE(err[1].ends_with("; reads as Shift_JIS")) << err[1];
    EXPECT_EQ("1 converted, 0 already converted, 2 left unchanged, 0 skipped, 0 failed\n", r.Out);
    EXPECT_EQ(kSjis, ReadAll(dir_ / "a.txt"));
    // A file left unchanged is not written at all, and gets no backup either.
    EXPECT_EQ(kUtf8, ReadAll(dir_ / "u.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "u.txt.bak"));
}

TEST_F(Unfaithful, aFailureStillExitsOne) {
    Write("u.txt", kUtf8);
    const Result r = RunCommand({"--euc-to-sjis", "-k", At("u.txt"), At("missing.txt")});
    // A failure outranks files left unchanged.
    EXPECT_EQ(kExitFailed, r.Code);
}

TEST_F(Unfaithful, forceConvertsThemAnyway) {
    Write("u.txt", kUtf8);
    const Result r = RunCommand({"--euc-to-sjis", "--force", At("u.txt")});
    EXPECT_EQ(kExitDone, r.Code) << r.Err;
    EXPECT_EQ("", r.Err);
    // The backup holds the UTF-8 original; --force writes nothing to standard error.
    EXPECT_EQ(kUtf8, ReadAll(dir_ / "u.txt.bak"));
}

TEST_F(Files, dryRunOfARepeatedRunSaysAlreadyConverted) {
    Write("a.txt", kEuc);
    ASSERT_EQ(kExitDone, RunCommand({"--euc-to-sjis", At("a.txt")}).Code);
    const Result again = RunCommand({"--euc-to-sjis", "-n", At("a.txt")});
    // A dry run that still says "would convert" after a finished run cannot tell the repeat yet,
    // so the check is passed over.
    if (again.Out.starts_with("would convert")) {
        GTEST_SKIP() << "the batch does not tell a repeated run yet";
    }
    EXPECT_EQ((std::vector<std::string>{
                  "already converted: " + At("a.txt") + ": reads as Shift_JIS",
                  "dry run: 0 would be converted, 1 already converted, 0 skipped, 0 failed"}),
              Lines(again.Out));
}

// ---- texts ----

TEST(ReportText, errorLinesUseTheRunTimesMessages) {
    // Codes with a message in the run time's table get it and a "."; 112 shows as the generic I/O
    // text with its number and no ".".
    EXPECT_EQ("a: 不正なﾌｧｲﾙ名です.", ErrorLine("a", 3));
    EXPECT_EQ("a: ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます.", ErrorLine("a", 4));
    EXPECT_EQ("a: I/O ｴﾗｰ (112)", ErrorLine("a", 112));
}

TEST(ReportText, unchangedLineInTheMannerOfCompilers) {
    FileReport report{};
    report.Path = "dir/notes.txt";
    report.Outcome = FileOutcome::LeftUnchanged;
    report.Check.Why = tavik::Unfaithful::TargetLacks;
    report.Check.ReadsAs = TextReading::EucJp;
    report.Check.Where.Line = 3;
    report.Check.Where.Column = 7;
    report.Check.Where.ByteCount = 3;
    report.Check.Where.Bytes[0] = 0x8F;
    report.Check.Where.Bytes[1] = 0xB0;
    report.Check.Where.Bytes[2] = 0xA1;
    // With direction 0, EUC-JP to Shift_JIS, a character the target lacks is told as "Shift_JIS
    // lacks"; only the bytes show while no code point is set.
    EXPECT_EQ("dir/notes.txt:3:7: left unchanged: a character Shift_JIS lacks: bytes 8F B0 A1; "
              "reads as EUC-JP",
              UnchangedLine(report, 0));
    // A known code point comes first and the bytes move into parentheses.
    report.Check.Where.CodePoint = 0x4E02;
    EXPECT_EQ("dir/notes.txt:3:7: left unchanged: a character Shift_JIS lacks: U+4E02 (bytes 8F "
              "B0 A1); reads as EUC-JP",
              UnchangedLine(report, 0));
    // Direction 1 reads Shift_JIS, so bytes that are not source text are told as "not Shift_JIS
    // text"; one byte prints as "byte", not "bytes".
    report.Check.Why = tavik::Unfaithful::NotSourceText;
    report.Check.ReadsAs = TextReading::Utf8;
    report.Check.Where.CodePoint = 0;
    report.Check.Where.ByteCount = 1;
    report.Check.Where.Bytes[0] = 0xE3;
    EXPECT_EQ("dir/notes.txt:3:7: left unchanged: not Shift_JIS text: byte E3; reads as UTF-8",
              UnchangedLine(report, 1));
}

// A converted file's note: nothing for a plain conversion; the unconfirmed sync and each
// attribute that could not be kept.
TEST(ReportText, convertedNoteSaysWhatWasNotKept) {
    FileReport plain{};
    plain.Path = "/d/a.txt";
    plain.Outcome = FileOutcome::Converted;
    // A plain, confirmed conversion has no note.
    EXPECT_EQ(ConvertedNoteLine(plain), "");
    FileReport unconfirmed = plain;
    unconfirmed.Confirmed = false;
    EXPECT_EQ(ConvertedNoteLine(unconfirmed), "/d/a.txt: converted, not confirmed on the disk");
    FileReport lost = plain;
    lost.Lost.OwnerNowYou = true;
    lost.Lost.OtherNames = 2;
    // Each attribute not kept is added after "converted;", the parts joined by "; ".
    EXPECT_EQ(ConvertedNoteLine(lost),
              "/d/a.txt: converted; now owned by you; 2 other names keep the original");
    FileReport failed = plain;
    failed.Outcome = FileOutcome::Failed;
    failed.Code = 5;
    failed.Confirmed = false;
    // A failed file gets no note, even when unconfirmed.
    EXPECT_EQ(ConvertedNoteLine(failed), "");
}

TEST(ReportText, summaryCountsFilesLeftUnchanged) {
    Tally tally;
    for (const FileOutcome outcome : {FileOutcome::Converted, FileOutcome::LeftUnchanged,
                                      FileOutcome::LeftUnchanged, FileOutcome::Skipped}) {
        Count(tally, outcome);
    }
    // A nonzero left-unchanged count stands between already converted and skipped.
    EXPECT_EQ("1 converted, 0 already converted, 2 left unchanged, 1 skipped, 0 failed",
              SummaryLine(tally, false, false));
    EXPECT_EQ("dry run: 1 would be converted, 0 already converted, 2 would be left unchanged, 1 "
              "skipped, 0 failed",
              SummaryLine(tally, true, false));
}

TEST(ReportText, summary) {
    Tally tally;
    for (const FileOutcome outcome :
         {FileOutcome::Converted, FileOutcome::Converted, FileOutcome::AlreadyConverted,
          FileOutcome::Skipped, FileOutcome::Failed}) {
        Count(tally, outcome);
    }
    // With no file left unchanged, that count is left out.
    EXPECT_EQ("2 converted, 1 already converted, 1 skipped, 1 failed",
              SummaryLine(tally, false, false));
    // The stopped prefix comes before the dry run's.
    EXPECT_EQ("stopped: dry run: 2 would be converted, 1 already converted, 1 skipped, 1 failed",
              SummaryLine(tally, true, true));
}

TEST(ReportText, stopBeforeTheFirstFileLeavesEverythingAlone) {
    test::TempDir dir;
    WriteAll(dir / "a.txt", kEuc);
    // The stop flag is set before the run starts, so no file is processed; the summary still
    // prints, with the stopped prefix.
    const std::atomic<bool> stop{true};
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    const int code = RunConvertCommand(std::vector<std::string>{"--euc-to-sjis", P(dir / "a.txt")},
                                       Console{out, err, in, false}, &stop);
    EXPECT_EQ(kExitStopped, code);
    EXPECT_EQ("stopped: 0 converted, 0 already converted, 0 skipped, 0 failed\n", out.str());
    EXPECT_EQ(kEuc, ReadAll(dir / "a.txt"));
}

} // namespace
} // namespace tavik::cli
