#pragma once
// How the timed tools that compare with the floor set their process up before anything is
// timed: the heap as the application's main sets it up (with --default-heap, as the C library
// leaves it), and ours and the floor on the processor the tool starts on (with --any-cpu, where
// the system puts them): on a busy machine processors differ in speed, and two processes placed
// apart would compare those rather than the work. The floor process inherits the placement.
#include "core/util/heap.h"

#include <QStringList>
#include <cstdio>
#include <cstring>
#include <sched.h>

namespace benchsupport {

inline void setUpProcess(int argc, char **argv)
{
    bool defaultHeap = false, anyCpu = false;
    for (int i = 1; i < argc; ++i) {
        defaultHeap |= std::strcmp(argv[i], "--default-heap") == 0;
        anyCpu |= std::strcmp(argv[i], "--any-cpu") == 0;
    }
    if (!defaultHeap)
        Heap::keepFreedMemory();
    if (!anyCpu) {
        const int cpu = sched_getcpu();
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        if (cpu >= 0 && sched_setaffinity(0, sizeof set, &set) == 0)
            std::printf("ours and the floor on processor %d\n", cpu);
    }
}

// The arguments without the two options setUpProcess reads.
inline QStringList withoutProcessOptions(QStringList args)
{
    args.removeAll(QStringLiteral("--default-heap"));
    args.removeAll(QStringLiteral("--any-cpu"));
    return args;
}

} // namespace benchsupport
