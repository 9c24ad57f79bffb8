#pragma once
// The timing and the summary shared by the benchmark programs that print figures and ratios
// after their runs: a job timed alone after its set-up (manual time), a reporter that keeps each
// benchmark's time per iteration, and the run of all registered benchmarks followed by a summary.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace tavik::bench {

template <class Job> double SecondsOf(Job&& job) {
    const auto start = std::chrono::steady_clock::now();
    job();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `job` once per iteration after `setUp`, timing the job alone; `bytes` (when not 0) is
// what one job handles, for the bytes-per-second column. An exception skips the benchmark with
// its message.
template <class SetUp, class Job>
void TimeEach(benchmark::State& state, std::uint64_t bytes, SetUp&& setUp, Job&& job) {
    try {
        for (auto _ : state) {
            setUp();
            state.SetIterationTime(SecondsOf(job));
        }
        if (bytes != 0) {
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Shows the runs as the console reporter does and keeps the time per iteration of every run, by
// benchmark name, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;

    // The median seconds per iteration over the repetitions (the library's median when only the
    // aggregates were reported); none when the benchmark did not run or failed.
    std::optional<double> Seconds(const std::string& name) const;

    // How many repetitions of `name` were kept.
    std::size_t Repetitions(const std::string& name) const;

private:
    std::map<std::string, std::vector<double>> seconds_;
    std::map<std::string, double> medians_;
};

// Runs the registered benchmarks with the command line's options (benchmark::Initialize), then
// `summary` over their times. Returns 1 for an option the library does not know, else 0.
int RunWithSummary(int& argc, char** argv,
                   const std::function<void(const SummaryReporter&)>& summary);

} // namespace tavik::bench
