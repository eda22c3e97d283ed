#pragma once
// What the benches comparing CPU time per operation with OpenSSL share: the
// console reporter that also keeps every run's time by benchmark family, and
// the median of those times.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace bench {

// Keeps the CPU time per iteration of every run, by benchmark family.
class collecting_reporter : public benchmark::ConsoleReporter {
  public:
    // Plain output, so that the ratio lines stand alone on their lines.
    collecting_reporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, std::vector<double>> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.iterations > 0)
                times[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        ConsoleReporter::ReportRuns(runs);
    }
};

// 0 for no times at all.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

} // namespace bench
