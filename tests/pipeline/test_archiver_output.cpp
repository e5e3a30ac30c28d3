/*
 * Checks how ZipTask reads archiver output: first the static parsers outputArchiveSize and
 * outputPercent on fixed text, then whole runs in which a QProcess is given to setUp and its
 * finished and readyRead signals are connected to the task's slots by hand. Shell scripts print
 * chosen lines, while real 7z runs work on archives the test builds and then corrupts, truncates
 * or protects with a password. Each run waits for unzipProcessHasEnd and checks its id, path and
 * success arguments, then totalBytes, packageDamaged or the spacing of zipThreadSigProgress steps.
 */
#include "tasks/ZipTask.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestArchiverOutput : public QObject
{
    Q_OBJECT

private slots:
    // A byte count is read only after a comma and before "bytes"; without that comma, or with no
    // count at all, the result is 0.
    void archiveSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("size");
        QTest::newRow("scan line") << "Scanning the drive for archives:\n1 file, 300389 bytes (294 KiB)\n"
                                   << quint64(300389);
        // 5368709120 is 5 × 1073741824, beyond the 4294967295 a 32-bit count holds, so the size
        // needs 64 bits end to end.
        QTest::newRow("larger than 32 bits") << "1 file, 5368709120 bytes (5 GiB)" << quint64(5368709120ULL);
        QTest::newRow("no comma before") << "Size: 300003 bytes" << quint64(0);
        QTest::newRow("nothing") << "Everything is Ok" << quint64(0);
    }

    void archiveSize()
    {
        QFETCH(QString, text);
        QFETCH(quint64, size);
        QCOMPARE(ZipTask::outputArchiveSize(text), size);
    }

    // Success is the archiver's line, not its exit code; a line split over two reads still counts.
    void realArchiverRunsReportTheirEnd_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("success");
        QTest::addColumn<quint64>("size");
        // Success comes from the "Everything is Ok" line even though the script exits with 2, and
        // 1234 comes from the scan line.
        QTest::newRow("ok line, exit code 2")
            << "printf '1 file, 1234 bytes (2 KiB)\\n'; printf 'Everything is Ok\\n'; exit 2" << true
            << quint64(1234);
        // Exit 0 without the line is a failure, yet the size from the scan line is still kept.
        QTest::newRow("exit 0 without the line")
            << "printf '1 file, 99 bytes\\n'; exit 0" << false << quint64(99);
        // The first read gets "Everything i" and a later one "s Ok", so the task has to join
        // partial lines across reads.
        QTest::newRow("line split across writes")
            << "printf 'Everything i'; sleep 0.3; printf 's Ok\\n'" << true << quint64(0);
    }

    void realArchiverRunsReportTheirEnd()
    {
        QFETCH(QString, script);
        QFETCH(bool, success);
        QFETCH(quint64, size);
        QProcess process;
        ZipTask task;
        // The first two setUp arguments come back as arguments 0 and 1 of unzipProcessHasEnd, as
        // checked below.
        task.setUp(QStringLiteral("5"), QStringLiteral("/tmp/p.zip"), QStringLiteral("/nonexistent"),
                   &process);
        // QOverload picks the (int, ExitStatus) form of the overloaded finished signal.
        connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &task,
                &ZipTask::slot_zipend);
        connect(&process, &QProcess::readyReadStandardOutput, &task, &ZipTask::cmdOutSlots);
        QSignalSpy ended(&task, &ZipTask::unzipProcessHasEnd);
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        QCOMPARE(ended.at(0).at(0).toString(), QStringLiteral("5"));
        QCOMPARE(ended.at(0).at(1).toString(), QStringLiteral("/tmp/p.zip"));
        QCOMPARE(ended.at(0).at(2).toBool(), success);
        QCOMPARE(task.totalBytes(), size);
        // Reported once only.
        task.slot_zipend(0, QProcess::NormalExit);
        QCOMPARE(ended.count(), 1);
    }

    void progressPercent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("percent");
        QTest::newRow("none") << "Extracting archive: a.zip" << -1;
        // 7z redraws its progress line with backspaces; the last percentage in the text counts, so
        // 0, 45, 99 gives 99.
        QTest::newRow("steps with backspaces") << "  0%\b\b\b\b 45% 3 - data/a.bin\b\b\b 99% 4" << 99;
        QTest::newRow("line start") << "100%" << 100;
        // 1000% gives -1: it is not read as 100 or as 1000.
        QTest::newRow("not a percentage") << "1000%" << -1;
    }

    void progressPercent()
    {
        QFETCH(QString, text);
        QFETCH(int, percent);
        QCOMPARE(ZipTask::outputPercent(text), percent);
    }

    // The real archiver as the pipeline runs it (progress on, nothing on standard input): a damaged
    // package is told apart from other failures, and an archive that asks for a password ends at once.
    void realArchiverOnRealArchives_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("sound") << "sound" << true << false;
        QTest::newRow("damaged") << "damaged" << false << true;
        QTest::newRow("cut short") << "cut" << false << true;
        QTest::newRow("asks for a password") << "password" << false << false;
    }

    void realArchiverOnRealArchives()
    {
        QFETCH(QString, kind);
        QFETCH(bool, success);
        QFETCH(bool, damaged);
        QTemporaryDir dir;
        QFile payload(dir.filePath(QStringLiteral("a.bin")));
        QVERIFY(payload.open(QIODevice::WriteOnly));
        // 3 MiB of varying bytes, stored with -mx=0, so writing 4096 bytes at the 1 MiB offset
        // corrupts stored data and halving the file cuts off the archive's end.
        QByteArray bytes(3 * 1024 * 1024, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919) ^ (i >> 9));
        payload.write(bytes);
        payload.close();
        const QString archive = dir.filePath(QStringLiteral("p.zip"));
        QStringList pack{QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx=0"), archive,
                         payload.fileName()};
        if (kind == QLatin1String("password"))
            pack.insert(1, QStringLiteral("-psecret"));
        QCOMPARE(QProcess::execute(QStringLiteral("7z"), pack), 0);
        QFile file(archive);
        if (kind == QLatin1String("damaged")) {
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(1024 * 1024);
            file.write(QByteArray(4096, 'x'));
            file.close();
        } else if (kind == QLatin1String("cut")) {
            QVERIFY(file.resize(file.size() / 2));
        }

        QProcess process;
        ZipTask task;
        task.setUp(QStringLiteral("5"), archive, dir.filePath(QStringLiteral("out")), &process);
        connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &task,
                &ZipTask::slot_zipend);
        connect(&process, &QProcess::readyReadStandardOutput, &task, &ZipTask::cmdOutSlots);
        connect(&process, &QProcess::readyReadStandardError, &task, &ZipTask::cmdErrorSlots);
        QSignalSpy ended(&task, &ZipTask::unzipProcessHasEnd);
        QList<QPair<uint64_t, uint64_t>> progress;
        connect(&task, &ZipTask::zipThreadSigProgress, this,
                [&progress](QString, uint64_t now, uint64_t all) { progress.append(qMakePair(now, all)); });
        process.setStandardInputFile(QProcess::nullDevice());
        // -bsp1 sends percentages to standard output, where cmdOutSlots reads them, and -aoa
        // overwrites existing files without a prompt.
        process.start(QStringLiteral("7z"),
                      {QStringLiteral("x"), archive,
                       QStringLiteral("-o") + dir.filePath(QStringLiteral("out")), QStringLiteral("-aoa"),
                       QStringLiteral("-bsp1")},
                      QIODevice::ReadOnly);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
        QCOMPARE(ended.at(0).at(2).toBool(), success);
        QCOMPARE(task.packageDamaged(), damaged);
        // Progress steps never claim the whole before the end.
        for (const auto &step : qAsConst(progress))
            QVERIFY(step.first < step.second);
        // A sound archive must have produced at least one progress step, not just an end.
        if (success)
            QVERIFY(!progress.isEmpty());
    }

    // A burst of steps is one report; the next comes once the interval has passed, with the newest step.
    void progressStepsAreSpacedByTheInterval()
    {
        // With a 1000 ms interval the 40 lines printed at once give one step somewhere in 1 to 40;
        // " 60%" comes 1.5 s later, after the interval, and gives the second.
        QProcess process;
        ZipTask task;
        task.setUp(QStringLiteral("5"), QStringLiteral("p.zip"), QStringLiteral("out"), &process);
        task.setProgressInterval(1000);
        connect(&process, &QProcess::readyReadStandardOutput, &task, &ZipTask::cmdOutSlots);
        QList<uint64_t> steps;
        connect(&task, &ZipTask::zipThreadSigProgress, this,
                [&steps](QString, uint64_t now, uint64_t) { steps.append(now); });
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("i=1; while [ $i -le 40 ]; do printf '%3d%%\\n' $i; i=$((i+1)); done; "
                                      "sleep 1.5; printf ' 60%%\\n'; sleep 0.2")});
        QVERIFY(process.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 10000);
        // One more event pass delivers output still queued when the process state changed.
        QCoreApplication::processEvents();
        // Exactly two: one for the burst and one for 60.
        QCOMPARE(steps.size(), 2);
        QVERIFY(steps.first() >= 1 && steps.first() <= 40);
        QCOMPARE(steps.last(), uint64_t(60));
    }
};

QTEST_GUILESS_MAIN(TestArchiverOutput)
#include "test_archiver_output.moc"
