#pragma once

#include <QtGlobal>

namespace platform {

// Where the calling thread's time went since it started: on a processor, and ready to run but waiting
// for one (the machine was busy). Both -1 where the system does not keep these figures.
struct ThreadTimes
{
    qint64 runningNs = -1;
    qint64 waitingNs = -1;

    bool isKnown() const { return runningNs >= 0 && waitingNs >= 0; }
};

ThreadTimes currentThreadTimes();

} // namespace platform
