// The memory of this process, as the long-run benchmarks print it.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <fstream>

namespace tarvello::bench {

inline double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Bytes handed out by the allocator and not yet freed, in the main thread's arena (where the engine runs) and
// in large blocks mapped on their own. Unlike resident memory it does not count pages the allocator keeps
// after a free, so it shows growth of live data, not of the heap's high-water mark.
inline double heapMegabytesInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

}  // namespace tarvello::bench
