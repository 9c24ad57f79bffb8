// Runs one restore over the paths on its command line and prints what became of it, so that a
// test can run it in a child process of its own: under the fault shim, killed at a chosen call.
//
//   tavik_restore_driver [--type T] [--src E] [--dst E] [--keep-going] PATH...
//
// Prints one line "file INDEX OUTCOME CODE" for each ticked entry as the restore reports it, with
// " unconfirmed" after a restored file whose folder's sync failed; then "error CODE PATH" when the
// restore raises rtl::IoError (exit status 1), or "completed" (exit status 0). Exit status 2 for a
// wrong command line, 3 for any other exception.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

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
    bool KeepGoing = false;
    std::vector<std::string> Paths;
};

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
    for (const std::string& path : options.Paths) {
        entries.push_back({path, true});
    }
    QuietSink sink;
    tavik::BatchControl control;
    control.KeepGoing = options.KeepGoing;
    const auto onFile = [](const tavik::RestoreReport& report) {
        std::printf("file %zu %s %d%s\n", report.Index, OutcomeName(report.Outcome), report.Code,
                    report.Confirmed ? "" : " unconfirmed");
    };
    try {
        tavik::RestoreBatch(entries, options.Type, options.Src, options.Dst, sink, control, onFile);
    } catch (const tavik::rtl::IoError& error) {
        std::printf("error %d %s\n", error.Code(), error.Path().c_str());
        return 1;
    }
    std::printf("completed\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: tavik_restore_driver [--type T] [--src E] [--dst E] "
                             "[--keep-going] PATH...\n");
        return 2;
    }
    try {
        const int status = Run(options);
        std::fflush(stdout);
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavik_restore_driver: %s\n", error.what());
        return 3;
    }
}
