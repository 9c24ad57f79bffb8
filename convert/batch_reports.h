#pragma once
// What a CONVERT command tells while it runs: the status bar, the progress, and what became of
// each ticked entry, in list order. An entry's report waits while a file before it waits for its
// name switch in the group commit, so that the reports keep the list order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "convert.h"
#include "group_commit.h"
#include "platform/runtime/io_error.h"

namespace tavik::batch {

class Reports {
public:
    Reports(const std::vector<TargetEntry>& entries, StatusSink& status,
            const BatchControl& control);

    // The status bar while the command runs: " Busy", then " Ready" with no file.
    void Begin();
    void End();
    // The status bar names the entry's file.
    void ShowFile(std::size_t index);
    // Progress within the current file.
    void Read(std::uint64_t bytesRead) const;

    // An entry's report, sent once the files before it are reported; `awaitsSwitch` when it is
    // a file of the group commit, reported when the group is. `check` says why a file was left
    // unchanged; `conversion` is the file's (FileReport::Conversion).
    void Queue(std::size_t index, FileOutcome outcome, SkipReason skip, bool awaitsSwitch,
               const Faithfulness& check = {}, ConvertType conversion = -1);
    // Sends the queued reports.
    void EmitQueued();
    // Reports the failure at `index` after what was queued before it. Returns the error that ends
    // the batch, carrying the entry's path as listed, unless the batch keeps going; the status bar
    // then names the failing file.
    std::optional<rtl::IoError> Fail(std::size_t index, const rtl::IoError& error);
    // Reports the files of a committed group with the reports queued among them; returns the
    // failure that ends the batch, if one does: a file's (unless the batch keeps going), else the
    // folder's whose sync failed after its files were switched (even when the batch keeps going:
    // what the run writes there next would not be durable either).
    std::optional<rtl::IoError> Settle(const CommitResult& committed);

private:
    friend class EntryProgress;
    void Progress(std::uint64_t bytesDone, std::uint64_t bytesTotal) const;
    void StartFile(std::uint64_t size);
    void EndFile();

    struct Queued {
        FileReport Report;
        bool AwaitsSwitch;
    };

    const std::vector<TargetEntry>& entries_;
    StatusSink& status_;
    const BatchControl& control_;
    std::vector<Queued> queued_;
    std::uint64_t filesDone_ = 0;
    std::uint64_t filesTotal_ = 0;
    std::uint64_t currentSize_ = 0;
    std::size_t shown_ = 0;
};

// The progress of one entry: started once its size is known, ended once whatever became of it.
class EntryProgress {
public:
    explicit EntryProgress(Reports& reports) : reports_(reports) {}
    void Start(std::uint64_t size);
    // An entry that failed before its size was known starts with size 0 first.
    void End();

private:
    Reports& reports_;
    bool started_ = false;
};

} // namespace tavik::batch
