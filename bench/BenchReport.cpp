/*
 * Gathers the counters of finished benchmarks by name and prints comparison tables from them once
 * the run is over. ReportRuns fills the shared entries and order while benchmarks finish; Finalize
 * then calls the print methods, which only read, through counter(). A figure that wasn't measured
 * is NaN and passes through the ratios to the output, so a filtered run still prints what it has.
 * The slash-separated benchmark names are the link between entries and baselines: a renamed or
 * differently split name drops out of its table without an error.
 */
#include "bench/BenchReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <vector>

namespace fwbench
{
namespace
{

// Stands for "not measured". Arithmetic with it stays NaN, so a missing baseline makes the ratio
// NaN too, but comparisons with it are false, so it has to be tested with std::isnan before a
// target is judged.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The tables select entries by the number of parts: "engine/saturation/high/min/b64/static" gives
// six. A name with one more part, such as the harmonic entry ending in "/as in the default state",
// gives seven and stays out of the engine tables. A trailing slash adds no empty part.
std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> parts;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, '/');)
        parts.push_back(part);
    return parts;
}

int factorOfQuality(const std::string& q)
{
    if (q == "high")
        return 2;
    if (q == "higher")
        return 4;
    if (q == "max")
        return 8;
    // Whatever isn't one of the three names above, "naive" included, counts as running without
    // oversampling.
    return 1;
}

std::string baselineName(const std::string& kind, int factor, const std::string& block)
{
    // At factor 1 the kind is ignored, which is why callers may pass an empty one: factor 1 and
    // "b64" give "base/tanh/1x/b64", while "juce-iir", 4 and "b512" give "base/juce-iir/4x/b512".
    return factor == 1 ? "base/tanh/1x/" + block : "base/" + kind + "/" + std::to_string(factor) + "x/" + block;
}

void printCell(double v, const char* format = "%9.2f")
{
    // The dash takes the same nine places as the number formats in use, so a missing figure
    // doesn't shift the columns after it.
    if (std::isnan(v))
        std::printf("%9s", "-");
    else
        std::printf(format, v);
}

} // namespace

// Called by the library with each batch of results while the run goes on. The base class prints
// its usual lines first, then the counters are stored for the tables.
void BenchReport::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
    {
        if (run.error_occurred)
            continue;
        const bool median = run.run_type == Run::RT_Aggregate;
        // Of the aggregates only the median is kept; mean, standard deviation and the rest would
        // otherwise overwrite it under the same name.
        if (median && run.aggregate_name != "median")
            continue;
        // The function name carries no aggregate suffix, so the single repetitions and their
        // median land in one entry. It leaves out the arguments as well, so whatever tells two
        // table entries apart must be in the registered name.
        const auto name = run.run_name.function_name;
        auto [it, inserted] = entries.try_emplace(name);
        // The map sorts by name; order keeps the sequence in which names first appeared, and the
        // tables follow it.
        if (inserted)
            order.push_back(name);
        // Once a median is stored, single runs can't replace it. Without a median the latest run
        // stands.
        if (it->second.fromMedian && ! median)
            continue;
        it->second.fromMedian = median;
        // Stored key by key, so a counter that the later run lacks keeps its earlier value.
        for (const auto& [key, c] : run.counters)
            it->second.counters[key] = c.value;
    }
}

double BenchReport::counter(const std::string& name, const std::string& key) const
{
    // Looks up with find because the method is const and a query must not create an entry. An
    // unknown name and an unknown key both give NaN, so callers needn't tell the two apart.
    const auto it = entries.find(name);
    if (it == entries.end())
        return nan;
    const auto c = it->second.counters.find(key);
    return c == it->second.counters.end() ? nan : c->second;
}

void BenchReport::printEngineTable() const
{
    bool header = false;
    for (const auto& name : order)
    {
        const auto p = split(name);
        if (p.size() != 6 || p[0] != "engine")
            continue;
        // The header waits for the first matching entry, so a run without engine entries prints no
        // empty table.
        if (! header)
        {
            std::printf("\nEngines: ns per sample per channel, and as ratios to baselines of this run\n");
            std::printf("%-44s %9s %9s %9s %9s\n", "entry", "ns/s/ch", "x tanh", "x JUCE IIR", "x JUCE FIR");
            header = true;
        }
        const int factor = factorOfQuality(p[2]);
        const double ns = counter(name, "ns_per_sample_ch");
        const double tanhNs = counter(baselineName("", 1, p[4]), "ns_per_sample_ch");
        const double iir = counter(baselineName("juce-iir", factor, p[4]), "ns_per_sample_ch");
        // At factor 1 baselineName would return the tanh loop for either kind, and the ratio would
        // only repeat the "x tanh" column; NaN shows a dash instead. Above factor 1 both JUCE
        // ratios are given whatever the entry's phase, whereas printEngineTargets picks the one
        // that matches.
        const double fir = factor == 1 ? nan : counter(baselineName("juce-fir", factor, p[4]), "ns_per_sample_ch");
        std::printf("%-44s", name.c_str());
        printCell(ns);
        printCell(ns / tanhNs);
        std::printf(" ");
        printCell(factor == 1 ? nan : ns / iir);
        std::printf(" ");
        printCell(ns / fir);
        std::printf("\n");
    }
    // Reset for the second table, which has a header of its own.
    header = false;
    for (const auto& name : order)
    {
        const auto p = split(name);
        if (p.size() != 4 || p[0] != "base")
            continue;
        if (! header)
        {
            std::printf("\nBaselines: ns per sample per channel, and as ratios to the plain tanh loop\n");
            header = true;
        }
        const double ns = counter(name, "ns_per_sample_ch");
        std::printf("%-44s", name.c_str());
        printCell(ns);
        // The reference is the tanh loop at the same block size, so "base/tanh/1x/b64" itself
        // shows 1.00.
        printCell(ns / counter(baselineName("", 1, p[3]), "ns_per_sample_ch"));
        std::printf("\n");
    }
}

void BenchReport::printAliasTable() const
{
    // Rows: engine/quality or baseline/factor; columns: the three tones.
    std::vector<std::string> rows;
    std::map<std::string, std::map<std::string, double>> table;
    for (const auto& name : order)
    {
        const auto p = split(name);
        if (p.size() != 4 || p[0] != "alias")
            continue;
        const auto row = p[1] + "/" + p[2];
        // This test has to come before table[row] below, which creates the row; done after it, the
        // row would always be found and rows would stay empty.
        if (table.find(row) == table.end())
            rows.push_back(row);
        table[row][p[3]] = counter(name, "sar_dB");
    }
    if (rows.empty())
        return;
    std::printf("\nSignal-to-alias ratio up to 20 kHz (dB), 48 kHz, strong drive\n");
    std::printf("%-24s %9s %9s %9s\n", "entry", "1201 Hz", "4999 Hz", "10007 Hz");
    for (const auto& row : rows)
    {
        std::printf("%-24s", row.c_str());
        for (const char* hz : { "1201", "4999", "10007" })
        {
            // The lookup can't add a row, since the names in rows all come from table. A tone that
            // wasn't run is simply not found and prints as a dash.
            const auto it = table[row].find(hz);
            std::printf(" ");
            printCell(it == table[row].end() ? nan : it->second, "%9.1f");
        }
        std::printf("\n");
    }
}

void BenchReport::printTargets() const
{
    // Builds names such as "engine/saturation/max/min/b512/static": minimum phase, without
    // modulation.
    const auto cpu = [this](const std::string& q, const std::string& block) {
        return counter("engine/saturation/" + q + "/min/" + block + "/static", "ns_per_sample_ch");
    };
    const auto juce = [this](int factor, const std::string& block) { return counter(baselineName("juce-iir", factor, block), "ns_per_sample_ch"); };
    const double sarMax = counter("alias/saturation/max/10007", "sar_dB");
    const double sarHigh = counter("alias/saturation/high/10007", "sar_dB");
    const double sarJuce4 = counter("alias/juce-iir/4x/10007", "sar_dB");
    // Gives up only when both figures are missing. With one of them present the whole list is
    // printed, and targets lacking data say so.
    if (std::isnan(cpu("max", "b512")) && std::isnan(sarMax))
        return;
    // NaN is tested first, because both comparisons are false for it and a figure that wasn't
    // measured would read "MISSED". The flag sets the direction: at least for SAR in dB, at most
    // for CPU ratios. Equality counts as met.
    const auto verdict = [](double a, double b, bool atLeast) { return std::isnan(a) || std::isnan(b) ? "not measured in this run" : (atLeast ? a >= b : a <= b) ? "met" : "MISSED"; };
    std::printf("\nSaturation targets (ratios of this run)\n");
    std::printf("  max:  SAR at 10 kHz %.1f dB (target >= 110): %s\n", sarMax, verdict(sarMax, 110.0, true));
    for (const char* block : { "b64", "b512" })
    {
        const double r = cpu("max", block) / juce(8, block);
        std::printf("  max:  CPU %s %.2f x JUCE IIR 8x + tanh (target <= 1.0): %s\n", block, r, verdict(r, 1.0, false));
    }
    std::printf("  high: SAR at 10 kHz %.1f dB, JUCE IIR 4x %.1f dB (target >=): %s\n", sarHigh, sarJuce4, verdict(sarHigh, sarJuce4, true));
    for (const char* block : { "b64", "b512" })
    {
        const double r = cpu("high", block) / juce(4, block);
        std::printf("  high: CPU %s %.2f x JUCE IIR 4x + tanh (target <= 0.5): %s\n", block, r, verdict(r, 0.5, false));
    }
}

void BenchReport::printEngineTargets() const
{
    // Every engine entry against the baseline of its factor: minimum phase against JUCE's IIR
    // oversampling + tanh (target 1.0), linear phase against JUCE's FIR (target 1.0), naive against
    // the plain tanh loop (target 1.5). One line per engine and quality, the four columns static
    // and modulated at blocks of 64 and 512.
    std::vector<std::string> rows;
    for (const auto& name : order)
    {
        const auto p = split(name);
        if (p.size() != 6 || p[0] != "engine")
            continue;
        const auto row = p[1] + "/" + p[2] + "/" + p[3];
        // A linear search keeps one row per engine, quality and phase, in the order of first
        // appearance; its block sizes and modulation kinds become the columns.
        if (std::find(rows.begin(), rows.end(), row) == rows.end())
            rows.push_back(row);
    }
    if (rows.empty())
        return;
    int met = 0, missed = 0;
    std::printf("\nEngine targets: x baseline of the same factor (naive: x tanh loop, target 1.5; min: x JUCE IIR, lin: x JUCE FIR, target 1.0)\n");
    std::printf("%-26s %9s %9s %9s %9s\n", "engine/quality/phase", "b64 st", "b64 mod", "b512 st", "b512 mod");
    for (const auto& row : rows)
    {
        const auto p = split(row);
        // The row has lost its "engine" part, so the indices move down by one from the loop above:
        // p[1] is the quality and p[2] the phase.
        const int factor = factorOfQuality(p[1]);
        const double target = factor == 1 ? 1.5 : 1.0;
        std::printf("%-26s", row.c_str());
        for (const char* block : { "b64", "b512" })
            for (const char* kind : { "static", "mod" })
            {
                const double ns = counter("engine/" + row + "/" + block + "/" + kind, "ns_per_sample_ch");
                const double base = counter(baselineName(p[2] == "lin" ? "juce-fir" : "juce-iir", factor, block), "ns_per_sample_ch");
                const double r = ns / base;
                // Both marks are two characters wide, which keeps the columns in line whether or
                // not a target is missed.
                std::printf(" %7.2f%s", r, std::isnan(r) ? "  " : r <= target ? "  " : " !");
                // The conditional picks which counter to increment. Unmeasured cells go into
                // neither, so met and missed can add up to less than four per row.
                if (! std::isnan(r))
                    ++(r <= target ? met : missed);
            }
        std::printf("\n");
    }
    std::printf("  %d entries met, %d missed (!)\n", met, missed);
}

void BenchReport::printPluginTable() const
{
    // Baselines of the same run: the JUCE IIR 4x oversampler around std::tanh (blocks of 512) when
    // the engine suite ran, and the default state at the same quality for the heavier states.
    const double juce4 = counter(baselineName("juce-iir", 4, "b512"), "ns_per_sample_ch");
    bool header = false;
    for (const auto& name : order)
    {
        // rfind from position 0 can match only at the start, so this is a prefix test; these names
        // may have differing numbers of parts.
        if (name.rfind("plugin/", 0) != 0)
            continue;
        if (! header)
        {
            std::printf("\nWhole plug-in (stereo, 48 kHz)\n");
            header = true;
        }
        const double ns = counter(name, "ns_per_sample_ch");
        const double worst = counter(name, "worst_block_x_median");
        std::printf("%-52s", name.c_str());
        if (! std::isnan(ns))
        {
            // Two channels of 48000 samples a second give ns of work per second, and 1e-7 turns
            // that into percent of 1e9 ns: 100 ns per sample and channel is 9.6e6 ns, or 0.96 %.
            std::printf(" %8.2f ns/s/ch  %6.3f %% of one core", ns, ns * 2.0 * 48000.0 * 1e-7);
            if (! std::isnan(juce4))
                std::printf("  %5.2f x JUCE IIR 4x + tanh", ns / juce4);
            if (name == "plugin/default/b512")
            {
                // The default state runs the harmonic engine at "high".
                const double engine = counter("engine/harmonic/high/min/b512/static", "ns_per_sample_ch");
                if (! std::isnan(engine))
                    std::printf("  %5.2f x the engine alone (harmonic, high)", ns / engine);
                // The same engine with its chain's DC kill on, as the default state runs it.
                const double asRun = counter("engine/harmonic/high/min/b512/static/as in the default state", "ns_per_sample_ch");
                if (! std::isnan(asRun))
                    std::printf("  %5.2f x that engine as the default state runs it (its DC kill on)", ns / asRun);
            }
            // For "plugin/x/b512/y", slash + 5 keeps everything up to and including "/b512", so
            // the reference is the entry "plugin/x/b512". The plain "plugin/default/b512" has no
            // slash after the block size and gets no such ratio.
            const auto slash = name.find("/b512/");
            if (slash != std::string::npos)
                std::printf("  %5.2f x default state", ns / counter(name.substr(0, slash + 5), "ns_per_sample_ch"));
            const double timer = counter(name, "timer_pass_us");
            if (! std::isnan(timer) && timer > 0.0)
                std::printf("  timer pass %.1f us", timer);
            const double hostCalls = counter(name, "host_calls_us");
            if (! std::isnan(hostCalls))
                std::printf("  (host's calls %.1f us of each block)", hostCalls);
        }
        // Independent of the part above: an entry may carry the throughput figure, the worst-block
        // figures or both, and each is printed only if measured.
        if (! std::isnan(worst))
        {
            std::printf(" worst block %.1f x median (%.0f us wall), CPU time %.1f x (%.0f us); median block at the worst"
                        " position after the change %.2f x; re-preparation %.0f us (worst %.0f us, %s)",
                        worst, counter(name, "worst_block_us"), counter(name, "cpu_worst_block_x_median"),
                        counter(name, "cpu_worst_block_us"), counter(name, "cpu_worst_position_median_x"),
                        counter(name, "reprepare_median_us"), counter(name, "reprepare_worst_us"), "inside a block");
        }
        std::printf("\n");
    }
}

void BenchReport::printViewTable() const
{
    // Paint time of the editor's views per frame, against the empty display of the same size in the
    // same run (the grid alone).
    const auto baseline = counter("frequencyview/paint125/baseline: empty display", "ms_per_frame");
    bool header = false;
    for (const auto& name : order)
    {
        // The reference is left out as a row because each row already shows its time in brackets.
        if (name.rfind("frequencyview/", 0) != 0 || name.find("baseline") != std::string::npos)
            continue;
        if (! header)
        {
            std::printf("\nView paint per frame at 125 %% (goal: under 2 ms)\n");
            header = true;
        }
        // NaN is sorted out before the comparison, as in the target lists. The goal is strict, so
        // exactly 2.0 ms counts as missed.
        const double ms = counter(name, "ms_per_frame");
        std::printf("%-52s %7.3f ms  %6.2f x the empty display (%.3f ms)  %s\n", name.c_str(), ms, ms / baseline, baseline,
                    std::isnan(ms) ? "not measured" : ms < 2.0 ? "met" : "MISSED");
    }
}

void BenchReport::Finalize()
{
    printEngineTable();
    printAliasTable();
    printTargets();
    printEngineTargets();
    printPluginTable();
    printViewTable();
    // The tables went out through printf, so they are flushed before the base class finishes its
    // own output.
    std::fflush(stdout);
    ConsoleReporter::Finalize();
}

} // namespace fwbench
