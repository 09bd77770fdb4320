// Real-time safety of the built plug-in: no heap allocation on the audio thread in the steady
// state. The test binary replaces the allocation functions (AllocationCounter), so what the
// plug-in's own code allocates is counted too; the first test shows that it really is.

#include "plugin/AllocationCounter.h"
#include "plugin/PluginTestSupport.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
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

// Address ranges of the plug-in's functions whose (mangled) names contain `part`, read from the
// shared object's symbol table.
std::vector<CodeRange> pluginFunctionRanges(const char* part)
{
    struct Found
    {
        juce::String path;
        uintptr_t base = 0;
    } found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const juce::String name(info->dlpi_name != nullptr ? info->dlpi_name : "");
            if (name.endsWith("/Fenwarp.so"))
                *static_cast<Found*>(data) = { name, (uintptr_t) info->dlpi_addr };
            return 0;
        },
        &found);
    std::vector<CodeRange> ranges;
    juce::MemoryBlock file;
    if (found.path.isEmpty() || ! juce::File(found.path).loadFileAsData(file) || file.getSize() < sizeof(Elf64_Ehdr))
        return ranges;
    const auto* bytes = static_cast<const char*>(file.getData());
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes);
    if (header->e_shoff + (size_t) header->e_shnum * sizeof(Elf64_Shdr) > file.getSize())
        return ranges;
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes + header->e_shoff);
    for (int s = 0; s < header->e_shnum; ++s)
    {
        if (sections[s].sh_type != SHT_SYMTAB || sections[s].sh_link >= header->e_shnum)
            continue;
        const auto& strings = sections[sections[s].sh_link];
        if (sections[s].sh_offset + sections[s].sh_size > file.getSize() || strings.sh_offset + strings.sh_size > file.getSize())
            continue;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes + sections[s].sh_offset);
        for (size_t i = 0; i < sections[s].sh_size / sizeof(Elf64_Sym); ++i)
        {
            const auto& sym = symbols[i];
            if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_name >= strings.sh_size)
                continue;
            const char* name = bytes + strings.sh_offset + sym.st_name;
            if (std::strstr(name, part) != nullptr)
                ranges.push_back({ found.base + (uintptr_t) sym.st_value, found.base + (uintptr_t) (sym.st_value + sym.st_size) });
        }
    }
    return ranges;
}

bool inside(const std::vector<CodeRange>& ranges, const void* address)
{
    const auto a = (uintptr_t) address;
    return std::any_of(ranges.begin(), ranges.end(), [a](const CodeRange& r) { return a >= r.begin && a < r.end; });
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

// Recorded stack `stack` as "object+offset" lines (innermost first).
juce::String describeStack(int stack)
{
    juce::String text;
    for (int f = 0; f < std::min(fwtest::allocations::recordedStackDepth(stack), 24); ++f)
    {
        const void* a = fwtest::allocations::recordedStackFrame(stack, f);
        Dl_info info {};
        if (dladdr(a, &info) != 0)
            text << juce::File(info.dli_fname != nullptr ? info.dli_fname : "?").getFileName() << "+0x"
                 << juce::String::toHexString((juce::pointer_sized_int) ((const char*) a - (const char*) info.dli_fbase)) << "\n";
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

// Whether any frame of recorded stack `stack` lies in one of the ranges.
bool stackPassesThrough(int stack, const std::vector<CodeRange>& ranges)
{
    for (int f = 0; f < fwtest::allocations::recordedStackDepth(stack); ++f)
        if (inside(ranges, fwtest::allocations::recordedStackFrame(stack, f)))
            return true;
    return false;
}

// 1000 blocks of changing sizes after a warm-up, while every host parameter is automated (values
// set between blocks, as a host's automation lanes do, with the bypass switched now and then); the
// shaper type, quality, phase switches and band positions among them rebuild the routing, most of
// them through the clean switch. Two counts must be zero: the allocations made anywhere below the
// processor's block entry (found by walking each allocation's stack), and all allocations on the
// processing thread except those the code of JUCE's VST3 wrapper makes itself around that entry.
//
// The wrapper's own allocations are reported apart: JUCE 7.0.5's ClientBufferMapperData::
// setUpInputChannels copies each input bus's DynamicChannelMapping by value (`const auto mapping =
// map[busIndex]`, before it even looks at whether the bus is active), and the copy duplicates the
// mapping's std::vector of channel indices. The map holds every input bus of the processor with
// its last enabled layout, whatever the host activated, so the plug-in's two input buses (main and
// sidechain) cost two allocations per block under any host; neither host nor plug-in can avoid it
// short of dropping an input bus.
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
    long wrapperAllocations = 0;
    // The wrapper's block entry (processAudio<float> and <double>), found in the symbol table.
    const auto wrapperProcess = pluginFunctionRanges("17JuceVST3Component12processAudio");
    ASSERT_FALSE(wrapperProcess.empty()) << "the wrapper's block entry is not in the plug-in's symbol table";
    // The processor's block entry (processBlock, processBlockBypassed and the path they share).
    std::vector<CodeRange> processorEntry;
    for (const char* name : { "4dvfx15PluginProcessor12processBlock", "4dvfx15PluginProcessor20processBlockBypassed",
                              "4dvfx15PluginProcessor16processHostBlock" })
    {
        const auto ranges = pluginFunctionRanges(name);
        ASSERT_FALSE(ranges.empty()) << name << " is not in the plug-in's symbol table";
        processorEntry.insert(processorEntry.end(), ranges.begin(), ranges.end());
    }
    long insideProcessor = 0, belowWrapperEntry = 0;
    juce::String firstInsideStack;
    std::set<int> latencies;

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

        // The host's message thread between blocks now and then (it takes in the latency the
        // plug-in reports after a switch).
        if (b % 25 == 0)
            fwhost::PluginHost::pumpMessages(1);

        const bool measured = b >= 200; // the first 200 blocks are the warm-up
        if (measured)
            fwtest::allocations::startCounting();
        host->processBlock(block, midi);
        if (! measured)
            continue;
        const long c = fwtest::allocations::stopCounting();
        latencies.insert(plugin->getLatencySamples());
        ASSERT_LE(c, fwtest::allocations::maxStacks) << "more allocations in block " << b << " than stacks recorded";
        for (int i = 0; i < fwtest::allocations::numRecordedStacks(); ++i)
        {
            if (stackPassesThrough(i, processorEntry) && insideProcessor++ == 0)
                firstInsideStack = describeStack(i);
            if (stackPassesThrough(i, wrapperProcess))
                ++belowWrapperEntry;
        }
        long ours = c;
        for (int i = 0; i < fwtest::allocations::numRecordedCallers(); ++i)
            if (inside(wrapperProcess, fwtest::allocations::recordedCaller(i)))
            {
                --ours;
                ++wrapperAllocations;
            }
        allocations += ours;
        if (ours > 0 && allocatingBlocks++ == 0)
        {
            firstAllocatingBlock = b;
            firstCallers = describeCallers();
        }
    }
    EXPECT_EQ(insideProcessor, 0) << "allocations below the processor's block entry; the first from:\n" << firstInsideStack;
    // The stack walk sees through the plug-in's frames: every allocation the wrapper's block entry
    // makes has that entry on its stack.
    EXPECT_GE(belowWrapperEntry, wrapperAllocations);
    // The automation did change the routing: the quality's clean switches changed the latency.
    EXPECT_GT(latencies.size(), 1u);
    EXPECT_EQ(allocations, 0) << allocatingBlocks << " blocks allocated, the first at block " << firstAllocatingBlock
                              << ", called from:\n" << firstCallers;
    // JUCE 7.0.5's VST3 wrapper copies each input bus's channel mapping (a std::vector) by value
    // in every block, around the plug-in's processBlock; that part is not ours to change, so it is
    // reported, not failed.
    std::printf("allocations in 1000 blocks: %ld below the processor's block entry, %ld elsewhere on the processing thread, "
                "%ld by JUCE's VST3 wrapper itself (its per-block copies of the input buses' channel mappings)\n",
                insideProcessor, allocations, wrapperAllocations);
    RecordProperty("processor_allocations", (int) insideProcessor);
    RecordProperty("wrapper_allocations", (int) wrapperAllocations);
}

} // namespace
