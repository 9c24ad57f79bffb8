/*
 * Collects each benchmark's times while the console reporter prints them, then answers the
 * summary's questions; RunWithSummary runs the benchmarks with this reporter and only then calls
 * the summary.
 */
#include "summary_run.h"

#include <algorithm>

namespace tavik::bench {

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        if (run.error_occurred || run.iterations <= 0) {
            continue;
        }
        // Time per iteration of this run, e.g. 0.3 s accumulated over 10 iterations gives 0.03 s.
        const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
        // Each repetition arrives as an iteration run; of the aggregate runs only the median is
        // kept, as the fallback when no repetition was.
        if (run.run_type == Run::RT_Iteration) {
            seconds_[run.run_name.function_name].push_back(seconds);
        } else if (run.aggregate_name == "median") {
            medians_[run.run_name.function_name] = seconds;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> SummaryReporter::Seconds(const std::string& name) const {
    const auto found = seconds_.find(name);
    if (found == seconds_.end() || found->second.empty()) {
        const auto median = medians_.find(name);
        return median == medians_.end() ? std::nullopt : std::optional(median->second);
    }
    // Copied so the stored order stays; an even count averages the middle two, e.g. 1, 2, 4, 8
    // gives 3.
    std::vector<double> s = found->second;
    std::sort(s.begin(), s.end());
    const std::size_t mid = s.size() / 2;
    return s.size() % 2 == 1 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

std::size_t SummaryReporter::Repetitions(const std::string& name) const {
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0 : found->second.size();
}

int RunWithSummary(int& argc, char** argv,
                   const std::function<void(const SummaryReporter&)>& summary) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    summary(reporter);
    return 0;
}

} // namespace tavik::bench
