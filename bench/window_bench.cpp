// CONVERT through the main window against ConvertBatch alone, on the same files:
//   SmallFiles/ConvertBatch   the batch over 20,000 files of 4 KiB, on the calling thread
//   SmallFiles/Window         the same list through the window: a click on CONVERT, the batch on
//                             the window's worker thread, its status calls and progress through
//                             the event loop, until the window is back as before
//   BigFile/ConvertBatch      one 1 GiB file
//   BigFile/Window            the same file through the window
// Every iteration starts from the same unconverted EUC-JP files, laid out again outside the
// timing (manual time) by renaming the last run's backups back, so that each run allocates the
// memory the run before it freed a moment ago: on a virtual machine whose host takes freed memory
// back, memory freed long before costs each run a varying amount of time in the kernel. The
// repetitions of the four benchmarks are shuffled, so that a slow spell of the machine hits both
// sides; the summary gives the ratios of the medians window / batch (goals: at most 1.1x for
// the small files, 1.05x for the large one).
//
// The files live in $TAVIK_BENCH_DIR (default: the system's temporary folder) and are removed
// at the end. The window runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>

#include "file_jobs.h"
#include "main_window.h"
#include "offscreen.h"
#include "summary_run.h"
#include "ui/convert_worker.h"
#include "work_files.h"

namespace tavik::bench {
namespace {

constexpr std::size_t kSmallFileCount = 20'000;
constexpr std::size_t kSmallFileBytes = 4096;
constexpr std::uint64_t kBigFileBytes = std::uint64_t{1} << 30;

const FileSet& SmallFiles() {
    static const FileSet files =
        MakeSmallFiles(WorkDir() / "small", kSmallFileCount, kSmallFileBytes);
    return files;
}

const FileSet& BigFile() {
    static const FileSet file = MakeLargeFile(WorkDir() / "big", kBigFileBytes);
    return file;
}

void ConvertAlone(benchmark::State& state, const FileSet& (*files)()) {
    TimeEach(
        state, 0, [&] { Restore(files()); },
        [&] {
            SilentStatus status;
            ConvertBatch(files().Entries, 0, 0, 0, status);
        });
}

// The list is filled outside the timing; the time runs from the click to the window's end of
// the command (Finished), with the event loop running in between as it does for a user.
void ConvertThroughWindow(benchmark::State& state, const FileSet& (*files)()) {
    TFormMain& form = ShownMainWindow();
    form.Btn_CLEARClick(nullptr);
    for (const TargetEntry& entry : files().Entries) {
        form.TargetBox->SetChecked(form.TargetBox->Add(entry.Path), true);
    }
    bool failed = false;
    QObject::connect(&form.Converter(), &ConvertWorker::Finished, &form,
                     [&failed](const std::exception_ptr& error) { failed = error != nullptr; });
    try {
        for (auto _ : state) {
            Restore(files());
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
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(15);
    };
    manual(benchmark::RegisterBenchmark("SmallFiles/ConvertBatch", ConvertAlone, SmallFiles));
    manual(benchmark::RegisterBenchmark("SmallFiles/Window", ConvertThroughWindow, SmallFiles));
    manual(benchmark::RegisterBenchmark("BigFile/ConvertBatch", ConvertAlone, BigFile));
    manual(benchmark::RegisterBenchmark("BigFile/Window", ConvertThroughWindow, BigFile));
}

void PrintSummary(const SummaryReporter& r) {
    std::printf("\nSummary: median time per run over the repetitions\n");
    PrintRatio(r, "20,000 files of 4 KiB", "SmallFiles", 1.1);
    PrintRatio(r, "one 1 GiB file", "BigFile", 1.05);
}

} // namespace
} // namespace tavik::bench

int main(int argc, char** argv) {
    tavik::bench::PreferOffscreenPlatform();
    QApplication app(argc, argv);
    const tavik::bench::MainWindowScope window;
    tavik::bench::Register();
    // The repetitions of the four benchmarks are run in a shuffled order, so that a slow spell
    // of the machine falls on the batch and the window alike; an option given on the command
    // line still decides.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    const int status = tavik::bench::RunWithSummary(count, args.data(), tavik::bench::PrintSummary);
    tavik::bench::RemoveWorkDir();
    return status;
}
