// tavik-convert --restore and --keep-time, run in the test's process over string streams, after
// real conversions: the options, the lines and the summary, the exit statuses, a file changed
// since its conversion, a missing FILE.bak, the dry run, --keep-going, a folder the user may not
// write; and the texts themselves.

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/convert_command.h"
#include "cli/options.h"
#include "cli/restore_text.h"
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

// kEuc and kSjis are the pair every test here relies on: Converted writes kEuc and requires
// --euc-to-sjis to leave exactly kSjis. The not-restored message says a FILE.bak "does not convert
// to" the file, so changing either constant moves what --restore accepts as its own conversion.
const Bytes kEuc = Hex("A4 B3 A4 F3 0A");     // こん
const Bytes kSjis = Hex("82 B1 82 F1 0A 1A"); // the same, converted

// ---- the options ----

TEST(RestoreOptions, bothParseBesideADirection) {
    // Both new flags are given beside a direction. The second parse, of a plain line, pins that
    // neither is on unless it is asked for.
    const std::vector<std::string> args = {"--sjis-to-euc", "--restore", "--keep-time", "a"};
    const auto parsed = ParseOptions(args);
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& o = std::get<Options>(parsed);
    EXPECT_TRUE(o.Restore);
    EXPECT_TRUE(o.KeepTime);
    EXPECT_EQ(o.Direction, kSjisToEuc);
    const std::vector<std::string> plain = {"--sjis-to-euc", "a"};
    const auto plainParsed = ParseOptions(plain);
    const Options& p = std::get<Options>(plainParsed);
    EXPECT_FALSE(p.Restore);
    EXPECT_FALSE(p.KeepTime);
}

// Without a direction, --restore has nothing to undo. The line is refused with the usage status
// and the same "no direction" text a plain run gets.
TEST(RestoreOptions, restoreNeedsTheDirectionItUndoes) {
    const Result r = RunCommand({"--restore", "a"});
    EXPECT_EQ(r.Code, kExitUsage);
    EXPECT_NE(r.Err.find("no direction"), std::string::npos) << r.Err;
}

// --force is refused with --restore rather than quietly ignored, so the run ends with the usage
// status before any file is read.
TEST(RestoreOptions, forceDoesNotApply) {
    const Result r = RunCommand({"--euc-to-sjis", "--restore", "--force", "a"});
    EXPECT_EQ(r.Code, kExitUsage);
    EXPECT_NE(r.Err.find("--force does not apply to --restore"), std::string::npos) << r.Err;
}

// The six leading spaces match the help's column for long options that have no short form, so a
// mention elsewhere in the text does not pass. The third string pins the exit-status text across
// its line break.
TEST(RestoreOptions, helpNamesBoth) {
    const std::string help = HelpText();
    EXPECT_NE(help.find("      --keep-time "), std::string::npos);
    EXPECT_NE(help.find("      --restore "), std::string::npos);
    EXPECT_NE(help.find("--restore: files were\nnot restored"), std::string::npos);
}

// ---- runs ----

class RestoreRun : public testing::Test {
protected:
    // Paths are built as strings because RunCommand takes strings and every expected message
    // prints the path in this same form.
    std::string At(const std::string& name) const { return (dir_ / name).string(); }
    // NAME converted from kEuc, NAME.bak its original.
    void Converted(const std::string& name) const {
        WriteAll(dir_ / name, kEuc);
        // A failed ASSERT here returns only from this helper, so the calling test carries on with
        // whatever state the folder is in.
        ASSERT_EQ(RunCommand({"--euc-to-sjis", "-q", At(name)}).Code, kExitDone);
        // Checking the converted bytes here means a later restore test starts from a known
        // conversion, not just from a zero exit status.
        ASSERT_EQ(ReadAll(dir_ / name), kSjis);
    }
    test::TempDir dir_;
};

// Two files go through one run. With -v each restored file gets its own line, in the order given,
// and the summary comes last. Standard error stays empty, and both backups are gone afterwards, so
// the backup does not survive a restore.
TEST_F(RestoreRun, afterAConversionGivesBackEveryOriginal) {
    Converted("a.txt");
    Converted("b.txt");
    const Result r = RunCommand({"--euc-to-sjis", "--restore", "-v", At("a.txt"), At("b.txt")});
    EXPECT_EQ(r.Code, kExitDone);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(Lines(r.Out),
              (std::vector<std::string>{"restored: " + At("a.txt"), "restored: " + At("b.txt"),
                                        "2 restored, 0 not restored, 0 skipped, 0 failed"}));
    EXPECT_EQ(ReadAll(dir_ / "a.txt"), kEuc);
    EXPECT_EQ(ReadAll(dir_ / "b.txt"), kEuc);
    EXPECT_FALSE(fs::exists(dir_ / "a.txt.bak"));
    EXPECT_FALSE(fs::exists(dir_ / "b.txt.bak"));
}

TEST_F(RestoreRun, aFileChangedSinceIsLeftAloneWithALineAndExitThree) {
    Converted("a.txt");
    Converted("edited.txt");
    Bytes edited = kSjis;
    // Putting one byte in front makes edited.txt differ from what its .bak converts to. The other
    // bytes are still kSjis, so only an exact comparison can tell them apart.
    edited.insert(edited.begin(), 'x');
    WriteAll(dir_ / "edited.txt", edited);
    // edited.txt is listed first, to show that a file left alone neither stops the run nor keeps
    // a.txt, listed after it, from being restored.
    const Result r = RunCommand({"--euc-to-sjis", "--restore", At("edited.txt"), At("a.txt")});
    EXPECT_EQ(r.Code, kExitUnchanged);
    EXPECT_EQ(r.Err, At("edited.txt") + ": not restored: changed since its conversion (" +
                         At("edited.txt.bak") + " does not convert to it)\n");
    // Without -v the summary is the only standard output. The not-restored line went to standard
    // error.
    EXPECT_EQ(r.Out, "1 restored, 1 not restored, 0 skipped, 0 failed\n");
    EXPECT_EQ(ReadAll(dir_ / "edited.txt"), edited);
    // Both the edited file and its backup keep their bytes, so nothing the user wrote since the
    // conversion is lost.
    EXPECT_EQ(ReadAll(dir_ / "edited.txt.bak"), kEuc);
    EXPECT_EQ(ReadAll(dir_ / "a.txt"), kEuc);
}

// A file without FILE.bak has nothing to undo: a file never converted, or one restored by an
// earlier run (a second --restore, or one after a run cut short), is skipped and exits 0.
TEST_F(RestoreRun, aMissingBackupIsSkippedAndAFailureStillExitsOne) {
    // never.txt has no never.txt.bak, so there is nothing to undo and the file is counted as
    // skipped, not as a failure.
    WriteAll(dir_ / "never.txt", kSjis);
    Result r = RunCommand({"--euc-to-sjis", "--restore", At("never.txt")});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out, "0 restored, 0 not restored, 1 skipped, 0 failed\n");
    EXPECT_EQ(ReadAll(dir_ / "never.txt"), kSjis);

    r = RunCommand({"--euc-to-sjis", "--restore", "-v", At("never.txt")});
    EXPECT_EQ(r.Code, 0);
    // With -v the skipped line names the backup path that was looked for.
    EXPECT_EQ(Lines(r.Out)[0], "skipped: " + At("never.txt") + ": no " + At("never.txt.bak"));

    Converted("a.txt");
    // The first restore takes a.txt.bak away, so the second run finds no backup and counts a.txt
    // as skipped with status 0, the same as a file never converted.
    EXPECT_EQ(RunCommand({"--euc-to-sjis", "--restore", At("a.txt")}).Code, 0);
    r = RunCommand({"--euc-to-sjis", "--restore", At("a.txt")});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, "0 restored, 0 not restored, 1 skipped, 0 failed\n");

    // One skip and one missing file. The failure gets the program-prefixed message and decides the
    // exit status over the skip.
    r = RunCommand(
        {"--euc-to-sjis", "--restore", "--keep-going", At("never.txt"), At("missing.txt")});
    EXPECT_EQ(r.Code, kExitFailed);
    EXPECT_EQ(Lines(r.Err), (std::vector<std::string>{"tavik-convert: " + At("missing.txt") +
                                                      ": ﾌｧｲﾙが見つかりません."}));
    EXPECT_EQ(r.Out, "0 restored, 0 not restored, 1 skipped, 1 failed\n");
}

TEST_F(RestoreRun, dryRunSaysWhatItWouldRestoreAndChangesNothing) {
    Converted("a.txt");
    Converted("edited.txt");
    // Writing kEuc back makes edited.txt differ from kSjis, which is what its backup converts to.
    // A dry run has to detect this without changing anything.
    WriteAll(dir_ / "edited.txt", kEuc);
    // a.txt.bak is also listed, so the dry run shows the rule that a listed file which is the
    // backup of another listed file is skipped rather than restored over.
    const Result r = RunCommand(
        {"--euc-to-sjis", "--restore", "-n", At("a.txt"), At("edited.txt"), At("a.txt.bak")});
    // The dry run takes the status a real run would have: 3, for the one file that would not be
    // restored. Its lines, including the would-not line, all go to standard output.
    EXPECT_EQ(r.Code, kExitUnchanged);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(Lines(r.Out),
              (std::vector<std::string>{
                  "would restore: " + At("a.txt"),
                  "would not restore: " + At("edited.txt") + ": changed since its conversion (" +
                      At("edited.txt.bak") + " does not convert to it)",
                  "skipped: " + At("a.txt.bak") + ": the backup of another listed file",
                  "dry run: 1 would be restored, 1 would not be restored, 1 skipped, 0 failed"}));
    // a.txt is still converted and its backup is still there, so the dry run renamed and wrote
    // nothing.
    EXPECT_EQ(ReadAll(dir_ / "a.txt"), kSjis);
    EXPECT_EQ(ReadAll(dir_ / "a.txt.bak"), kEuc);
}

TEST_F(RestoreRun, recursionRestoresEveryFileOfAFolder) {
    fs::create_directory(dir_ / "tree");
    Converted("tree/a.txt");
    Converted("tree/b.txt");
    const Result r = RunCommand({"--euc-to-sjis", "--restore", "-r", At("tree")});
    EXPECT_EQ(r.Code, kExitDone);
    EXPECT_EQ(r.Out, "2 restored, 0 not restored, 0 skipped, 0 failed\n");
    // Exactly two entries remain in the folder, the restored a.txt and b.txt. The restore left no
    // backup and no other file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "tree"), fs::directory_iterator{}), 2);
}

TEST_F(RestoreRun, keepTimeKeepsTheOriginalsModificationTime) {
    WriteAll(dir_ / "a.txt", kEuc);
    // utimensat takes the access time first and the modification time second. The seconds and
    // nanoseconds differ in each field, so swapping the two times or dropping the nanoseconds
    // would fail one of the checks below.
    const struct timespec old[2] = {{1000000000, 111}, {1000000001, 222}};
    ASSERT_EQ(::utimensat(AT_FDCWD, At("a.txt").c_str(), old, 0), 0);
    // --keep-time is checked here on a plain conversion. The converted file must carry the
    // original's times.
    EXPECT_EQ(RunCommand({"--euc-to-sjis", "--keep-time", "-q", At("a.txt")}).Code, kExitDone);
    struct stat st {};
    ASSERT_EQ(::stat(At("a.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000001);
    EXPECT_EQ(st.st_mtim.tv_nsec, 222);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_atim.tv_nsec, 111);
    EXPECT_EQ(ReadAll(dir_ / "a.txt"), kSjis);
}

TEST_F(RestoreRun, aNameWithANulByteStopsBeforeAnythingIsTouched) {
    Converted("a.txt");
    // Adding '\0' to a std::string keeps the byte inside the name, so the second argument holds a
    // name that cannot go to the system as a C string.
    const Result r =
        RunCommand({"--euc-to-sjis", "--restore", At("a.txt"), At("a.txt") + '\0' + "x"});
    EXPECT_EQ(r.Code, kExitUsage);
    EXPECT_NE(r.Err.find("a name with a NUL byte"), std::string::npos) << r.Err;
    // a.txt is listed before the bad name and still stays converted with its backup. The name
    // check refuses the whole line before any file is restored.
    EXPECT_EQ(ReadAll(dir_ / "a.txt"), kSjis);
    EXPECT_EQ(ReadAll(dir_ / "a.txt.bak"), kEuc);
}

// A folder the user may not write: FILE.bak cannot take the name; both stay as they were.
TEST_F(RestoreRun, aReadOnlyFolderFailsWithBothFilesAsTheyWere) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the folder's owner is a second uid (nobody), and root may "
                        "write any folder";
    }
    fs::create_directory(dir_ / "shut");
    Converted("shut/a.txt");
    using test::kNobody;
    // Every entry belongs to nobody, so only the folder's mode stands in the way when the run
    // drops to that user.
    for (const char* name : {"shut", "shut/a.txt", "shut/a.txt.bak"}) {
        ASSERT_EQ(::chown(At(name).c_str(), kNobody, kNobody), 0);
    }
    // The parent must let nobody pass through to reach shut.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    // Mode 0555 takes write permission away from the owner as well, so putting the backup back
    // under a.txt is refused.
    ASSERT_EQ(::chmod(At("shut").c_str(), 0555), 0);
    const int status =
        FailureAsNobody({"--euc-to-sjis", "--restore", At("shut/a.txt")}, kExitFailed,
                        "tavik-convert: " + At("shut/a.txt") + ": ﾌｧｲﾙへのｱｸｾｽが拒否されました.\n");
    ::chmod(At("shut").c_str(), 0755);
    // FailureAsNobody returns kNotNobody when it could not switch users, and 0 only when both the
    // status and the message matched.
    EXPECT_NE(test::kNotNobody, status) << "could not become the user nobody";
    // The mode is put back before these checks, so the folder is writable again whatever the
    // outcome.
    EXPECT_EQ(0, status) << "wrong status or message";
    EXPECT_EQ(ReadAll(dir_ / "shut/a.txt"), kSjis);
    EXPECT_EQ(ReadAll(dir_ / "shut/a.txt.bak"), kEuc);
}

// ---- the texts ----

RestoreReport ReportOf(RestoreOutcome outcome) {
    RestoreReport report;
    report.Index = 0;
    // The name contains an escape byte. The expected texts show it as the four characters \x1B, so
    // each line has to escape control bytes in both the file and the backup path.
    report.Path = "dir/a\x1B.txt";
    report.BackupPath = "dir/a\x1B.txt.bak";
    report.Outcome = outcome;
    return report;
}

struct TextRow {
    const char* Name;
    RestoreOutcome Outcome;
    // Line is also the expectation for IsLeftAlone: an outcome with a standard-error line must be
    // one that is left alone, and the reverse.
    const char* Line;    // standard error, "" for none
    const char* Verbose; // -v
    const char* DryRun;  // --dry-run
};

// Restored and WouldRestore read the same in both places because the outcome itself already says
// whether the run is a dry run. NoBackup reads "not restored" on standard error but "skipped" in
// the per-file lines.
const TextRow kTexts[] = {
    {"restored", RestoreOutcome::Restored, "", "restored: dir/a\\x1B.txt",
     "restored: dir/a\\x1B.txt"},
    {"would_restore", RestoreOutcome::WouldRestore, "", "would restore: dir/a\\x1B.txt",
     "would restore: dir/a\\x1B.txt"},
    {"not_the_conversion", RestoreOutcome::NotTheConversion,
     "dir/a\\x1B.txt: not restored: changed since its conversion (dir/a\\x1B.txt.bak does not "
     "convert to it)",
     "not restored: dir/a\\x1B.txt: changed since its conversion (dir/a\\x1B.txt.bak does not "
     "convert to it)",
     "would not restore: dir/a\\x1B.txt: changed since its conversion (dir/a\\x1B.txt.bak does "
     "not convert to it)"},
    {"no_backup", RestoreOutcome::NoBackup, "dir/a\\x1B.txt: not restored: no dir/a\\x1B.txt.bak",
     "skipped: dir/a\\x1B.txt: no dir/a\\x1B.txt.bak",
     "skipped: dir/a\\x1B.txt: no dir/a\\x1B.txt.bak"},
    {"backup_not_a_file", RestoreOutcome::BackupNotAFile,
     "dir/a\\x1B.txt: not restored: dir/a\\x1B.txt.bak is not a regular file",
     "not restored: dir/a\\x1B.txt: dir/a\\x1B.txt.bak is not a regular file",
     "would not restore: dir/a\\x1B.txt: dir/a\\x1B.txt.bak is not a regular file"},
    {"source_unknown", RestoreOutcome::SourceUnknown,
     "dir/a\\x1B.txt: not restored: dir/a\\x1B.txt.bak reads as no encoding to convert from",
     "not restored: dir/a\\x1B.txt: dir/a\\x1B.txt.bak reads as no encoding to convert from",
     "would not restore: dir/a\\x1B.txt: dir/a\\x1B.txt.bak reads as no encoding to convert "
     "from"},
};

class RestoreTexts : public testing::TestWithParam<TextRow> {};

TEST_P(RestoreTexts, eachOutcomeInEachPlace) {
    const TextRow& row = GetParam();
    const RestoreReport report = ReportOf(row.Outcome);
    // A new left-alone outcome therefore needs a non-empty Line, or this check fails even before
    // the text is compared.
    EXPECT_EQ(IsLeftAlone(row.Outcome), *row.Line != '\0');
    if (IsLeftAlone(row.Outcome)) {
        EXPECT_EQ(NotRestoredLine(report), row.Line);
    }
    // The second argument picks the dry-run wording: false gives the -v line, true gives the
    // dry-run line.
    EXPECT_EQ(RestoreFileLine(report, false), row.Verbose);
    EXPECT_EQ(RestoreFileLine(report, true), row.DryRun);
}

INSTANTIATE_TEST_SUITE_P(Rows, RestoreTexts, testing::ValuesIn(kTexts), test::RowName{});

TEST(RestoreText, skippedAndFailedAsTheConversionSaysThem) {
    RestoreReport skipped = ReportOf(RestoreOutcome::Skipped);
    skipped.Skip = SkipReason::ListedEarlier;
    // Skipped and Failed take their wording from the report's Skip and Code fields, not from the
    // outcome alone.
    EXPECT_EQ(RestoreFileLine(skipped, false), "skipped: dir/a\\x1B.txt: listed before");
    RestoreReport failed = ReportOf(RestoreOutcome::Failed);
    // Code 5 gives the same access-denied text the read-only folder test expects, and the dry-run
    // flag does not change a failed line.
    failed.Code = 5;
    EXPECT_EQ(RestoreFileLine(failed, true),
              "failed: dir/a\\x1B.txt: ﾌｧｲﾙへのｱｸｾｽが拒否されました.");
}

TEST(RestoreText, restoredNoteSaysWhatIsNotAsUsual) {
    RestoreReport report = ReportOf(RestoreOutcome::Restored);
    // With the defaults there is nothing unusual to say, so the note is empty and no extra line is
    // printed.
    EXPECT_EQ(RestoredNoteLine(report), "");
    report.OtherNames = 1;
    // One other name gives "name". Two give "names" and, with Confirmed false, the "not confirmed
    // on the disk" clause as well.
    EXPECT_EQ(RestoredNoteLine(report),
              "dir/a\\x1B.txt: restored; 1 other name keeps the conversion");
    report.OtherNames = 2;
    report.Confirmed = false;
    EXPECT_EQ(RestoredNoteLine(report), "dir/a\\x1B.txt: restored, not confirmed on the disk; 2 "
                                        "other names keep the conversion");
    // Only a restored file has a note. A NoBackup report gives an empty note even with the same
    // defaults.
    EXPECT_EQ(RestoredNoteLine(ReportOf(RestoreOutcome::NoBackup)), "");
}

TEST(RestoreText, summary) {
    RestoreTally tally;
    // Six outcomes give 2 restored, 1 not restored, 1 failed and 2 skipped. NoBackup and Skipped
    // both count as skipped, which is what the totals in the expected line show.
    for (const RestoreOutcome o :
         {RestoreOutcome::Restored, RestoreOutcome::Restored, RestoreOutcome::NoBackup,
          RestoreOutcome::NotTheConversion, RestoreOutcome::Skipped, RestoreOutcome::Failed}) {
        Count(tally, o);
    }
    EXPECT_EQ(RestoreSummaryLine(tally, false, false),
              "2 restored, 1 not restored, 2 skipped, 1 failed");
    EXPECT_EQ(RestoreSummaryLine(tally, true, false),
              "dry run: 2 would be restored, 1 would not be restored, 2 skipped, 1 failed");
    // The third argument adds the "stopped:" prefix, and an empty tally still prints all four
    // counts as zero.
    EXPECT_EQ(RestoreSummaryLine(RestoreTally{}, false, true),
              "stopped: 0 restored, 0 not restored, 0 skipped, 0 failed");
}

} // namespace
} // namespace tavik::cli
