// The launcher's self-update against the local operator service: the storefront's "updateMainexe"
// reaches the main window, the build is fetched and checked, and the next start hands over to the
// updater.
#include "SelfSignedCertificate.h"
#include "WindowsTestSupport.h"

#include "Resources/ResourceInit.h"
#include "platform/UpdaterHandoff.h"
#include "tasks/FileHelpers.h"
#include "ui/LauncherUpdate.h"
#include "ui/MorvuSDKKFWinApp.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>

#include <unistd.h>

using namespace mwtest;
using namespace wintest;

// Tests the self-update through one main window shared by every test; the LauncherUpdate helper it
// makes on the first request stays as its child and is reused later. init resets the application
// folder, the service and the update folder before each test, so outcomes do not leak between
// rows.
class TestLauncherUpdate : public QObject
{
    Q_OBJECT

    DemoService m_service;
    // The application folder holds the configuration; installedProgramIsNotUpdated switches to
    // another folder, which init switches back from.
    QTemporaryDir m_dir;
    std::unique_ptr<MorvuSDKKFWinApp> m_window;
    // Address and MD5 of the launcher build the catalogue offers; the MD5 is stored in lower case
    // so every comparison below uses one case.
    QString m_url;
    QString m_md5;
    // Path of the build file this build tree made; its MD5 must equal the catalogue's, or the
    // download tests could not succeed.
    QString m_buildFile;

    // The update folder is wherever the waiting launcher is kept, so removing it removes the
    // build, its MD5 record and any leftovers.
    static QString updateDir() { return QFileInfo(platform::waitingLauncherPath()).absolutePath(); }

    // Hidden and system entries are listed too, so a leftover partial download would also make the
    // comparison fail.
    static QStringList updateDirEntries()
    {
        return QDir(updateDir())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // The waiting build and the record of its verified MD5.
    static QStringList waitingBuildFiles()
    {
        // After a successful download the update folder holds exactly these two names.
        return {QFileInfo(platform::waitingLauncherPath()).fileName(),
                QFileInfo(platform::waitingLauncherMd5Path()).fileName()};
    }

    // Lower-cased so it compares equal to m_md5.
    static QString md5Of(const QString &path) { return tasks::fileMd5Hex(path).toLower(); }

    // Sends "updateMainexe" as the storefront does; the download helper exists afterwards.
    LauncherUpdate *requestUpdate(const QString &url, const QString &md5)
    {
        m_window->JS_mainPageEvent(
            QStringLiteral("updateMainexe"),
            envelope(QStringLiteral("updateMainexe"), QStringLiteral("{\"url\":\"") + url +
                                                          QStringLiteral("\",\"md5\":\"") + md5 +
                                                          QStringLiteral("\"}")));
        // Returns the window's helper after the request; it is created by the first request and
        // reused by every later one.
        return m_window->findChild<LauncherUpdate *>();
    }

    LauncherUpdate *helper() const { return m_window->findChild<LauncherUpdate *>(); }

    void placeBuild(const QByteArray &content)
    {
        // Creates the update folder first, since init removes it before each test.
        QDir().mkpath(updateDir());
        QFile file(platform::waitingLauncherPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), qint64(content.size()));
    }

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        // True only when the file opens and every byte is written.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }

private slots:
    void initTestCase()
    {
        resources::init();
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_service.start(), "the demo service did not start");
        QVERIFY(writeConfig(m_dir.path(), m_service.apiHost()));
        useApplicationDir(m_dir.path());

        const QJsonObject launcher = getJson(m_service.apiHost() + QStringLiteral("/api/catalogue"))
                                         .value(QStringLiteral("launcher"))
                                         .toObject();
        m_url = launcher.value(QStringLiteral("url")).toString();
        m_md5 = launcher.value(QStringLiteral("md5")).toString().toLower();
        // The service offers the launcher build one version higher that this build tree makes.
        m_buildFile =
            QJsonDocument::fromJson(contentOf(QStringLiteral(LAUNCHER_BINARY_DIR "/app/launcher-next.json")))
                .object()
                .value(QStringLiteral("program"))
                .toString();
        QVERIFY(!m_url.isEmpty());
        QCOMPARE(m_md5.size(), 32);
        QCOMPARE(md5Of(m_buildFile), m_md5);

        // The window is made last, after the application folder and configuration are in place.
        m_window = std::make_unique<MorvuSDKKFWinApp>();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setApplicationDir(QString());
    }

    void init()
    {
        platform::setApplicationDir(m_dir.path());
        // The reset drops any throttle, fault or served-path record left by the previous test.
        QVERIFY(m_service.control("{\"reset\": true}"));
        tasks::removeDirRecursively(updateDir());
        QVERIFY(!QFileInfo::exists(updateDir()));
    }

    // A download ends with the checked build in place, or with no file at all and one log line.
    void downloadOutcome_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("md5");
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("staleBuild");
        QTest::addColumn<bool>("ready");
        // "own" and "OWN" are replaced in the test by m_md5 in lower and upper case, since data
        // functions run before the catalogue is known to the rows.
        const QString ownMd5 = QStringLiteral("own");
        QTest::newRow("matching MD5") << QString() << ownMd5 << QByteArray() << false << true;
        QTest::newRow("MD5 in upper case")
            << QString() << QStringLiteral("OWN") << QByteArray() << false << true;
        // Rows with staleBuild place an older file first; on success it is replaced, and on
        // failure the folder must end empty, so an old waiting build does not survive a failed
        // download either.
        QTest::newRow("replaces another waiting build")
            << QString() << ownMd5 << QByteArray() << true << true;
        QTest::newRow("other MD5") << QString() << QStringLiteral("0123456789abcdef0123456789abcdef")
                                   << QByteArray() << false << false;
        QTest::newRow("other MD5 after another waiting build")
            << QString() << QStringLiteral("0123456789abcdef0123456789abcdef") << QByteArray() << true
            << false;
        QTest::newRow("server error")
            << QString() << ownMd5 << QByteArray("{\"status\": 500}") << false << false;
        // The service cuts the connection after the given number of bytes, so the body arrives
        // incomplete.
        QTest::newRow("connection dropped halfway")
            << QString() << ownMd5 << QByteArray("{\"dropAfter\": 1000000}") << false << false;
        QTest::newRow("missing build")
            << QStringLiteral("/download/launcher/none.exe") << ownMd5 << QByteArray() << true << false;
    }

    void downloadOutcome()
    {
        QFETCH(QString, path);
        QFETCH(QString, md5);
        QFETCH(QByteArray, fault);
        QFETCH(bool, staleBuild);
        QFETCH(bool, ready);
        if (md5 == QLatin1String("own"))
            md5 = m_md5;
        else if (md5 == QLatin1String("OWN"))
            md5 = m_md5.toUpper();
        const QString url = path.isEmpty() ? m_url : m_service.apiHost() + path;
        if (!fault.isEmpty())
            QVERIFY(m_service.control(fault));
        if (staleBuild)
            placeBuild("an older build\n");

        // Collects warnings in the "launcher update" category; a failed download must log exactly
        // one, a successful one none.
        LogRecorder failures(QtWarningMsg, QStringLiteral("launcher update"));
        std::unique_ptr<QSignalSpy> finished;
        // When an earlier test already made the helper, the spy is attached before the request so
        // a quick finish cannot be missed.
        if (helper())
            finished = std::make_unique<QSignalSpy>(helper(), &LauncherUpdate::finished);
        LauncherUpdate *update = requestUpdate(url, md5);
        QVERIFY(update);
        // Otherwise this request made the helper, and it must still be running when the spy is
        // attached.
        if (!finished) {
            // The first request made the helper; it is running now and reports to a new spy.
            QVERIFY(update->isRunning());
            finished = std::make_unique<QSignalSpy>(update, &LauncherUpdate::finished);
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished->count(), 1, 30000);
        // The finished signal's boolean says whether a checked build is now waiting.
        QCOMPARE(finished->at(0).at(0).toBool(), ready);
        QVERIFY(!update->isRunning());

        if (ready) {
            QCOMPARE(updateDirEntries(), waitingBuildFiles());
            QCOMPARE(md5Of(platform::waitingLauncherPath()), m_md5);
            // The updater checks the build against the MD5 verified here.
            QCOMPARE(platform::readMd5Record(platform::waitingLauncherMd5Path()), m_md5);
            // The waiting build must be executable for the next start to run it.
            QVERIFY(QFileInfo(platform::waitingLauncherPath()).isExecutable());
            QVERIFY(failures.lines().isEmpty());
        } else {
            QCOMPARE(updateDirEntries(), QStringList());
            QCOMPARE(failures.lines().size(), 1);
        }
    }

    // A build offered over https with a certificate that does not verify is refused, and the log names
    // the certificate; the same build over http is accepted (see above).
    void selfSignedHttpsIsRefused()
    {
        QTemporaryDir certDir;
        // An empty list means openssl could not make the certificate, so the test stops there.
        const QStringList tls = testtls::selfSignedServiceArgs(certDir.path());
        QVERIFY2(!tls.isEmpty(), "openssl did not make a certificate");
        DemoService secure;
        QVERIFY2(secure.start(8 * 1024 * 1024, QStringLiteral(LAUNCHER_BINARY_DIR "/demo-data"), tls),
                 "the https service did not start");
        QVERIFY(secure.apiHost().startsWith(QLatin1String("https://")));

        LogRecorder failures(QtWarningMsg, QStringLiteral("launcher update"));
        // The same path as the http build, but on the https service, so only the transport
        // differs.
        const QString url = secure.apiHost() + QUrl(m_url).path();
        LauncherUpdate *update = requestUpdate(url, m_md5);
        QVERIFY(update);
        QSignalSpy finished(update, &LauncherUpdate::finished);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(updateDirEntries(), QStringList());
        QCOMPARE(failures.lines().size(), 1);
        // The single warning must name the certificate failure; the line itself is printed if it
        // does not.
        QVERIFY2(failures.lines().at(0).contains(QLatin1String("certificate not verified")),
                 qPrintable(failures.lines().at(0)));
    }

    // The build already waiting is not fetched again, whichever case the page writes its MD5 in.
    void presentBuildIsKept_data()
    {
        QTest::addColumn<bool>("upperCase");
        QTest::newRow("lower case") << false;
        QTest::newRow("upper case") << true;
    }

    void presentBuildIsKept()
    {
        QFETCH(bool, upperCase);
        // Places exactly the offered build, without an MD5 record.
        placeBuild(contentOf(m_buildFile));
        const QDateTime written = QFileInfo(platform::waitingLauncherPath()).lastModified();
        // The 20 ms pause makes a rewrite of the file show as a changed modification time.
        QTest::qWait(20);
        LauncherUpdate *update = requestUpdate(m_url, upperCase ? m_md5.toUpper() : m_md5);
        QVERIFY(update);
        // The decision to keep the present build is made during the request, so nothing runs
        // afterwards.
        QVERIFY(!update->isRunning());
        QTest::qWait(300);
        // The service never served the build path, so the build was not fetched again.
        QVERIFY(!servedPaths(m_service.apiHost()).contains(QUrl(m_url).path()));
        QCOMPARE(QFileInfo(platform::waitingLauncherPath()).lastModified(), written);
        QCOMPARE(md5Of(platform::waitingLauncherPath()), m_md5);
        // The request still writes the MD5 record for the build it kept.
        QCOMPARE(platform::readMd5Record(platform::waitingLauncherMd5Path()), m_md5);
    }

    // A build handed to the updater once (still waiting, or rolled back) is not fetched again.
    void buildTriedOnceIsNotFetchedAgain()
    {
        // The handed-over record holds the lower-case MD5 and the request sends it in upper case,
        // so the match must ignore case.
        QVERIFY(platform::writeMd5Record(platform::handedOverMd5Path(), m_md5));
        LogRecorder refusals(QtWarningMsg, QStringLiteral("launcher update"));
        LauncherUpdate *update = requestUpdate(m_url, m_md5.toUpper());
        QVERIFY(update);
        QVERIFY(!update->isRunning());
        QCOMPARE(refusals.lines().size(), 1);
        QTest::qWait(300);
        QVERIFY(servedPaths(m_service.apiHost()).isEmpty());
        QVERIFY(!QFileInfo::exists(platform::waitingLauncherPath()));
    }

    // An installed program belongs to the package manager: one log line, nothing fetched. The install
    // rules' marker says so even where the folder is writable, as it is for root.
    void installedProgramIsNotUpdated_data()
    {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("marker beside the program") << true << false;
        QTest::newRow("folder that cannot be written") << false << true;
    }

    void installedProgramIsNotUpdated()
    {
        QFETCH(bool, marker);
        QFETCH(bool, readOnly);
        if (readOnly && ::geteuid() == 0)
            QSKIP("every folder is writable for root");
        QTemporaryDir installed;
        QVERIFY(installed.isValid());
        // The folder is writable again before it is removed, however the test ends.
        const auto writableAgain = qScopeGuard([&] {
            QFile::setPermissions(installed.path(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        QVERIFY(writeConfig(installed.path(), m_service.apiHost()));
        if (marker)
            QVERIFY(writeFile(installed.filePath(platform::installedLayoutMarker()), QByteArray()));
        if (readOnly)
            QVERIFY(QFile::setPermissions(installed.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                QFileDevice::ReadOther |
                                                                QFileDevice::ExeOther));
        platform::setApplicationDir(installed.path());
        QVERIFY(!platform::isPortableLayout());
        // The update folder is cleared again, because it now lies under the new application
        // folder.
        tasks::removeDirRecursively(updateDir());

        // The skip is logged at debug level, so this recorder listens from QtDebugMsg upward.
        LogRecorder skipped(QtDebugMsg, QStringLiteral("launcher update"));
        LauncherUpdate *update = requestUpdate(m_url, m_md5);
        QVERIFY(update && !update->isRunning());
        QCOMPARE(skipped.lines().size(), 1);
        QVERIFY2(skipped.lines().at(0).contains(QLatin1String("package manager")),
                 qPrintable(skipped.lines().at(0)));
        QTest::qWait(300);
        QVERIFY(servedPaths(m_service.apiHost()).isEmpty());
        // The update folder is not even created.
        QVERIFY(!QFileInfo::exists(updateDir()));
    }

    // A request the launcher cannot check or should not fetch starts nothing and changes nothing.
    void unusableRequestsStartNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("md5");
        QTest::newRow("no MD5") << QStringLiteral("build") << QString();
        // An MD5 must be 32 hexadecimal digits, as the next row with 32 "z" characters also shows.
        QTest::newRow("MD5 too short") << QStringLiteral("build") << QStringLiteral("abc123");
        QTest::newRow("MD5 not hexadecimal") << QStringLiteral("build") << QStringLiteral("z").repeated(32);
        // A file: address is refused even with a valid MD5.
        QTest::newRow("local file") << QStringLiteral("file:///etc/hostname") << QStringLiteral("own");
        QTest::newRow("no address") << QString() << QStringLiteral("own");
    }

    void unusableRequestsStartNothing()
    {
        QFETCH(QString, url);
        QFETCH(QString, md5);
        // "build" and "own" are replaced with the catalogue's address and MD5 so that only the
        // other field is unusable.
        if (url == QLatin1String("build"))
            url = m_url;
        if (md5 == QLatin1String("own"))
            md5 = m_md5;
        // The older build placed here must still be in place afterwards, byte for byte.
        placeBuild("an older build\n");
        LogRecorder refusals(QtWarningMsg, QStringLiteral("launcher update"));
        LauncherUpdate *update = requestUpdate(url, md5);
        QVERIFY(update);
        QVERIFY(!update->isRunning());
        QCOMPARE(refusals.lines().size(), 1);
        QCOMPARE(contentOf(platform::waitingLauncherPath()), QByteArray("an older build\n"));
        QTest::qWait(300);
        QVERIFY(servedPaths(m_service.apiHost()).isEmpty());
    }

    // A second request while a download runs aborts the first; only the second's result is kept.
    void newerRequestAbortsTheRunningOne()
    {
        // Throttles the service so the first download is still running 700 ms in.
        QVERIFY(m_service.control("{\"throttle\": 1500000}"));
        LauncherUpdate *update = requestUpdate(m_url, m_md5);
        QVERIFY(update && update->isRunning());
        QSignalSpy finished(update, &LauncherUpdate::finished);
        // While the body arrives nothing stands where the updater looks.
        QTest::qWait(700);
        QVERIFY(update->isRunning());
        // The body is not written to the waiting path while it arrives, so a start during the
        // download finds no partial build.
        QVERIFY(!QFileInfo::exists(platform::waitingLauncherPath()));

        LogRecorder aborted(QtWarningMsg, QStringLiteral("launcher update"));
        // The second request reuses the same helper.
        QVERIFY(requestUpdate(m_url, m_md5) == update);
        // The first download's finished(false) and its warning are emitted within the second
        // request, which is already running when it returns.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(aborted.lines().size(), 1);
        QVERIFY(update->isRunning());

        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);
        QCOMPARE(finished.at(1).at(0).toBool(), true);
        QCOMPARE(updateDirEntries(), waitingBuildFiles());
        QCOMPARE(md5Of(platform::waitingLauncherPath()), m_md5);
        // The build path was served twice, once for the aborted download and once for the
        // completed one.
        QCOMPARE(servedPaths(m_service.apiHost()).count(QUrl(m_url).path()), 2);
    }
};

QTEST_MAIN(TestLauncherUpdate)
#include "test_launcher_update.moc"
