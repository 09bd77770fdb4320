#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace fwbench
{

// Console output as usual, and at the end of the run the suite's tables: every engine figure as a
// ratio to the baselines of the same run (plain tanh loop; JUCE IIR and FIR at the same factor),
// the aliasing table, the saturation targets, the engine targets (every engine at every quality
// against the baseline of its factor), the whole plug-in figures and the views' paint times. With
// repetitions the median of each entry is used.
class BenchReport : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Entry
    {
        std::map<std::string, double> counters;
        bool fromMedian = false;
    };

    double counter(const std::string& name, const std::string& key) const;
    void printEngineTable() const;
    void printAliasTable() const;
    void printTargets() const;
    void printEngineTargets() const;
    void printPluginTable() const;
    void printViewTable() const;

    std::map<std::string, Entry> entries;
    std::vector<std::string> order;
};

} // namespace fwbench
