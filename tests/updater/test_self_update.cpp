// Self-update end to end with two real launcher builds: this build (version N) and the one the build
// tree makes one version higher (N + 1), which the local operator service offers. Each case runs copies
// of the programs in a folder of its own, as an installation in the portable layout.
#include "../mainwindow/MainWindowTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

#include <csignal>

using namespace mwtest;

namespace {

// The build paths and version codes come from compile definitions. The versions are turned into
// decimal strings so they compare directly with the versionNo values read from the catalogue and
// captured from the log.
const QString launcherBuild = QStringLiteral(LAUNCHER_PROGRAM);
const QString nextBuild = QStringLiteral(NEXT_LAUNCHER_PROGRAM);
const QString updaterBuild = QStringLiteral(UPDATER_PROGRAM);
const QString launcherVersion = QString::number(LAUNCHER_VERSION_CODE);
const QString nextVersion = QString::number(NEXT_LAUNCHER_VERSION_CODE);

// Starting a launcher with WebEngine on a loaded machine may take long; these bound every wait.
constexpr int StorefrontMs = 120000;
// Bounds only the wait for the launcher to fetch and store the offered build in
// updatesToTheNextBuild.
constexpr int DownloadMs = 180000;

// Returns an empty array when the file is missing or unreadable, so the comparisons that use it
// fail instead of aborting.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the whole file through the hash and returns 32 lower-case hex digits. A missing or
// unreadable file yields an empty string, which never equals a real digest.
QString md5Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// One installation: the launcher, the updater and the translations copied into a folder with its config.
class Installation
{
public:
    // m_ok covers only the copies of the two programs and the config. The translation copies are
    // not checked, so a missing .qm file does not make the installation invalid.
    Installation(const QString &dir, const QString &apiHost, const QString &productCode) : m_dir(dir)
    {
        QDir().mkpath(dir);
        m_ok = QFile::copy(launcherBuild, program()) &&
               QFile::copy(updaterBuild, dir + QStringLiteral("/morvupcbox_updater"));
        for (const QString &lang : {QStringLiteral("zh"), QStringLiteral("us")}) {
            const QString name = QStringLiteral("/Translation_") + lang + QStringLiteral(".qm");
            QFile::copy(QFileInfo(launcherBuild).absolutePath() + name, dir + name);
        }
        // The productCode comes from newInstallation and differs for each installation and each
        // test process.
        m_ok = m_ok && writeConfig(dir, apiHost,
                                   QStringLiteral("\"single\": \"1\", \"productCode\": \"") + productCode +
                                       QStringLiteral("\""));
    }

    // Kills everything still running from the folder, so a failed case cannot leave a launcher or
    // updater behind for the next one.
    ~Installation() { endEveryProcess(); }

    bool isValid() const { return m_ok; }
    QString dir() const { return m_dir; }
    QString program() const { return m_dir + QStringLiteral("/morvupcbox"); }
    // Where the downloaded build waits; placeWaitingBuild writes its MD5 record beside it with an
    // added ".md5".
    QString waiting() const { return m_dir + QStringLiteral("/Data/update/launcher"); }

    // Starts the installed launcher in workDir; the process ends with the test's QProcess.
    QProcess *start(const QString &workDir)
    {
        auto *process = new QProcess;
        // m_runs owns the QProcess, so it is deleted with the installation after endEveryProcess
        // has waited for it.
        m_runs.emplace_back(process);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Dropped so a value set in the test's own environment cannot reach the launcher. The XDG
        // folders below keep each installation's cache, config and data away from the real home
        // and from the other installations.
        env.remove(QStringLiteral("LAUNCHER_APP_DIR"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir + QStringLiteral("/home-cache"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir + QStringLiteral("/home-config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir + QStringLiteral("/home-data"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(workDir);
        // Stderr appears in the test output; stdout stays in the QProcess and is never read.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program(), QStringList());
        return process;
    }

    // Joins every *.log under Data/logs. The iteration order is not defined, so callers only
    // search or count substrings. A missing folder gives an empty string.
    QString log() const
    {
        QString text;
        QDirIterator it(m_dir + QStringLiteral("/Data/logs"), {QStringLiteral("*.log")}, QDir::Files);
        while (it.hasNext())
            text += QString::fromUtf8(contentOf(it.next()));
        return text;
    }

    int count(const QString &needle) const { return log().count(needle); }

    // Re-reads all logs on each poll. qWaitFor processes events between checks and returns false
    // if the count is not reached in time.
    bool waitForLog(const QString &needle, int times, int timeoutMs) const
    {
        return QTest::qWaitFor([&] { return count(needle) >= times; }, timeoutMs);
    }

    // The processes whose program lives in this installation (a replaced program reads "... (deleted)").
    QList<qint64> processes() const
    {
        QList<qint64> found;
        // The trailing slash keeps ".../install1" from matching a process running from
        // ".../install10". /proc entries whose exe link cannot be read give an empty target and
        // are skipped.
        const QString prefix = QDir(m_dir).canonicalPath() + QLatin1Char('/');
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numeric = false;
            const qint64 pid = entry.toLongLong(&numeric);
            if (numeric && QFileInfo(QStringLiteral("/proc/") + entry + QStringLiteral("/exe"))
                               .symLinkTarget()
                               .startsWith(prefix))
                found << pid;
        }
        return found;
    }

    // The launchers running from this installation (the updater may still be finishing).
    QList<qint64> launchers() const
    {
        QList<qint64> found;
        // The exact match excludes the updater and any other program in the same folder. The "
        // (deleted)" form still counts a launcher whose file was replaced while it ran.
        const QString path = QFileInfo(program()).canonicalFilePath();
        for (qint64 pid : processes()) {
            const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
            if (exe == path || exe == path + QStringLiteral(" (deleted)"))
                found << pid;
        }
        return found;
    }

    void endEveryProcess()
    {
        // At most 50 rounds of 200 ms, about 10 s: SIGTERM for the first 20 rounds (about 4 s),
        // then SIGKILL. The list is rebuilt each round, so a process started in the meantime is
        // caught too.
        for (int round = 0; round < 50 && !processes().isEmpty(); ++round) {
            for (qint64 pid : processes())
                ::kill(static_cast<pid_t>(pid), round < 20 ? SIGTERM : SIGKILL);
            QTest::qWait(200);
        }
        // Collects the end of each QProcess this installation started before they are destroyed.
        for (auto &run : m_runs)
            run->waitForFinished(5000);
    }

private:
    const QString m_dir;
    bool m_ok = false;
    // Every process started through start(); they are never removed before destruction.
    std::vector<std::unique_ptr<QProcess>> m_runs;
};

// The storefront addresses the launcher loaded, each naming the version that loaded it.
QStringList storefrontVersions(const QString &log)
{
    // Captures the digits after versionNo= in each quoted url of a gameLaucher address. For
    // example, `url ".../app/gameLaucher?x=1&versionNo=7"` adds "7". Matches are returned in
    // log-text order.
    QStringList versions;
    static const QRegularExpression address(
        QStringLiteral("url \"[^\"]*/app/gameLaucher\\?[^\"]*versionNo=(\\d+)"));
    auto it = address.globalMatch(log);
    while (it.hasNext())
        versions << it.next().captured(1);
    return versions;
}

} // namespace

// One demo service and one temporary root serve every case. init resets the service before each
// case.
class TestSelfUpdate : public QObject
{
    Q_OBJECT

    DemoService m_service;
    // Holds all installN and elsewhereN folders and is removed with the test object.
    QTemporaryDir m_root;
    int m_count = 0;
    // Computed once in initTestCase from the N + 1 build and checked against what the catalogue
    // offers.
    QString m_nextMd5;

    std::unique_ptr<Installation> newInstallation()
    {
        // With test process 4242, the second installation is "install2" with product code
        // "self-update-4242-2".
        ++m_count;
        auto installation = std::make_unique<Installation>(
            m_root.filePath(QStringLiteral("install%1").arg(m_count)), m_service.apiHost(),
            QStringLiteral("self-update-%1-%2").arg(QCoreApplication::applicationPid()).arg(m_count));
        return installation;
    }

    QString newWorkDir()
    {
        // Uses the current m_count, so it pairs with the most recent installation. The path is
        // canonical because the /proc cwd link compared later is canonical, even if the temporary
        // root sits behind a symlink.
        const QString dir = m_root.filePath(QStringLiteral("elsewhere%1").arg(m_count));
        QDir().mkpath(dir);
        return QDir(dir).canonicalPath();
    }

    // The MD5 written need not match content: changedBuildChangesNothing passes a digest of
    // something else. The record ends with a newline.
    static void placeWaitingBuild(const Installation &installation, const QByteArray &content,
                                  const QString &md5)
    {
        QDir().mkpath(QFileInfo(installation.waiting()).absolutePath());
        QFile file(installation.waiting());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), qint64(content.size()));
        file.close();
        QFile record(installation.waiting() + QStringLiteral(".md5"));
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write(md5.toLatin1() + '\n');
    }

    // Starts the installation's launcher from another folder: it hands over and ends with -1.
    static void startAndHandOver(Installation &installation, const QString &workDir)
    {
        QProcess *run = installation.start(workDir);
        QVERIFY(run->waitForFinished(StorefrontMs));
        QCOMPARE(run->exitStatus(), QProcess::NormalExit);
        // An exit with -1 is reported as 255, because only the low 8 bits of the status reach the
        // parent. A count of exactly 1 shows that the hand-over happened once.
        QCOMPARE(run->exitCode(), 255);
        QCOMPARE(installation.count(QStringLiteral("hand over to the updater")), 1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // QVERIFY2 prints the path of any program that is missing or not executable.
        for (const QString &program : {launcherBuild, nextBuild, updaterBuild})
            QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
        QVERIFY2(m_service.start(), "the demo service did not start");
        const QJsonObject launcher = QJsonDocument::fromJson([&] {
                                         QNetworkAccessManager network;
                                         QNetworkReply *reply = network.get(QNetworkRequest(
                                             QUrl(m_service.apiHost() + QStringLiteral("/api/catalogue"))));
                                         // Spins the event loop for up to 30 s. If the reply never
                                         // finishes, the body is empty, the JSON object is empty
                                         // and both comparisons below fail.
                                         QTest::qWaitFor([reply] { return reply->isFinished(); }, 30000);
                                         const QByteArray body = reply->readAll();
                                         reply->deleteLater();
                                         return body;
                                     }())
                                         .object()
                                         .value(QStringLiteral("launcher"))
                                         .toObject();
        m_nextMd5 = md5Of(nextBuild);
        // The service must offer exactly the N + 1 build under test, by version and MD5; otherwise
        // every update case would test something else.
        QCOMPARE(launcher.value(QStringLiteral("versionNo")).toString(), nextVersion);
        QCOMPARE(launcher.value(QStringLiteral("md5")).toString(), m_nextMd5);
    }

    // Resets the service so an offer switched on in one case does not carry into the next.
    void init() { QVERIFY(m_service.control("{\"reset\": true}")); }

    // The storefront offers N + 1, N fetches it and is closed; started again from another folder it hands
    // over, the updater installs N + 1 and starts it there, and N + 1 reaches its storefront.
    void updatesToTheNextBuild()
    {
        auto installation = newInstallation();
        QVERIFY(installation->isValid());
        // Taken before the update so the kept ".previous" file can be matched against it
        // afterwards.
        const QString oldMd5 = md5Of(installation->program());

        QVERIFY(m_service.control("{\"offerLauncherUpdate\": true}"));
        installation->start(installation->dir());
        QVERIFY2(
            installation->waitForLog(QStringLiteral("launcher update ready for the updater"), 1, DownloadMs),
            qPrintable(installation->log()));
        QCOMPARE(md5Of(installation->waiting()), m_nextMd5);
        // The first launcher is closed after the download, so the second start finds the waiting
        // build.
        installation->endEveryProcess();
        QVERIFY(m_service.control("{\"offerLauncherUpdate\": false}"));

        const QString elsewhere = newWorkDir();
        startAndHandOver(*installation, elsewhere);
        // 150 s covers the hand-over, the install and the new build reaching its storefront.
        QVERIFY2(
            installation->waitForLog(QStringLiteral("updater: the new build is up"), 1, StorefrontMs + 30000),
            qPrintable(installation->log()));

        QCOMPARE(md5Of(installation->program()), m_nextMd5);
        QVERIFY(QFileInfo(installation->program()).isExecutable());
        // The old program is kept beside the new one as ".previous"; the waiting file and its
        // Data/update folder are gone.
        QCOMPARE(md5Of(installation->program() + QStringLiteral(".previous")), oldMd5);
        QVERIFY(!QFileInfo::exists(installation->waiting()));
        QVERIFY(!QFileInfo::exists(QFileInfo(installation->waiting()).absolutePath()));
        // The version the running build announces is N + 1 (the About window shows the same numbers).
        QCOMPARE(storefrontVersions(installation->log()), (QStringList{launcherVersion, nextVersion}));
        const QList<qint64> running = installation->launchers();
        QCOMPARE(running.size(), 1);
        // The single remaining launcher runs in the folder the old one was started from, not in
        // the installation folder.
        QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(running.first())).symLinkTarget(), elsewhere);
    }

    // A waiting build whose MD5 no longer matches is deleted and the old launcher starts unchanged.
    void changedBuildChangesNothing()
    {
        auto installation = newInstallation();
        QVERIFY(installation->isValid());
        const QString oldMd5 = md5Of(installation->program());
        // The fixed digest differs from the content's real MD5.
        placeWaitingBuild(*installation, contentOf(nextBuild),
                          QStringLiteral("0123456789abcdef0123456789abcdef"));

        startAndHandOver(*installation, newWorkDir());
        QVERIFY2(installation->waitForLog(QStringLiteral("storefront revealed"), 1, StorefrontMs + 30000),
                 qPrintable(installation->log()));
        QVERIFY(installation->log().contains(QStringLiteral("- deleted, the launcher starts unchanged")));
        QCOMPARE(md5Of(installation->program()), oldMd5);
        QVERIFY(!QFileInfo::exists(installation->waiting()));
        // Only one storefront load, by version N.
        QCOMPARE(storefrontVersions(installation->log()), QStringList{launcherVersion});
    }

    // A new build that ends at once is replaced by the previous one, which starts; it is not tried again.
    void buildThatEndsAtOnceIsRolledBack()
    {
        auto installation = newInstallation();
        QVERIFY(installation->isValid());
        const QString oldMd5 = md5Of(installation->program());
        // A script that exits with 3. Its own MD5 is recorded, so it passes the check and is
        // installed before it fails.
        const QByteArray broken("#!/bin/sh\nexit 3\n");
        placeWaitingBuild(
            *installation, broken,
            QString::fromLatin1(QCryptographicHash::hash(broken, QCryptographicHash::Md5).toHex()));

        startAndHandOver(*installation, newWorkDir());
        QVERIFY2(installation->waitForLog(QStringLiteral("storefront revealed"), 1, StorefrontMs + 30000),
                 qPrintable(installation->log()));
        const QString log = installation->log();
        QVERIFY(log.contains(QStringLiteral("updater: the new build ended before its storefront came up")));
        QVERIFY(log.contains(QStringLiteral("updater: the previous build is back")));
        QCOMPARE(md5Of(installation->program()), oldMd5);
        QVERIFY(QFileInfo(installation->program()).isExecutable());
        QCOMPARE(storefrontVersions(log), QStringList{launcherVersion});
        // Still one hand-over: after the roll-back the launcher does not pass the build to the
        // updater again.
        QCOMPARE(installation->count(QStringLiteral("hand over to the updater")), 1);
    }

    // A build the updater cannot put in place stays waiting, and the launcher does not hand it over again.
    void unappliableBuildIsHandedOverOnce()
    {
        auto installation = newInstallation();
        QVERIFY(installation->isValid());
        const QString oldMd5 = md5Of(installation->program());
        placeWaitingBuild(*installation, contentOf(nextBuild), m_nextMd5);
        // Something in the way of the new file beside the program.
        QVERIFY(QDir().mkpath(installation->program() + QStringLiteral(".new/in-the-way")));

        startAndHandOver(*installation, newWorkDir());
        QVERIFY2(installation->waitForLog(QStringLiteral("storefront revealed"), 1, StorefrontMs + 30000),
                 qPrintable(installation->log()));
        const QString log = installation->log();
        QVERIFY(log.contains(QStringLiteral("updater: cannot place the new build beside")));
        QVERIFY(log.contains(QStringLiteral("was handed to the updater once already; not again")));
        QCOMPARE(installation->count(QStringLiteral("hand over to the updater")), 1);
        // The updater tried to install once, and the waiting build stays for a later attempt.
        QCOMPARE(installation->count(QStringLiteral("updater: installing")), 1);
        QCOMPARE(md5Of(installation->program()), oldMd5);
        QVERIFY(QFileInfo::exists(installation->waiting()));
        // Exactly one launcher, the old one, runs after the failed install.
        QCOMPARE(installation->launchers().size(), 1);
    }
};

// Builds the application object and runs each private slot as a test case, with init before each.
QTEST_MAIN(TestSelfUpdate)
#include "test_self_update.moc"
