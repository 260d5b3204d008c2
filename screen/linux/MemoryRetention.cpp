/*
 * Sets two glibc allocator limits, each only where the environment has not already chosen one.
 */
#include "linux/MemoryRetention.h"

#include <malloc.h>

#include <cstdlib>

namespace tarvello {

void limitFreedMemoryRetention() {
    if (!std::getenv("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
    if (!std::getenv("MALLOC_MMAP_THRESHOLD_"))
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace tarvello
