// Downloads over four connections against the local operator service, which limits each connection:
// the ranges asked for, byte-identical packages, pause and resume of every segment, a partial package of one
// connection continued in segments, a segment cut or left silent halfway, a server that ignores ranges, the
// connections shared by downloads at once, the total speed limit, and one task seen by the page.
#include "DemoService.h"
#include "PipelineFixture.h"

#include "tasks/SegmentPlan.h"
#include "tasks/TaskFormat.h"

#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>
#include <numeric>

namespace {

const QString bigGame = QStringLiteral("games/dragon-realm-2.3.0.zip");
const QString product = QStringLiteral("1002");
constexpr qint64 mib = 1 << 20;
// The first request asks for the first piece, to learn whether the server answers ranges.
const QString firstPiece = QStringLiteral("bytes=0-1048575");

PipelineFixture::Options fourConnections()
{
    PipelineFixture::Options options;
    options.connections = 4;
    return options;
}

// The stored plan of the product's download ("" parses to nothing).
SegmentPlan storedPlan(PipelineFixture &f)
{
    SegmentPlan plan;
    SegmentPlan::fromText(f.task(product).value(QStringLiteral("segments")), &plan);
    return plan;
}

QStringList rangesOf(const QJsonArray &requests, int from = 0)
{
    QStringList ranges;
    for (int i = from; i < requests.size(); ++i)
        ranges << requests.at(i).toObject().value(QStringLiteral("range")).toString();
    return ranges;
}

} // namespace

class TestPipelineSegmented : public QObject
{
    Q_OBJECT

private:
    DemoService demo;
    qint64 total = 0;
    QByteArray sourceMd5;

    void waitInstalled(PipelineFixture &f, int ms = 60000, const QString &id = product)
    {
        QTRY_VERIFY_WITH_TIMEOUT(f.status(id) == QLatin1String("5") || f.status(id) == QLatin1String("3"),
                                 ms);
        QVERIFY2(f.status(id) == QLatin1String("5"),
                 f.errors->isEmpty() ? "" : qPrintable(f.errors->last().at(1).toString()));
    }

    void verifyPackage(PipelineFixture &f, const QString &id = product)
    {
        const QString package = f.task(id).value(QStringLiteral("savePath"));
        QCOMPARE(QFileInfo(package).size(), total);
        QCOMPARE(DemoService::md5(package), sourceMd5);
        QCOMPARE(f.task(id).value(QStringLiteral("segments")), QString());
        QVERIFY(f.errors->isEmpty());
    }

    // What the stored plan counts as written is in the file, byte for byte.
    void verifyStoredBytes(PipelineFixture &f, const SegmentPlan &plan)
    {
        QFile source(demo.filePath(bigGame));
        QFile partial(f.task(product).value(QStringLiteral("savePath")));
        QVERIFY(source.open(QIODevice::ReadOnly) && partial.open(QIODevice::ReadOnly));
        for (int i = 0; i < plan.count(); ++i) {
            const SegmentPlan::Segment &s = plan.segment(i);
            QVERIFY(source.seek(s.start) && partial.seek(s.start));
            QVERIFY2(source.read(s.done) == partial.read(s.done), qPrintable(plan.toText()));
        }
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(demo.start(8 * 1024 * 1024, &why), qPrintable(why));
        total = QFileInfo(demo.filePath(bigGame)).size();
        QVERIFY(total > 8 * 1024 * 1024);
        sourceMd5 = DemoService::md5(demo.filePath(bigGame));
    }

    void init() { QVERIFY(demo.reset()); }

    // One probe for the first piece, then connections for the pieces after it, each with If-Range; four at
    // once on the service; the page sees one task whose progress only grows.
    void fourConnectionsFetchTheRangesOfOnePackage()
    {
        PipelineFixture f(fourConnections());
        QVERIFY(demo.control({{QStringLiteral("throttle"), 1500000}}));
        // The page gives the package's MD5: bytes that arrive out of order are checked all the same.
        f.thread->expectPackageMd5(product, demo.url(bigGame), QString::fromLatin1(sourceMd5));
        f.createTask(product, demo.url(bigGame));
        waitInstalled(f);
        verifyPackage(f);
        QCOMPARE(demo.peakConnections(bigGame), 4);

        // The service logs a request when its answer ends, so the probe need not come first.
        QTRY_VERIFY(demo.requests().size() >= 4);
        const QJsonArray requests = demo.requests();
        const QString etag = QLatin1Char('"') + QString::fromLatin1(sourceMd5) + QLatin1Char('"');
        int probes = 0;
        QList<qint64> starts;
        for (const QJsonValue &value : requests) {
            const QJsonObject entry = value.toObject();
            QCOMPARE(entry.value(QStringLiteral("status")).toInt(), 206);
            const QString range = entry.value(QStringLiteral("range")).toString();
            if (range == firstPiece) {
                ++probes;
                QVERIFY(entry.value(QStringLiteral("ifRange")).isNull());
                continue;
            }
            QCOMPARE(entry.value(QStringLiteral("ifRange")).toString(), etag);
            starts << range.section(QLatin1Char('='), 1).section(QLatin1Char('-'), 0, 0).toLongLong();
        }
        QCOMPARE(probes, 1);
        // The connections took the package front to back in pieces (the last one a little larger, not
        // leaving a sliver), so the hash can follow the bytes as they arrive.
        for (const qint64 piece : {1, 2, 3, 4})
            QVERIFY2(starts.contains(piece * mib), qPrintable(rangesOf(requests).join(' ')));
        for (const QString &range : rangesOf(requests)) {
            const QString bounds = range.section(QLatin1Char('='), 1);
            const qint64 length = bounds.section(QLatin1Char('-'), 1).toLongLong() -
                                  bounds.section(QLatin1Char('-'), 0, 0).toLongLong() + 1;
            QVERIFY2(length > 0 && length <= 2 * mib, qPrintable(range));
        }

        // Progress notices of the one task: sizes only grow and end at the package size.
        double last = -1;
        for (const Notice &n : f.noticesOf(product)) {
            if (n.status != 1 || !n.tips.startsWith(QLatin1String("zhengzaixiazai__")))
                continue;
            QVERIFY(n.rate.toDouble() >= last);
            last = n.rate.toDouble();
        }
        QVERIFY(last > 0);
        QVERIFY(f.hasNotice(product, 2, QStringLiteral("zhunbeianzhuang")));
    }

    void pauseAndResumeContinueEverySegment()
    {
        PipelineFixture f(fourConnections());
        QVERIFY(demo.control({{QStringLiteral("throttle"), 600000}}));
        f.createTask(product, demo.url(bigGame));
        QTRY_VERIFY_WITH_TIMEOUT(storedPlan(f).doneBytes() > total / 4, 30000);
        f.thread->pauseTask(product);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(product), QStringLiteral("4"), 10000);
        QTRY_VERIFY(f.hasNotice(product, 4, QStringLiteral("yizanting")));
        const SegmentPlan paused = storedPlan(f);
        QVERIFY(paused.count() >= 4);
        QVERIFY(!paused.complete());
        QCOMPARE(f.task(product).value(QStringLiteral("downSize")), QString::number(paused.doneBytes()));
        verifyStoredBytes(f, paused);

        const int before = demo.requests().size();
        const int noticesBefore = f.notices.size();
        QVERIFY(demo.control({{QStringLiteral("throttle"), 0}}));
        f.createTask(product, demo.url(bigGame));
        // The page hears the share already done, not the size of a file with holes.
        QCOMPARE(f.notices.at(noticesBefore).tips, QStringLiteral("jijiangkaishi"));
        QCOMPARE(f.notices.at(noticesBefore).rate, tasks::formatPercent(total, paused.doneBytes()));
        waitInstalled(f);
        verifyPackage(f);

        // Every unfinished segment is continued from where it stopped (a long one a piece at a time).
        const QStringList resumed = rangesOf(demo.requests(), before);
        for (int i = 0; i < paused.count(); ++i) {
            const SegmentPlan::Segment &s = paused.segment(i);
            const QString from = QStringLiteral("bytes=%1-").arg(s.position());
            if (!s.complete())
                QVERIFY2(std::any_of(resumed.cbegin(), resumed.cend(),
                                     [&](const QString &range) { return range.startsWith(from); }),
                         qPrintable(resumed.join(' ') + " / " + paused.toText()));
        }
    }

    // Replaced on the service between the pause and the resume (same address and size, other content and
    // ETag): the segments' If-Range does not match, and the package starts over instead of being spliced.
    void changedPackageStartsOver()
    {
        PipelineFixture f(fourConnections());
        QVERIFY(demo.control({{QStringLiteral("throttle"), 600000}}));
        f.createTask(product, demo.url(bigGame));
        QTRY_VERIFY_WITH_TIMEOUT(storedPlan(f).doneBytes() > total / 4 && storedPlan(f).count() >= 4, 30000);
        f.thread->pauseTask(product);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(product), QStringLiteral("4"), 10000);
        const QString savePath = f.task(product).value(QStringLiteral("savePath"));
        QVERIFY(demo.replace(bigGame, QStringLiteral("other")));
        const QString newMd5 = demo.catalogueMd5(demo.url(bigGame));
        QVERIFY(!newMd5.isEmpty() && newMd5 != QString::fromLatin1(sourceMd5));

        const int before = demo.requests().size();
        QVERIFY(demo.control({{QStringLiteral("throttle"), 0}}));
        f.createTask(product, demo.url(bigGame));
        waitInstalled(f);
        QCOMPARE(f.task(product).value(QStringLiteral("savePath")), savePath);
        QCOMPARE(QString::fromLatin1(DemoService::md5(savePath)), newMd5);
        QCOMPARE(f.store->packageCheck(product).validator, QLatin1Char('"') + newMd5 + QLatin1Char('"'));
        QCOMPARE(f.task(product).value(QStringLiteral("segments")), QString());
        const QJsonArray requests = demo.requests();
        bool refused = false; // a segment's If-Range did not match: the whole new file was offered
        for (int i = before; i < requests.size(); ++i) {
            const QJsonObject entry = requests.at(i).toObject();
            refused = refused || (entry.value(QStringLiteral("status")).toInt() == 200 &&
                                  !entry.value(QStringLiteral("ifRange")).toString().isEmpty());
        }
        QVERIFY(refused);
        QVERIFY(rangesOf(requests, before).contains(firstPiece));
        QVERIFY(f.errors->isEmpty());
    }

    // A partial package of one connection (made before segments, or with the setting at one) continues
    // with four: its bytes count as the first segment's, the rest is split behind them, and nothing is
    // fetched twice or left out.
    void partialOfOneConnectionContinuesInSegments()
    {
        PipelineFixture f;
        QVERIFY(demo.control({{QStringLiteral("throttle"), 600000}}));
        f.createTask(product, demo.url(bigGame));
        QTRY_VERIFY_WITH_TIMEOUT(f.packageBytes(product) > total / 4, 30000);
        f.thread->pauseTask(product);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(product), QStringLiteral("4"), 10000);
        const qint64 kept = f.packageBytes(product);
        QVERIFY(kept < total / 2);
        QCOMPARE(f.task(product).value(QStringLiteral("segments")), QString());
        QCOMPARE(f.task(product).value(QStringLiteral("downSize")), QString::number(kept));
        QCOMPARE(f.store->packageCheck(product).validator,
                 QLatin1Char('"') + QString::fromLatin1(sourceMd5) + QLatin1Char('"'));

        // The service has let go of the paused connection, so it counts and logs only the resumed ones.
        QTRY_VERIFY_WITH_TIMEOUT(demo.connections().value(QStringLiteral("active")).toObject().isEmpty(),
                                 10000);
        QVERIFY(demo.reset());
        f.api->setSystemConfValue(QStringLiteral("downloadConnections"), QStringLiteral("4"));
        QVERIFY(demo.control({{QStringLiteral("throttle"), 300000}}));
        f.createTask(product, demo.url(bigGame));
        QTRY_VERIFY_WITH_TIMEOUT(storedPlan(f).count() >= 4 && storedPlan(f).doneBytes() > kept, 30000);
        // The stored plan tiles the package (fromText refuses anything else); the kept bytes lead the
        // first segment, and every byte the plan counts is the package's.
        const SegmentPlan running = storedPlan(f);
        QCOMPARE(running.total(), total);
        QCOMPARE(running.segment(0).start, qint64(0));
        QVERIFY2(running.segment(0).done >= kept, qPrintable(running.toText()));
        for (int i = 1; i < running.count(); ++i)
            QVERIFY2(running.segment(i).start > kept, qPrintable(running.toText()));
        verifyStoredBytes(f, running);

        QVERIFY(demo.control({{QStringLiteral("throttle"), 0}}));
        waitInstalled(f);
        verifyPackage(f);
        QCOMPARE(demo.peakConnections(bigGame), 4);
        // Every request continues behind the kept bytes with the stored validator; the first one exactly
        // where the single connection stopped.
        QTRY_VERIFY(demo.requests().size() >= 4);
        const QJsonArray requests = demo.requests();
        const QString etag = QLatin1Char('"') + QString::fromLatin1(sourceMd5) + QLatin1Char('"');
        qint64 lowest = total;
        for (const QJsonValue &value : requests) {
            const QJsonObject entry = value.toObject();
            QCOMPARE(entry.value(QStringLiteral("status")).toInt(), 206);
            QCOMPARE(entry.value(QStringLiteral("ifRange")).toString(), etag);
            const QString range = entry.value(QStringLiteral("range")).toString();
            lowest =
                qMin(lowest, range.section(QLatin1Char('='), 1).section(QLatin1Char('-'), 0, 0).toLongLong());
        }
        QVERIFY2(lowest == kept, qPrintable(QString::number(kept) + " / " + rangesOf(requests).join(' ')));
    }

    void checksumMismatchDeletesTheSegmentedPackage()
    {
        PipelineFixture f(fourConnections());
        f.thread->expectPackageMd5(product, demo.url(bigGame),
                                   QStringLiteral("0123456789abcdef0123456789abcdef"));
        f.createTask(product, demo.url(bigGame));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(product), QStringLiteral("3"), 60000);
        QTRY_VERIFY(!f.errors->isEmpty());
        QCOMPARE(f.errors->last().at(1).toString(), QStringLiteral("jiaoyanshibai"));
        QVERIFY(!QFileInfo::exists(f.task(product).value(QStringLiteral("savePath"))));
    }

    // A connection cut halfway or left silent is tried again on its own; the others go on.
    void brokenSegmentIsRetried_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::newRow("dropped") << QJsonObject{{QStringLiteral("dropAfter"), 600000},
                                                {QStringLiteral("dropTimes"), 1}};
        QTest::newRow("stalled") << QJsonObject{{QStringLiteral("stallAfter"), 600000},
                                                {QStringLiteral("stallTimes"), 1}};
    }

    void brokenSegmentIsRetried()
    {
        QFETCH(QJsonObject, fault);
        PipelineFixture f(fourConnections());
        QJsonObject control = fault;
        control.insert(QStringLiteral("throttle"), 2000000);
        QVERIFY(demo.control(control));
        f.createTask(product, demo.url(bigGame));
        waitInstalled(f);
        verifyPackage(f);
        // The broken answer was the probe's (the first one with a body): only that segment is asked again,
        // from where it stopped.
        const QStringList ranges = rangesOf(demo.requests());
        QVERIFY2(std::any_of(ranges.cbegin(), ranges.cend(),
                             [](const QString &r) { return r.startsWith(QLatin1String("bytes=600000-")); }),
                 qPrintable(ranges.join(' ')));
        QCOMPARE(ranges.count(firstPiece), 1);
        QVERIFY(!f.hasNotice(product, 3, QString()));
    }

    void segmentFailingAgainAndAgainFailsTheTask()
    {
        PipelineFixture f(fourConnections());
        QVERIFY(demo.control({{QStringLiteral("throttle"), 500000}}));
        f.createTask(product, demo.url(bigGame));
        QTRY_VERIFY_WITH_TIMEOUT(storedPlan(f).doneBytes() > 0 && storedPlan(f).count() >= 4, 20000);
        f.thread->pauseTask(product);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(product), QStringLiteral("4"), 10000);
        // Every request is refused now: each segment is tried a few times, then the task fails.
        QVERIFY(demo.control({{QStringLiteral("status"), 503}}));
        const int before = demo.requests().size();
        f.createTask(product, demo.url(bigGame));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(product), QStringLiteral("3"), 60000);
        // Four first tries, and one segment tried three more times.
        QVERIFY(demo.requests().size() - before >= 4 + 3);
        QTRY_VERIFY(f.hasNotice(product, 3, QStringLiteral("xiazaichucuo")));
        QVERIFY(!f.errors->isEmpty());
        // What was written is kept for a later try, which finishes the package.
        const SegmentPlan kept = storedPlan(f);
        QVERIFY(kept.doneBytes() > 0);
        verifyStoredBytes(f, kept);
        QVERIFY(demo.control({{QStringLiteral("status"), 0}, {QStringLiteral("throttle"), 0}}));
        f.errors->clear();
        f.createTask(product, demo.url(bigGame));
        waitInstalled(f);
        verifyPackage(f);
    }

    // Without ranges there is only one connection, exactly as a plain download.
    void serverIgnoringRangeGetsOneConnection()
    {
        PipelineFixture f(fourConnections());
        QVERIFY(demo.control({{QStringLiteral("ignoreRange"), true}, {QStringLiteral("throttle"), 4000000}}));
        f.createTask(product, demo.url(bigGame));
        waitInstalled(f);
        verifyPackage(f);
        // The probe's answer is dropped at its headers, and the whole file comes over one connection.
        const QStringList ranges = rangesOf(demo.requests());
        QCOMPARE(ranges, QStringList({firstPiece, QString()}));
    }

    // One connection per download as before: no probe, no segments stored.
    void oneConnectionIsThePlainDownload()
    {
        PipelineFixture f;
        QVERIFY(demo.control({{QStringLiteral("throttle"), 4000000}}));
        f.createTask(product, demo.url(bigGame));
        waitInstalled(f);
        verifyPackage(f);
        QCOMPARE(demo.peakConnections(bigGame), 1);
        QCOMPARE(rangesOf(demo.requests()), QStringList({QString()}));
    }

    // With the setting at eight, all downloads together still use at most twelve connections: each new
    // download gets what the running ones leave, keeping one for each download that may still start, so
    // three at once get eight, three and one, also when they are resumed together. Each comes from a
    // service of its own, which counts its connections; the sum of the peaks bounds the most that were
    // open at once.
    void runningDownloadsShareTwelveConnections()
    {
        DemoService second;
        DemoService third;
        QString why;
        QVERIFY2(second.start(8 * 1024 * 1024, &why), qPrintable(why));
        QVERIFY2(third.start(8 * 1024 * 1024, &why), qPrintable(why));
        const QList<DemoService *> services{&demo, &second, &third};
        const QStringList products{product, QStringLiteral("1102"), QStringLiteral("1202")};
        const QList<int> shares{8, 3, 1};
        const auto peaks = [&] {
            QList<int> found;
            for (DemoService *service : services)
                found << service->peakConnections(bigGame);
            return found;
        };
        const auto sum = [](const QList<int> &counts) {
            return std::accumulate(counts.cbegin(), counts.cend(), 0);
        };
        const auto allClosed = [&] {
            for (DemoService *service : services) {
                if (!service->connections().value(QStringLiteral("active")).toObject().isEmpty())
                    return false;
            }
            return true;
        };

        PipelineFixture::Options options;
        options.connections = 8;
        PipelineFixture f(options);
        // Slow, so every connection is still open when the last download has started. The service keeps
        // a connection's speed until it ends, so the downloads are paused once all are open.
        for (DemoService *service : services)
            QVERIFY(service->control({{QStringLiteral("throttle"), 100000}}));
        for (int i = 0; i < services.size(); ++i)
            f.createTask(products.at(i), services.at(i)->url(bigGame));
        (void)QTest::qWaitFor([&] { return sum(peaks()) >= 12; }, 30000);
        QCOMPARE(peaks(), shares);

        for (const QString &id : products)
            f.thread->pauseTask(id);
        for (const QString &id : products)
            QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("4"), 10000);
        // Connections the services still count would add to the next peaks.
        QTRY_VERIFY_WITH_TIMEOUT(allClosed(), 20000);
        for (DemoService *service : services)
            QVERIFY(service->control({{QStringLiteral("throttle"), 0}}));
        for (int i = 0; i < services.size(); ++i)
            f.createTask(products.at(i), services.at(i)->url(bigGame));
        for (const QString &id : products) {
            waitInstalled(f, 60000, id);
            verifyPackage(f, id);
        }
        QCOMPARE(peaks(), shares);
        QVERIFY(sum(peaks()) <= 12);
    }

    // The user's limit holds for all connections together: the service could send four times faster.
    void totalSpeedLimitCoversAllConnections()
    {
        PipelineFixture f(fourConnections());
        f.api->setSystemConfValue(QStringLiteral("downloadLimit"), QStringLiteral("1"));
        f.api->setSystemConfValue(QStringLiteral("downloadLimitRate"), QStringLiteral("2048"));
        QElapsedTimer clock;
        clock.start();
        f.createTask(product, demo.url(bigGame));
        waitInstalled(f, 120000);
        const double seconds = clock.elapsed() / 1000.0;
        verifyPackage(f);
        QVERIFY(rangesOf(demo.requests()).size() >= 4); // the probe and three segments
        // A lower bound only (a slow machine only makes it longer): at most one burst beyond the rate.
        const double fastest = (total - 4 * 1024 * 1024) / (2048.0 * 1024);
        QVERIFY2(seconds >= fastest, qPrintable(QString::number(seconds)));
    }
};

QTEST_GUILESS_MAIN(TestPipelineSegmented)
#include "test_pipeline_segmented.moc"
