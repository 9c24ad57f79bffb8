// Runs one CONVERT command (or with --restore one restore from the backups) over the paths on its
// command line and prints what became of it, so that a test can run the batch in a child process
// of its own: under the fault shim, killed at a chosen call, as another user, or on a file system
// that is copied while it works.
//
//   tavik_batch_driver [--restore] [--type T] [--src E] [--dst E] [--no-durable] [--keep-going]
//                      [--unticked I]... PATH...
//
// Prints one line "file INDEX OUTCOME CODE" for each ticked entry as the batch reports it, with
// " unconfirmed" after a conversion the batch could not confirm on the disk, " old-backup-lost"
// after a failure once the old backup is gone, and " lost:WHAT,..." after a converted file with
// what of its attributes could not be kept; then "error CODE PATH" when the batch raises
// rtl::IoError (exit status 1), followed by "old-backup-lost" and "note TEXT" where the error says
// so, or "completed" (exit status 0). A restore prints the same lines with its own outcomes
// (restored, not-the-conversion, no-backup, ...), " unconfirmed" after a restored file whose
// folder's sync failed. Exit status 2 for a wrong command line, 3 for any other exception.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "convert/restore.h"
#include "platform/runtime/io_error.h"

namespace {

class QuietSink : public tavik::StatusSink {
public:
    void SetState(const std::string&) override {}
    void SetFile(const std::string&) override {}
    void Repaint() override {}
};

struct Options {
    tavik::ConvertType Type = 0;
    tavik::EolKind Src = 0;
    tavik::EolKind Dst = 0;
    bool Restore = false;
    bool Durable = true;
    bool KeepGoing = false;
    std::set<std::size_t> Unticked;
    std::vector<std::string> Paths;
};

const char* OutcomeName(tavik::FileOutcome outcome) {
    switch (outcome) {
    case tavik::FileOutcome::Converted:
        return "converted";
    case tavik::FileOutcome::AlreadyConverted:
        return "already-converted";
    case tavik::FileOutcome::Skipped:
        return "skipped";
    case tavik::FileOutcome::Failed:
        return "failed";
    case tavik::FileOutcome::WouldConvert:
        return "would-convert";
    case tavik::FileOutcome::LeftUnchanged:
        return "left-unchanged";
    }
    return "?";
}

const char* OutcomeName(tavik::RestoreOutcome outcome) {
    switch (outcome) {
    case tavik::RestoreOutcome::Restored:
        return "restored";
    case tavik::RestoreOutcome::WouldRestore:
        return "would-restore";
    case tavik::RestoreOutcome::NotTheConversion:
        return "not-the-conversion";
    case tavik::RestoreOutcome::NoBackup:
        return "no-backup";
    case tavik::RestoreOutcome::BackupNotAFile:
        return "backup-not-a-file";
    case tavik::RestoreOutcome::SourceUnknown:
        return "source-unknown";
    case tavik::RestoreOutcome::Skipped:
        return "skipped";
    case tavik::RestoreOutcome::Failed:
        return "failed";
    }
    return "?";
}

// " lost:owner,group,privilege-bits,capability,other-names=N" with what is set, or "".
std::string LostText(const tavik::AttributeLoss& lost) {
    if (!lost.Any()) {
        return {};
    }
    std::string text;
    const auto add = [&](bool set, const std::string& word) {
        if (set) {
            text += (text.empty() ? " lost:" : ",") + word;
        }
    };
    add(lost.OwnerNowYou, "owner");
    add(lost.GroupLost, "group");
    add(lost.PrivilegeBitsLost, "privilege-bits");
    add(lost.CapabilityLost, "capability");
    add(lost.OtherNames > 0, "other-names=" + std::to_string(lost.OtherNames));
    return text;
}

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--type" && hasValue) {
            options.Type = std::atoi(argv[++i]);
        } else if (arg == "--src" && hasValue) {
            options.Src = std::atoi(argv[++i]);
        } else if (arg == "--dst" && hasValue) {
            options.Dst = std::atoi(argv[++i]);
        } else if (arg == "--unticked" && hasValue) {
            options.Unticked.insert(std::strtoul(argv[++i], nullptr, 10));
        } else if (arg == "--restore") {
            options.Restore = true;
        } else if (arg == "--no-durable") {
            options.Durable = false;
        } else if (arg == "--keep-going") {
            options.KeepGoing = true;
        } else if (arg.starts_with("--")) {
            return false;
        } else {
            options.Paths.push_back(arg);
        }
    }
    return true;
}

int Run(const Options& options) {
    std::vector<tavik::TargetEntry> entries;
    for (std::size_t i = 0; i < options.Paths.size(); ++i) {
        entries.push_back({options.Paths[i], options.Unticked.count(i) == 0});
    }
    QuietSink sink;
    tavik::BatchControl control;
    control.Durable = options.Durable;
    control.KeepGoing = options.KeepGoing;
    control.OnFile = [](const tavik::FileReport& report) {
        std::printf("file %zu %s %d%s%s%s\n", report.Index, OutcomeName(report.Outcome),
                    report.Code, report.Confirmed ? "" : " unconfirmed",
                    report.OldBackupLost ? " old-backup-lost" : "", LostText(report.Lost).c_str());
    };
    try {
        if (options.Restore) {
            tavik::RestoreBatch(entries, options.Type, options.Src, options.Dst, sink, control,
                                [](const tavik::RestoreReport& report) {
                                    std::printf("file %zu %s %d%s\n", report.Index,
                                                OutcomeName(report.Outcome), report.Code,
                                                report.Confirmed ? "" : " unconfirmed");
                                });
        } else {
            tavik::ConvertBatch(entries, options.Type, options.Src, options.Dst, sink, control);
        }
    } catch (const tavik::rtl::IoError& error) {
        std::printf("error %d %s\n", error.Code(), error.Path().c_str());
        if (error.OldBackupLost()) {
            std::printf("old-backup-lost\n");
        }
        if (!error.Note().empty()) {
            std::printf("note %s\n", error.Note().c_str());
        }
        return 1;
    }
    std::printf("completed\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: tavik_batch_driver [--restore] [--type T] [--src E] "
                             "[--dst E] [--no-durable] [--keep-going] [--unticked I]... PATH...\n");
        return 2;
    }
    try {
        const int status = Run(options);
        std::fflush(stdout);
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavik_batch_driver: %s\n", error.what());
        return 3;
    }
}
