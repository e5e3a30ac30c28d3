#include "platform/ChildProcess.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

ChildProcess::ChildProcess(QObject *parent) : QProcess(parent), m_launcherPid(qint64(::getpid())) {}

void ChildProcess::setupChildProcess()
{
    // In the child, between fork and exec: only async-signal-safe calls.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The launcher may have died between the fork and the line above.
    if (qint64(::getppid()) != m_launcherPid)
        ::_exit(127);
}

} // namespace platform
