// Real-time safety of the built plug-in: no heap allocation on the audio thread in the steady
// state. The test binary replaces the allocation functions (AllocationCounter), so what the
// plug-in's own code allocates is counted too; the first test shows that it really is.

#include "plugin/AllocationCounter.h"
#include "plugin/PluginTestSupport.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

struct CodeRange
{
    uintptr_t begin, end;
};

// The loaded segments of the plug-in's shared object.
std::vector<CodeRange> pluginCodeRanges()
{
    std::vector<CodeRange> ranges;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const juce::String name(info->dlpi_name != nullptr ? info->dlpi_name : "");
            if (! name.endsWith("/Fenwarp.so"))
                return 0;
            auto& out = *static_cast<std::vector<CodeRange>*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                {
                    const auto begin = (uintptr_t) (info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                    out.push_back({ begin, begin + (uintptr_t) info->dlpi_phdr[i].p_memsz });
                }
            return 0;
        },
        &ranges);
    return ranges;
}

int callersInside(const std::vector<CodeRange>& ranges)
{
    int n = 0;
    for (int i = 0; i < fwtest::allocations::numRecordedCallers(); ++i)
    {
        const auto a = (uintptr_t) fwtest::allocations::recordedCaller(i);
        for (const auto& r : ranges)
            if (a >= r.begin && a < r.end)
            {
                ++n;
                break;
            }
    }
    return n;
}

// The callers recorded by the last count, as "object+offset (symbol)" lines.
juce::String describeCallers()
{
    juce::String text;
    for (int i = 0; i < std::min(fwtest::allocations::numRecordedCallers(), 16); ++i)
    {
        const void* a = fwtest::allocations::recordedCaller(i);
        Dl_info info {};
        if (dladdr(a, &info) != 0)
            text << juce::File(info.dli_fname != nullptr ? info.dli_fname : "?").getFileName() << "+0x"
                 << juce::String::toHexString((juce::pointer_sized_int) ((const char*) a - (const char*) info.dli_fbase)) << " ("
                 << (info.dli_sname != nullptr ? info.dli_sname : "?") << ")\n";
        else
            text << juce::String::toHexString((juce::pointer_sized_int) a) << "\n";
    }
    return text;
}

TEST(RealtimeSafety, AllocationsMadeByThePluginsOwnCodeAreCounted)
{
    if (! fwtest::allocations::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    // Loading creates the processor inside the plug-in: its own code allocates.
    fwtest::allocations::startCounting();
    auto host = fwtest::loadBuiltPlugin();
    const long count = fwtest::allocations::stopCounting();
    ASSERT_NE(host, nullptr);
    const auto ranges = pluginCodeRanges();
    ASSERT_FALSE(ranges.empty()) << "the plug-in's shared object is not among the loaded objects";
    EXPECT_GT(count, 0);
    EXPECT_GT(callersInside(ranges), 0) << "no counted allocation came from the plug-in's code";
}

// 1000 blocks of changing sizes after a warm-up, while every host parameter is automated (values
// set between blocks, as a host's automation lanes do, with the bypass switched now and then).
TEST(RealtimeSafety, ProcessingAllocatesNothingInTheSteadyState)
{
    if (! fwtest::allocations::available())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    fwhost::PluginHost::Options options;
    options.blockSize = 512;
    auto host = fwtest::loadBuiltPlugin(options);
    ASSERT_NE(host, nullptr);
    auto* plugin = host->getInstance();
    const auto& params = plugin->getParameters();
    auto* bypass = plugin->getBypassParameter();

    const int sizes[] = { 512, 64, 1, 333, 128, 511, 17, 256 };
    juce::AudioBuffer<float> block(2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;
    long allocations = 0;
    int allocatingBlocks = 0, firstAllocatingBlock = -1;
    juce::String firstCallers;

    for (int b = 0; b < 1200; ++b)
    {
        // Automation: a slow sweep of every parameter, each with its own phase.
        for (int i = 0; i < params.size(); ++i)
        {
            if (params[i] == bypass)
                continue;
            params[i]->setValue((float) (0.5 + 0.5 * std::sin(0.05 * b + 0.37 * i)));
        }
        if (bypass != nullptr)
            bypass->setValue((b / 97) % 2 == 1 ? 1.0f : 0.0f);

        const int n = sizes[b % 8];
        block.setSize(2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample(ch, i, (float) (0.5 * std::sin(phase + 0.001 * i + ch)));
        phase += 0.001 * n;
        midi.clear();

        const bool measured = b >= 200; // the first 200 blocks are the warm-up
        if (measured)
            fwtest::allocations::startCounting();
        host->processBlock(block, midi);
        if (measured)
        {
            const long c = fwtest::allocations::stopCounting();
            allocations += c;
            if (c > 0 && allocatingBlocks == 0)
                firstCallers = describeCallers();
            if (c > 0 && allocatingBlocks++ == 0)
                firstAllocatingBlock = b;
        }
    }
    EXPECT_EQ(allocations, 0) << allocatingBlocks << " blocks allocated, the first at block " << firstAllocatingBlock
                              << ", called from:\n" << firstCallers;
}

} // namespace
