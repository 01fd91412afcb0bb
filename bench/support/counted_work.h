#pragma once
// Marks the work a timed tool measures, for instruction counts on a loaded machine where wall
// times mislead: under
//   valgrind --tool=callgrind --collect-atstart=no <tool> ...
// only the code between countOn() and countOff() is counted (setup, seeding and the shell are
// not). Outside valgrind both do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUORVEL_BENCH_HAS_CALLGRIND 1
#endif

namespace shellref {

inline void countOn()
{
#ifdef QUORVEL_BENCH_HAS_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

inline void countOff()
{
#ifdef QUORVEL_BENCH_HAS_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

} // namespace shellref
