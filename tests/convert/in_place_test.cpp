// The steps of one file that end with a result rather than an error: the repeat check (the
// backup's conversion matches, differs, or was stopped), a conversion ended by the stop token,
// and the input that ends early once a compared output differs.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "convert/in_place.h"
#include "platform/runtime/folder.h"
#include "test_support.h"

namespace tavik::batch {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Hex;
using test::ReadAll;
using test::TempDir;
using test::WriteAll;

const Bytes kEuc = Hex("A4 A2 A4 A4 0A 41 42 0A");     // あい LF AB LF
const Bytes kSjis = Hex("82 A0 82 A2 0A 41 42 0A 1A"); // the same in Shift_JIS

// `copies` times `unit`, then `tail`.
Bytes Repeated(const Bytes& unit, std::size_t copies, const Bytes& tail = {}) {
    Bytes text;
    for (std::size_t i = 0; i < copies; ++i) {
        text.insert(text.end(), unit.begin(), unit.end());
    }
    text.insert(text.end(), tail.begin(), tail.end());
    return text;
}

const Bytes kSjisUnit = Hex("82 A0 82 A2 0A 41 42 0A");
constexpr std::size_t kBigCopies = 40'000; // 320,000 bytes: several 64 KiB reports

LockedFile Lock(const rtl::Folder& folder, const std::string& name) {
    return LockForConversion(folder, name, *folder.LookUp(name), false);
}

// The rows point at their bytes: gtest copies every row at every test's registration, in every
// process the tests run in.
struct RepeatRow {
    std::string Name;
    const Bytes* File;
    const Bytes* Backup;
    bool StopSet;
    Repeat Expected;
};

class RepeatCheck : public testing::TestWithParam<RepeatRow> {};

TEST_P(RepeatCheck, returnsWhatItFound) {
    const RepeatRow& row = GetParam();
    TempDir dir;
    WriteAll(dir / "f.txt", *row.File);
    WriteAll(dir / "f.txt.bak", *row.Backup);
    const rtl::Folder folder(dir.Path().string());
    const LockedFile file = Lock(folder, "f.txt");
    std::atomic<bool> stop{row.StopSet};
    ConvertJob job;
    job.Watch.Stop = &stop;
    EXPECT_EQ(CheckRepeat(job, folder, "f.txt", file, 0), row.Expected);
    EXPECT_EQ(job.Watch.Stopped, row.Expected == Repeat::Stopped);
    // Nothing on disk changes, whatever the check found.
    EXPECT_EQ(ReadAll(dir / "f.txt"), *row.File);
    EXPECT_EQ(ReadAll(dir / "f.txt.bak"), *row.Backup);
}

const Bytes kBigEuc = Repeated(kEuc, kBigCopies);
const Bytes kBigSjis = Repeated(kSjisUnit, kBigCopies, Hex("1A"));
const Bytes kEditedSjis = Hex("82 A0 0A 1A");
const Bytes kLongerSjis = Repeated(kSjis, 2);
const Bytes kShorterSjis = Hex("82 A0");

INSTANTIATE_TEST_SUITE_P(
    Rows, RepeatCheck,
    testing::Values(RepeatRow{"matches", &kSjis, &kEuc, false, Repeat::Matches},
                    RepeatRow{"bigMatches", &kBigSjis, &kBigEuc, false, Repeat::Matches},
                    RepeatRow{"fileEdited", &kEditedSjis, &kEuc, false, Repeat::Differs},
                    RepeatRow{"fileLonger", &kLongerSjis, &kEuc, false, Repeat::Differs},
                    RepeatRow{"fileShorter", &kShorterSjis, &kEuc, false, Repeat::Differs},
                    // The stop token is looked at after each 64 KiB of input.
                    RepeatRow{"stoppedInABigFile", &kBigSjis, &kBigEuc, true, Repeat::Stopped},
                    RepeatRow{"stopUnseenInASmallFile", &kSjis, &kEuc, true, Repeat::Matches}),
    test::RowName{});

// The backup's conversion differs at its first bytes: the check reads no more of the backup than
// the blocks it was in and the four the file layer reads ahead of them, however large the backup
// is.
TEST(RepeatCheck, aDifferenceEndsTheReadingOfTheBackup) {
    TempDir dir;
    const Bytes backupBytes = Repeated(kEuc, 8 * kBigCopies); // 2.5 MB
    WriteAll(dir / "f.txt", Hex("41 0A 1A"));
    WriteAll(dir / "f.txt.bak", backupBytes);
    const int backup = ::open((dir / "f.txt.bak").c_str(), O_RDONLY | O_CLOEXEC);
    const int file = ::open((dir / "f.txt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(backup, 0);
    ASSERT_GE(file, 0);
    ConvertJob job;
    job.SrcFile.Attach(backup, "f.txt.bak", false);
    job.DstFile.CompareWith(file, "f.txt");
    ConvertStream(job, 0);
    EXPECT_TRUE(job.DstFile.Differs());
    EXPECT_FALSE(job.DstFile.MatchesWhole());
    job.SrcFile.Abandon();
    job.DstFile.Abandon();
    const off_t read = ::lseek(backup, 0, SEEK_CUR);
    EXPECT_GT(read, 0);
    EXPECT_LE(read, static_cast<off_t>((3 + 4) * 64 * 1024)) << "read on after the difference";
    EXPECT_LT(read, static_cast<off_t>(backupBytes.size()));
    ::close(backup);
    ::close(file);
}

// A stop during the conversion ends it with no new file, and leaves nothing of one in the
// folder; without the stop the same file converts whole.
TEST(WriteConversion, aStopEndsItWithNoNewFile) {
    for (const bool stopSet : {true, false}) {
        TempDir dir;
        WriteAll(dir / "f.txt", kBigEuc);
        const rtl::Folder folder(dir.Path().string());
        const LockedFile file = Lock(folder, "f.txt");
        std::atomic<bool> stop{stopSet};
        ConvertJob job;
        job.Watch.Stop = &stop;
        AttributeLoss lost;
        auto converted = WriteConversion(job, folder, "f.txt", file, 0, lost);
        EXPECT_EQ(converted.has_value(), !stopSet);
        EXPECT_EQ(job.Watch.Stopped, stopSet);
        if (converted) {
            converted->RenameOver("f.txt");
            EXPECT_EQ(ReadAll(dir / "f.txt"), kBigSjis);
        } else {
            EXPECT_EQ(ReadAll(dir / "f.txt"), kBigEuc);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 1)
            << "stop " << stopSet;
    }
}

} // namespace
} // namespace tavik::batch
