// Installation routes against the local operator service: update by patch and by full archive, repair
// from the kept package, program installers, Android packages and games found installed on disk.
#include "DemoService.h"
#include "PipelineFixture.h"

#include <QElapsedTimer>
#include <QMutex>

namespace {

// Drives ManageThread through PipelineFixture against a DemoService that serves the game packages,
// then checks task rows, notices, files on disk and the requests the service received. The service
// starts once in initTestCase and is reset before every test, and each test builds its own
// fixture. A message handler installed at start copies every log line, so tests can wait on the
// code's own log messages. Most tests start work with createTask or a thread call and poll with
// QTRY macros, because the pipeline runs asynchronously. packageWrittenAndBeingChecked instead
// puts a row into the state a finished download leaves, and the test then ends the check by hand
// with packageHashed, workFinish, workRunErrored or workAbort.
const QString starV1 = QStringLiteral("games/star-expedition-1.0.0.zip");
const QString starV2 = QStringLiteral("games/star-expedition-1.1.0.zip");
const QString starPatch = QStringLiteral("games/star-expedition-1.0.0-1.1.0.patch");
const QString kartSetup = QStringLiteral("games/pixel-kart-setup-1.2.0.exe");
const QString farmApk = QStringLiteral("games/pocket-farm-1.0.0.apk");

// Answers an empty array when the file cannot be opened, so a missing file fails any content
// comparison and is caught by isEmpty checks.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The log of the code under test, which tells when an archiver has ended before the package's check.
QMutex logMutex;
// Appended from whatever thread logs, so it is only touched under logMutex; init clears it so
// logged() sees only the current test's lines.
QStringList logLines;
// The handler that was active before keepLogLine, kept so messages still reach it; checked for
// null before each use.
QtMessageHandler passOn = nullptr;

// Stores the message under the lock and releases the lock before forwarding, so the chained
// handler never runs while logMutex is held.
void keepLogLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines.append(message);
    }
    if (passOn)
        passOn(type, context, message);
}

// True when any captured line contains the text as a substring, so callers can match a fragment of
// a longer message.
bool logged(const QString &text)
{
    QMutexLocker lock(&logMutex);
    for (const QString &line : qAsConst(logLines))
        if (line.contains(text))
            return true;
    return false;
}

// The relative paths of the version 1 archive in the order the tests expect filesBelow(...).keys()
// to return them; a test that adds a path sorts the list again before comparing.
const QStringList starV1Files = {QStringLiteral("README.txt"), QStringLiteral("bin/game.exe"),
                                 QStringLiteral("data/config.ini"), QStringLiteral("data/world.pak")};

} // namespace

class TestPipelineInstalls : public QObject
{
    Q_OBJECT

private:
    // One service for the whole run; init resets it so request counts start from zero in every
    // test.
    DemoService demo;

    // Product 1001 installed at version 1 from a fresh download.
    void installVersionOne(PipelineFixture &f)
    {
        f.createTask(QStringLiteral("1001"), demo.url(starV1), QStringLiteral("1"), QStringLiteral("1.0.0"));
        // Status 5 is the installed state every later check in these tests waits for; up to 30 s
        // is allowed for download and extraction.
        QTRY_COMPARE_WITH_TIMEOUT(f.status(QStringLiteral("1001")), QStringLiteral("5"), 30000);
        // Also waits until the product leaves runningProducts, so the next call the test makes
        // does not meet a worker that is still finishing.
        QTRY_VERIFY(!f.thread->runningProducts().contains(QStringLiteral("1001")));
    }

private slots:
    void initTestCase()
    {
        // Installed before the service starts so every later message is captured; the returned
        // previous handler is kept for forwarding.
        passOn = qInstallMessageHandler(keepLogLine);
        QString why;
        // On failure the reason filled in by start is printed and the whole run stops here.
        QVERIFY2(demo.start(4 * 1024 * 1024, &why), qPrintable(why));
    }

    void init()
    {
        // Each test starts from a reset service and an empty log, so counts and logged() lookups
        // cannot see an earlier test's activity.
        QVERIFY(demo.reset());
        QMutexLocker lock(&logMutex);
        logLines.clear();
    }

    // Product 1001 as its download worker leaves it once every byte is written and the check has begun:
    // the row at status 1 and the whole package (or, damaged, its first half) in the product folder.
    // Answers the task id and the package path.
    QPair<QString, QString> packageWrittenAndBeingChecked(PipelineFixture &f, bool damaged = false)
    {
        const QString id = QStringLiteral("1001");
        const QString savePath = f.productDir(id) + QStringLiteral("/star-expedition-1.0.0.zip");
        // QVERIFY returns from the function it is in, which must return void, so the checks sit in
        // a void lambda inside this value-returning helper.
        [&] {
            QVERIFY(f.store->insertLibraryTask(id, QStringLiteral("Game"), demo.url(starV1),
                                               QStringLiteral("APP_PATH/bin/game.exe"), QString(),
                                               QStringLiteral("logo.png"), QStringLiteral("0"), QString()));
            QVERIFY(QDir().mkpath(f.productDir(id)));
            QByteArray package = readAll(demo.filePath(starV1));
            QVERIFY(!package.isEmpty());
            // Keeps the first half only, e.g. a 1000-byte archive is saved as 500 bytes; the size
            // stored below is this truncated size, so the row matches the file while its content
            // is broken.
            if (damaged)
                package.truncate(package.size() / 2);
            QFile file(savePath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(package) == package.size());
            // Status 1, the byte count and the path are written together, as the download worker
            // would leave them when the check begins.
            QVERIFY(f.store->setStatusDownSizeAndPath(f.task(id).value(QStringLiteral("id")), 1,
                                                      package.size(), savePath));
        }();
        const QString taskId = f.task(id).value(QStringLiteral("id"));
        // Reports the finished write as the worker would; nothing here completes the check, which
        // each caller ends itself.
        f.thread->packageWritten(taskId, id, savePath);
        return qMakePair(taskId, savePath);
    }

    void updateToVersionTwo_data()
    {
        QTest::addColumn<QString>("file");
        // Each row updates the same version 1 install, once from the patch file and once from the
        // full version 2 archive.
        QTest::newRow("by patch") << starPatch;
        QTest::newRow("by full archive") << starV2;
    }

    void updateToVersionTwo()
    {
        QFETCH(QString, file);
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        installVersionOne(f);
        // Captured before the update so the test can prove the version 1 package is deleted
        // afterwards.
        const QString v1Package = f.store->zipPath(id, QStringLiteral("1"));
        QVERIFY(!v1Package.isEmpty());

        f.thread->updateGame(id, demo.url(file), QStringLiteral("2"), QStringLiteral("1.1.0"));
        // The notice with status 1 and the zhunbeigengxin tip, and fromVersion on the next line,
        // are expected at once, before any waiting.
        QVERIFY(f.hasNotice(id, 1, QStringLiteral("zhunbeigengxin")));
        QCOMPARE(f.task(id).value(QStringLiteral("fromVersion")), QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(f.task(id).value(QStringLiteral("versionNo")), QStringLiteral("2"), 30000);
        QTRY_COMPARE(f.status(id), QStringLiteral("5"));

        // The install is version 2 file for file.
        QCOMPARE(readAll(f.installDir(id) + QStringLiteral("/data/config.ini")),
                 QByteArray("[game]\nversion=1.1.0\nlevels=5\n"));
        QVERIFY(QFileInfo::exists(f.installDir(id) + QStringLiteral("/data/levels.pak")));
        // The expected version.data text; baseVersionNo becomes 2 on both routes.
        QCOMPARE(readAll(f.productDir(id) + QStringLiteral("/version.data")),
                 QByteArray(R"({"versionNo":"2","versionName":"1.1.0","baseVersionNo":"2"})"));
        // Exactly one package stays, the full version 2 archive, kept under the new version.
        const QStringList packages =
            QDir(f.productDir(id))
                .entryList({QStringLiteral("*.zip"), QStringLiteral("*.patch"), QStringLiteral("*.package")},
                           QDir::Files);
        // Counts every zip, patch and package file in the product folder, so a leftover patch or
        // version 1 archive would fail this.
        QCOMPARE(packages.size(), 1);
        const QString kept = f.store->zipPath(id, QStringLiteral("2"));
        QCOMPARE(QFileInfo(kept).fileName(), packages.first());
        QCOMPARE(DemoService::md5(kept), DemoService::md5(demo.filePath(starV2)));
        QVERIFY(!QFileInfo::exists(v1Package));
        QVERIFY(f.store->zipPath(id, QStringLiteral("1")).isEmpty());
        // On the patch route the kept file is named diffpath_1_2.zip, yet its md5 above still
        // equals the full version 2 archive.
        if (file == starPatch)
            QVERIFY(kept.endsWith(QLatin1String("/diffpath_1_2.zip")));
    }

    void failedPatchClearsTheGame()
    {
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        installVersionOne(f);
        // The kept base package is damaged: the patch cannot apply.
        const QString base = f.store->zipPath(id, QStringLiteral("1"));
        QFile damaged(base);
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        // Overwrites 4096 bytes from offset 1000 in place; ReadWrite does not truncate, so only
        // the content of the kept package changes.
        damaged.seek(1000);
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();

        f.thread->updateGame(id, demo.url(starPatch), QStringLiteral("2"), QStringLiteral("1.1.0"));
        // A failed patch removes the whole row and product folder rather than leaving version 1
        // installed.
        QTRY_VERIFY_WITH_TIMEOUT(!f.store->hasTask(id), 30000);
        QVERIFY(!QFileInfo::exists(f.productDir(id)));
        QVERIFY(f.hasNotice(id, 0, QStringLiteral("huoquyouxi")));
        // The last call recorded on the main page must be this product lookup, with the argument
        // shown.
        QCOMPARE(f.mainPageCalls->last().at(0).toString(), QStringLiteral("getProductInfoByProductCode(1)"));
    }

    void repairReextractsTheKeptPackageWithoutDownloading()
    {
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        installVersionOne(f);
        // One file removed and one corrupted, so the repair has to restore both from the kept
        // package.
        QFile::remove(f.installDir(id) + QStringLiteral("/bin/game.exe"));
        f.writeFile(QStringLiteral("Data/download/games/1001/install/data/config.ini"), "broken");
        // Request and notice counts recorded now so the repair can be shown to download nothing
        // and to add a new notice.
        const int requests = demo.requests().size();
        const int before = f.notices.size();

        // Same version number 1 as the kept package, so the repair re-extracts it instead of
        // downloading.
        f.thread->checkLocalGameResource(
            id, QStringLiteral("Game"), demo.url(starV1), QStringLiteral("APP_PATH/bin/game.exe"), QString(),
            QString(), QStringLiteral("0"), QString(), QStringLiteral("1"), QStringLiteral("1.0.0"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(f.installDir(id) + QStringLiteral("/bin/game.exe")),
                                 20000);
        // Waits for a notice added after the repair began whose tip is qidongyouxi.
        QTRY_VERIFY(f.notices.size() > before && f.notices.last().tips == QLatin1String("qidongyouxi"));
        QCOMPARE(readAll(f.installDir(id) + QStringLiteral("/data/config.ini")),
                 QByteArray("[game]\nversion=1.0.0\nlevels=3\n"));
        QCOMPARE(demo.requests().size(), requests);
        QCOMPARE(f.status(id), QStringLiteral("5"));

        // Asked for another version than the kept one: cleared and downloaded again.
        f.thread->checkLocalGameResource(
            id, QStringLiteral("Game"), demo.url(starV2), QStringLiteral("APP_PATH/bin/game.exe"), QString(),
            QString(), QStringLiteral("0"), QString(), QStringLiteral("2"), QStringLiteral("1.1.0"));
        // Version 2 differs from the kept version 1, so the product is cleared and fetched again,
        // which the larger request count confirms.
        QTRY_COMPARE_WITH_TIMEOUT(f.task(id).value(QStringLiteral("versionNo")), QStringLiteral("2"), 30000);
        QVERIFY(demo.requests().size() > requests);
    }

    void repairInAUserSelectedFolderKeepsWhatElseIsThere()
    {
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        // The folder already holds another game's file, which must survive both install and
        // repair.
        const QString folder = f.appDir + QStringLiteral("/my-games");
        f.writeFile(QStringLiteral("my-games/other-game/save.dat"), "the user's own files");
        // The configured path is stored as the base64 of the folder's UTF-8 bytes; the game is
        // then installed straight into that folder, as the next check shows.
        f.api->setSystemConfValue(QStringLiteral("userSelectInstallPath"),
                                  QString::fromLatin1(folder.toUtf8().toBase64()));
        installVersionOne(f);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/bin/game.exe")));
        QFile::remove(folder + QStringLiteral("/bin/game.exe"));

        f.thread->checkLocalGameResource(
            id, QStringLiteral("Game"), demo.url(starV1), QStringLiteral("APP_PATH/bin/game.exe"), QString(),
            QString(), QStringLiteral("0"), QString(), QStringLiteral("1"), QStringLiteral("1.0.0"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + QStringLiteral("/bin/game.exe")), 20000);
        QTRY_COMPARE(f.status(id), QStringLiteral("5"));
        // The folder is shared: the repair extracts over it and removes nothing else.
        QCOMPARE(readAll(folder + QStringLiteral("/other-game/save.dat")),
                 QByteArray("the user's own files"));
    }

    void installerProgramRunsQuietlyAndEndsInstalled()
    {
        PipelineFixture f;
        const QString id = QStringLiteral("1003");
        const QString record = f.appDir + QStringLiteral("/installer.jsonl");
        // The installer served by the demo writes a JSON line describing how it was run to this
        // path; the variable is removed again once the install ends.
        qputenv("DEMO_INSTALLER_RECORD", QFile::encodeName(record));
        f.createTask(id, demo.url(kartSetup), QStringLiteral("12"), QStringLiteral("1.2.0"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        qunsetenv("DEMO_INSTALLER_RECORD");
        QVERIFY(f.hasNotice(id, 2, QStringLiteral("zhengzaianzhuang")));
        QVERIFY(f.hasNotice(id, 5, QStringLiteral("qidongyouxi")));
        const QJsonObject entry = QJsonDocument::fromJson(readAll(record).trimmed()).object();
        // The installer must have been started with exactly one argument, --quiet, and from the
        // saved package path.
        QCOMPARE(entry.value(QStringLiteral("args")).toArray(), QJsonArray({QStringLiteral("--quiet")}));
        QCOMPARE(entry.value(QStringLiteral("program")).toString(),
                 f.task(id).value(QStringLiteral("savePath")));
    }

    void androidPackageGoesToTheDeviceBridge()
    {
        PipelineFixture f;
        // Records every request to the device bridge; its arguments are product id, package path
        // and package name.
        QSignalSpy device(f.thread.get(), &ManageThread::checkDeviceCanInstall);
        const QString id = QStringLiteral("1004");
        f.createTask(id, demo.url(farmApk), QStringLiteral("1"), QStringLiteral("1.0.0"),
                     QStringLiteral("com.morvu.pocketfarm.MainActivity"), QStringLiteral("1"),
                     QStringLiteral("com.morvu.pocketfarm"));
        QTRY_COMPARE_WITH_TIMEOUT(device.count(), 1, 30000);
        QCOMPARE(device.at(0).at(0).toString(), id);
        QCOMPARE(device.at(0).at(1).toString(), f.task(id).value(QStringLiteral("savePath")));
        QCOMPARE(device.at(0).at(2).toString(), QStringLiteral("com.morvu.pocketfarm"));
        // The row waits at status 7 until the bridge answers through changeInstallStatus.
        QCOMPARE(f.status(id), QStringLiteral("7"));
        QVERIFY(f.hasNotice(id, 7, QStringLiteral("jijianganzhuang__")));

        // The bridge reports back.
        f.thread->changeInstallStatus(id, 5, QStringLiteral("安装成功"), QString());
        QCOMPARE(f.status(id), QStringLiteral("5"));
        QCOMPARE(f.notices.last().tips, QStringLiteral("安装成功"));
    }

    void routerRefusesWhatItCannotInstall_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("tips");
        // An msi and an unknown suffix are both refused with status 2; a missing package gets
        // status 3 instead.
        QTest::newRow("msi") << "setup.msi" << true << 2 << "wufaanzhuang";
        QTest::newRow("unknown suffix") << "game.tar.gz" << true << 2 << "wufaanzhuang";
        QTest::newRow("missing package") << "gone.zip" << false << 3 << "xiazaichucuo";
    }

    void routerRefusesWhatItCannotInstall()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(int, status);
        QFETCH(QString, tips);
        PipelineFixture f;
        // The package exists on disk only for rows that expect it.
        if (exists)
            f.writeFile(QStringLiteral("Data/download/games/8/") + name, "payload");
        f.thread->doInstallDownloadFile(QStringLiteral("8"),
                                        f.productDir(QStringLiteral("8")) + QLatin1Char('/') + name,
                                        QString(), QString());
        // The router answers synchronously with exactly one notice and creates no install folder.
        QCOMPARE(f.notices.size(), 1);
        QCOMPARE(f.notices.first().status, status);
        QCOMPARE(f.notices.first().tips, tips);
        QVERIFY(!QFileInfo::exists(f.installDir(QStringLiteral("8"))));
    }

    // The archiver is what ends in these rows: it cannot be found, or it still runs when the launcher
    // closes. Either way the notice says the extraction failed and the package stays for a later try.
    void archiverThatDoesNotFinishItsWork_data()
    {
        QTest::addColumn<QByteArray>("fakeArchiver");
        // An empty value means no 7z is on PATH at all.
        QTest::newRow("archiver missing") << QByteArray();
        QTest::newRow("archiver killed when the launcher closes")
            << QByteArray("#!/bin/sh\nprintf '1 file, 100 bytes\\n'\nexec /bin/sleep 60\n");
    }

    void archiverThatDoesNotFinishItsWork()
    {
        QFETCH(QByteArray, fakeArchiver);
        // The temporary folder becomes the only PATH entry, so only the fake 7z, or nothing, can
        // be found.
        QTemporaryDir bin;
        if (!fakeArchiver.isEmpty()) {
            QFile tool(bin.filePath(QStringLiteral("7z")));
            QVERIFY(tool.open(QIODevice::WriteOnly));
            tool.write(fakeArchiver);
            tool.close();
            // Owner read and execute only, enough for the shell to run the script.
            QVERIFY(tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()));
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        f.createTask(id, demo.url(starV1));
        // Waits for extraction to start, status 7 with the kaishijiaye__ tip.
        QTRY_VERIFY_WITH_TIMEOUT(f.hasNotice(id, 7, QStringLiteral("kaishijiaye__")), 30000);
        QElapsedTimer clock;
        clock.start();
        if (!fakeArchiver.isEmpty()) {
            // After 300 ms no status 9 notice exists, which shows the fake archiver is still
            // running.
            QTest::qWait(300);
            QVERIFY(!f.hasNotice(id, 9, QString()));
            // Asks the thread to quit; it must end the archiver and finish within 10 s rather than
            // wait out the 60 s sleep.
            f.thread->wantManageThreadQuit();
            QTRY_VERIFY_WITH_TIMEOUT(f.thread->isFinished(), 10000);
        }
        qputenv("PATH", path);
        QTRY_VERIFY(f.hasNotice(id, 9, QStringLiteral("jieyashibai")));
        QCOMPARE(f.noticesOf(id).last().downSizeRate, QStringLiteral("qingguanbiyouxichongxinjieya"));
        // Measured from the start of extraction, so it also proves the sleeping archiver was not
        // waited for.
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(f.status(id), QStringLiteral("2"));
        // The row returns to status 2 and the package stays, ready for another extraction.
        QVERIFY(QFileInfo::exists(f.task(id).value(QStringLiteral("savePath"))));
    }

    // A fresh install is extracted while its package is still being checked, beside the install folder:
    // the page hears of it only once the check has passed, whenever the archiver ends. Over files already
    // in the install folder nothing starts before the check.
    void extractionAheadOfTheCheckBecomesTheInstall_data()
    {
        QTest::addColumn<bool>("checkAfterTheArchiver");
        QTest::addColumn<bool>("folderHoldsAFile");
        QTest::newRow("check passes after the archiver ended") << true << false;
        QTest::newRow("check passes while the archiver runs") << false << false;
        QTest::newRow("install folder not empty: extracted after the check") << true << true;
    }

    void extractionAheadOfTheCheckBecomesTheInstall()
    {
        QFETCH(bool, checkAfterTheArchiver);
        QFETCH(bool, folderHoldsAFile);
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        // Extraction ahead of the check writes into this sibling of the install folder, not into
        // the folder itself.
        const QString staging = f.installDir(id) + QStringLiteral(".incoming");
        if (folderHoldsAFile) {
            // A file already in the install folder makes extraction wait for the check.
            f.writeFile(QStringLiteral("Data/download/games/1001/install/saves/slot1.dat"), "level 3");
            // Left by a launcher killed while it extracted ahead: the extraction after the check removes it.
            f.writeFile(QStringLiteral("Data/download/games/1001/install.incoming/bin/game.exe"), "half");
        }
        const auto written = packageWrittenAndBeingChecked(f);
        if (folderHoldsAFile) {
            QTest::qWait(300);
            // After 300 ms no log says extraction began during the check.
            QVERIFY(!logged(QStringLiteral("while its package is checked")));
        } else if (checkAfterTheArchiver) {
            // Waits for the log saying the archiver finished before the check; the staging folder
            // then holds all four files and the install folder does not exist yet.
            QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("ahead of its check, waiting for it")), 20000);
            QVERIFY(DemoService::filesBelow(staging).keys() == starV1Files);
            QVERIFY(!QFileInfo::exists(f.installDir(id)));
        }
        // In every row, no extracting or installed notice may appear before the check passes.
        for (const Notice &n : f.notices)
            QVERIFY2(n.status != 7 && n.status != 5, qPrintable(n.tips));

        // Hands over the package's real md5, so the check passes; workFinish then reports the
        // download done.
        f.thread->packageHashed(written.second, DemoService::md5(written.second));
        f.thread->workFinish(written.first, id, QFileInfo(written.second).size(), written.second, QString(),
                             QStringLiteral("APP_PATH/bin/game.exe"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 20000);
        // The user's save file is expected beside the version 1 files, so the list is sorted again
        // to keep the expected order.
        QStringList expected = starV1Files;
        if (folderHoldsAFile) {
            expected << QStringLiteral("saves/slot1.dat");
            expected.sort();
        }
        QCOMPARE(DemoService::filesBelow(f.installDir(id)).keys(), expected);
        // Once installed, the staging folder is gone, including the half file left there earlier.
        QVERIFY(!QFileInfo::exists(staging));
        QVERIFY(logged(QStringLiteral("unzip file md5 is")));
        // Downloaded, then extracting, then installed: the order of an extraction after the check.
        QStringList steps;
        // Collapses repeated statuses, e.g. notices 2, 7, 7, 5 become the steps 2, 7, 5.
        for (const Notice &n : f.noticesOf(id))
            if (steps.isEmpty() || steps.last() != QString::number(n.status))
                steps << QString::number(n.status);
        QCOMPARE(steps, QStringList({QStringLiteral("2"), QStringLiteral("7"), QStringLiteral("5")}));
        QCOMPARE(f.noticesOf(id).last().tips, QStringLiteral("qidongyouxi"));
    }

    // What was extracted before the check goes when the check fails or the download is stopped; a damaged
    // package whose archiver failed before the check is reported once checked, as any damaged package.
    void extractionAheadOfTheCheckIsDropped_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("status");
        QTest::newRow("check fails") << QStringLiteral("check fails") << false << 3;
        QTest::newRow("paused during the check") << QStringLiteral("paused") << false << 4;
        QTest::newRow("damaged package, checked") << QStringLiteral("checked") << true << 3;
    }

    void extractionAheadOfTheCheckIsDropped()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, damaged);
        QFETCH(int, status);
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        const QString staging = f.installDir(id) + QStringLiteral(".incoming");
        const auto written = packageWrittenAndBeingChecked(f, damaged);
        // Extraction has started during the check before any outcome is given.
        QTRY_VERIFY(logged(QStringLiteral("while its package is checked")));
        if (damaged) {
            // The archiver's failure waits for the check; the folder it wrote goes at once.
            QTRY_VERIFY_WITH_TIMEOUT(logged(QStringLiteral("unzip status false")), 20000);
            QVERIFY(!QFileInfo::exists(staging));
            QVERIFY(f.notices.isEmpty());
        }
        const qint64 size = QFileInfo(written.second).size();
        // A failed check deletes the package and reports the error; a pause calls workAbort with
        // the full size; the last row lets the damaged package reach workFinish.
        if (outcome == QLatin1String("check fails")) {
            QFile::remove(written.second);
            f.thread->workRunErrored(written.first, id, QStringLiteral("jiaoyanshibai"));
        } else if (outcome == QLatin1String("paused")) {
            f.thread->workAbort(written.first, id, size, 0);
        } else {
            f.thread->workFinish(written.first, id, size, written.second, QString(),
                                 QStringLiteral("APP_PATH/bin/game.exe"));
        }
        // Expects status 3 for a failed check or a damaged package, and 4 for a pause.
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QString::number(status), 20000);
        QTRY_VERIFY(!QFileInfo::exists(staging));
        QTest::qWait(300); // an archiver that was ended has gone by now, with any late write of its own
        QVERIFY(!QFileInfo::exists(staging));
        // Nothing reaches the install folder in any row.
        QVERIFY(DemoService::filesBelow(f.installDir(id)).isEmpty());
        QVERIFY(!f.hasNotice(id, 5, QString()));
        if (damaged)
            QVERIFY(f.hasNotice(id, 3, QStringLiteral("anzhuangbaosunhuai")));
        else
            QVERIFY(!f.hasNotice(id, 7, QString()));
        // A pause keeps the whole package for the next click, which checks it again.
        QCOMPARE(QFileInfo::exists(written.second), outcome == QLatin1String("paused"));
    }

    void gameFoundOnDiskIsStoredInstalled()
    {
        PipelineFixture f;
        // Counts clearAutoUpdateKey emissions, expected once when the found game is stored.
        QSignalSpy autoUpdate(f.thread.get(), &ManageThread::clearAutoUpdateKey);
        const QString id = QStringLiteral("1001");
        // A row without a package, and the program present under the install directory.
        f.thread->addGameToMy(id, QStringLiteral("Game"), demo.url(starV1),
                              QStringLiteral("APP_PATH/bin/game.exe"), QString(), QString(),
                              QStringLiteral("0"), QString());
        QCOMPARE(f.status(id), QStringLiteral("6"));
        // With the program present under the install directory, createTask stores the game as
        // installed at once, with status 5 and no download.
        f.writeFile(QStringLiteral("Data/download/games/1001/install/bin/game.exe"), "#!/bin/sh\n");
        f.createTask(id, demo.url(starV1));
        QCOMPARE(f.status(id), QStringLiteral("5"));
        QCOMPARE(autoUpdate.count(), 1);
        QCOMPARE(f.notices.last().tips, QStringLiteral("qidongyouxi"));
        QTest::qWait(300);
        // After 300 ms the service still has no requests, so nothing was fetched in the
        // background.
        QVERIFY(demo.requests().isEmpty());
    }
};

// Runs the tests under a core application without GUI; the QTRY macros and signal spies need its
// event loop.
QTEST_GUILESS_MAIN(TestPipelineInstalls)
#include "test_pipeline_installs.moc"
