#include "platform/ChildProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

ChildProcess::ChildProcess(QObject *parent) : QProcess(parent) {}

void ChildProcess::setupChildProcess()
{
    // In the child, between fork and exec: only async-signal-safe calls.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The launcher may have died between the fork and the line above.
    if (::getppid() == 1)
        ::_exit(127);
}

} // namespace platform
