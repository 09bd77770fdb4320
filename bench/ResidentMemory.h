#pragma once

// Resident memory of the running process, for the memory benchmarks (Linux: /proc/self/statm),
// and the second of audio each measured instance runs.

#include <juce_audio_basics/juce_audio_basics.h>

#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace fwbench
{

// Resident set size of this process in bytes; 0 when it cannot be read.
inline double residentBytes()
{
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr)
        return 0.0;
    const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return read == 2 ? (double) resident * (double) sysconf(_SC_PAGESIZE) : 0.0;
}

// Bytes the allocator has handed out and not yet taken back (live heap).
inline double heapInUseBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

// Returns freed heap to the system, so that one entry's leftovers do not lower the next entry's
// figures.
inline void returnFreedMemory()
{
    malloc_trim(0);
}

constexpr double mebibyte = 1024.0 * 1024.0;

// One second of a 220 Hz sine at half scale, stereo, in blocks of blockSize at rate: process(audio,
// midi) for each block, then afterBlock(block index).
template <typename Process, typename AfterBlock>
void runOneSecondOfSine(double rate, int blockSize, Process&& process, AfterBlock&& afterBlock)
{
    juce::AudioBuffer<float> audio(2, blockSize);
    juce::MidiBuffer midi;
    const int blocks = (int) std::ceil(rate / blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                audio.setSample(ch, i, (float) (0.5 * std::sin(2.0 * std::numbers::pi * 220.0 * (b * blockSize + i) / rate)));
        process(audio, midi);
        afterBlock(b);
    }
}

} // namespace fwbench
