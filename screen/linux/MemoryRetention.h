// Video decoding allocates and frees frames of megabytes on streaming threads that come and go with each
// pipeline. With glibc's defaults each of those threads may get a heap arena of its own, and once a
// large block has been freed, blocks of that size are no longer given their own mapping; memory that a
// released pipeline gave back then stays with the process, and a screen that plays for months grows
// although nothing leaks.
#pragma once

namespace tarvello {

// Keeps freed memory from piling up: few arenas, and blocks of a megabyte or more always in mappings of
// their own (returned to the system when freed). An operator's MALLOC_ARENA_MAX or MALLOC_MMAP_THRESHOLD_
// wins. Call once, before any thread starts.
void limitFreedMemoryRetention();

}  // namespace tarvello
