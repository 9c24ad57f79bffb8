// The CONVERT command: each ticked entry, in list order, is converted in place, its previous
// content kept as PATH.bak. How one file is converted so that nothing is lost through a crash, a
// power cut or a failing step is in in_place.h; how several files become durable together is in
// group_commit.h.
//
// Each entry goes through the same steps, each a function below:
// 1. check the entry: what it leads to, and whether it is skipped;
// 2. open and lock the file (in_place.h, step 1);
// 3. convert beside it: first the repeat check (PATH.bak converted and compared with the file),
//    then the conversion into a new file (step 2);
// 4. decide: already converted, would convert (a dry run), stopped, left unchanged (the
//    converters' check in the same pass found the file not faithful), or converted;
// 5. hand a converted file to the group commit, which switches its name with the group's.
// An I/O error at any step fails the entry; what failed is reported after the files before it.
//
// Decisions beyond the plain steps:
// - The new content is written beside the file and takes the file's name only when it is whole
//   and durable; a failure leaves the file and its old backup exactly as they were.
// - The new file gets the original's permission bits, owner and group (where allowed) and
//   extended attributes, so a private file stays private and a shared one shared.
// - A read-only file stops the command with 5 before anything is touched.
// - Entries that are not regular files (directories, devices, pipes) are skipped, and so are the
//   hidden new files a crashed run may have left (".NAME.XXXXXX.tavik-tmp").
// - A symbolic link is followed when the running user or the folder's owner owns it (targets.h):
//   the file it points to is converted, with its backup beside it, and the link stays a link.
// - A file listed more than once is converted at its first occurrence only. "The same file"
//   means the same name in the same folder, however the path spells the folder.
// - A missing entry stops the command before its old backup is touched: that backup may be the
//   only copy left.
// - A ticked entry that is the PATH.bak of another ticked entry ("notes.bak" beside "notes", as
//   "select all" lists them after a first run) is skipped as that file's backup. A file the list
//   names is never deleted as another file's old backup, though: "notes" is left as it is when
//   "notes.bak" converts exactly to it (a repeated run), and otherwise the command stops there
//   with 183, both files as they were; so it does when "notes.bak" is listed unticked. Listed
//   alone, PATH.bak is an ordinary file.
// - A file that is not text of the source encoding, or holds a character the target lacks, is
//   left unchanged unless the control says Force: its new content is discarded (the file, its old
//   backup and the folder as they were), and the report says why, what the file reads as and
//   where (examine.h, which reads the file once more only then).
// - A repeated run leaves a file whose PATH.bak converts exactly to it as it is.
// - Where the control says AutoSource, each file's conversion is found from what it reads as, and
//   PATH.bak's for its repeat check from what that reads as (auto_source.h); a file already in the
//   target, or with no source to convert from, is reported so and left alone.
// - A file that finds no free descriptor while others wait in the group has them finished, then
//   is tried again.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>

#include "auto_source.h"
#include "batch_reports.h"
#include "convert.h"
#include "examine.h"
#include "group_commit.h"
#include "in_place.h"
#include "platform/runtime/file_ops.h"
#include "platform/runtime/folder.h"
#include "platform/runtime/io_error.h"
#include "targets.h"

namespace tavik {
namespace {

using batch::EntryKey;
using batch::LockedFile;
using batch::Target;

// Folders kept open between files.
constexpr std::size_t kOpenFolders = 16;

// The folders the command has open, by path, shared with the files that wait in the group.
class OpenFolders {
public:
    // The folder of `target`, open; it must still be the folder the look-up found.
    std::shared_ptr<const rtl::Folder> Of(const Target& target) {
        auto& open = open_[target.FolderPath];
        if (!open) {
            open = std::make_shared<const rtl::Folder>(target.FolderPath);
            if (open_.size() > kOpenFolders) {
                Forget(open.get());
            }
        }
        const struct stat& info = open->Info();
        if (static_cast<std::uint64_t>(info.st_dev) != target.Key.Device ||
            static_cast<std::uint64_t>(info.st_ino) != target.Key.Inode) {
            throw rtl::IoError(rtl::kErrAccessDenied, target.FolderPath);
        }
        return open;
    }

    // Folders no waiting file needs are closed; `keep` stays open for the next file.
    void Forget(const rtl::Folder* keep) {
        for (auto it = open_.begin(); it != open_.end();) {
            const bool needed = it->second.get() == keep || it->second.use_count() > 1;
            it = needed ? std::next(it) : open_.erase(it);
        }
    }

private:
    std::map<std::string, std::shared_ptr<const rtl::Folder>> open_;
};

// Step 1's result: the file the entry leads to, unless it is skipped.
struct CheckedEntry {
    std::optional<Target> File; // empty for an entry that is no regular file
    SkipReason Skip = SkipReason::None;
    bool BackupListed = false; // PATH.bak stands in the list: it is never an old backup
    bool BackupTicked = false; // PATH.bak is a ticked entry too, skipped as this file's backup
};

// Step 2's result.
struct OpenedFile {
    std::shared_ptr<const rtl::Folder> Folder;
    LockedFile File;
};

// What the steps made of an entry.
struct Decided { // reported as it is
    FileOutcome Outcome;
    SkipReason Skip = SkipReason::None;
    Faithfulness Check{};        // LeftUnchanged: why, what the file reads as, where
    ConvertType Conversion = -1; // the file's, when it is not the batch's
};
struct Handed { // converted beside its file, waiting in the group commit
    ConvertType Conversion;
    Faithfulness Read; // with AutoSource: what the file reads as
};
struct Stopped {}; // the stop token read true; the file is untouched
// The group had to be finished first and one of its files failed; that failure ends the batch.
struct EarlierFileFailed {
    rtl::IoError Error;
};
using EntryResult = std::variant<Decided, Handed, Stopped, EarlierFileFailed>;

// How the walk over the entries goes on after one.
struct WalkOn {
    bool Stop = false;
    std::optional<rtl::IoError> Failure; // raised, once reported, to end the batch
};

constexpr std::string_view kBackupSuffix = ".bak";

// The files the list names, and those its ticked entries name.
struct ListedSets {
    std::set<EntryKey> All;
    std::set<EntryKey> Ticked;
};

ListedSets ListAll(const std::vector<TargetEntry>& entries, batch::FolderIds& folderIds) {
    std::vector<TargetEntry> ticked;
    for (const TargetEntry& entry : entries) {
        if (entry.Checked) {
            ticked.push_back(entry);
        }
    }
    return {batch::ListedFiles(entries, folderIds), batch::ListedFiles(ticked, folderIds)};
}

// True when `key` names PATH.bak of a file a ticked entry names.
bool IsBackupOfTicked(const EntryKey& key, const ListedSets& listed) {
    if (!key.Name.ends_with(kBackupSuffix) || key.Name.size() == kBackupSuffix.size()) {
        return false;
    }
    EntryKey file = key;
    file.Name.resize(file.Name.size() - kBackupSuffix.size());
    return listed.Ticked.contains(file);
}

// Step 1.
CheckedEntry CheckEntry(const std::string& path, batch::FolderIds& folderIds,
                        const ListedSets& listed, const std::set<EntryKey>& done) {
    CheckedEntry checked;
    checked.File = batch::FindTarget(path, folderIds);
    if (!checked.File) {
        checked.Skip = SkipReason::NotAFile;
    } else if (rtl::IsHiddenNewFileName(checked.File->Name)) {
        checked.Skip = SkipReason::EngineTemp;
    } else if (done.contains(checked.File->Key)) {
        checked.Skip = SkipReason::ListedEarlier;
    } else if (IsBackupOfTicked(checked.File->Key, listed)) {
        checked.Skip = SkipReason::BackupOfListed;
    } else {
        EntryKey backupKey = checked.File->Key;
        backupKey.Name += kBackupSuffix;
        checked.BackupTicked = listed.Ticked.contains(backupKey);
        checked.BackupListed = listed.All.contains(backupKey);
    }
    return checked;
}

// Step 2.
OpenedFile OpenAndLock(OpenFolders& folders, const Target& target, bool backupListed) {
    auto folder = folders.Of(target);
    LockedFile file = batch::LockForConversion(*folder, target.Name, target.Info, backupListed);
    return {std::move(folder), std::move(file)};
}

// Step 4, before the conversion is written: a repeated run, a dry run or a stop ends the entry
// here; empty when the conversion is to be written.
std::optional<EntryResult> DecideBeforeWriting(batch::Repeat repeat, bool dryRun) {
    switch (repeat) {
    case batch::Repeat::Matches:
        return Decided{FileOutcome::AlreadyConverted};
    case batch::Repeat::Stopped:
        return Stopped{};
    case batch::Repeat::Differs:
        break;
    }
    if (dryRun) {
        return Decided{FileOutcome::WouldConvert};
    }
    return std::nullopt;
}

// Step 4, once the conversion is written beside the file (job.Fidelity holds what the converters'
// check found): a stop abandons it, and so does a conversion that was not faithful, unless forced;
// the file is then left unchanged and read once more to say what it reads as and where. Empty
// when the file is converted and goes to the commit.
std::optional<EntryResult> DecideWritten(std::optional<rtl::NewFile>& converted,
                                         const ConvertJob& job, const LockedFile& file,
                                         const std::string& path) {
    if (!converted) {
        return Stopped{};
    }
    if (job.Fidelity.Found && !job.Fidelity.Force) {
        converted->Discard();
        return Decided{FileOutcome::LeftUnchanged, SkipReason::None,
                       ExamineUnfaithful(file.Fd.Get(), path, job.Fidelity)};
    }
    return std::nullopt;
}

// The conversion of one file, and what it reads as when the batch looked (AutoSource).
struct FileSource {
    ConvertType Conversion;
    Faithfulness Read;
};

// `result` with the file's conversion and, where it says nothing of it, what the file reads as.
EntryResult WithSource(EntryResult result, const FileSource& source) {
    if (auto* decided = std::get_if<Decided>(&result)) {
        decided->Conversion = source.Conversion;
        if (decided->Check.ReadsAs == TextReading::Unknown) {
            decided->Check.ReadsAs = source.Read.ReadsAs;
        }
    }
    return result;
}

// One CONVERT command: the entries, the options, and what lasts from one entry to the next.
class BatchRun {
public:
    BatchRun(const std::vector<TargetEntry>& entries, ConvertType convertType, EolKind srcEol,
             EolKind dstEol, StatusSink& status, const BatchControl& control)
        : entries_(entries), convertType_(convertType), control_(control),
          reports_(entries, status, control), commit_(control.Durable, control.KeepGoing) {
        job_.SrcEol = srcEol;
        job_.DstEol = dstEol;
        job_.Watch.Stop = control.Stop;
        job_.Fidelity.Force = control.Force;
        job_.WriteBom = control.Bom;
        if (control.OnProgress) {
            job_.Watch.OnRead = [this](std::uint64_t bytesRead) { reports_.Read(bytesRead); };
        }
    }

    BatchResult Run() {
        reports_.Begin();
        listed_ = ListAll(entries_, folderIds_);
        bool stopped = false;
        for (std::size_t i = 0; i < entries_.size() && !stopped; ++i) {
            if (!entries_[i].Checked) {
                continue;
            }
            const WalkOn on = RunEntry(i);
            if (on.Failure) {
                throw *on.Failure;
            }
            stopped = on.Stop;
        }
        if (auto failure = CommitGroup()) {
            throw *failure;
        }
        reports_.End();
        return stopped ? BatchResult::Stopped : BatchResult::Completed;
    }

private:
    bool StopRequested() const {
        return control_.Stop != nullptr && control_.Stop->load(std::memory_order_relaxed);
    }

    WalkOn RunEntry(std::size_t index) {
        if (StopRequested()) {
            return {true, std::nullopt};
        }
        const std::string& path = entries_[index].Path;
        if (!commit_.Empty() && batch::IsLink(path)) {
            // A link may lead through a name that the waiting switches change.
            if (auto failure = CommitGroup()) {
                return {false, failure};
            }
        }
        reports_.ShowFile(index);
        batch::EntryProgress progress(reports_);
        EntryResult result;
        try {
            result = ConvertEntry(index, path, progress);
        } catch (const rtl::IoError& error) {
            progress.End();
            if (auto failure = CommitGroup()) {
                return {false, failure};
            }
            return {false, reports_.Fail(index, error)};
        }
        if (const auto* earlier = std::get_if<EarlierFileFailed>(&result)) {
            return {false, earlier->Error};
        }
        if (std::holds_alternative<Stopped>(result)) {
            return {true, CommitGroup()};
        }
        progress.End();
        if (const auto* decided = std::get_if<Decided>(&result)) {
            const ConvertType conversion =
                decided->Conversion >= 0 ? decided->Conversion : convertType_;
            reports_.Queue(index, decided->Outcome, decided->Skip, false, decided->Check,
                           conversion);
            if (commit_.Empty()) {
                reports_.EmitQueued();
            }
            return {};
        }
        const Handed& handed = std::get<Handed>(result);
        reports_.Queue(index, FileOutcome::Converted, SkipReason::None, true, handed.Read,
                       handed.Conversion);
        if (commit_.Full()) {
            return {false, CommitGroup()};
        }
        return {};
    }

    // Steps 1-5 for one entry. A file that finds no free descriptor while others wait in the
    // group is tried once more after the group is finished and has given its descriptors back.
    EntryResult ConvertEntry(std::size_t index, const std::string& path,
                             batch::EntryProgress& progress) {
        CheckedEntry checked = CheckEntry(path, folderIds_, listed_, done_);
        progress.Start(checked.File ? static_cast<std::uint64_t>(checked.File->Info.st_size) : 0);
        if (checked.Skip != SkipReason::None) {
            return Decided{FileOutcome::Skipped, checked.Skip};
        }
        done_.insert(checked.File->Key);
        try {
            return ConvertFile(index, *checked.File, checked);
        } catch (const rtl::IoError& error) {
            if (error.Code() != rtl::kErrTooManyOpenFiles || commit_.Empty()) {
                throw;
            }
        }
        if (auto failure = CommitGroup()) {
            return EarlierFileFailed{*failure};
        }
        return ConvertFile(index, *checked.File, checked);
    }

    // Steps 2-5 for a file that step 1 let through.
    EntryResult ConvertFile(std::size_t index, const Target& target, const CheckedEntry& checked) {
        // A ticked backup may be compared with the file as its old backup, never deleted.
        const bool backupListed = checked.BackupListed && !checked.BackupTicked;
        OpenedFile opened = OpenAndLock(folders_, target, backupListed);
        job_.Watch.Restart();
        ConvertType backupConversion = -1;
        const batch::Repeat repeat = RepeatCheck(opened, target, backupConversion);
        if (checked.BackupTicked && repeat == batch::Repeat::Differs) {
            throw rtl::IoError(rtl::kErrAlreadyExists,
                               opened.Folder->PathOf(target.Name + std::string(kBackupSuffix)));
        }
        FileSource source{convertType_, {}};
        if (control_.AutoSource && repeat == batch::Repeat::Differs) {
            if (auto alone = FindSource(opened, target, source)) {
                return *alone;
            }
        }
        if (auto decided = DecideBeforeWriting(repeat, control_.DryRun)) {
            return WithSource(*decided, repeat == batch::Repeat::Matches
                                            ? FileSource{backupConversion, {}}
                                            : source);
        }
        job_.Watch.Restart();
        job_.Fidelity.Restart();
        AttributeLoss lost;
        std::optional<rtl::NewFile> converted =
            batch::WriteConversion(job_, *opened.Folder, target.Name, opened.File,
                                   source.Conversion, lost, control_.KeepTime);
        if (auto decided =
                DecideWritten(converted, job_, opened.File, opened.Folder->PathOf(target.Name))) {
            return WithSource(*decided, source);
        }
        commit_.Add({index, std::move(opened.Folder), target.Name, std::move(opened.File),
                     std::move(*converted), backupListed, lost});
        return Handed{source.Conversion, source.Read};
    }

    // The repeat check: PATH.bak converted as the batch says or, with AutoSource, from what it
    // reads as; `used` is the conversion it took (-1 for none: PATH.bak gives no conversion).
    batch::Repeat RepeatCheck(const OpenedFile& opened, const Target& target, ConvertType& used) {
        const std::optional<ConvertType> conversion =
            control_.AutoSource ? batch::BackupConversion(*opened.Folder, target.Name, opened.File,
                                                          TargetOf(convertType_))
                                : std::optional<ConvertType>(convertType_);
        used = conversion.value_or(-1);
        if (!conversion) {
            return batch::Repeat::Differs;
        }
        return batch::CheckRepeat(job_, *opened.Folder, target.Name, opened.File, *conversion);
    }

    // With AutoSource: the file's conversion from what it reads as, into `source`; or the file is
    // left alone, as already in the target or with no source, and that is the result.
    std::optional<EntryResult> FindSource(const OpenedFile& opened, const Target& target,
                                          FileSource& source) {
        const batch::SourceFound found = batch::ChooseSource(
            batch::ReadingOfFile(opened.File.Fd.Get(), opened.Folder->PathOf(target.Name)),
            TargetOf(convertType_));
        source.Read.ReadsAs = found.Reading;
        if (found.Skip != SkipReason::None) {
            return Decided{FileOutcome::Skipped, found.Skip, source.Read};
        }
        if (found.NoSource) {
            source.Read.Why = Unfaithful::NoSource;
            return Decided{FileOutcome::LeftUnchanged, SkipReason::None, source.Read};
        }
        source.Conversion = found.Conversion;
        return std::nullopt;
    }

    // The group commit, its files reported in list order; the failure that ends the batch, if
    // one does.
    std::optional<rtl::IoError> CommitGroup() {
        const rtl::Folder* last = commit_.LastFolder();
        const batch::CommitResult committed = commit_.Commit();
        folders_.Forget(last);
        return reports_.Settle(committed);
    }

    const std::vector<TargetEntry>& entries_;
    ConvertType convertType_;
    const BatchControl& control_;
    batch::Reports reports_;
    batch::GroupCommit commit_;
    ConvertJob job_;
    batch::FolderIds folderIds_;
    OpenFolders folders_;
    ListedSets listed_;
    std::set<EntryKey> done_; // the files earlier entries took
};

} // namespace

BatchResult ConvertBatch(const std::vector<TargetEntry>& entries, ConvertType convertType,
                         EolKind srcEol, EolKind dstEol, StatusSink& status,
                         const BatchControl& control) {
    return BatchRun(entries, convertType, srcEol, dstEol, status, control).Run();
}

bool IsEngineTempName(std::string_view name) {
    return rtl::IsHiddenNewFileName(name);
}

} // namespace tavik
