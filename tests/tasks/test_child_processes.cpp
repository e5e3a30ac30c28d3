// Ending a game's program: whatever the moment, the program goes, the object with it, and the step that
// waits for its end runs once; nothing of its end reaches the watcher that started it.
#include "tasks/ChildProcesses.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QtTest>

class TestChildProcesses : public QObject
{
    Q_OBJECT

private slots:
    void endedProgramGoesAndItsAfterStepRuns_data()
    {
        QTest::addColumn<bool>("running"); // ended once running, or right after the start was asked for
        QTest::newRow("while it runs") << true;
        QTest::newRow("while it starts") << false;
    }

    void endedProgramGoesAndItsAfterStepRuns()
    {
        QFETCH(bool, running);
        ChildProcesses children;
        QPointer<QProcess> process = new QProcess;
        int reported = 0;
        connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                [&reported] { ++reported; });
        children.track(QStringLiteral("1001"), process);
        process->start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
        if (running)
            QVERIFY(process->waitForStarted(5000));
        const QString proc = QStringLiteral("/proc/") + QString::number(process->processId());
        QVERIFY(process->processId() > 0);

        int afterEnd = 0;
        QVERIFY(children.end(QStringLiteral("1001"), [&afterEnd] { ++afterEnd; }));
        QCOMPARE(children.processOf(QStringLiteral("1001")), nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(afterEnd, 1, 5000);
        QTRY_VERIFY(process.isNull());
        QVERIFY(!QFileInfo::exists(proc)); // reaped, not left as a zombie
        QCOMPARE(afterEnd, 1);
        QCOMPARE(reported, 0);
        QVERIFY(!children.end(QStringLiteral("1001")));
    }
};

QTEST_GUILESS_MAIN(TestChildProcesses)
#include "test_child_processes.moc"
