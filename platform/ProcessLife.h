#pragma once

#include <QtGlobal>

namespace platform {

// Whether the process pid still runs (a process that has ended but was not yet reaped counts as ended).
bool isProcessAlive(qint64 pid);

// Asks the process pid to end, and ends it at once when it is still there after graceMs.
// Returns whether it is gone.
bool endProcess(qint64 pid, int graceMs);

} // namespace platform
