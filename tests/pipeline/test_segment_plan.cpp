#include "tasks/SegmentPlan.h"

#include <QtTest>

namespace {

// Every byte of [0, total) belongs to exactly one segment.
bool tiles(const SegmentPlan &plan)
{
    QList<QPair<qint64, qint64>> ranges;
    for (int i = 0; i < plan.count(); ++i)
        ranges.append({plan.segment(i).start, plan.segment(i).end});
    std::sort(ranges.begin(), ranges.end());
    qint64 next = 0;
    for (const auto &range : qAsConst(ranges)) {
        if (range.first != next || range.second <= range.first)
            return false;
        next = range.second;
    }
    return next == plan.total();
}

// Connections that each write `rates[i]` bytes per round into the plan, taking new work as their segments
// end, from a first connection that asked for the first MiB (as a download starts) to the last byte.
// Returns the largest gap seen between the bytes written and the contiguous bytes at the start, or -1 when
// the plan never completes or a byte would be written twice.
qint64 largestLag(qint64 total, qint64 piece, const QList<qint64> &rates)
{
    SegmentPlan plan = SegmentPlan::startedWith(total, 1 << 20);
    QList<int> working{0};
    for (int i = 1; i < rates.size(); ++i)
        working << plan.takeWork(1, piece);
    qint64 lag = 0;
    for (int round = 0; round < 100000 && !plan.complete(); ++round) {
        for (int i = 0; i < rates.size(); ++i) {
            if (working.at(i) < 0) {
                working[i] = plan.takeWork(1, piece);
                continue;
            }
            const int segment = working.at(i);
            plan.addWritten(segment, qMin(rates.at(i), plan.room(segment)));
            if (plan.room(segment) == 0) {
                plan.setActive(segment, false);
                working[i] = plan.takeWork(1, piece);
            }
        }
        if (!tiles(plan))
            return -1;
        lag = qMax(lag, plan.doneBytes() - plan.contiguousBytes());
    }
    return plan.complete() && plan.doneBytes() == total ? lag : -1;
}

} // namespace

class TestSegmentPlan : public QObject
{
    Q_OBJECT

private slots:
    void splitTilesThePackage_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("parts");
        QTest::addColumn<qint64>("minSegment");
        QTest::addColumn<int>("expectedCount");
        QTest::newRow("even") << qint64(4096) << 4 << qint64(1) << 4;
        QTest::newRow("uneven") << qint64(1000003) << 4 << qint64(1) << 4;
        QTest::newRow("small package, fewer parts") << qint64(3 * 1024) << 4 << qint64(1024) << 3;
        QTest::newRow("smaller than one part") << qint64(100) << 4 << qint64(1024) << 1;
        QTest::newRow("more parts than bytes") << qint64(3) << 8 << qint64(0) << 3;
        QTest::newRow("beyond 4 GiB") << qint64(6) * 1024 * 1024 * 1024 + 7 << 4 << qint64(1 << 20) << 4;
        QTest::newRow("one part") << qint64(5000) << 1 << qint64(1) << 1;
    }

    void splitTilesThePackage()
    {
        QFETCH(qint64, total);
        QFETCH(int, parts);
        QFETCH(qint64, minSegment);
        QFETCH(int, expectedCount);
        const SegmentPlan plan = SegmentPlan::split(total, parts, minSegment);
        QCOMPARE(plan.count(), expectedCount);
        QVERIFY(tiles(plan));
        QCOMPARE(plan.doneBytes(), qint64(0));
        QVERIFY(!plan.complete());
        for (int i = 0; i < plan.count(); ++i)
            QVERIFY(plan.segment(i).end - plan.segment(i).start >= total / expectedCount);
    }

    void emptyPackageHasNoSegments()
    {
        QVERIFY(SegmentPlan::split(0, 4, 1).isEmpty());
        QVERIFY(SegmentPlan::resumed(0, 0).isEmpty());
        QVERIFY(!SegmentPlan::split(0, 4, 1).complete());
    }

    // Idle segments are handed out first; then a free connection halves the largest remaining one.
    void freeConnectionTakesHalfOfTheLargestRemainder()
    {
        SegmentPlan plan = SegmentPlan::split(4000, 2, 1);
        QCOMPARE(plan.takeWork(100), 0);
        QCOMPARE(plan.takeWork(100), 1);
        plan.addWritten(0, 1000); // segment 0: 1000 of 2000 left; segment 1: 2000 left
        const int taken = plan.takeWork(100);
        QCOMPARE(taken, 2);
        QCOMPARE(plan.segment(1).end, qint64(3000));
        QCOMPARE(plan.segment(taken).start, qint64(3000));
        QCOMPARE(plan.segment(taken).end, qint64(4000));
        QCOMPARE(plan.room(1), qint64(1000));
        QVERIFY(plan.segment(taken).active);
        QCOMPARE(plan.activeCount(), 3);
        QVERIFY(tiles(plan));

        // The half is measured from where the segment writes next, not from its start.
        plan.addWritten(1, 900); // segment 1: 100 left
        plan.addWritten(taken, 1000);
        plan.setActive(taken, false);
        const int next = plan.takeWork(10);
        QCOMPARE(next, 3);                           // segment 0 has 1000 left, the largest
        QCOMPARE(plan.segment(0).end, qint64(1500)); // cut at its position 1000 + 1000/2
        QCOMPARE(plan.segment(next).start, qint64(1500));
        QVERIFY(tiles(plan));
    }

    // With pieces, connections work front to back: the bytes a running hash can read (those contiguous
    // from the start) stay within about a piece per connection of all bytes written, where halving
    // leaves three quarters of the package to be read back after the last byte.
    void piecesKeepTheWrittenBytesContiguous_data()
    {
        QTest::addColumn<qint64>("piece");
        QTest::addColumn<QList<qint64>>("rates");
        QTest::addColumn<qint64>("bound");
        const qint64 total = 64 << 20;
        const qint64 piece = 1 << 20;
        QTest::newRow("four alike") << piece << QList<qint64>{4096, 4096, 4096, 4096} << 4 * piece;
        QTest::newRow("one at half speed") << piece << QList<qint64>{2048, 4096, 4096, 4096} << 8 * piece;
        QTest::newRow("twelve alike") << piece << QVector<qint64>(12, 4096).toList() << 12 * piece;
        QTest::newRow("two, piece larger than a round")
            << (qint64(4) << 20) << QList<qint64>{65536, 65536} << 2 * (qint64(4) << 20);
        QTest::newRow("halving only") << qint64(0) << QList<qint64>{4096, 4096, 4096, 4096} << total;
    }

    void piecesKeepTheWrittenBytesContiguous()
    {
        QFETCH(qint64, piece);
        QFETCH(QList<qint64>, rates);
        QFETCH(qint64, bound);
        const qint64 lag = largestLag(64 << 20, piece, rates);
        QVERIFY2(lag >= 0, "the plan did not end with every byte written once");
        QVERIFY2(lag <= bound, qPrintable(QStringLiteral("lag %1 bytes").arg(lag)));
        if (piece == 0)
            QVERIFY(lag > (qint64(64) << 20) / 2); // the fault pieces mend
    }

    // A stored plan of large segments (a download of an earlier version, or one resumed from a single
    // connection) is continued piece by piece from its lowest gap.
    void storedSegmentsAreContinuedPieceByPiece()
    {
        SegmentPlan plan;
        QVERIFY(SegmentPlan::fromText(
            QStringLiteral("1;4000;0-1000:200,1000-2000:100,2000-3000:0,3000-4000:0"), &plan));
        const int first = plan.takeWork(10, 100);
        QCOMPARE(first, 0);
        QCOMPARE(plan.segment(first).end, qint64(300)); // one piece from where it writes next
        const int second = plan.takeWork(10, 100);
        QCOMPARE(plan.segment(second).start, qint64(300));
        QCOMPARE(plan.segment(second).end, qint64(400));
        QCOMPARE(plan.segment(plan.takeWork(10, 100)).start, qint64(400));
        QVERIFY(tiles(plan));

        // The last bit of a segment that is hardly more than a piece is taken whole, not left as a sliver.
        SegmentPlan tail = SegmentPlan::resumed(1000, 850);
        QCOMPARE(tail.takeWork(100, 100), 0);
        QCOMPARE(tail.segment(0).end, qint64(1000));
        QCOMPARE(tail.count(), 1);
    }

    void noSplitBelowTheMinimum()
    {
        SegmentPlan plan = SegmentPlan::split(1000, 1, 1);
        QCOMPARE(plan.takeWork(100), 0);
        plan.addWritten(0, 850); // 150 left: halves of 75 are below 100
        QCOMPARE(plan.takeWork(100), -1);
        QCOMPARE(plan.count(), 1);
        plan.setActive(0, false);
        QCOMPARE(plan.takeWork(100), 0); // an idle unfinished segment is always worth taking
    }

    // Bytes are counted once and never past a segment's (possibly moved) end.
    void byteAccountingIsExact()
    {
        SegmentPlan plan = SegmentPlan::split(10000, 1, 1);
        QCOMPARE(plan.takeWork(1), 0);
        plan.addWritten(0, 2000);
        const int upper = plan.takeWork(1); // takes [6000, 10000)
        QCOMPARE(plan.room(0), qint64(4000));
        plan.addWritten(0, 9999); // more than fits: only the room counts
        QCOMPARE(plan.segment(0).done, qint64(6000));
        QVERIFY(plan.segment(0).complete());
        plan.addWritten(upper, -5);
        QCOMPARE(plan.segment(upper).done, qint64(0));
        QCOMPARE(plan.contiguousBytes(), qint64(6000));
        plan.addWritten(upper, 4000);
        QCOMPARE(plan.doneBytes(), qint64(10000));
        QVERIFY(plan.complete());
        QCOMPARE(plan.contiguousBytes(), qint64(10000));
    }

    void contiguousBytesStopAtTheFirstGap()
    {
        SegmentPlan plan = SegmentPlan::split(3000, 3, 1);
        plan.addWritten(1, 1000);
        plan.addWritten(2, 10);
        QCOMPARE(plan.contiguousBytes(), qint64(0));
        plan.addWritten(0, 400);
        QCOMPARE(plan.contiguousBytes(), qint64(400));
        plan.addWritten(0, 600);
        QCOMPARE(plan.contiguousBytes(), qint64(2010));
    }

    void resumedPartialIsOneSegment()
    {
        SegmentPlan plan = SegmentPlan::resumed(5000, 1234);
        QCOMPARE(plan.count(), 1);
        QCOMPARE(plan.segment(0).position(), qint64(1234));
        QCOMPARE(plan.doneBytes(), qint64(1234));
        QCOMPARE(plan.contiguousBytes(), qint64(1234));
        QCOMPARE(SegmentPlan::resumed(5000, 9000).doneBytes(), qint64(5000));
    }

    void textRoundTrip()
    {
        SegmentPlan plan = SegmentPlan::split(qint64(5) * 1024 * 1024 * 1024, 4, 1);
        for (int i = 0; i < plan.count(); ++i)
            plan.takeWork(1);
        plan.addWritten(2, 777);
        plan.addWritten(0, 12345);
        plan.takeWork(1); // a fifth segment, made last, stored in file order
        const QString text = plan.toText();
        SegmentPlan parsed;
        QVERIFY(SegmentPlan::fromText(text, &parsed));
        QCOMPARE(parsed.toText(), text);
        QCOMPARE(parsed.total(), plan.total());
        QCOMPARE(parsed.count(), 5);
        QCOMPARE(parsed.doneBytes(), plan.doneBytes());
        QCOMPARE(parsed.activeCount(), 0); // nothing runs after a restart
        QVERIFY(tiles(parsed));
    }

    // Finished pieces next to each other are stored as one segment, so the stored text stays short.
    void finishedNeighboursAreStoredAsOne()
    {
        SegmentPlan plan = SegmentPlan::startedWith(1000, 100);
        for (int i = 0; i < 3; ++i)
            plan.takeWork(10, 100); // [100, 200), [200, 300), [300, 400); [400, 1000) stays idle
        plan.addWritten(0, 100);
        plan.addWritten(3, 100); // the piece at 300 is finished, apart from the first
        plan.addWritten(1, 50);  // [100, 200) half written
        QCOMPARE(plan.toText(),
                 QStringLiteral("1;1000;0-100:100,100-200:50,200-300:0,300-400:100,400-1000:0"));
        plan.addWritten(1, 50);
        plan.addWritten(2, 100);
        QCOMPARE(plan.toText(), QStringLiteral("1;1000;0-400:400,400-1000:0"));
        SegmentPlan parsed;
        QVERIFY(SegmentPlan::fromText(plan.toText(), &parsed));
        QCOMPARE(parsed.contiguousBytes(), qint64(400));
        QCOMPARE(parsed.doneBytes(), qint64(400));
    }

    void badTextIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("other version") << QStringLiteral("2;100;0-100:0");
        QTest::newRow("no segments") << QStringLiteral("1;100;");
        QTest::newRow("zero total") << QStringLiteral("1;0;0-0:0");
        QTest::newRow("gap") << QStringLiteral("1;100;0-40:0,50-100:0");
        QTest::newRow("overlap") << QStringLiteral("1;100;0-60:0,50-100:0");
        QTest::newRow("short of the end") << QStringLiteral("1;100;0-50:0,50-90:0");
        QTest::newRow("past the end") << QStringLiteral("1;100;0-50:0,50-120:0");
        QTest::newRow("written past the segment") << QStringLiteral("1;100;0-50:51,50-100:0");
        QTest::newRow("empty segment") << QStringLiteral("1;100;0-0:0,0-100:0");
        QTest::newRow("negative") << QStringLiteral("1;100;0-50:-1,50-100:0");
        QTest::newRow("not a number") << QStringLiteral("1;1e2;0-100:0");
        QTest::newRow("huge number") << QStringLiteral("1;99999999999999999999;0-99999999999999999999:0");
        QTest::newRow("missing field") << QStringLiteral("1;100;0-100");
        QTest::newRow("extra field") << QStringLiteral("1;100;0-100:0;x");
    }

    void badTextIsRefused()
    {
        QFETCH(QString, text);
        SegmentPlan plan = SegmentPlan::resumed(10, 3);
        QVERIFY(!SegmentPlan::fromText(text, &plan));
        QCOMPARE(plan.toText(), QStringLiteral("1;10;0-10:3")); // untouched
    }

    // A stored plan may claim bytes that a shorter file cannot hold (a kill before the file grew).
    void fileSizeClampsWhatIsWritten()
    {
        SegmentPlan plan;
        QVERIFY(
            SegmentPlan::fromText(QStringLiteral("1;400;0-100:100,100-200:80,200-300:50,300-400:10"), &plan));
        plan.clampToFileSize(230);
        QCOMPARE(plan.segment(0).done, qint64(100));
        QCOMPARE(plan.segment(1).done, qint64(80));
        QCOMPARE(plan.segment(2).done, qint64(30));
        QCOMPARE(plan.segment(3).done, qint64(0));
    }
};

QTEST_APPLESS_MAIN(TestSegmentPlan)
#include "test_segment_plan.moc"
