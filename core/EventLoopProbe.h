#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how late the event loop of the thread it lives on serves a short repeating timer: the longest
// such delay is the longest time the thread could not react to anything (a "stall"). Used by benchmarks,
// and by the program when LAUNCHER_STALL_PROBE is set, which then logs every new longest stall.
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
    int m_logThresholdMs = -1;
};
