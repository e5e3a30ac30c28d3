// Getting out of broken states against the local operator service: a task database that is not a
// database, a damaged package, a launcher under a folder whose path holds "/install", a clear while the
// archiver works, and a disk that fills up during a download.
#include "DemoService.h"
#include "PipelineFixture.h"

#include "tasks/TaskFormat.h"

#include <QProcessEnvironment>

#include <unistd.h>

namespace {

const QString starV1 = QStringLiteral("games/star-expedition-1.0.0.zip");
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

    // Clearing the game while the archiver runs ends the archiver first; nothing of the game comes back.
    void clearDuringExtractionLeavesNothing()
    {
        QTemporaryDir standins;
        const QString pidFile = standins.filePath(QStringLiteral("archiver.pid"));
        {
            QFile script(standins.filePath(QStringLiteral("7z")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            // Extracts for real, then keeps writing into the install directory until it is ended.
            script.write(
                QStringLiteral("#!/bin/sh\necho $$ > '%1'\n"
                               "for a in \"$@\"; do case \"$a\" in -o*) dir=\"${a#-o}\";; esac; done\n"
                               "/usr/bin/7z \"$@\" > /dev/null\n"
                               "while :; do date > \"$dir/late.txt\"; sleep 0.05; done\n")
                    .arg(pidFile)
                    .toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(standins.path()) + ':' + path);
        struct RestorePath
        {
            QByteArray path;
            ~RestorePath() { qputenv("PATH", path); }
        } restore{path};

        PipelineFixture f;
        const QString id = QStringLiteral("1001");
        f.createTask(id, demo.url(starV1));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(f.installDir(id) + QStringLiteral("/late.txt")), 30000);
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        const QString proc = QStringLiteral("/proc/") + QString::fromLatin1(pid.readAll().trimmed());

        f.thread->clearGameData(id, false);
        const int noticesAfterClear = f.noticesOf(id).size();
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(proc), 10000);
        QTRY_VERIFY(!QFileInfo::exists(f.productDir(id)));
        QTest::qWait(300); // the archiver's end has been delivered by now
        QVERIFY(!QFileInfo::exists(f.productDir(id)));
        QVERIFY(!f.store->hasTask(id));
        QCOMPARE(f.noticesOf(id).size(), noticesAfterClear);
        QCOMPARE(f.noticesOf(id).last().status, 0);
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
