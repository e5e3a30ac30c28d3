// A launcher process killed with SIGKILL in the middle of a download leaves its task at status 1 with a
// partial package; the next run continues that file with Range requests and ends with the same bytes:
// one connection continues the end of the file, several continue each stored segment where it stood.
#include "DemoService.h"

#include "core/QApi.h"
#include "platform/ApplicationDir.h"
#include "store/TaskManager.h"
#include "tasks/SegmentPlan.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

class TestPipelineResumeAfterKill : public QObject
{
    Q_OBJECT

private:
    DemoService demo;

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(demo.start(4 * 1024 * 1024, &why), qPrintable(why));
    }

    void resumesThePartialPackageOfAKilledProcess_data()
    {
        QTest::addColumn<int>("connections");
        QTest::newRow("one connection") << 1;
        QTest::newRow("four connections") << 4;
    }

    void resumesThePartialPackageOfAKilledProcess()
    {
        QFETCH(int, connections);
        // The service is started once for both data rows, so it is reset here rather than in an
        // init slot; this also clears the request log that the checks below read.
        QVERIFY(demo.reset());
        const QString file = QStringLiteral("games/dragon-realm-2.3.0.zip");
        const qint64 total = QFileInfo(demo.filePath(file)).size();
        // The package must be well over the 1,000,000 bytes at which the first run is killed, so
        // the kill lands mid-download with bytes still left to fetch.
        QVERIFY(total > 3 * 1024 * 1024);
        QTemporaryDir dir;
        QFile config(dir.filePath(QStringLiteral("config")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("{\"apiHost\":\"http://127.0.0.1:1\",\"useHidiffz\":\"1\"}");
        config.close();
        // Both runs get identical arguments (application folder, task id, URL, connection count),
        // so the second run finds the task and partial file the first one left.
        const QStringList args = {dir.path(), QStringLiteral("1002"), demo.url(file),
                                  QString::number(connections)};

        // Per connection: four connections move four times as fast.
        QVERIFY(demo.control({{QStringLiteral("throttle"), 1000000 / connections}}));
        QProcess first;
        first.start(QStringLiteral(LAUNCHER_DOWNLOAD_HELPER), args);
        QVERIFY(first.waitForStarted(10000));
        qint64 partial = 0;
        QByteArray out;
        // The loop polls stdout for at most 300 × 100 ms and parses the last "PROGRESS n" line.
        // For example, "PROGRESS 512000\nPROGRESS 1048576\n" yields 1048576, which ends the loop.
        for (int i = 0; i < 300 && partial < 1000000; ++i) {
            first.waitForReadyRead(100);
            out += first.readAllStandardOutput();
            const int at = out.lastIndexOf("PROGRESS ");
            if (at >= 0)
                partial = out.mid(at + 9, out.indexOf('\n', at) - at - 9).toLongLong();
        }
        QVERIFY2(partial >= 1000000, out.constData());
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);

        QString savePath;
        SegmentPlan stored;
        {
            // The store is opened on the helper's folder inside its own block, so it is destroyed
            // before the second helper runs; the application folder is then cleared again.
            platform::setApplicationDir(dir.path());
            TaskManager store;
            const tasks::TaskRecord task = store.getTask(QStringLiteral("1002"));
            QCOMPARE(task.value(QStringLiteral("nowStatus")), QStringLiteral("1"));
            QCOMPARE(task.value(QStringLiteral("totalSize")), QString::number(total));
            savePath = task.value(QStringLiteral("savePath"));
            // fromText succeeds only when a segment plan was stored, which this expects for
            // several connections and not for one.
            QCOMPARE(SegmentPlan::fromText(task.value(QStringLiteral("segments")), &stored), connections > 1);
            platform::setApplicationDir(QString());
        }
        const qint64 onDisk = QFileInfo(savePath).size();
        QVERIFY(onDisk >= partial);
        if (connections > 1) {
            // Every byte the stored plan counts is on disk already.
            QVERIFY(stored.count() >= connections);
            QVERIFY(stored.doneBytes() > 0 && !stored.complete());
            QFile source(demo.filePath(file));
            QFile partialFile(savePath);
            QVERIFY(source.open(QIODevice::ReadOnly) && partialFile.open(QIODevice::ReadOnly));
            // For each segment, its done bytes counted from its start must match the source. For
            // example, start 1000000 with done 200000 compares bytes 1000000..1199999.
            for (int i = 0; i < stored.count(); ++i) {
                const SegmentPlan::Segment &segment = stored.segment(i);
                QVERIFY(source.seek(segment.start) && partialFile.seek(segment.start));
                QVERIFY2(source.read(segment.done) == partialFile.read(segment.done),
                         qPrintable(stored.toText()));
            }
        } else {
            QVERIFY(onDisk < total);
        }
        // The killed process's answers are logged once the service notices their connections closed.
        QTRY_VERIFY(demo.connections().value(QStringLiteral("active")).toObject().isEmpty());
        // Requests logged from here on belong to the second run only; the loop over the request
        // log starts at this index.
        const int requestsBefore = demo.requests().size();

        // Throttle 0 lifts the limit so the second run finishes within the 60 s wait.
        QVERIFY(demo.control({{QStringLiteral("throttle"), 0}}));
        QProcess second;
        second.start(QStringLiteral(LAUNCHER_DOWNLOAD_HELPER), args);
        QVERIFY(second.waitForFinished(60000));
        QVERIFY2(second.readAllStandardOutput().contains("INSTALLED"),
                 second.readAllStandardError().constData());
        QCOMPARE(second.exitCode(), 0);

        const QJsonArray requests = demo.requests();
        // One connection must resume with exactly "bytes=onDisk-total". For example, with onDisk
        // 1200000 and total 4000000 the entry must be a 206 that sent 2800000 bytes.
        if (connections == 1) {
            bool resumed = false;
            for (const QJsonValue &request : requests) {
                const QJsonObject entry = request.toObject();
                if (entry.value(QStringLiteral("range")).toString() ==
                    QStringLiteral("bytes=%1-%2").arg(onDisk).arg(total)) {
                    resumed = true;
                    QCOMPARE(entry.value(QStringLiteral("status")).toInt(), 206);
                    QCOMPARE(qint64(entry.value(QStringLiteral("sent")).toDouble()), total - onDisk);
                }
            }
            QVERIFY(resumed);
        } else {
            // The second run asks each unfinished segment from where the stored plan says it stood (or
            // later, for a half a freed connection took), with If-Range, and never from byte 0.
            QStringList firstRanges;
            // Each unfinished segment's expected range runs from its current position to end - 1,
            // since the end of an HTTP byte range is inclusive. For example, position 1500000 and
            // end 2000000 give "bytes=1500000-1999999".
            for (int i = 0; i < stored.count(); ++i) {
                if (!stored.segment(i).complete())
                    firstRanges << QStringLiteral("bytes=%1-%2")
                                       .arg(stored.segment(i).position())
                                       .arg(stored.segment(i).end - 1);
            }
            QStringList sent;
            // Every request of the second run must be a partial answer that carried an If-Range
            // validator.
            for (int i = requestsBefore; i < requests.size(); ++i) {
                const QJsonObject entry = requests.at(i).toObject();
                sent << entry.value(QStringLiteral("range")).toString();
                QCOMPARE(entry.value(QStringLiteral("status")).toInt(), 206);
                QVERIFY(!entry.value(QStringLiteral("ifRange")).toString().isEmpty());
            }
            for (const QString &range : qAsConst(firstRanges))
                QVERIFY2(sent.contains(range), qPrintable(sent.join(' ') + " / " + stored.toText()));
        }
        // Equal MD5s show that the continued file matches the source byte for byte, so no segment
        // was spliced wrongly.
        QCOMPARE(DemoService::md5(savePath), DemoService::md5(demo.filePath(file)));
        QVERIFY(
            QFileInfo::exists(dir.filePath(QStringLiteral("Data/download/games/1002/install/bin/game.exe"))));
    }
};

QTEST_GUILESS_MAIN(TestPipelineResumeAfterKill)
#include "test_pipeline_resume_after_kill.moc"
