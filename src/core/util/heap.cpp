#include "core/util/heap.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void Heap::keepFreedMemory()
{
#if defined(__GLIBC__)
    // Blocks under 32 MB come from the heap rather than from a mapping of their own each, and up
    // to 64 MB left free at the heap's top stay there. These are where the C library's own
    // thresholds end up once a process has freed one 32 MB block; set here from the start, they
    // no longer depend on what the process happened to free first.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
#endif
}
