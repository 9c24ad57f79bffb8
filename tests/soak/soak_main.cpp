// The soak of the batch: many randomized CONVERT commands over folders of hostile files, some on
// a small tmpfs that fills part-way. After every command, successful or stopped, the folder must
// be exactly what the reference model of the batch says: each converted file holds the
// reference conversion of its original, which sits in PATH.bak; each other file and everything
// else in the folder is as it was. A command stopped by a full disk, or by a limit of open files
// lowered so that only the backup can be opened, is compared with the model stopped by that
// fault at the same entry.
//
//   tavik_soak [--runs N] [--minutes M] [--files N] [--max-bytes N] [--seed S] [--dir PATH]
//              [--tmpfs-share P] [--verbose]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "disk_tree.h"
#include "open_file_limit.h"
#include "platform/runtime/io_error.h"
#include "private_tmpfs.h"
#include "scenario.h"
#include "tests/model/reference_converters.h"

namespace tavik::soak {
namespace {
namespace fs = std::filesystem;

// Settings for the whole soak, filled by ParseOptions; the defaults give ten runs from seed 1
// under a per-process folder, with about three runs in ten on the tmpfs when one can be entered.
struct Options {
    std::uint64_t Runs = 10;
    double Minutes = 0; // when set, runs go on until this much time has passed
    ScenarioSize Size;
    std::uint64_t Seed = 1;
    fs::path Dir;
    // Probability that a run goes on the tmpfs; it is drawn per run in RunOnce only when the tmpfs
    // was entered.
    double TmpfsShare = 0.3;
    bool Verbose = false;
};

// Totals over all runs: Tally adds each first run from the model's result and the tree read back,
// SecondRun adds its own counts, and Check raises Failures, which alone decides the exit status.
struct Figures {
    std::uint64_t Runs = 0;
    std::uint64_t TmpfsRuns = 0;
    std::uint64_t FileLimitRuns = 0;
    std::uint64_t Entries = 0;
    std::uint64_t Ticked = 0;
    std::uint64_t Converted = 0;
    std::uint64_t AlreadyConverted = 0; // second runs: files left as they were
    std::uint64_t SecondRuns = 0;
    std::uint64_t SkippedFolders = 0;
    std::uint64_t SkippedRepeats = 0;
    std::uint64_t FollowedLinks = 0;
    std::uint64_t Completed = 0;
    std::map<int, std::uint64_t> StopsByCode;
    std::uint64_t FilesChecked = 0;
    std::uint64_t BytesChecked = 0;
    std::uint64_t BytesConverted = 0;
    std::uint64_t Failures = 0;
    Planted Faults;
};

// Counts the entries the batch reaches: it names each ticked entry before touching it.
class CountingSink : public StatusSink {
public:
    void SetState(const std::string&) override {}
    // A call is counted unless the call before it passed empty text; for the calls "a", "b", ""
    // the count is 3, and a following "c" would not be counted. RunOnce reads Reached() - 1 as the
    // index of the last file named.
    void SetFile(const std::string& text) override {
        if (!done_) {
            ++reached_;
        }
        done_ = text.empty();
    }
    void Repaint() override {}
    std::size_t Reached() const { return reached_; }

private:
    std::size_t reached_ = 0;
    bool done_ = false;
};

// Escapes control bytes and DEL as \xHH so that hostile names print on one line; "a\nb" becomes
// "a\x0Ab". Bytes from 0x80 up pass unchanged.
std::string Printable(const std::string& text) {
    std::string out;
    for (const unsigned char ch : text) {
        if (ch < 0x20 || ch == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", ch);
            out += hex;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

// One-line description for a difference report; the mode prints as four octal digits, so 0644
// gives "file 0644 of 12 bytes, hash ...". Any kind other than Folder or Link is described as a
// file.
std::string Describe(const std::optional<model::Node>& node) {
    if (!node) {
        return "nothing";
    }
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(node->Mode));
    switch (node->Kind) {
    case model::NodeKind::Folder:
        return std::string("folder ") + mode;
    case model::NodeKind::Link:
        return "link to " + Printable(node->LinkTarget);
    default:
        return "file " + std::string(mode) + " of " + std::to_string(node->Content.Size) +
               " bytes, hash " + std::to_string(node->Content.Hash);
    }
}

// Prints every path where the two trees differ; returns how many.
std::size_t ReportDifferences(const model::Tree& expected, const model::Tree& actual) {
    std::size_t differences = 0;
    auto report = [&](const std::string& path, const std::optional<model::Node>& want,
                      const std::optional<model::Node>& got) {
        // Every difference is counted, but only the first 20 are printed, so a wholly wrong tree
        // does not flood the log.
        if (++differences <= 20) {
            std::cout << "  " << Printable(path) << ": expected " << Describe(want) << ", found "
                      << Describe(got) << "\n";
        }
    };
    for (const auto& [path, node] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end()) {
            report(path, node, std::nullopt);
        } else if (!(found->second == node)) {
            report(path, node, found->second);
        }
    }
    // Second pass: paths found on disk that the model does not expect at all; changed or missing
    // paths were reported by the first.
    for (const auto& [path, node] : actual) {
        if (expected.count(path) == 0) {
            report(path, std::nullopt, node);
        }
    }
    return differences;
}

std::string CodeText(const std::optional<int>& code) {
    return code ? std::to_string(*code) : "none";
}

class Soak {
public:
    explicit Soak(Options options) : options_(std::move(options)) {}

    // Enters the tmpfs once for the whole soak; when that fails, every run uses the plain folder
    // and no disk-full stop can occur.
    int Run() {
        fs::create_directories(options_.Dir);
        std::string why;
        if (auto entered = PrivateTmpfs::Enter(options_.Dir / "tmpfs", why)) {
            tmpfs_.emplace(std::move(*entered));
        } else {
            std::cout << "soak: tmpfs runs skipped (" << why << "); the disk never fills\n";
        }
        const auto start = std::chrono::steady_clock::now();
        // Run n uses seed Seed + n, so a failing run can be replayed alone: run 7 of --seed 10 has
        // seed 17, and --seed 17 --runs 1 rebuilds it as run 0.
        for (std::uint64_t run = 0;; ++run) {
            const double minutes = std::chrono::duration<double, std::ratio<60>>(
                                       std::chrono::steady_clock::now() - start)
                                       .count();
            // With --minutes set, time alone decides and --runs is ignored. The check comes before
            // each run, so a run that starts in time finishes even past the limit.
            if (options_.Minutes > 0 ? minutes >= options_.Minutes : run >= options_.Runs) {
                break;
            }
            RunOnce(options_.Seed + run);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PrintFigures(seconds);
        if (tmpfs_) {
            tmpfs_->Unmount();
        }
        return figures_.Failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
    }

private:
    // Every random choice of a run comes from this generator in a fixed order, which is what makes
    // a seed reproducible.
    void RunOnce(std::uint64_t seed) {
        std::mt19937_64 rng(seed);
        // The draw is made only when the tmpfs exists, so the same seed builds a different
        // scenario on a machine where the tmpfs could not be entered.
        const bool onTmpfs = tmpfs_ && std::bernoulli_distribution(options_.TmpfsShare)(rng);
        fs::path top;
        if (onTmpfs) {
            // Mounted large (8 GiB) so that building the scenario and reading it never fill it; it
            // is shrunk below, once the folder is built.
            tmpfs_->Mount(std::uint64_t{8} << 30);
            top = tmpfs_->Path() / "run";
        } else {
            top = options_.Dir / ("run-" + std::to_string(seed));
        }
        // Clears anything left in this run's folder so that BuildScenario gets the empty folder it
        // requires.
        fs::remove_all(top);
        fs::create_directories(top);
        const Scenario scenario = BuildScenario(top, rng, options_.Size);

        // Reference conversion of each original content, keyed by digest; ReadDiskTree fills it
        // through convert for every file it reads, and the model looks results up in it.
        std::map<model::Digest, model::Digest> conversions;
        std::map<model::Digest, bool> faithful;
        // Converts with the reference converter and records whether its check found nothing;
        // isFaithful later reads that record for the same original.
        const auto convert = [&](std::span<const std::uint8_t> bytes) {
            model::ModelCheck check;
            model::Bytes made = model::ModelConvert(scenario.Direction, bytes, scenario.SrcEol,
                                                    scenario.DstEol, &check);
            faithful[DigestOf(bytes)] = !check.Found;
            return made;
        };
        const auto isFaithful = [&](const model::Digest& original) {
            // at() throws for a digest that was never read through convert; such an exception ends
            // the soak through main.
            return faithful.at(original);
        };
        // Snapshot before the command; it is both the model's starting tree and the source of all
        // reference conversions.
        const DiskTree before = ReadDiskTree(top, convert, &conversions);
        if (onTmpfs) {
            // Free room is drawn from 0 to 1.25 times the ticked bytes, so the disk may fill at
            // any entry or not at all; with 4000 ticked bytes the room is 0 to 5000, plus the 4096
            // added on resize.
            const auto room = std::uniform_int_distribution<std::uint64_t>(
                0, scenario.TickedBytes + scenario.TickedBytes / 4)(rng);
            tmpfs_->Resize(tmpfs_->Used() + room + 4096);
        }

        // Off the tmpfs, now and then the limit of open files leaves room for the backup only,
        // so that creating the new file fails.
        const bool fileLimit = !onTmpfs && std::bernoulli_distribution(0.12)(rng);
        CountingSink sink;
        std::optional<int> code;
        std::optional<std::size_t> stoppedAt;
        try {
            std::optional<OpenFileLimit> limit;
            if (fileLimit) {
                // The limit lives only inside the try block; it is destroyed when the block ends,
                // before the folder is read back.
                limit.emplace(1);
            }
            // A stop surfaces as rtl::IoError; any other exception is not caught here and ends the
            // soak.
            ConvertBatch(scenario.Entries, scenario.Direction, scenario.SrcEol, scenario.DstEol,
                         sink, FailureRecorder(scenario, stoppedAt));
        } catch (const rtl::IoError& error) {
            code = error.Code();
        }
        // On a stop, the failing ticked index must be the last file the status bar named: after
        // five names it must be 4. A stop with no recorded failure also counts as a fault here.
        if (code && stoppedAt != sink.Reached() - 1) {
            std::cout << "run seed " << seed << ": FAULT: the status bar does not show the "
                      << "failing file\n";
            ++figures_.Failures;
        }
        const DiskTree after = ReadDiskTree(top);

        std::optional<model::InjectedFault> fault;
        // The fault is given to the model only when the stop has the injected kind and a known
        // index; any other stop must then come from the model's own rules, or Check reports it.
        const int expectedFault = onTmpfs ? rtl::kErrDiskFull : rtl::kErrTooManyOpenFiles;
        if ((onTmpfs || fileLimit) && code == expectedFault && stoppedAt) {
            fault = model::InjectedFault{*stoppedAt, *code};
        }
        const auto expected = model::ModelBatch(
            before.Tree, scenario.Model,
            [&](const model::Digest& original) { return conversions.at(original); }, fault,
            isFaithful);
        Check(seed, scenario, expected, code, stoppedAt, after);
        Tally(onTmpfs, fileLimit, scenario, expected, after);
        // Only runs free of injected faults are repeated, since a faulted first run leaves a state
        // the model no longer tracks.
        if (!onTmpfs && !fileLimit) {
            SecondRun(seed, scenario, top, convert, conversions, isFaithful, expected.After);
        }

        // The tmpfs is unmounted after each of its runs; the plain folder is removed instead.
        if (onTmpfs) {
            tmpfs_->Unmount();
        } else {
            fs::remove_all(top);
        }
    }

    // Records, as a ticked index, the entry whose failure stops the command.
    static BatchControl FailureRecorder(const Scenario& scenario,
                                        std::optional<std::size_t>& stoppedAt) {
        BatchControl control;
        control.OnFile = [&scenario, &stoppedAt](const FileReport& report) {
            if (report.Outcome == FileOutcome::Failed) {
                std::size_t ticked = 0;
                for (std::size_t i = 0; i < report.Index; ++i) {
                    ticked += scenario.Entries[i].Checked ? 1 : 0;
                }
                stoppedAt = ticked;
            }
        };
        return control;
    }

    // The same command again over what the first left: a repeated run changes nothing that the
    // first converted, and goes on as the model says.
    template <class Convert>
    void SecondRun(std::uint64_t seed, const Scenario& scenario, const fs::path& top,
                   const Convert& convert, std::map<model::Digest, model::Digest>& conversions,
                   const model::FaithfulDigest& isFaithful, const model::Tree& first) {
        // Reads the folder again only to add reference conversions for contents the first command
        // produced, so that conversions.at finds them; the tree itself is not used.
        ReadDiskTree(top, convert, &conversions);
        CountingSink sink;
        std::optional<int> code;
        std::optional<std::size_t> stoppedAt;
        try {
            ConvertBatch(scenario.Entries, scenario.Direction, scenario.SrcEol, scenario.DstEol,
                         sink, FailureRecorder(scenario, stoppedAt));
        } catch (const rtl::IoError& error) {
            code = error.Code();
        }
        const DiskTree after = ReadDiskTree(top);
        // The model starts from the first model's result, not from the disk, so any drift from the
        // first run is found again here, and it runs with no injected fault.
        const auto expected = model::ModelBatch(
            first, scenario.Model,
            [&](const model::Digest& original) { return conversions.at(original); }, {},
            isFaithful);
        std::cout << (options_.Verbose ? "second run:\n" : "");
        Check(seed, scenario, expected, code, stoppedAt, after);
        ++figures_.SecondRuns;
        figures_.AlreadyConverted += expected.AlreadyConverted;
    }

    // A run passes only if both the stop (code and ticked index) and the whole folder match the
    // model.
    void Check(std::uint64_t seed, const Scenario& scenario, const model::BatchResult& expected,
               const std::optional<int>& code, const std::optional<std::size_t>& stoppedAt,
               const DiskTree& after) {
        const bool sameStop = expected.ErrorCode == code && expected.StoppedAt == stoppedAt;
        const bool sameTree = expected.After == after.Tree;
        if (options_.Verbose || !sameStop || !sameTree) {
            std::cout << "run seed " << seed << ": direction " << scenario.Direction << ", eol "
                      << scenario.SrcEol << "->" << scenario.DstEol << ", "
                      << scenario.Entries.size() << " entries, stop " << CodeText(code)
                      << " (model " << CodeText(expected.ErrorCode) << ")\n";
        }
        if (!sameStop) {
            std::cout << "  FAULT: the command stopped with " << CodeText(code) << " at entry "
                      << (stoppedAt ? std::to_string(*stoppedAt) : "-") << "; the model says "
                      << CodeText(expected.ErrorCode) << " at "
                      << (expected.StoppedAt ? std::to_string(*expected.StoppedAt) : "-") << "\n";
        }
        if (!sameTree) {
            std::cout << "  FAULT: the folder differs from the model\n";
            ReportDifferences(expected.After, after.Tree);
        }
        if (!sameStop || !sameTree) {
            // The replay line carries the seed with the same --files and --max-bytes, which the
            // scenario is built from.
            std::cout << "  replay: --seed " << seed << " --runs 1 --files " << options_.Size.Files
                      << " --max-bytes " << options_.Size.MaxFileBytes << "\n";
            ++figures_.Failures;
        }
    }

    // Counts come from the model's result rather than from the disk; only the checked files and
    // bytes come from the tree read back.
    void Tally(bool onTmpfs, bool fileLimit, const Scenario& scenario,
               const model::BatchResult& expected, const DiskTree& after) {
        ++figures_.Runs;
        figures_.TmpfsRuns += onTmpfs ? 1 : 0;
        figures_.FileLimitRuns += fileLimit ? 1 : 0;
        figures_.Entries += scenario.Entries.size();
        for (const auto& entry : scenario.Entries) {
            figures_.Ticked += entry.Checked ? 1 : 0;
        }
        figures_.Converted += expected.Converted;
        figures_.SkippedFolders += expected.SkippedFolders;
        figures_.SkippedRepeats += expected.SkippedRepeats;
        figures_.FollowedLinks += expected.FollowedLinks;
        if (expected.ErrorCode) {
            ++figures_.StopsByCode[*expected.ErrorCode];
        } else {
            ++figures_.Completed;
        }
        figures_.FilesChecked += after.Files;
        figures_.BytesChecked += after.BytesRead;
        figures_.Faults.Add(scenario.Faults);
    }

    // Prints the totals at the end of Run; the seed shown is the starting one, and run n used that
    // seed plus n.
    void PrintFigures(double seconds) const {
        const auto& f = figures_;
        std::printf("soak: %llu runs in %.1f s (%llu on a small tmpfs, %llu with a low limit of "
                    "open files), seed %llu\n",
                    static_cast<unsigned long long>(f.Runs), seconds,
                    static_cast<unsigned long long>(f.TmpfsRuns),
                    static_cast<unsigned long long>(f.FileLimitRuns),
                    static_cast<unsigned long long>(options_.Seed));
        std::printf("  entries %llu, ticked %llu; files converted %llu, folders skipped %llu, "
                    "repeats skipped %llu, links followed %llu\n",
                    static_cast<unsigned long long>(f.Entries),
                    static_cast<unsigned long long>(f.Ticked),
                    static_cast<unsigned long long>(f.Converted),
                    static_cast<unsigned long long>(f.SkippedFolders),
                    static_cast<unsigned long long>(f.SkippedRepeats),
                    static_cast<unsigned long long>(f.FollowedLinks));
        std::printf("  second runs %llu: files already converted left as they were %llu\n",
                    static_cast<unsigned long long>(f.SecondRuns),
                    static_cast<unsigned long long>(f.AlreadyConverted));
        std::printf("  runs completed %llu; stopped by code:",
                    static_cast<unsigned long long>(f.Completed));
        for (const auto& [code, count] : f.StopsByCode) {
            std::printf(" %d (%s) x%llu", code, StopName(code),
                        static_cast<unsigned long long>(count));
        }
        std::printf("\n  planted: read-only files %llu, read-only backups %llu, folders as "
                    "backups %llu, old backups %llu, listed files named like a backup %llu, "
                    "vanished %llu, dangling links %llu, "
                    "names too long for a backup %llu, links %llu, repeated entries %llu, "
                    "folder entries %llu\n",
                    static_cast<unsigned long long>(f.Faults.ReadOnlyFiles),
                    static_cast<unsigned long long>(f.Faults.ReadOnlyBackups),
                    static_cast<unsigned long long>(f.Faults.FolderBackups),
                    static_cast<unsigned long long>(f.Faults.OldBackups),
                    static_cast<unsigned long long>(f.Faults.ListedBackups),
                    static_cast<unsigned long long>(f.Faults.Vanished),
                    static_cast<unsigned long long>(f.Faults.DanglingLinks),
                    static_cast<unsigned long long>(f.Faults.LongNames),
                    static_cast<unsigned long long>(f.Faults.Links),
                    static_cast<unsigned long long>(f.Faults.Repeats),
                    static_cast<unsigned long long>(f.Faults.Folders));
        std::printf("  checked after the runs: %llu files, %llu bytes; faults found: %llu\n",
                    static_cast<unsigned long long>(f.FilesChecked),
                    static_cast<unsigned long long>(f.BytesChecked),
                    static_cast<unsigned long long>(f.Failures));
    }

    // Short labels for the stop codes in the summary; any code not listed prints as "other".
    static const char* StopName(int code) {
        switch (code) {
        case 2:
            return "vanished or dangling";
        case 3:
            return "backup name too long";
        case 4:
            return "open-file limit";
        case 5:
            return "read-only file";
        case 112:
            return "disk full";
        case 183:
            return "backup kept";
        default:
            return "other";
        }
    }

    Options options_;
    std::optional<PrivateTmpfs> tmpfs_;
    Figures figures_;
};

// The default folder is TMPDIR, or /tmp when TMPDIR is unset or empty, joined with a name holding
// the process id, so concurrent soaks do not share it. An unknown argument or a flag with no value
// prints the usage and yields nothing.
std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    const char* tmp = std::getenv("TMPDIR");
    options.Dir = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
                  ("tavik-soak-" + std::to_string(::getpid()));
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--verbose") {
            options.Verbose = true;
        } else if (arg == "--runs" && hasValue) {
            options.Runs = std::stoull(argv[++i]);
        } else if (arg == "--minutes" && hasValue) {
            options.Minutes = std::stod(argv[++i]);
        } else if (arg == "--files" && hasValue) {
            options.Size.Files = std::stoi(argv[++i]);
        } else if (arg == "--max-bytes" && hasValue) {
            options.Size.MaxFileBytes = std::stoull(argv[++i]);
        } else if (arg == "--seed" && hasValue) {
            options.Seed = std::stoull(argv[++i]);
        } else if (arg == "--dir" && hasValue) {
            options.Dir = argv[++i];
        } else if (arg == "--tmpfs-share" && hasValue) {
            options.TmpfsShare = std::stod(argv[++i]);
        } else {
            std::cerr << "usage: tavik_soak [--runs N] [--minutes M] [--files N] [--max-bytes N]"
                         " [--seed S] [--dir PATH] [--tmpfs-share P] [--verbose]\n";
            return std::nullopt;
        }
    }
    return options;
}

} // namespace
} // namespace tavik::soak

// Exits with 2 on bad arguments, 1 on failures or an exception, and 0 otherwise.
int main(int argc, char** argv) {
    const auto options = tavik::soak::ParseOptions(argc, argv);
    if (!options) {
        return 2;
    }
    // The folder is copied before the run so that it can be removed afterwards whatever happens;
    // it is removed even when given with --dir.
    const auto dir = options->Dir;
    int status = EXIT_FAILURE;
    try {
        status = tavik::soak::Soak(*options).Run();
    } catch (const std::exception& error) {
        std::cerr << "soak: " << error.what() << "\n";
    }
    std::error_code ignored;
    // Removal errors go into an ignored error_code, so cleanup never throws or changes the exit
    // status.
    std::filesystem::remove_all(dir, ignored);
    return status;
}
