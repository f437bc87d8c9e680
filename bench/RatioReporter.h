#pragma once

// A console reporter that also prints, after the table, how our benchmark
// compares with the one it is measured against: how many times faster, or
// (slowerBound) how many times the other's time it takes. Run with
// --benchmark_repetitions (and --benchmark_enable_random_interleaving on a
// busy machine), the ratios are those of the medians.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace harkel::bench {

struct Ratio {
    std::string label;
    std::string ours;   // benchmark name
    std::string theirs; // benchmark name
    double target;      // the speed-up aimed at, or with slowerBound the most time allowed
    bool slowerBound = false;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : m_ratios(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Aggregate)
                m_time.try_emplace(r.benchmark_name(), r.GetAdjustedRealTime());
            else if (r.aggregate_name == "median")
                m_time[r.run_name.str()] = r.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Ratio &r : m_ratios) {
            const double ours = m_time[r.ours];
            const double theirs = m_time[r.theirs];
            if (ours <= 0 || theirs <= 0)
                continue;
            if (r.slowerBound)
                std::printf("%s: %.2fx the time of %s (target: at most %.1fx)\n", r.label.c_str(), ours / theirs,
                            r.theirs.c_str(), r.target);
            else
                std::printf("%s: %.1fx faster than %s (target: at least %.0fx)\n", r.label.c_str(), theirs / ours,
                            r.theirs.c_str(), r.target);
        }
    }

private:
    std::vector<Ratio> m_ratios;
    std::map<std::string, double> m_time;
};

} // namespace harkel::bench
