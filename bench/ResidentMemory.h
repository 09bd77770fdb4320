#pragma once

// Resident memory of the running process, for the memory benchmarks (Linux: /proc/self/statm).

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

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

} // namespace fwbench
