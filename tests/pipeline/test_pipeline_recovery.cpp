// Getting out of broken states against the local operator service: a task database that is not a
// database, a damaged package, a launcher under a folder whose path holds "/install", a clear or a repair
// while the archiver or the patch tool works, and a disk that fills up during a download.
#include "DemoService.h"
#include "PipelineFixture.h"

#include "tasks/TaskFormat.h"

#include <QProcessEnvironment>

#include <unistd.h>

namespace {

const QString starV1 = QStringLiteral("games/star-expedition-1.0.0.zip");
const QString starV2 = QStringLiteral("games/star-expedition-1.1.0.zip");
const QString starPatch = QStringLiteral("games/star-expedition-1.0.0-1.1.0.patch");
const QString dragon = QStringLiteral("games/dragon-realm-2.3.0.zip");

void writeFileAt(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QString versionNoIn(const QString &versionFile)
{
    QFile file(versionFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("versionNo")).toString();
}

int run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// A small filesystem mounted for one test and unmounted when it ends, whatever happened.
class SmallDisk
{
public:
    bool mount(const QString &dir, const QString &size)
    {
        m_dir = dir;
        QDir().mkpath(dir);
        m_mounted =
            run(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=") + size, QStringLiteral("tmpfs"), dir}) == 0;
        return m_mounted;
    }
    bool grow(const QString &size)
    {
        return run(QStringLiteral("mount"),
                   {QStringLiteral("-o"), QStringLiteral("remount,size=") + size, m_dir}) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            run(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir});
    }

private:
    QString m_dir;
    bool m_mounted = false;
};

// The files of package as the archiver unpacks them (the system's archiver, whatever the PATH says).
QMap<QString, QByteArray> packedFiles(const QString &package)
{
    QTemporaryDir out;
    if (run(QStringLiteral("/usr/bin/7z"),
            {QStringLiteral("x"), package, QStringLiteral("-o") + out.path()}) != 0)
        return {};
    return DemoService::filesBelow(out.path());
}

} // namespace

class TestPipelineRecovery : public QObject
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

    void init() { QVERIFY(demo.reset()); }

    void brokenDatabaseIsMovedAsideAndInstalledGamesComeBack()
    {
        PipelineFixture::Options options;
        options.beforeStore = [](const QString &appDir) {
            const QString db = appDir + QStringLiteral("/Data/db/download.db");
            writeFileAt(db, QByteArray(4096, 'x'));
            writeFileAt(db + QStringLiteral("-wal"), QByteArray(100, 'y'));
            const QString game = appDir + QStringLiteral("/Data/download/games/1001");
            writeFileAt(game + QStringLiteral("/install/bin/game.exe"), "#!/bin/sh\n");
            writeFileAt(game + QStringLiteral("/version.data"),
                        "{\"versionNo\":\"1\",\"versionName\":\"1.0.0\",\"baseVersionNo\":\"1\"}");
        };
        PipelineFixture f(options);

        const QStringList aside =
            QDir(f.appDir + QStringLiteral("/Data/db"))
                .entryList({QStringLiteral("download.db.broken-*")}, QDir::Files, QDir::Name);
        QVERIFY(!aside.isEmpty()); // the file, and its companions unless SQLite removed them itself
        for (const QString &companion : aside.mid(1))
            QVERIFY(companion.startsWith(aside.first() + QLatin1Char('-')));
        const tasks::TaskRecord game = f.task(QStringLiteral("1001"));
        QCOMPARE(game.value(QStringLiteral("nowStatus")), QStringLiteral("5"));
        QCOMPARE(game.value(QStringLiteral("versionNo")), QStringLiteral("1"));
        QCOMPARE(game.value(QStringLiteral("versionName")), QStringLiteral("1.0.0"));
        const QByteArray listed =
            QByteArray::fromBase64(f.store->productsJson(QStringLiteral("(1001,1002)"), {}).toLatin1());
        QVERIFY2(listed.contains("\"1001\"") && listed.contains("\"nowStatus\":\"5\""), listed.constData());

        // Downloads work at once.
        f.createTask(QStringLiteral("1002"), demo.url(dragon), QStringLiteral("23"), QStringLiteral("2.3.0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(QStringLiteral("1002")), QStringLiteral("5"), 30000);
    }

    void damagedPackageIsDeletedAndTheNextClickDownloadsAgain()
    {
        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        QVERIFY(demo.replace(starV1, QStringLiteral("damaged")));
        f.createTask(id, demo.url(starV1));
        QTRY_VERIFY_WITH_TIMEOUT(f.hasNotice(id, 3, QStringLiteral("anzhuangbaosunhuai")), 30000);
        QCOMPARE(f.status(id), QStringLiteral("3"));
        QCOMPARE(f.task(id).value(QStringLiteral("savePath")), QString());
        QVERIFY(QDir(f.productDir(id)).entryList({QStringLiteral("*.zip")}, QDir::Files).isEmpty());
        QVERIFY(!QFileInfo::exists(f.installDir(id)));
        QVERIFY(!f.hasNotice(id, 9, QString()));

        QVERIFY(demo.replace(starV1, QStringLiteral("original")));
        f.createTask(id, demo.url(starV1));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        QVERIFY(QFileInfo::exists(f.installDir(id) + QStringLiteral("/bin/game.exe")));
    }

    // The launcher lives under a folder whose path holds "/install": the version file is written where it
    // is read, so the update by patch and the repair after it know the installed version.
    void launcherUnderAnInstallFolderKeepsItsVersions()
    {
        PipelineFixture::Options options;
        options.appSubdir = QStringLiteral("/opt/installed-apps/box");
        PipelineFixture f(options);
        const QString id = QStringLiteral("1001");
        const QString versionFile = f.productDir(id) + QStringLiteral("/version.data");
        f.createTask(id, demo.url(starV1));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        QCOMPARE(versionNoIn(versionFile), QStringLiteral("1"));
        QCOMPARE(f.api->readVersionData(f.api->installPath(id)).value(QStringLiteral("baseVersionNo")),
                 QStringLiteral("1"));

        f.thread->updateGame(id, demo.url(starPatch), QStringLiteral("2"), QStringLiteral("1.1.0"));
        QCOMPARE(f.task(id).value(QStringLiteral("fromVersion")), QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(f.task(id).value(QStringLiteral("versionNo")), QStringLiteral("2"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        QCOMPARE(versionNoIn(versionFile), QStringLiteral("2"));

        // A repair of version 2 re-extracts the kept package instead of downloading.
        const int requests = demo.requests().size();
        const int installedBefore = f.countNotices(id, 5, QStringLiteral("qidongyouxi"));
        f.thread->checkLocalGameResource(
            id, QStringLiteral("Game"), demo.url(starV1), QStringLiteral("APP_PATH/bin/game.exe"), QString(),
            QString(), QStringLiteral("0"), QString(), QStringLiteral("2"), QStringLiteral("1.1.0"));
        QTRY_VERIFY_WITH_TIMEOUT(f.countNotices(id, 5, QStringLiteral("qidongyouxi")) > installedBefore,
                                 30000);
        QCOMPARE(demo.requests().size(), requests);
        QCOMPARE(versionNoIn(versionFile), QStringLiteral("2"));
        QVERIFY(!QFileInfo::exists(f.dir.path() + QStringLiteral("/opted-apps")));
    }

    // Clearing or repairing the game while the archiver or the patch tool runs ends that program first. A
    // clear leaves nothing of the game, however late the program would still have written; a repair
    // installs the game again, complete and without the program's late files.
    void clearOrRepairDuringAStep_data()
    {
        QTest::addColumn<QString>("step"); // held while the clear or repair comes
        QTest::addColumn<bool>("repair");
        const QString extraction = QStringLiteral("extraction");
        const QString patch = QStringLiteral("patch");
        // A repair of the installed version extracts the kept package again.
        const QString keptPackage = QStringLiteral("kept package");
        QTest::newRow("clear during extraction") << extraction << false;
        QTest::newRow("clear during patch") << patch << false;
        QTest::newRow("repair during extraction") << extraction << true;
        QTest::newRow("repair during patch") << patch << true;
        QTest::newRow("repair during the kept package's extraction") << keptPackage << true;
    }

    void clearOrRepairDuringAStep()
    {
        QFETCH(QString, step);
        QFETCH(bool, repair);
        const bool patch = step == QLatin1String("patch");
        QTemporaryDir standins;
        const QString pidFile = standins.filePath(QStringLiteral("tool.pid"));
        const QString holdFile = standins.filePath(QStringLiteral("hold"));
        // Does the real work; the first run after the hold file was made then keeps writing beside its
        // output until it is ended.
        const auto holdingTool = [&](const QString &path, const QString &realTool,
                                     const QString &findOutput) {
            QFile::remove(path);
            writeFileAt(path, QStringLiteral("#!/bin/sh\necho $$ > '%1'\n%2\n'%3' \"$@\"\nstatus=$?\n"
                                             "if mv '%4' '%4.taken' 2>/dev/null; then\n"
                                             "    while :; do date > \"$out/late.txt\"; sleep 0.05; done\n"
                                             "fi\nexit $status\n")
                                  .arg(pidFile, findOutput, realTool, holdFile)
                                  .toUtf8());
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        };
        const QByteArray path = qgetenv("PATH");
        struct RestorePath
        {
            QByteArray path;
            ~RestorePath() { qputenv("PATH", path); }
        } restore{path};
        if (!patch) {
            // The archiver is found on the PATH.
            holdingTool(
                standins.filePath(QStringLiteral("7z")), QStringLiteral("/usr/bin/7z"),
                QStringLiteral("for a in \"$@\"; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done"));
            qputenv("PATH", QFile::encodeName(standins.path()) + ':' + path);
        }

        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        // The version the repair installs: the first one, or the one the patch was to make.
        const QString versionNo = patch ? QStringLiteral("2") : QStringLiteral("1");
        const QString versionName = patch ? QStringLiteral("1.1.0") : QStringLiteral("1.0.0");
        const QString package = patch ? starV2 : starV1;
        const auto repairGame = [&] {
            f.thread->checkLocalGameResource(id, QStringLiteral("Game ") + id, demo.url(package),
                                             QStringLiteral("APP_PATH/bin/game.exe"), QString(),
                                             QStringLiteral("logo.png"), QStringLiteral("0"), QString(),
                                             versionNo, versionName);
        };
        QString heldIn = f.installDir(id);
        if (step == QLatin1String("extraction")) {
            // A fresh install is extracted beside its install folder, which it becomes once complete.
            heldIn = f.installDir(id) + QStringLiteral(".incoming");
            writeFileAt(holdFile, QByteArray());
            f.createTask(id, demo.url(starV1));
        } else {
            f.createTask(id, demo.url(starV1));
            QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
            writeFileAt(holdFile, QByteArray());
            if (patch) {
                // The patch tool lies beside the launcher; it writes the new package into the product folder.
                holdingTool(f.appDir + QStringLiteral("/hpatchz"), QStringLiteral(LAUNCHER_HPATCHZ),
                            QStringLiteral("for a in \"$@\"; do out=\"$(dirname \"$a\")\"; done"));
                f.thread->updateGame(id, demo.url(starPatch), QStringLiteral("2"), QStringLiteral("1.1.0"));
                heldIn = f.productDir(id);
            } else {
                repairGame();
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(heldIn + QStringLiteral("/late.txt")), 30000);
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(pid.readAll().trimmed());

        if (!repair) {
            f.thread->clearGameData(id, false);
            const int noticesAfterClear = f.noticesOf(id).size();
            QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(proc), 10000);
            QTRY_VERIFY(!QFileInfo::exists(f.productDir(id)));
            QTest::qWait(300); // the program's end has been delivered by now
            QVERIFY(!QFileInfo::exists(f.productDir(id)));
            QVERIFY(!f.store->hasTask(id));
            QCOMPARE(f.noticesOf(id).size(), noticesAfterClear);
            QCOMPARE(f.noticesOf(id).last().status, 0);
            return;
        }

        const int installedBefore = f.countNotices(id, 5, QStringLiteral("qidongyouxi"));
        const int noticesBefore = f.notices.size();
        const int requestsBefore = demo.requests().size();
        repairGame();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(proc), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(f.countNotices(id, 5, QStringLiteral("qidongyouxi")) > installedBefore,
                                 60000);
        QCOMPARE(f.status(id), QStringLiteral("5"));
        QCOMPARE(f.task(id).value(QStringLiteral("versionNo")), versionNo);
        QCOMPARE(versionNoIn(f.productDir(id) + QStringLiteral("/version.data")), versionNo);
        QCOMPARE(DemoService::filesBelow(f.installDir(id)), packedFiles(demo.filePath(package)));
        QVERIFY(!QFileInfo::exists(f.productDir(id) + QStringLiteral("/late.txt")));
        QVERIFY(!QFileInfo::exists(f.installDir(id) + QStringLiteral(".incoming")));
        if (step == QLatin1String("kept package"))
            QCOMPARE(demo.requests().size(), requestsBefore); // extracted again, not downloaded
        // The ended program is not reported as a failed step.
        for (const Notice &n : f.notices.mid(noticesBefore))
            QVERIFY2(n.status != 3 && n.status != 9, qPrintable(n.tips));
        QVERIFY(f.errors->isEmpty());
    }

    // A download that fills its disk stops with status 3 and says how much room it needs; it resumes from
    // the bytes it kept once there is room.
    void diskFullIsNamedAndTheDownloadResumes()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root (CI runs as root)");
        PipelineFixture f;
        const QString id = QStringLiteral("1002");
        SmallDisk disk;
        if (!disk.mount(f.productDir(id), QStringLiteral("2m")))
            QSKIP("this system does not let the test mount a tmpfs");
        const qint64 total = QFileInfo(demo.filePath(dragon)).size();

        f.createTask(id, demo.url(dragon), QStringLiteral("23"), QStringLiteral("2.3.0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("3"), 30000);
        QTRY_COMPARE(f.errors->count(), 1);
        const qint64 kept = f.packageBytes(id);
        QVERIFY(kept > 1000000 && kept < total);
        QCOMPARE(f.errors->at(0).at(1).toString(),
                 QStringLiteral("cipanyiman__") + tasks::formatSize(total - kept));
        QVERIFY(f.spaceWarnings->count() >= 1); // warned as soon as the size was known

        QVERIFY(disk.grow(QStringLiteral("16m")));
        f.createTask(id, demo.url(dragon), QStringLiteral("23"), QStringLiteral("2.3.0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        const QJsonArray requests = demo.requests();
        QCOMPARE(requests.last().toObject().value(QStringLiteral("range")).toString(),
                 QStringLiteral("bytes=%1-%2").arg(kept).arg(total));
        QVERIFY(QFileInfo::exists(f.installDir(id) + QStringLiteral("/bin/game.exe")));

        f.thread->wantManageThreadQuit();
        QTRY_VERIFY_WITH_TIMEOUT(f.thread->isFinished(), 20000);
    }
};

QTEST_GUILESS_MAIN(TestPipelineRecovery)
#include "test_pipeline_recovery.moc"
