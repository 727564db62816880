#pragma once

// A console reporter that also keeps each benchmark's time, so that a
// benchmark's main can print the ratio its target is set on, from one run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace dravik::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // A run reports in its own unit (ns unless the benchmark sets one):
        // kept in seconds so benchmarks of different units compare.
        for (const auto& run : runs)
            m_seconds[run.run_name.function_name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints "<label> = <measured / baseline> (target <= <target>)" when
    // both benchmarks ran; `baselineRuns` times the baseline when one
    // measured run stands for that many of it.
    void printRatio(const std::string& measured, const std::string& baseline, const char* label, double target,
                    double baselineRuns = 1) const {
        const double r = ratio(measured, baseline, baselineRuns);
        if (r > 0) std::printf("%s = %.2f (target <= %.2f)\n", label, r, target);
    }

    // measured / (baseline × baselineRuns); 0 when either did not run.
    double ratio(const std::string& measured, const std::string& baseline, double baselineRuns = 1) const {
        const double m = timeOf(measured);
        const double b = timeOf(baseline) * baselineRuns;
        return m > 0 && b > 0 ? m / b : 0;
    }

private:
    double timeOf(const std::string& name) const {
        auto found = m_seconds.find(name);
        return found == m_seconds.end() ? 0 : found->second;
    }

    std::map<std::string, double> m_seconds;
};

}  // namespace dravik::bench
