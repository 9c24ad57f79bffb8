// CONVERT through the main window against ConvertBatch alone, on the same files:
//   SmallFiles/ConvertBatch   the batch over 20,000 files of 4 KiB, on the calling thread
//   SmallFiles/Window         the same list through the window: a click on CONVERT, the batch on
//                             the window's worker thread, its status calls and progress through
//                             the event loop, until the window is back as before
//   BigFile/ConvertBatch      one 1 GiB file
//   BigFile/Window            the same file through the window
// Every iteration starts from the same unconverted EUC-JP files, laid out again outside the
// timing (manual time); the summary gives the ratios window / batch (goals: at most 1.1x for the
// small files, 1.05x for the large one).
//
// The files live in $TAVIK_BENCH_DIR (default: the system's temporary folder) and are removed
// at the end. The window runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>

#include "file_jobs.h"
#include "japanese_text.h"
#include "ui/UnitMain.h"
#include "ui/convert_worker.h"

namespace tavik::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSmallFileCount = 20'000;
constexpr std::size_t kSmallFileBytes = 4096;
constexpr std::uint64_t kBigFileBytes = std::uint64_t{1} << 30;

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        const char* env = std::getenv("TAVIK_BENCH_DIR");
        fs::path d = env != nullptr && *env != '\0' ? fs::path(env)
                                                    : fs::temp_directory_path() / "tavik-bench";
        d /= "window-" + std::to_string(::getpid());
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

struct FileSet {
    std::vector<std::string> Sources; // the unconverted texts, one file each
    std::vector<TargetEntry> Entries; // the files converted in place
};

const FileSet& SmallFiles() {
    static const FileSet files = [] {
        FileSet f;
        const fs::path dir = WorkDir() / "small";
        const fs::path sources = WorkDir() / "small-sources";
        fs::create_directories(dir);
        fs::create_directories(sources);
        for (std::size_t i = 0; i < kSmallFileCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%05zu.txt", i);
            const auto text = MakeJapaneseText(TextEncoding::EucJp, kSmallFileBytes, kTextSeed + i);
            std::ofstream out(sources / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(text.data()),
                      static_cast<std::streamsize>(text.size()));
            f.Sources.push_back((sources / name).string());
            f.Entries.push_back({(dir / name).string(), true});
        }
        return f;
    }();
    return files;
}

const FileSet& BigFile() {
    static const FileSet file = [] {
        FileSet f;
        f.Sources.push_back((WorkDir() / "big-source.euc").string());
        WriteJapaneseTextFile(f.Sources.back(), TextEncoding::EucJp, kBigFileBytes);
        f.Entries.push_back({(WorkDir() / "big.txt").string(), true});
        return f;
    }();
    return file;
}

// Every file back to its unconverted text, with no backup beside it.
void Lay(const FileSet& files) {
    for (std::size_t i = 0; i < files.Entries.size(); ++i) {
        const std::string& path = files.Entries[i].Path;
        fs::remove(path + ".bak");
        fs::remove(path);
        fs::copy_file(files.Sources[i], path);
    }
}

TFormMain& Window() {
    static std::unique_ptr<TFormMain> form = [] {
        auto made = std::make_unique<TFormMain>();
        made->Show();
        QApplication::processEvents();
        return made;
    }();
    return *form;
}

template <class Job> double SecondsOf(Job&& job) {
    const auto start = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ConvertAlone(benchmark::State& state, const FileSet& (*files)()) {
    try {
        for (auto _ : state) {
            Lay(files());
            state.SetIterationTime(SecondsOf([&] {
                SilentStatus status;
                ConvertBatch(files().Entries, 0, 0, 0, status);
            }));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The list is filled outside the timing; the time runs from the click to the window's end of
// the command (Finished), with the event loop running in between as it does for a user.
void ConvertThroughWindow(benchmark::State& state, const FileSet& (*files)()) {
    TFormMain& form = Window();
    form.Btn_CLEARClick(nullptr);
    for (const TargetEntry& entry : files().Entries) {
        form.TargetBox->SetChecked(form.TargetBox->Add(entry.Path), true);
    }
    bool failed = false;
    QObject::connect(&form.Converter(), &ConvertWorker::Finished, &form,
                     [&failed](const std::exception_ptr& error) { failed = error != nullptr; });
    try {
        for (auto _ : state) {
            Lay(files());
            QApplication::processEvents();
            QEventLoop loop;
            QObject::connect(&form.Converter(), &ConvertWorker::Finished, &loop, &QEventLoop::quit);
            state.SetIterationTime(SecondsOf([&] {
                form.Btn_CONVClick(nullptr);
                loop.exec();
            }));
            if (failed) {
                state.SkipWithError("the batch raised an error");
                break;
            }
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    QObject::disconnect(&form.Converter(), &ConvertWorker::Finished, &form, nullptr);
    form.Btn_CLEARClick(nullptr);
}

// Keeps the time per iteration of every run, by benchmark name, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                seconds_[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                               static_cast<double>(run.iterations));
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Median seconds per iteration over the repetitions.
    std::optional<double> Seconds(const std::string& name) const {
        const auto found = seconds_.find(name);
        if (found == seconds_.end() || found->second.empty()) {
            return std::nullopt;
        }
        std::vector<double> s = found->second;
        std::sort(s.begin(), s.end());
        const std::size_t mid = s.size() / 2;
        return s.size() % 2 == 1 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> seconds_;
};

void PrintRatio(const SummaryReporter& r, const char* label, const std::string& group,
                double goal) {
    const auto alone = r.Seconds(group + "/ConvertBatch");
    const auto window = r.Seconds(group + "/Window");
    if (!alone || !window) {
        return;
    }
    std::printf("%-24s batch %9.1f ms   window %9.1f ms   x%.3f (goal <= %.2f: %s)\n", label,
                *alone * 1e3, *window * 1e3, *window / *alone, goal,
                *window / *alone <= goal ? "met" : "MISSED");
}

void Register() {
    const auto manual = [](benchmark::internal::Benchmark* b) {
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
    };
    manual(benchmark::RegisterBenchmark("SmallFiles/ConvertBatch", ConvertAlone, SmallFiles));
    manual(benchmark::RegisterBenchmark("SmallFiles/Window", ConvertThroughWindow, SmallFiles));
    manual(benchmark::RegisterBenchmark("BigFile/ConvertBatch", ConvertAlone, BigFile));
    manual(benchmark::RegisterBenchmark("BigFile/Window", ConvertThroughWindow, BigFile));
}

} // namespace
} // namespace tavik::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    tavik::bench::Register();
    tavik::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nSummary: median time per run over the repetitions\n");
    tavik::bench::PrintRatio(reporter, "20,000 files of 4 KiB", "SmallFiles", 1.1);
    tavik::bench::PrintRatio(reporter, "one 1 GiB file", "BigFile", 1.05);
    std::error_code ignored;
    std::filesystem::remove_all(tavik::bench::WorkDir(), ignored);
    return 0;
}
