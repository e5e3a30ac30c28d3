#include "platform/ThreadTimes.h"

#include <cstdio>

namespace platform {

ThreadTimes currentThreadTimes()
{
    ThreadTimes times;
    // "<ns on a processor> <ns waiting for one> <time slices>"; read with stdio, cheap enough for a probe
    // that asks every few milliseconds.
    FILE *file = std::fopen("/proc/thread-self/schedstat", "re");
    if (!file)
        return times;
    long long running = 0;
    long long waiting = 0;
    if (std::fscanf(file, "%lld %lld", &running, &waiting) == 2 && running >= 0 && waiting >= 0) {
        times.runningNs = running;
        times.waitingNs = waiting;
    }
    std::fclose(file);
    return times;
}

} // namespace platform
