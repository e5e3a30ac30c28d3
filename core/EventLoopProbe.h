#pragma once

#include "platform/ThreadTimes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how late the event loop of the thread it lives on serves a short repeating timer: the longest
// such delay is the longest time the thread could not react to anything (a "stall"). Used by benchmarks,
// and by the program when LAUNCHER_STALL_PROBE is set, which then logs every new longest stall.
//
// For the longest stall it also keeps how long the thread ran and how long it was ready but waited for a
// processor, from the tick before to the late one: a stall the thread spent waiting is the machine's
// load, one it spent running is work done on the thread.
class EventLoopProbe : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(EventLoopProbe)

public:
    explicit EventLoopProbe(int intervalMs = 10, QObject *parent = nullptr);

    void start();
    void stop();
    // Forgets the longest stall measured so far (the probe keeps running).
    void reset();
    // Writes a debug line for every new longest stall of at least thresholdMs.
    void setLogThreshold(int thresholdMs) { m_logThresholdMs = thresholdMs; }

    qint64 longestStallMs() const { return m_longestMs; }
    // When the longest stall ended, in milliseconds since start().
    qint64 longestStallEndMs() const { return m_longestEndMs; }
    qint64 ticks() const { return m_ticks; }
    // Over the longest stall's span: time the thread ran, and time it was ready but had no processor;
    // -1 where the system does not tell.
    qint64 longestStallRunningMs() const { return m_longestRunningMs; }
    qint64 longestStallWaitingMs() const { return m_longestWaitingMs; }

    // A probe on the current thread when LAUNCHER_STALL_PROBE names an interval in milliseconds (any other
    // non-empty value: 10 ms); nullptr when the variable is not set.
    static EventLoopProbe *fromEnvironment(QObject *parent);

private:
    void tick();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastTickMs = 0;
    qint64 m_longestMs = 0;
    qint64 m_longestEndMs = 0;
    qint64 m_ticks = 0;
    platform::ThreadTimes m_lastTickTimes;
    qint64 m_longestRunningMs = -1;
    qint64 m_longestWaitingMs = -1;
    int m_logThresholdMs = -1;
};
