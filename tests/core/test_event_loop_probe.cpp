// The stall probe's account of its longest stall: whether the thread was busy or merely not served.
#include "core/EventLoopProbe.h"
#include "platform/ThreadTimes.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QtTest>

class TestEventLoopProbe : public QObject
{
    Q_OBJECT

private slots:
    void longestStallSaysWhetherTheThreadWorked_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::newRow("busy on the thread") << true;
        QTest::newRow("blocked in a call") << false;
    }

    void longestStallSaysWhetherTheThreadWorked()
    {
        QFETCH(bool, busy);
        if (!platform::currentThreadTimes().isKnown())
            QSKIP("this system keeps no per-thread scheduling figures");
        constexpr int blockMs = 150;
        EventLoopProbe probe(10);
        probe.start();
        QTimer::singleShot(40, [busy] {
            if (!busy) {
                QThread::msleep(blockMs);
                return;
            }
            QElapsedTimer spin;
            spin.start();
            while (spin.elapsed() < blockMs) {
            }
        });
        QTest::qWait(blockMs + 150);
        probe.stop();

        QVERIFY2(probe.longestStallMs() >= blockMs - 20, qPrintable(QString::number(probe.longestStallMs())));
        const qint64 running = probe.longestStallRunningMs();
        const qint64 waiting = probe.longestStallWaitingMs();
        const QByteArray figures =
            QByteArray::number(running) + " ran, " + QByteArray::number(waiting) + " waited";
        QVERIFY2(running >= 0 && waiting >= 0, figures);
        if (busy) // a spinning thread is always either on a processor or ready for one
            QVERIFY2(running + waiting >= blockMs - 20, figures);
        else
            QVERIFY2(running < blockMs / 2, figures);

        probe.reset();
        QCOMPARE(probe.longestStallMs(), qint64(0));
        QCOMPARE(probe.longestStallRunningMs(), qint64(-1));
        QCOMPARE(probe.longestStallWaitingMs(), qint64(-1));
    }
};

QTEST_GUILESS_MAIN(TestEventLoopProbe)
#include "test_event_loop_probe.moc"
