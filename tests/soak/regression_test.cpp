// Faults the soak found, each pinned with the situation that showed it.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fixture_files.h"
#include "platform/runtime/io_error.h"

namespace tavik::soak {
namespace {

const Bytes kNotes = {0xA4, 0xA2, 0x0A};                  // "あ" and LF, EUC-JP
const Bytes kOtherFile = {'o', 't', 'h', 'e', 'r', 0x0A}; // a file of its own, named NAME.bak

// Two files in the list, "notes" and "notes.bak". Converting "notes" used to delete
// "notes.bak" as an old backup and convert it again as an entry: the content of a listed file
// was gone. A listed file is never deleted to make room for a backup: the rename finds the name
// taken (183) and both files stay as they were.
TEST(SoakRegression, ListedFileNamedLikeABackupIsNotDeleted) {
    for (const bool otherTicked : {true, false}) {
        ScratchFolder top;
        WriteBytes(top / "notes", kNotes);
        WriteBytes(top / "notes.bak", kOtherFile);
        const std::vector<TargetEntry> entries = {{top / "notes", true},
                                                  {top / "notes.bak", otherTicked}};

        EXPECT_EQ(RunBatch(entries, 0), rtl::kErrAlreadyExists) << "ticked: " << otherTicked;

        EXPECT_EQ(ReadBytes(top / "notes"), kNotes);
        EXPECT_EQ(ReadBytes(top / "notes.bak"), kOtherFile);
        EXPECT_FALSE(std::filesystem::exists(top / "notes.bak.bak"));
    }
}

// The same with a listed link of that name: the link stays a link, and what it points to stays.
TEST(SoakRegression, ListedLinkNamedLikeABackupIsNotDeleted) {
    ScratchFolder top;
    WriteBytes(top / "notes", kNotes);
    WriteBytes(top / "elsewhere", kOtherFile);
    std::filesystem::create_symlink("elsewhere", top / "notes.bak");
    const std::vector<TargetEntry> entries = {{top / "notes", true}, {top / "notes.bak", false}};

    EXPECT_EQ(RunBatch(entries, 0), rtl::kErrAlreadyExists);

    EXPECT_EQ(ReadBytes(top / "notes"), kNotes);
    EXPECT_TRUE(std::filesystem::is_symlink(top / "notes.bak"));
    EXPECT_EQ(ReadBytes(top / "elsewhere"), kOtherFile);
}

} // namespace
} // namespace tavik::soak
