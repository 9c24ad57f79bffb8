#include "convert_command.h"

#include <cerrno>
#include <fstream>
#include <sys/stat.h>
#include <vector>

#include "convert/convert.h"
#include "convert/examine.h"
#include "convert/restore.h"
#include "file_list.h"
#include "options.h"
#include "platform/runtime/io_error.h"
#include "progress_line.h"
#include "report_text.h"
#include "resources/version_info.h"
#include "restore_text.h"

namespace tavik::cli {
namespace {

constexpr const char* kProgram = "tavik-convert: ";

class NoStatus : public StatusSink {
public:
    void SetState(const std::string&) override {}
    void SetFile(const std::string&) override {}
    void Repaint() override {}
};

// Byte counts before each entry: bytesBefore[i] is the size of entries 0 .. i-1 together.
std::vector<std::uint64_t> BytesBefore(const std::vector<TargetEntry>& entries) {
    std::vector<std::uint64_t> before{0};
    before.reserve(entries.size() + 1);
    for (const TargetEntry& entry : entries) {
        struct stat st {};
        const bool regular = ::stat(entry.Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        before.push_back(before.back() + (regular ? static_cast<std::uint64_t>(st.st_size) : 0));
    }
    return before;
}

// One run: the options, the console, and what has become of the files so far.
class Run {
public:
    Run(const Options& options, const Console& console) : o_(options), c_(console) {}

    int Execute(const std::atomic<bool>* stop);

private:
    std::optional<int> RefuseNulNames(const std::vector<std::string>& listed);
    bool GatherFiles(const std::vector<std::string>& listed);
    void OnFile(const FileReport& given);
    void OnRestore(const RestoreReport& report);
    void PrintFailure(const std::string& error);
    std::uint64_t& Failed() { return o_.Restore ? restoreTally_.Failed : tally_.Failed; }
    int ExitStatus(bool stopped);
    FileReport Examined(const FileReport& report) const;
    ConvertType ConversionOf(const FileReport& report) const;
    void PrintError(const std::string& line);
    void PrintDiagnostic(const std::string& line);
    void PrintOut(const std::string& line);

    const Options& o_;
    const Console& c_;
    FileList list_;
    Tally tally_;
    RestoreTally restoreTally_;         // --restore counts here instead
    std::vector<std::string> failures_; // kept for the end with --keep-going
    std::optional<ProgressLine> progress_;
};

// The names of --files-from, read before anything else is done; a list that cannot be read is a
// failure of its own.
std::vector<std::string> ReadList(const Options& o, const Console& c, FileList& list) {
    if (!o.FilesFrom) {
        return {};
    }
    if (*o.FilesFrom == "-") {
        return ReadNames(c.In, o.NulSeparated);
    }
    std::ifstream file(*o.FilesFrom, std::ios::binary);
    if (!file) {
        list.Failures.push_back({*o.FilesFrom, rtl::CodeFromErrno(errno, *o.FilesFrom)});
    }
    return ReadNames(file, o.NulSeparated);
}

// A name with a NUL byte stops the run before anything is touched: no file has such a name, and
// the system would take only the part before the NUL. In a list read a line at a time it is most
// likely a list ended by NUL bytes (find -print0) given without -0.
std::optional<int> Run::RefuseNulNames(const std::vector<std::string>& listed) {
    if (const auto i = FirstNameWithNul(o_.Paths)) {
        PrintError(PrintablePath(o_.Paths[*i]) + ": a name with a NUL byte, which no file has");
        return kExitUsage;
    }
    if (const auto i = FirstNameWithNul(listed)) {
        std::string line = PrintablePath(*o_.FilesFrom) + ": name " + std::to_string(*i + 1) +
                           " holds a NUL byte, which no file name has";
        if (!o_.NulSeparated) {
            line += "; for a list of names ended by NUL bytes (find -print0), add -0";
        }
        PrintError(line);
        return kExitUsage;
    }
    return std::nullopt;
}

bool Run::GatherFiles(const std::vector<std::string>& listed) {
    for (const std::string& path : o_.Paths) {
        AddPath(list_, path, o_.Recursive);
    }
    for (const std::string& name : listed) {
        AddPath(list_, name, o_.Recursive);
    }
    for (const ListFailure& failure : list_.Failures) {
        PrintError(ErrorLine(failure.Path, failure.Code));
        ++Failed();
    }
    return list_.Failures.empty() || o_.KeepGoing;
}

// The file's conversion: the batch's, or with --from=auto the one its reading chose.
ConvertType Run::ConversionOf(const FileReport& report) const {
    return report.Conversion >= 0 ? report.Conversion : o_.Direction;
}

// A dry run's report with what the file reads as, and whether the run would leave it
// unchanged; a file that cannot be read fails as the run would.
FileReport Run::Examined(const FileReport& report) const {
    if (report.Outcome != FileOutcome::WouldConvert &&
        report.Outcome != FileOutcome::AlreadyConverted) {
        return report;
    }
    FileReport examined = report;
    try {
        examined.Check = ExamineFile(report.Path, ConversionOf(report));
    } catch (const rtl::IoError& e) {
        examined.Outcome = FileOutcome::Failed;
        examined.Code = e.Code();
        return examined;
    }
    if (examined.Outcome == FileOutcome::WouldConvert && examined.Check.Why != Unfaithful::None &&
        !o_.Force) {
        examined.Outcome = FileOutcome::LeftUnchanged;
    }
    return examined;
}

void Run::OnFile(const FileReport& given) {
    const FileReport report = o_.DryRun ? Examined(given) : given;
    Count(tally_, report.Outcome);
    if (report.Outcome == FileOutcome::LeftUnchanged && !o_.DryRun) {
        PrintDiagnostic(UnchangedLine(report, ConversionOf(report)));
    }
    if (const std::string note = ConvertedNoteLine(report); !note.empty()) {
        PrintDiagnostic(note);
    }
    if (report.Outcome == FileOutcome::Failed) {
        PrintFailure(ErrorLine(report.Path, report.Code));
    }
    if (o_.DryRun && o_.Output != Verbosity::Quiet) {
        PrintOut(DryRunLine(report, ConversionOf(report), o_.Force, o_.AutoSource));
    } else if (o_.Output == Verbosity::Verbose) {
        PrintOut(FileLine(report));
    }
}

void Run::OnRestore(const RestoreReport& report) {
    Count(restoreTally_, report.Outcome);
    // A file without FILE.bak has nothing to undo (never converted, or restored already, as after
    // a run that was cut short): it is counted as skipped and named only with --verbose.
    if (IsLeftAlone(report.Outcome) && report.Outcome != RestoreOutcome::NoBackup && !o_.DryRun) {
        PrintDiagnostic(NotRestoredLine(report));
    }
    if (const std::string note = RestoredNoteLine(report); !note.empty()) {
        PrintDiagnostic(note);
    }
    if (report.Outcome == RestoreOutcome::Failed) {
        PrintFailure(ErrorLine(report.Path, report.Code));
    }
    if ((o_.DryRun && o_.Output != Verbosity::Quiet) || o_.Output == Verbosity::Verbose) {
        PrintOut(RestoreFileLine(report, o_.DryRun));
    }
}

// A file's failure: at once, or with --keep-going at the end.
void Run::PrintFailure(const std::string& error) {
    if (o_.KeepGoing) {
        failures_.push_back(error);
    } else {
        PrintError(error);
    }
}

void Run::PrintError(const std::string& line) {
    if (progress_) {
        progress_->Erase();
    }
    c_.Err << kProgram << line << '\n' << std::flush;
}

// A line in the manner of compilers, PATH first, without the program's name.
void Run::PrintDiagnostic(const std::string& line) {
    if (progress_) {
        progress_->Erase();
    }
    c_.Err << line << '\n' << std::flush;
}

void Run::PrintOut(const std::string& line) {
    if (progress_) {
        progress_->Erase();
    }
    c_.Out << line << '\n';
}

int Run::Execute(const std::atomic<bool>* stop) {
    const std::vector<std::string> listed = ReadList(o_, c_, list_);
    if (const auto refused = RefuseNulNames(listed)) {
        return *refused;
    }
    if (!GatherFiles(listed)) {
        return kExitFailed;
    }
    std::vector<TargetEntry> entries;
    entries.reserve(list_.Paths.size());
    for (std::string& path : list_.Paths) {
        entries.push_back({std::move(path), true});
    }
    BatchControl control;
    control.Stop = stop;
    control.KeepGoing = o_.KeepGoing;
    control.DryRun = o_.DryRun;
    control.Force = o_.Force;
    control.KeepTime = o_.KeepTime;
    control.Bom = o_.Bom;
    control.AutoSource = o_.AutoSource;
    control.OnFile = [this](const FileReport& report) { OnFile(report); };
    std::vector<std::uint64_t> bytesBefore;
    if (c_.ErrIsTerminal && o_.Output != Verbosity::Quiet) {
        progress_.emplace(c_.Err);
        bytesBefore = BytesBefore(entries);
        control.OnProgress = [this, &bytesBefore](const BatchProgress& p) {
            const std::uint64_t inFile = p.BytesTotal != 0 ? p.BytesDone : 0;
            const std::size_t done = std::min<std::size_t>(p.FilesDone, bytesBefore.size() - 1);
            progress_->Update(p.FilesDone, p.FilesTotal, bytesBefore[done] + inFile,
                              bytesBefore.back());
        };
        progress_->Update(0, entries.size(), 0, bytesBefore.back());
    }
    NoStatus status;
    BatchResult result = BatchResult::Completed;
    try {
        if (o_.Restore) {
            result = RestoreBatch(entries, o_.Direction, o_.SrcEol, o_.DstEol, status, control,
                                  [this](const RestoreReport& report) { OnRestore(report); });
        } else {
            result = ConvertBatch(entries, o_.Direction, o_.SrcEol, o_.DstEol, status, control);
        }
    } catch (const rtl::IoError& e) {
        if (Failed() == 0) {
            PrintError(PrintablePath(e.Path()) + ": " + rtl::BoxMessage(e.what()));
            ++Failed();
        }
    }
    if (progress_) {
        progress_->Finish();
    }
    for (const std::string& failure : failures_) {
        c_.Err << kProgram << failure << '\n';
    }
    const bool stopped = result == BatchResult::Stopped;
    if (o_.Output != Verbosity::Quiet) {
        c_.Out << (o_.Restore ? RestoreSummaryLine(restoreTally_, o_.DryRun, stopped)
                              : SummaryLine(tally_, o_.DryRun, stopped))
               << '\n';
    }
    c_.Out.flush();
    c_.Err.flush();
    return ExitStatus(stopped);
}

int Run::ExitStatus(bool stopped) {
    if (stopped) {
        return kExitStopped;
    }
    if (Failed() > 0) {
        return kExitFailed;
    }
    const std::uint64_t leftAlone = o_.Restore ? restoreTally_.NotRestored : tally_.LeftUnchanged;
    return leftAlone > 0 ? kExitUnchanged : kExitDone;
}

} // namespace

int RunConvertCommand(std::span<const std::string> args, const Console& console,
                      const std::atomic<bool>* stop) {
    try {
        const auto parsed = ParseOptions(args);
        if (const auto* error = std::get_if<UsageError>(&parsed)) {
            console.Err << kProgram << error->Message
                        << "\nTry 'tavik-convert --help' for more information.\n";
            return kExitUsage;
        }
        const Options& options = std::get<Options>(parsed);
        if (options.Help) {
            console.Out << HelpText() << std::flush;
            return kExitDone;
        }
        if (options.Version) {
            console.Out << "tavik-convert (" << version::ProductName << ") " << version::FileVersion
                        << '\n'
                        << std::flush;
            return kExitDone;
        }
        Run run(options, console);
        return run.Execute(stop);
    } catch (const std::exception& e) {
        console.Err << kProgram << e.what() << '\n';
        return kExitFailed;
    }
}

} // namespace tavik::cli
