// A kept partial package is continued only when it belongs to the package the service has now: the
// validator of the first answer goes with every resume, other content or another size starts the file
// over, a refused range starts over once, and the MD5 the page gives is checked against the bytes as they
// arrive.
#include "DemoService.h"
#include "PipelineFixture.h"

#include <QJsonArray>

namespace {

const QString dragon = QStringLiteral("games/dragon-realm-2.3.0.zip");

} // namespace

class TestPipelineResumeChecks : public QObject
{
    Q_OBJECT

private:
    DemoService demo;

    // Downloads part of the large game, pauses it and answers the bytes kept.
    qint64 keepPartOf(PipelineFixture &f, const QString &id)
    {
        [&] {
            QVERIFY(demo.control({{QStringLiteral("throttle"), 1000000}}));
            f.createTask(id, demo.url(dragon), QStringLiteral("23"), QStringLiteral("2.3.0"));
            QTRY_VERIFY_WITH_TIMEOUT(f.packageBytes(id) > 500000, 30000);
            f.thread->pauseTask(id);
            QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("4"), 10000);
            QVERIFY(demo.control({{QStringLiteral("throttle"), 0}}));
        }();
        return f.packageBytes(id);
    }

    QJsonArray requestsWithRange()
    {
        QJsonArray out;
        for (const QJsonValue &request : demo.requests())
            if (request.toObject().value(QStringLiteral("range")).isString())
                out << request;
        return out;
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(demo.start(4 * 1024 * 1024, &why), qPrintable(why));
    }

    void init() { QVERIFY(demo.reset()); }

    void resumeSendsTheValidatorOfTheFirstAnswer()
    {
        PipelineFixture f;
        const QString id = QStringLiteral("1002");
        const qint64 kept = keepPartOf(f, id);
        const QString etag = QLatin1Char('"') + DemoService::md5(demo.filePath(dragon)) + QLatin1Char('"');
        QCOMPARE(f.store->packageCheck(id).validator, etag);

        f.createTask(id, demo.url(dragon), QStringLiteral("23"), QStringLiteral("2.3.0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        QJsonArray ranged;
        QTRY_VERIFY(!(ranged = requestsWithRange()).isEmpty());
        const QJsonObject resumed = ranged.last().toObject();
        QCOMPARE(resumed.value(QStringLiteral("ifRange")).toString(), etag);
        QCOMPARE(resumed.value(QStringLiteral("status")).toInt(), 206);
        QCOMPARE(qint64(resumed.value(QStringLiteral("sent")).toDouble()),
                 QFileInfo(demo.filePath(dragon)).size() - kept);
        QVERIFY(f.errors->isEmpty());
    }

    // The package is replaced on the service (same address, same size) between the pause and the resume:
    // the resume starts over from byte 0 in the same file and installs the new package, never a splice.
    void changedPackageStartsOverInTheSameFile()
    {
        PipelineFixture f;
        const QString id = QStringLiteral("1002");
        keepPartOf(f, id);
        const QString savePath = f.task(id).value(QStringLiteral("savePath"));
        QVERIFY(demo.replace(dragon, QStringLiteral("other")));
        const QString newMd5 = demo.catalogueMd5(demo.url(dragon));
        QVERIFY(!newMd5.isEmpty() && newMd5 != QString::fromLatin1(DemoService::md5(demo.filePath(dragon))));

        f.createTask(id, demo.url(dragon), QStringLiteral("23"), QStringLiteral("2.3.0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        QCOMPARE(f.task(id).value(QStringLiteral("savePath")), savePath);
        QCOMPARE(QString::fromLatin1(DemoService::md5(savePath)), newMd5);
        QCOMPARE(f.store->packageCheck(id).validator, QLatin1Char('"') + newMd5 + QLatin1Char('"'));
        const QJsonObject resumed = requestsWithRange().last().toObject();
        QCOMPARE(resumed.value(QStringLiteral("status")).toInt(), 200); // If-Range did not match
        QVERIFY(f.errors->isEmpty());
    }

    // What the store remembers about the kept file disagrees with the service's answer to the resume.
    void resumeThatCannotContinueStartsOver_data()
    {
        QTest::addColumn<QString>("storedValidator");
        QTest::addColumn<qint64>("totalDelta");
        QTest::addColumn<qint64>("extraBytes");
        QTest::addColumn<int>("resumeStatus");
        QTest::newRow("another validator") << "\"0123\"" << qint64(0) << qint64(0) << 200;
        QTest::newRow("another total size") << "" << qint64(1000) << qint64(0) << 206;
        QTest::newRow("range past the end (416)") << "" << qint64(10000000) << qint64(5000000) << 416;
    }

    void resumeThatCannotContinueStartsOver()
    {
        QFETCH(QString, storedValidator);
        QFETCH(qint64, totalDelta);
        QFETCH(qint64, extraBytes);
        QFETCH(int, resumeStatus);
        PipelineFixture f;
        const QString id = QStringLiteral("1002");
        keepPartOf(f, id);
        const tasks::TaskRecord task = f.task(id);
        const QString savePath = task.value(QStringLiteral("savePath"));
        const qint64 size = QFileInfo(demo.filePath(dragon)).size();
        {
            QFile file(savePath);
            QVERIFY(file.open(QIODevice::Append));
            file.write(QByteArray(int(extraBytes), 'x'));
        }
        QVERIFY(f.store->setTransferValidator(task.value(QStringLiteral("id")),
                                              storedValidator.isEmpty() ? f.store->packageCheck(id).validator
                                                                        : storedValidator,
                                              size + totalDelta));

        f.createTask(id, demo.url(dragon), QStringLiteral("23"), QStringLiteral("2.3.0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        QCOMPARE(DemoService::md5(savePath), DemoService::md5(demo.filePath(dragon)));
        QCOMPARE(requestsWithRange().last().toObject().value(QStringLiteral("status")).toInt(), resumeStatus);
        QCOMPARE(f.task(id).value(QStringLiteral("totalSize")), QString::number(size));
        QVERIFY(f.errors->isEmpty());
    }

    void rangeRefusedTwiceFailsWithAClearText()
    {
        PipelineFixture f;
        const QString id = QStringLiteral("1002");
        keepPartOf(f, id);
        QVERIFY(demo.control({{QStringLiteral("status"), 416}}));
        f.createTask(id, demo.url(dragon), QStringLiteral("23"), QStringLiteral("2.3.0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("3"), 30000);
        QTRY_COMPARE(f.errors->count(), 1);
        QCOMPARE(f.errors->at(0).at(1).toString(), QStringLiteral("xuchuanbeijujue"));
        int refused = 0;
        for (const QJsonValue &request : demo.requests())
            refused += request.toObject().value(QStringLiteral("status")).toInt() == 416;
        QCOMPARE(refused, 2); // once more from byte 0, never again
    }

    void md5FromThePageIsChecked_data()
    {
        QTest::addColumn<bool>("pauseFirst");
        QTest::addColumn<bool>("rightMd5");
        QTest::newRow("fresh download, right MD5") << false << true;
        QTest::newRow("resumed download, right MD5") << true << true;
        QTest::newRow("fresh download, wrong MD5") << false << false;
        QTest::newRow("resumed download, wrong MD5") << true << false;
    }

    void md5FromThePageIsChecked()
    {
        QFETCH(bool, pauseFirst);
        QFETCH(bool, rightMd5);
        PipelineFixture f;
        const QString id = QStringLiteral("1002");
        const QString url = demo.url(dragon);
        const QString md5 =
            rightMd5 ? demo.catalogueMd5(url) : QStringLiteral("0123456789abcdef0123456789abcdef");
        f.thread->expectPackageMd5(id, url, md5.toUpper());
        if (pauseFirst) {
            keepPartOf(f, id);
            QCOMPARE(f.store->packageCheck(id).md5, md5);
        }
        f.createTask(id, url, QStringLiteral("23"), QStringLiteral("2.3.0"));
        if (rightMd5) {
            QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
            QVERIFY(f.errors->isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("3"), 30000);
        QTRY_COMPARE(f.errors->count(), 1);
        QCOMPARE(f.errors->at(0).at(1).toString(), QStringLiteral("jiaoyanshibai"));
        QVERIFY(!QFileInfo::exists(f.task(id).value(QStringLiteral("savePath"))));
        // Nothing of what the archiver may have begun to extract during the check stays.
        QTRY_VERIFY(!QFileInfo::exists(f.installDir(id) + QStringLiteral(".incoming")));
        QVERIFY(!QFileInfo::exists(f.installDir(id) + QStringLiteral("/bin/game.exe")));
        QVERIFY(!f.hasNotice(id, 7, QString()));

        // The page gives the right checksum with the next click: the package comes again and installs.
        f.thread->expectPackageMd5(id, url, demo.catalogueMd5(url));
        f.createTask(id, url, QStringLiteral("23"), QStringLiteral("2.3.0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
    }

    // A pause or an exit after the last byte, while the package was being checked, keeps a whole package:
    // the next click checks and installs it without asking the service for any of it again; one that fails
    // its check is deleted, as a fresh download would be.
    void wholeKeptPackageIsCheckedNotFetchedAgain_data()
    {
        QTest::addColumn<int>("connections");
        QTest::addColumn<bool>("intact");
        QTest::newRow("one connection") << 1 << true;
        QTest::newRow("four connections") << 4 << true;
        QTest::newRow("four connections, damaged") << 4 << false;
    }

    void wholeKeptPackageIsCheckedNotFetchedAgain()
    {
        QFETCH(int, connections);
        QFETCH(bool, intact);
        PipelineFixture::Options options;
        options.connections = connections;
        PipelineFixture f(options);
        const QString id = QStringLiteral("1002");
        const QString url = demo.url(dragon);
        f.thread->expectPackageMd5(id, url, demo.catalogueMd5(url));
        const qint64 kept = keepPartOf(f, id);
        const tasks::TaskRecord task = f.task(id);
        const QString savePath = task.value(QStringLiteral("savePath"));
        const qint64 size = QFileInfo(demo.filePath(dragon)).size();
        // The rest of the package, as the last bytes would have brought it before the pause.
        {
            QFile source(demo.filePath(dragon));
            QFile package(savePath);
            QVERIFY(source.open(QIODevice::ReadOnly) && package.open(QIODevice::ReadWrite));
            QByteArray whole = source.readAll();
            if (!intact)
                whole[int(size / 2)] = char(whole.at(int(size / 2)) ^ 0x55);
            QVERIFY(package.write(whole) == size);
        }
        QVERIFY(f.store->setSegments(task.value(QStringLiteral("id")), QString(), size));
        QVERIFY(kept < size);

        // The paused answers are logged when they end; the log starts empty after them.
        QTest::qWait(500);
        QVERIFY(demo.reset());
        f.createTask(id, url, QStringLiteral("23"), QStringLiteral("2.3.0"));
        if (intact) {
            QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
            QVERIFY(QFileInfo::exists(f.installDir(id) + QStringLiteral("/bin/game.exe")));
            QVERIFY(f.errors->isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("3"), 30000);
            QTRY_COMPARE(f.errors->count(), 1);
            QCOMPARE(f.errors->at(0).at(1).toString(), QStringLiteral("jiaoyanshibai"));
            QVERIFY(!QFileInfo::exists(savePath));
        }
        QTest::qWait(200); // the service logs a request when its answer ends
        QCOMPARE(demo.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestPipelineResumeChecks)
#include "test_pipeline_resume_checks.moc"
