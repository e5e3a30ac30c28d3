/*
 * Tells whether a process still runs, counting zombies as ended, and ends one with SIGTERM and
 * then SIGKILL, polling every 50 ms until it is gone or the timeout passes.
 */
#include "platform/ProcessLife.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <signal.h>

namespace platform {
namespace {

// A zombie still answers kill(pid, 0); its state letter in /proc/<pid>/stat says it has ended.
bool isZombie(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    // The name may contain ")", so the last one is used; the state letter sits two bytes after it,
    // past the space.
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) == 'Z';
}

bool waitForEnd(qint64 pid, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (isProcessAlive(pid)) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

bool isProcessAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    // EPERM means the process exists but may not be signalled by this user, so it still counts as
    // alive.
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    return !isZombie(pid);
}

bool endProcess(qint64 pid, int graceMs)
{
    if (!isProcessAlive(pid))
        return true;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (waitForEnd(pid, graceMs))
        return true;
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // After SIGKILL, up to 5 s more are allowed for the process to disappear.
    return waitForEnd(pid, 5000);
}

} // namespace platform
