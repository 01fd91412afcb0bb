#pragma once
// Marks the work a timed tool measures, for instruction counts on a loaded machine where wall
// times mislead: under
//   valgrind --tool=callgrind --collect-atstart=no <tool> ...
// only the code between countOn() and countOff() is counted (setup, seeding and the floor are
// not); countDump(name) closes one case's count as a file of its own, named after the case, for
// bench/count_instructions to set against the floor. Outside valgrind all three do nothing.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QUORVEL_BENCH_HAS_CALLGRIND 1
#endif

namespace benchfloor {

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

// Writes what was counted since the last dump (the case's timed runs) to its own file, the
// case's name as its trigger, and starts the next count from zero.
inline void countDump(const char *name)
{
#ifdef QUORVEL_BENCH_HAS_CALLGRIND
    CALLGRIND_DUMP_STATS_AT(name);
#else
    (void)name;
#endif
}

} // namespace benchfloor
