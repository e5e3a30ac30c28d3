/*
 * A repeating precise timer drives tick, which compares the time since the previous tick with the
 * interval; the excess is the stall. start() must run before any tick, since it starts the clock
 * that every measurement reads. reset() clears the record while the timer keeps going. The thread
 * times sampled at each tick let the longest stall be split into running and waiting time.
 */
#include "core/EventLoopProbe.h"

#include <QDebug>

EventLoopProbe::EventLoopProbe(int intervalMs, QObject *parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    // The qMax keeps the interval at 1 ms or more, because a zero-interval QTimer fires whenever
    // the event loop is idle.
    m_timer.setInterval(qMax(1, intervalMs));
    connect(&m_timer, &QTimer::timeout, this, &EventLoopProbe::tick);
}

void EventLoopProbe::start()
{
    m_clock.start();
    m_lastTickMs = 0;
    m_lastTickTimes = platform::currentThreadTimes();
    m_timer.start();
}

void EventLoopProbe::stop()
{
    m_timer.stop();
}

void EventLoopProbe::reset()
{
    m_longestMs = 0;
    m_longestEndMs = 0;
    m_longestRunningMs = -1;
    m_longestWaitingMs = -1;
    m_ticks = 0;
    // Measures from now, so the gap before reset counts as no stall; it stays 0 if the clock was
    // never started.
    m_lastTickMs = m_clock.isValid() ? m_clock.elapsed() : 0;
    m_lastTickTimes = platform::currentThreadTimes();
}

void EventLoopProbe::tick()
{
    const qint64 now = m_clock.elapsed();
    // Example: with an interval of 10, a previous tick at 100 and now at 135, late is 25. A tick
    // on time gives about 0, or a little less.
    const qint64 late = now - m_lastTickMs - m_timer.interval();
    const platform::ThreadTimes times = platform::currentThreadTimes();
    const platform::ThreadTimes before = m_lastTickTimes;
    // Updated before the early return, so each tick measures only from the tick before it.
    m_lastTickMs = now;
    m_lastTickTimes = times;
    ++m_ticks;
    // Only a strictly longer stall replaces the record.
    if (late <= m_longestMs)
        return;
    m_longestMs = late;
    m_longestEndMs = now;
    const bool known = times.isKnown() && before.isKnown();
    // Nanoseconds are cut down to whole milliseconds. The value is -1 unless both samples are
    // known.
    m_longestRunningMs = known ? (times.runningNs - before.runningNs) / 1000000 : -1;
    m_longestWaitingMs = known ? (times.waitingNs - before.waitingNs) / 1000000 : -1;
    // The default threshold of -1 turns logging off; otherwise only new longest stalls of at least
    // the threshold are logged.
    if (m_logThresholdMs < 0 || late < m_logThresholdMs)
        return;
    if (known) {
        qDebug().nospace() << "event loop stall " << late << " ms (the thread ran " << m_longestRunningMs
                           << " ms and waited " << m_longestWaitingMs << " ms for a processor)";
    } else {
        qDebug() << "event loop stall" << late << "ms";
    }
}

EventLoopProbe *EventLoopProbe::fromEnvironment(QObject *parent)
{
    if (!qEnvironmentVariableIsSet("LAUNCHER_STALL_PROBE"))
        return nullptr;
    bool ok = false;
    const int interval = qEnvironmentVariableIntValue("LAUNCHER_STALL_PROBE", &ok);
    // Example: "25" gives 25 ms, while "abc", "0" or "-5" give 10 ms. The log threshold is always
    // 20 ms.
    auto *probe = new EventLoopProbe(ok && interval > 0 ? interval : 10, parent);
    probe->setLogThreshold(20);
    probe->start();
    return probe;
}
