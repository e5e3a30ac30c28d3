// Downloads against the local operator service: fresh install and launch, resume, server faults, the
// scheduler's limits, clearing and disk space.
#include "DemoService.h"
#include "PipelineFixture.h"
#include "SelfSignedCertificate.h"

#include "tasks/TaskFormat.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>

namespace {

// Path on the demo service; initTestCase requires this package to be over 1 MiB.
const QString starV1 = QStringLiteral("games/star-expedition-1.0.0.zip");

// Returns the args of the last non-empty JSON line and sets *cwd from the same line; a file that
// cannot be opened or holds only blank lines gives an empty list and leaves *cwd as it was.
QStringList readLaunchRecord(const QString &path, QString *cwd)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (it->trimmed().isEmpty())
            continue;
        const QJsonObject entry = QJsonDocument::fromJson(*it).object();
        *cwd = entry.value(QStringLiteral("cwd")).toString();
        QStringList args;
        for (const QJsonValue &arg : entry.value(QStringLiteral("args")).toArray())
            args << arg.toString();
        return args;
    }
    return {};
}

// A download progress notice: status 1 with the done/total size text.
bool hasProgressNotice(const PipelineFixture &f, const QString &productId)
{
    // Status 1 alone is not enough: the first start notice also has status 1, and only byte
    // progress carries a done/total text such as "3.0MB/3.0MB".
    for (const Notice &n : f.noticesOf(productId))
        if (n.status == 1 && n.downSizeRate.contains(QLatin1Char('/')))
            return true;
    return false;
}

// Counts newline characters; 0 for a file that does not exist yet, so QTRY loops can poll before
// the launched program has written.
int lineCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().count('\n');
}

} // namespace

class TestPipelineDownloads : public QObject
{
    Q_OBJECT

private:
    // One service for all tests: started once in initTestCase and reset before each test by init.
    DemoService demo;
    qint64 starSize = 0;

    // The first recorded request with a string range, meaning the client asked for part of the
    // file; an empty object when there is none.
    QJsonObject rangedRequest()
    {
        for (const QJsonValue &request : demo.requests())
            if (request.toObject().value(QStringLiteral("range")).isString())
                return request.toObject();
        return QJsonObject();
    }

    QJsonObject lastRequest()
    {
        const QJsonArray all = demo.requests();
        return all.isEmpty() ? QJsonObject() : all.last().toObject();
    }

private slots:
    void initTestCase()
    {
        QString why;
        // The failure text from start becomes the test message.
        QVERIFY2(demo.start(4 * 1024 * 1024, &why), qPrintable(why));
        starSize = QFileInfo(demo.filePath(starV1)).size();
        // Pause tests wait for 300000 bytes before pausing, so the package must be large enough to
        // be paused partway.
        QVERIFY(starSize > 1024 * 1024);
    }

    void init() { QVERIFY(demo.reset()); }

    void freshDownloadExtractsRecordsVersionAndLaunches()
    {
        PipelineFixture f;
        f.login = {{QStringLiteral("uid"), QStringLiteral("42")},
                   {QStringLiteral("token"), QStringLiteral("t0k")}};
        // A successful launch must minimise the main window exactly once, checked after the
        // launch.
        QSignalSpy mini(f.thread.get(), &ManageThread::mainWindowMini);
        f.createTask(QStringLiteral("1001"), demo.url(starV1));
        // The first notice is emitted inside createTask, so it can be checked at once without
        // waiting.
        QVERIFY(f.hasNotice(QStringLiteral("1001"), 1, QStringLiteral("kaishixiazai")));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(QStringLiteral("1001")), QStringLiteral("5"), 30000);

        // Notices along the way, in order: progress, downloaded, extraction, installed.
        const QList<Notice> seen = f.noticesOf(QStringLiteral("1001"));
        // Index of the first notice with this status whose tip starts with tips, or -1.
        const auto indexOf = [&seen](int status, const QString &tips) {
            for (int i = 0; i < seen.size(); ++i)
                if (seen[i].status == status && seen[i].tips.startsWith(tips))
                    return i;
            return -1;
        };
        int progress = -1;
        for (int i = 0; i < seen.size() && progress < 0; ++i)
            if (seen[i].status == 1 && seen[i].downSizeRate.contains(QLatin1Char('/')))
                progress = i;
        const int done = indexOf(2, QStringLiteral("zhunbeianzhuang"));
        const int extracting = indexOf(7, QStringLiteral("kaishijiaye__"));
        const int installed = indexOf(5, QStringLiteral("qidongyouxi"));
        // Requires each stage to have appeared, -1 failing the chain, and in the order progress,
        // downloaded, extraction, installed.
        QVERIFY(progress >= 0 && progress < done && done < extracting && extracting < installed);
        // The first progress notice has no measured speed yet.
        QCOMPARE(seen[progress].runRate, QStringLiteral("0.00"));
        QCOMPARE(seen[extracting].downSizeRate, QStringLiteral("jieyazhongqingdengdai"));
        QVERIFY(seen[extracting].showDisable);
        QCOMPARE(seen[done].rate, QStringLiteral("100"));
        QVERIFY(f.errors->isEmpty());

        // The files: program, data, version file and the kept package, byte for byte the served one.
        QVERIFY(
            QFileInfo(f.installDir(QStringLiteral("1001")) + QStringLiteral("/bin/game.exe")).isExecutable());
        QVERIFY(QFileInfo::exists(f.installDir(QStringLiteral("1001")) + QStringLiteral("/data/world.pak")));
        QFile version(f.productDir(QStringLiteral("1001")) + QStringLiteral("/version.data"));
        QVERIFY(version.open(QIODevice::ReadOnly));
        // A fresh install records baseVersionNo equal to versionNo, here "1".
        QCOMPARE(version.readAll(),
                 QByteArray(R"({"versionNo":"1","versionName":"1.0.0","baseVersionNo":"1"})"));
        const tasks::TaskRecord task = f.task(QStringLiteral("1001"));
        QCOMPARE(task.value(QStringLiteral("versionNo")), QStringLiteral("1"));
        QCOMPARE(task.value(QStringLiteral("totalSize")), QString::number(starSize));
        // The kept package lives at the store's path for this product and version, and the task's
        // savePath must point there.
        const QString kept = f.store->zipPath(QStringLiteral("1001"), QStringLiteral("1"));
        QCOMPARE(kept, task.value(QStringLiteral("savePath")));
        QCOMPARE(DemoService::md5(kept), DemoService::md5(demo.filePath(starV1)));
        // A null range on the last request means the package came in one request from its first
        // byte.
        QVERIFY(lastRequest().value(QStringLiteral("range")).isNull());

        // Launch with the exact arguments and working directory.
        const QString record = f.appDir + QStringLiteral("/launches.jsonl");
        // The program in the package appends one JSON line with its args and cwd to this file,
        // which readLaunchRecord reads back.
        qputenv("DEMO_GAME_RECORD", QFile::encodeName(record));
        f.thread->manageThreadStartApp(QStringLiteral("1001"), QStringLiteral("APP_PATH/bin/game.exe"),
                                       QStringLiteral("0"));
        QVERIFY(f.hasNotice(QStringLiteral("1001"), 5, QStringLiteral("zhengzaiqidong__")));
        QTRY_COMPARE_WITH_TIMEOUT(lineCount(record), 1, 10000);
        QString cwd;
        const QStringList args = readLaunchRecord(record, &cwd);
        // Config keys, channel file and login in this order; username is empty because login has
        // no username entry.
        QCOMPARE(args, QStringList({QStringLiteral("channelCode=test-channel"), QStringLiteral("lang=zh"),
                                    QStringLiteral("oversea=0"), QStringLiteral("productCode=c0ffee"),
                                    QStringLiteral("authToken=t0k"), QStringLiteral("uid=42"),
                                    QStringLiteral("username=")}));
        // The working directory is the program's own folder, install/bin.
        QCOMPARE(cwd, f.installDir(QStringLiteral("1001")) + QStringLiteral("/bin"));
        QCOMPARE(mini.count(), 1);

        // Asking for the installed game again starts it instead of downloading; without a login four
        // arguments are passed.
        f.login.clear();
        const int requestsBefore = demo.requests().size();
        f.createTask(QStringLiteral("1001"), demo.url(starV1));
        QTRY_COMPARE_WITH_TIMEOUT(lineCount(record), 2, 10000);
        // The three login arguments are left out, leaving channelCode, lang, oversea and
        // productCode.
        QCOMPARE(readLaunchRecord(record, &cwd).size(), 4);
        // No new request: the installed game was started, not downloaded again.
        QCOMPARE(demo.requests().size(), requestsBefore);
        // Later tests launch programs too, and must not append to this test's record.
        qunsetenv("DEMO_GAME_RECORD");
    }

    // At most one progress notice per interval, the first and the last always.
    void progressNoticesAreCoalesced()
    {
        PipelineFixture::Options options;
        // 250 ms gives a bound: a transfer of n seconds may have at most n / 0.25 + 2 progress
        // notices.
        options.timing.progressIntervalMs = 250;
        PipelineFixture f(options);
        const QString id = QStringLiteral("1001");
        // 800000 bytes a second, so a 4,000,000-byte package would take about 5 s, some 20
        // intervals.
        QVERIFY(demo.control({{QStringLiteral("throttle"), 800000}}));
        QElapsedTimer clock;
        clock.start();
        f.createTask(id, demo.url(starV1));
        QTRY_VERIFY_WITH_TIMEOUT(f.hasNotice(id, 2, QStringLiteral("zhunbeianzhuang")), 20000);
        const double seconds = clock.elapsed() / 1000.0;
        QList<Notice> progress;
        for (const Notice &n : f.noticesOf(id))
            if (n.status == 1 && n.downSizeRate.contains(QLatin1Char('/')))
                progress.append(n);
        QVERIFY(progress.size() >= 3);
        // For example 5.2 s elapsed allows int(20.8) + 2 = 22 notices; the 2 covers the first and
        // last, which are always sent.
        QVERIFY2(progress.size() <= int(seconds / 0.25) + 2, qPrintable(QString::number(progress.size())));
        QCOMPARE(progress.first().runRate, QStringLiteral("0.00"));
        QVERIFY(progress.first().rate.toDouble() < 20);
        QCOMPARE(progress.last().tips, QStringLiteral("jijiangwancheng"));
        QCOMPARE(progress.last().rate, QStringLiteral("100.00"));
        // Megabytes here are 1048576 bytes with one decimal, so a 3145728-byte package shows
        // "3.0MB/3.0MB" at the end.
        const QString total = QString::number(starSize / 1048576.0, 'f', 1) + QStringLiteral("MB");
        QCOMPARE(progress.last().downSizeRate, total + QLatin1Char('/') + total);
        // Speeds are megabytes per second with two decimals.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d\\d$"))
                    .match(progress.at(progress.size() / 2).runRate)
                    .hasMatch());
    }

    void launchFailuresSayStartFailed_data()
    {
        QTest::addColumn<QString>("startcmd");
        QTest::addColumn<QByteArray>("content");
        // The program path leads to no file at all: an empty content means nothing is written.
        QTest::newRow("program missing") << "APP_PATH/bin/game.exe" << QByteArray();
        QTest::newRow("file that is no program") << "APP_PATH/bin/game.exe" << QByteArray("not a program");
        QTest::newRow("empty start command") << "" << QByteArray();
        // APP_PATH alone names the install directory, which exists but is not a program.
        QTest::newRow("install directory itself") << "APP_PATH" << QByteArray();
    }

    void launchFailuresSayStartFailed()
    {
        QFETCH(QString, startcmd);
        QFETCH(QByteArray, content);
        PipelineFixture f;
        QSignalSpy mini(f.thread.get(), &ManageThread::mainWindowMini);
        // The install directory exists in every row, so each failure comes from the start command
        // itself.
        QDir().mkpath(f.installDir(QStringLiteral("7")));
        if (!content.isEmpty())
            f.writeFile(QStringLiteral("Data/download/games/7/install/bin/game.exe"), content);
        f.thread->manageThreadStartApp(QStringLiteral("7"), startcmd, QStringLiteral("0"));
        QVERIFY(f.hasNotice(QStringLiteral("7"), 5, QStringLiteral("qidongshibai")));
        QVERIFY(!f.hasNotice(QStringLiteral("7"), 5, QStringLiteral("qidongyouxi")));
        // A failed launch does not minimise the main window.
        QCOMPARE(mini.count(), 0);
    }

    // Any program a start command names starts, whatever its name; one that lost its execute bit (an
    // archive made on another system) gets it for its owner first.
    void launchRunsAnyNamedProgram_data()
    {
        QTest::addColumn<QString>("startcmd");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("executable");
        QTest::newRow("no exe in the command") << "APP_PATH/bin/run-game"
                                               << "bin/run-game" << true;
        QTest::newRow("script without the execute bit") << "APP_PATH/start.sh"
                                                        << "start.sh" << false;
    }

    void launchRunsAnyNamedProgram()
    {
        QFETCH(QString, startcmd);
        QFETCH(QString, file);
        QFETCH(bool, executable);
        PipelineFixture f;
        QSignalSpy mini(f.thread.get(), &ManageThread::mainWindowMini);
        const QString program = f.installDir(QStringLiteral("8")) + QLatin1Char('/') + file;
        const QString record = f.appDir + QStringLiteral("/started.txt");
        // The script appends its argument count to started.txt, so one line means one start.
        f.writeFile(QStringLiteral("Data/download/games/8/install/") + file,
                    "#!/bin/sh\necho \"$#\" >> '" + QFile::encodeName(record) + "'\n");
        // In the second row the owner has read and write but no execute bit, which the launcher
        // has to add itself.
        QFile(program).setPermissions(executable ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                 : QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        f.thread->manageThreadStartApp(QStringLiteral("8"), startcmd, QStringLiteral("0"));
        QTRY_COMPARE_WITH_TIMEOUT(lineCount(record), 1, 10000);
        QVERIFY(f.hasNotice(QStringLiteral("8"), 5, QStringLiteral("qidongyouxi")));
        QVERIFY(!f.hasNotice(QStringLiteral("8"), 5, QStringLiteral("qidongshibai")));
        // The launcher set the owner's execute bit before starting the script.
        QVERIFY(QFile(program).permissions() & QFileDevice::ExeOwner);
        QCOMPARE(mini.count(), 1);
    }

    void pauseAndResumeContinueTheSameFile_data()
    {
        QTest::addColumn<bool>("serverIgnoresRange");
        QTest::newRow("server honours Range") << false;
        QTest::newRow("server ignores Range") << true;
    }

    void pauseAndResumeContinueTheSameFile()
    {
        QFETCH(bool, serverIgnoresRange);
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        QVERIFY(demo.control({{QStringLiteral("throttle"), 400000}}));
        f.createTask(id, demo.url(starV1));
        // Pause only after more than 300000 bytes, so there is a partial file to resume from.
        QTRY_VERIFY_WITH_TIMEOUT(f.packageBytes(id) > 300000, 20000);
        f.thread->pauseTask(id);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("4"), 10000);
        const qint64 kept = f.packageBytes(id);
        QVERIFY(kept > 0 && kept < starSize);
        // The stored downSize matches the bytes on disk, which is what the resume offset is taken
        // from.
        QCOMPARE(f.task(id).value(QStringLiteral("downSize")), QString::number(kept));
        QTRY_VERIFY(f.hasNotice(id, 4, QStringLiteral("yizanting")));
        // The rate field of the pause notice is "keep" rather than a percentage.
        QCOMPARE(f.noticesOf(id).last().rate, QStringLiteral("keep"));
        QVERIFY(f.thread->runningProducts().isEmpty());

        QVERIFY(demo.control(
            {{QStringLiteral("throttle"), 0}, {QStringLiteral("ignoreRange"), serverIgnoresRange}}));
        const int before = f.notices.size();
        f.createTask(id, demo.url(starV1));
        // The restart notice is emitted inside createTask, so it sits exactly at index before.
        const Notice restart = f.notices.at(before);
        QCOMPARE(restart.status, 1);
        QCOMPARE(restart.tips, QStringLiteral("jijiangkaishi"));
        // The restart reports the percentage already held, as tasks::formatPercent computes it
        // from the total and the kept bytes.
        QCOMPARE(restart.rate, tasks::formatPercent(starSize, kept));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);

        // The service records a request when it has served it: look for the resumed one.
        QJsonObject resumed;
        QTRY_VERIFY(!(resumed = rangedRequest()).isEmpty());
        QCOMPARE(resumed.value(QStringLiteral("range")).toString(),
                 QStringLiteral("bytes=%1-%2").arg(kept).arg(starSize));
        // 206 means the service sent only the rest, 200 that it sent the whole file again.
        QCOMPARE(resumed.value(QStringLiteral("status")).toInt(), serverIgnoresRange ? 200 : 206);
        // The first progress notice of the resumed transfer counts from what was already there (or from
        // zero when the server sent everything again).
        for (int i = before; i < f.notices.size(); ++i) {
            if (f.notices[i].tips.startsWith(QLatin1String("zhengzaixiazai__"))) {
                const double pct = f.notices[i].rate.toDouble();
                if (serverIgnoresRange)
                    QVERIFY(pct < 100.0 * kept / starSize + 0.01);
                else
                    QVERIFY(pct >= 100.0 * kept / starSize - 0.01);
                break;
            }
        }
        const QString package = f.task(id).value(QStringLiteral("savePath"));
        QCOMPARE(QFileInfo(package).size(), starSize);
        QCOMPARE(DemoService::md5(package), DemoService::md5(demo.filePath(starV1)));
        // One row, one package file.
        QCOMPARE(QDir(f.productDir(id)).entryList({QStringLiteral("*.zip")}, QDir::Files).size(), 1);
    }

    void serverErrorsAreTransferErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("errorStart");
        // Without a translation the page gets the tip key of the failure.
        QTest::newRow("404 from a fault") << 404 << starV1 << "fuwuqizhaobudao__";
        QTest::newRow("500") << 500 << starV1 << "fuwuqiguzhang__";
        QTest::newRow("503") << 503 << starV1 << "fuwuqiguzhang__";
        // Status 0 means no fault is injected: this file simply is not on the service.
        QTest::newRow("unknown package") << 0 << "games/no-such-game.zip"
                                         << "fuwuqizhaobudao__";
    }

    void serverErrorsAreTransferErrors()
    {
        QFETCH(int, status);
        QFETCH(QString, file);
        QFETCH(QString, errorStart);
        PipelineFixture f;
        // Only rows with a status set a fault; the unknown-package row keeps the normal service.
        if (status)
            QVERIFY(demo.control({{QStringLiteral("status"), status}}));
        f.createTask(QStringLiteral("1001"), demo.url(file));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(QStringLiteral("1001")), QStringLiteral("3"), 15000);
        QTRY_COMPARE(f.errors->count(), 1);
        QCOMPARE(f.errors->at(0).at(0).toString(), QStringLiteral("1001"));
        QVERIFY2(f.errors->at(0).at(1).toString().startsWith(errorStart),
                 qPrintable(f.errors->at(0).at(1).toString()));
        QVERIFY(f.hasNotice(QStringLiteral("1001"), 3, QStringLiteral("xiazaichucuo")));
        // An empty tip matches any tip, so no status 2 or 5 notice of any kind may appear.
        QVERIFY(!f.hasNotice(QStringLiteral("1001"), 2, QString()));
        QVERIFY(!f.hasNotice(QStringLiteral("1001"), 5, QString()));
        // A failed transfer keeps no package bytes and never creates the install directory.
        QCOMPARE(f.packageBytes(QStringLiteral("1001")), 0);
        QVERIFY(!QFileInfo::exists(f.installDir(QStringLiteral("1001"))));
        QVERIFY(f.thread->runningProducts().isEmpty());
    }

    // A package offered over https with a certificate that does not verify ends as a transfer error whose
    // text is the certificate tip alone, in the player's language; what was wrong (Qt's English texts) goes
    // to the log (the same package over http installs: see the first test).
    void untrustedHttpsPackageIsRefused()
    {
        QTemporaryDir certDir;
        const QStringList tls = testtls::selfSignedServiceArgs(certDir.path());
        // An empty list means the certificate and key could not be created.
        QVERIFY2(!tls.isEmpty(), "openssl did not make a certificate");
        DemoService secure;
        // Same data folder, so the same package is offered over https.
        secure.setDataDir(demo.dataDir());
        QString why;
        QVERIFY2(secure.start(4 * 1024 * 1024, &why, tls), qPrintable(why));
        QVERIFY(secure.base().startsWith(QLatin1String("https://")));

        PipelineFixture f;
        // ignoreMessage also makes the test fail if this log line never arrives, so it checks that
        // the certificate reason is logged.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^download of \"1001\" failed: .*self-signed"),
                                                QRegularExpression::CaseInsensitiveOption));
        f.createTask(QStringLiteral("1001"), secure.url(starV1));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(QStringLiteral("1001")), QStringLiteral("3"), 30000);
        QTRY_COMPARE(f.errors->count(), 1);
        // Untranslated here, the tip shows as its key.
        QCOMPARE(f.errors->at(0).at(1).toString(), QStringLiteral("zhengshuwufayanzheng"));
        QVERIFY(f.hasNotice(QStringLiteral("1001"), 3, QStringLiteral("xiazaichucuo")));
        QCOMPARE(f.packageBytes(QStringLiteral("1001")), 0);
        QVERIFY(!QFileInfo::exists(f.installDir(QStringLiteral("1001"))));
    }

    void interruptedTransfersFailAndResume_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("errorPart");
        QTest::addColumn<int>("stallTimeoutMs");
        // The connection is cut once after 700000 bytes; an empty errorPart matches any error
        // text.
        QTest::newRow("connection dropped halfway")
            << QJsonObject{{QStringLiteral("dropAfter"), 700000}, {QStringLiteral("dropTimes"), 1}} << ""
            << 1500;
        // One byte a second: the gaps are longer than the stall timeout.
        QTest::newRow("connection stalls")
            << QJsonObject{{QStringLiteral("throttle"), 1}} << "xiazaitingzhi__" << 600;
    }

    void interruptedTransfersFailAndResume()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(QString, errorPart);
        QFETCH(int, stallTimeoutMs);
        PipelineFixture::Options options;
        // 600 ms for the stalling row, well under the one-second gaps of a one-byte-a-second
        // throttle.
        options.timing.stallTimeoutMs = stallTimeoutMs;
        PipelineFixture f(options);
        const QString id = QStringLiteral("1001");
        QVERIFY(demo.control(fault));
        f.createTask(id, demo.url(starV1));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("3"), 15000);
        QTRY_COMPARE(f.errors->count(), 1);
        QVERIFY(f.errors->at(0).at(1).toString().contains(errorPart));
        QVERIFY(!f.hasNotice(id, 2, QString()));
        // A stalled transfer may have written nothing, which is why the range check below runs
        // only for a non-zero partial file.
        const qint64 partial = f.packageBytes(id);
        QVERIFY(partial < starSize);

        // Reset drops the fault, so the second attempt can complete.
        QVERIFY(demo.reset());
        f.createTask(id, demo.url(starV1));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        if (partial > 0)
            QCOMPARE(rangedRequest().value(QStringLiteral("range")).toString(),
                     QStringLiteral("bytes=%1-%2").arg(partial).arg(starSize));
        QCOMPARE(DemoService::md5(f.task(id).value(QStringLiteral("savePath"))),
                 DemoService::md5(demo.filePath(starV1)));
    }

    void threeRunAtOnceAndTheFourthWaits()
    {
        PipelineFixture f;
        QVERIFY(demo.control({{QStringLiteral("throttle"), 150000}}));
        const QStringList ids = {QStringLiteral("2001"), QStringLiteral("2002"), QStringLiteral("2003"),
                                 QStringLiteral("2004")};
        for (const QString &id : ids) {
            // Running products grow 1, 2, 3 and then stay at 3: qMin(3, index + 1) gives 3 for the
            // fourth.
            f.createTask(id, demo.url(starV1));
            QTRY_VERIFY(f.thread->runningProducts().size() == qMin(3, ids.indexOf(id) + 1));
        }
        QVERIFY(f.hasNotice(ids[0], 1, QStringLiteral("kaishixiazai")));
        QVERIFY(f.hasNotice(ids[3], 1, QStringLiteral("dengdaixiazai")));
        // Waits a while to catch a fourth transfer that starts late.
        QTest::qWait(300);
        QCOMPARE(f.thread->runningProducts().size(), 3);
        // Status "0" is the queued state.
        QCOMPARE(f.status(ids[3]), QStringLiteral("0"));

        // A second request for a running download starts nothing and hears its state.
        const int requestsBefore = demo.requests().size();
        const int noticesBefore = f.notices.size();
        f.createTask(ids[0], demo.url(starV1));
        // A repeated request adds exactly one notice and sends no HTTP request.
        QCOMPARE(f.notices.size(), noticesBefore + 1);
        QCOMPARE(f.notices.last().status, 1);
        QVERIFY(f.notices.last().tips.startsWith(QLatin1String("zhengzaixiazai__")));
        QTest::qWait(200);
        QCOMPARE(f.thread->runningProducts().size(), 3);
        QCOMPARE(demo.requests().size(), requestsBefore);

        // A slot frees: the waiting task starts.
        f.thread->pauseTask(ids[0]);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(ids[3]), QStringLiteral("1"), 5000);
        QTRY_VERIFY(f.thread->runningProducts().contains(ids[3]));
        QCOMPARE(f.status(ids[0]), QStringLiteral("4"));

        // Closing aborts every transfer and stores it as paused with the bytes kept.
        f.thread->wantManageThreadQuit();
        QTRY_VERIFY_WITH_TIMEOUT(f.thread->isFinished(), 10000);
        for (const QString &id : ids) {
            QCOMPARE(f.status(id), QStringLiteral("4"));
            // Every row, running or paused, is stored as 4 with downSize equal to the bytes on
            // disk.
            QCOMPARE(f.task(id).value(QStringLiteral("downSize")), QString::number(f.packageBytes(id)));
        }
    }

    void waitingTaskWithPartialFileContinuesIt()
    {
        PipelineFixture f;
        QVERIFY(demo.control({{QStringLiteral("throttle"), 150000}}));
        const QString partialId = QStringLiteral("3001");
        f.createTask(partialId, demo.url(starV1));
        // More than 100000 bytes, so the queued task later has a real partial file to continue.
        QTRY_VERIFY_WITH_TIMEOUT(f.packageBytes(partialId) > 100000, 10000);
        f.thread->pauseTask(partialId);
        QTRY_COMPARE(f.status(partialId), QStringLiteral("4"));
        const qint64 kept = f.packageBytes(partialId);
        const QString savePath = f.task(partialId).value(QStringLiteral("savePath"));

        // Three new tasks take every slot before the paused one asks again.
        for (const QString &id : {QStringLiteral("3002"), QStringLiteral("3003"), QStringLiteral("3004")})
            f.createTask(id, demo.url(starV1));
        QTRY_COMPARE(f.thread->runningProducts().size(), 3);
        // Three run: the paused task is put back in the queue, keeping its file.
        f.createTask(partialId, demo.url(starV1));
        QVERIFY(f.noticesOf(partialId).last().tips == QLatin1String("dengdaixiazai"));
        QCOMPARE(f.status(partialId), QStringLiteral("0"));

        QVERIFY(demo.control({{QStringLiteral("throttle"), 0}}));
        // Freeing a slot lets the queued partial task continue.
        f.thread->pauseTask(QStringLiteral("3002"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(partialId), QStringLiteral("5"), 30000);
        // The same file is continued, not a new one.
        QCOMPARE(f.task(partialId).value(QStringLiteral("savePath")), savePath);
        bool resumed = false;
        // Some request must start at the kept byte count.
        for (const QJsonValue &request : demo.requests())
            resumed |= request.toObject().value(QStringLiteral("range")).toString() ==
                       QStringLiteral("bytes=%1-%2").arg(kept).arg(starSize);
        QVERIFY(resumed);
        QCOMPARE(DemoService::md5(savePath), DemoService::md5(demo.filePath(starV1)));
    }

    void clearGameDataDuringADownload()
    {
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        QVERIFY(demo.control({{QStringLiteral("throttle"), 200000}}));
        f.createTask(id, demo.url(starV1));
        QTRY_VERIFY_WITH_TIMEOUT(f.packageBytes(id) > 0, 10000);
        f.thread->clearGameData(id, false);

        // The row is gone as soon as clearGameData returns.
        QVERIFY(!f.store->hasTask(id));
        QTRY_VERIFY(f.thread->runningProducts().isEmpty());
        // Two status 0 notices with this tip, counted by prefix.
        QTRY_COMPARE(f.countNotices(id, 0, QStringLiteral("huoquyouxi")), 2);
        QTRY_VERIFY(!QFileInfo::exists(f.productDir(id)));
        QCOMPARE(f.systemPageCalls->count(), 2);
        QCOMPARE(f.systemPageCalls->at(0).at(0).toString(), QStringLiteral("clearLocalDataSuccess()"));
        QStringList mainCalls;
        for (const QList<QVariant> &call : *f.mainPageCalls)
            mainCalls << call.at(0).toString();
        // Exactly these two main-page calls, in this order.
        QCOMPARE(mainCalls, QStringList({QStringLiteral("setHasSelectInstall(\" localHasClear \")"),
                                         QStringLiteral("getProductInfoByProductCode()")}));
        // Gives a late end of the aborted transfer time to write the row back; it must not.
        QTest::qWait(300);
        QVERIFY(!f.store->hasTask(id));
    }

    // Removing the download list entry stores 6 at once; the aborted transfer then reports like a pause.
    void deleteDownLoadTaskDuringADownload()
    {
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        QVERIFY(demo.control({{QStringLiteral("throttle"), 200000}}));
        f.createTask(id, demo.url(starV1));
        QTRY_VERIFY_WITH_TIMEOUT(f.packageBytes(id) > 0, 10000);
        const int before = f.notices.size();
        f.thread->deleteDownLoadTask(id);
        // The first notice after deleteDownLoadTask is emitted within the call itself.
        QCOMPARE(f.notices.at(before).status, 6);
        QCOMPARE(f.notices.at(before).tips, QStringLiteral("kaishixiazai"));
        QTRY_VERIFY(f.thread->runningProducts().isEmpty());
        QTRY_COMPARE(f.noticesOf(id).last().tips, QStringLiteral("yizanting"));
        QCOMPARE(f.status(id), QStringLiteral("4"));
        // The stored downSize matches the file, as after a pause.
        QCOMPARE(f.task(id).value(QStringLiteral("downSize")), QString::number(f.packageBytes(id)));
    }

    void libraryCommands()
    {
        PipelineFixture f;
        // An http link is stored with status 6 and an itms-services link with status 11.
        f.thread->addGameToMy(QStringLiteral("11"), QStringLiteral("A"), QStringLiteral("http://x/a.zip"),
                              QString(), QString(), QString(), QStringLiteral("0"), QString());
        f.thread->addGameToMy(QStringLiteral("12"), QStringLiteral("B"),
                              QStringLiteral("itms-services://?action=download-manifest"), QString(),
                              QString(), QString(), QStringLiteral("0"), QString());
        QCOMPARE(f.status(QStringLiteral("11")), QStringLiteral("6"));
        QCOMPARE(f.status(QStringLiteral("12")), QStringLiteral("11"));
        // A known product stays as it is.
        f.thread->addGameToMy(QStringLiteral("12"), QStringLiteral("B"), QStringLiteral("http://x/b.zip"),
                              QString(), QString(), QString(), QStringLiteral("0"), QString());
        QCOMPARE(f.status(QStringLiteral("12")), QStringLiteral("11"));
        f.thread->pauseTask(QStringLiteral("11")); // nothing runs: nothing changes
        QCOMPARE(f.status(QStringLiteral("11")), QStringLiteral("6"));
        // A file in the product folder that deleteMyGame must leave in place.
        f.writeFile(QStringLiteral("Data/download/games/11/keep.zip"), "bytes");
        f.thread->deleteMyGame(QStringLiteral("11"));
        QVERIFY(!f.store->hasTask(QStringLiteral("11")));
        QVERIFY(QFileInfo::exists(f.productDir(QStringLiteral("11")) + QStringLiteral("/keep.zip")));
        // None of these library commands sends a status notice.
        QVERIFY(f.notices.isEmpty());
    }

    void lowDiskSpace_data()
    {
        QTest::addColumn<double>("freeFactor");
        QTest::addColumn<bool>("extracts");
        // Free space is freeFactor times the package size: with a 2,000,000-byte package, 1.5
        // reports 3,000,000 bytes free and 3.0 reports 6,000,000.
        QTest::newRow("under twice the package: warnings, no extraction") << 1.5 << false;
        QTest::newRow("between twice and six times: warnings stop at the check") << 3.0 << true;
    }

    void lowDiskSpace()
    {
        QFETCH(double, freeFactor);
        QFETCH(bool, extracts);
        PipelineFixture f;
        QSignalSpy onlyTips(f.thread.get(), &ManageThread::spaceWarnOnlyTips);
        const QString id = QStringLiteral("1001");
        // Process-wide; the fixture's destructor undoes it.
        platform::setFreeSpaceOverride(qint64(starSize * freeFactor));
        f.createTask(id, demo.url(starV1));
        // Too little space leaves the task at status 2, downloaded but not extracted.
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), extracts ? QStringLiteral("5") : QStringLiteral("2"), 30000);
        if (extracts) {
            QVERIFY(f.spaceWarnings->isEmpty());
            QVERIFY(hasProgressNotice(f, id));
            QVERIFY(onlyTips.isEmpty());
        } else {
            // Every progress event warns instead of showing progress; the transfer still completes.
            QVERIFY(!f.spaceWarnings->isEmpty());
            QCOMPARE(f.spaceWarnings->at(0).at(0).toString(), id);
            QVERIFY(!hasProgressNotice(f, id));
            // Exactly one tips-only warning arrives once the download is done.
            QTRY_COMPARE(onlyTips.count(), 1);
            QVERIFY(f.hasNotice(id, 2, QStringLiteral("wufaanzhuang")));
            QVERIFY(!QFileInfo::exists(f.installDir(id) + QStringLiteral("/bin/game.exe")));
            // The package is complete on disk even though extraction did not run.
            QCOMPARE(f.packageBytes(id), starSize);
        }
    }

    void unopenablePackageFileEndsAtOnce()
    {
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        f.createTask(id, demo.url(starV1));
        // Let the first start go, then point a new start at a path under a regular file.
        QTRY_VERIFY_WITH_TIMEOUT(f.status(id) == QLatin1String("5"), 30000);
        // A regular file used as a folder, so no file can be opened under it.
        f.writeFile(QStringLiteral("blocker"), "a file, not a directory");
        tasks::TaskRecord task = f.task(id);
        // Changed in the copy passed below, not in the stored row.
        task.insert(QStringLiteral("totalSize"), QStringLiteral("0"));
        const int requestsBefore = demo.requests().size();
        // The call succeeds; the failure to open the file is reported afterwards through the
        // status and error signal.
        QVERIFY(f.thread->startDownloadTask(task, f.appDir + QStringLiteral("/blocker/pkg.zip"), 0));
        QTRY_COMPARE(f.status(id), QStringLiteral("3"));
        QTRY_COMPARE(f.errors->count(), 1);
        // The error text is the tip key itself, since no translation is loaded.
        QCOMPARE(f.errors->at(0).at(1).toString(), QStringLiteral("wufadakaiwenjian"));
        QTest::qWait(200);
        // No new request: the start failed before any connection was made.
        QCOMPARE(demo.requests().size(), requestsBefore);
        // Only the first install's notice: the failed start never reached this stage.
        QCOMPARE(f.countNotices(id, 2, QStringLiteral("zhunbeianzhuang")), 1);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestPipelineDownloads)
#include "test_pipeline_downloads.moc"
