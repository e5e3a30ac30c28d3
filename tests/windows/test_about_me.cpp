// The About window: its version line, the version check, the links it opens and how the main window
// shows it.
#include "WindowsTestSupport.h"

#include "Resources/ResourceInit.h"
#include "core/QApi.h"
#include "platform/UpdaterHandoff.h"
#include "ui/AboutMe.h"
#include "ui/LauncherUpdate.h"
#include "ui/MorvuSDKKFWinApp.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace mwtest;
using namespace wintest;

// Runs all About-window tests against one demo service, one temporary application folder and one
// browser object; initTestCase writes the configuration once, and cleanup removes the install
// marker after each test so an installed layout does not leak into the next.
class TestAboutMe : public QObject
{
    Q_OBJECT

    DemoService m_service;
    // Serves as the program's application folder: it holds the written configuration and, for some
    // checkVersion rows, the install marker.
    QTemporaryDir m_dir;
    // Made only after the configuration is in place; the links tests read the addresses it records
    // in opened.
    std::unique_ptr<BrowserStandIn> m_browser;

    // While this file exists, platform::isPortableLayout() reports false, as the checkVersion test
    // confirms.
    QString installedMarkerPath() const { return m_dir.filePath(platform::installedLayoutMarker()); }

    // Scans every top-level widget, so a test can tell whether the main window made a new About
    // window or reused one.
    static QList<AboutMe *> aboutWindows()
    {
        QList<AboutMe *> found;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *about = qobject_cast<AboutMe *>(window))
                found << about;
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        resources::init();
        QVERIFY(m_dir.isValid());
        // The service answers the version check; the links are only handed to the browser stand-in.
        QVERIFY2(m_service.start(), "the demo service did not start");
        QVERIFY(
            writeConfig(m_dir.path(), m_service.apiHost(),
                        QStringLiteral("\"productCode\": \"pc42\", \"website\": \"http://site.test/home\"")));
        useApplicationDir(m_dir.path());
        // Confirms the written configuration was picked up before any window is made; the link
        // addresses below depend on "pc42".
        QCOMPARE(QApi::instance()->productCode, QStringLiteral("pc42"));
        m_browser = std::make_unique<BrowserStandIn>();
    }

    void cleanupTestCase()
    {
        m_browser.reset();
        // Destroys objects scheduled with deleteLater while the application still runs; the
        // application folder is then cleared so nothing later uses the removed temporary folder.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setApplicationDir(QString());
    }

    void cleanup() { QFile::remove(installedMarkerPath()); }

    // Name, version and the version check; the window is small and fixed.
    void showsNameAndVersion()
    {
        AboutMe about;
        about.show();
        // Equal minimum and maximum sizes mean the user cannot resize the window.
        QCOMPARE(about.size(), QSize(320, 440));
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QCOMPARE(about.windowTitle(), QStringLiteral("aboutUs"));
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("appName"))->text(), QStringLiteral("Test Box"));
        // 114 is the build number that the version checks below compare catalogue entries against.
        QCOMPARE(about.findChild<QLabel *>(QStringLiteral("versionNo"))->text(),
                 QStringLiteral("Version Standard 1.1.4 - 114"));
        QVERIFY(!about.findChild<QLabel *>(QStringLiteral("logo"))->pixmap(Qt::ReturnByValue).isNull());

        auto *tips = about.findChild<QLabel *>(QStringLiteral("versionTips"));
        QVERIFY(!tips->isVisible());
        about.findChild<QPushButton *>(QStringLiteral("checkVersion"))->click();
        QVERIFY(tips->isVisible());
        // Waits until the answer from the service replaces the "checkingVersion" text, whatever
        // that answer is.
        QTRY_VERIFY(tips->text() != QLatin1String("checkingVersion"));

        about.findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        QVERIFY(!about.isVisible());
        about.show();
        QVERIFY(tips->isVisible()); // shown once, it stays
    }

    // The check asks the operator's catalogue for the current launcher build: "up to date" only when it
    // is not newer; a newer build is asked for (the main window fetches it) and announced. An installed
    // program leaves a newer build to the package manager and asks for nothing.
    void checkVersion_data()
    {
        // Each row gives the control JSON sent after the reset (empty means only the reset),
        // whether the install marker is placed, the expected tip and whether launcherUpdateFound
        // is expected.
        QTest::addColumn<QByteArray>("service");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<bool>("fetch");
        QTest::newRow("same version")
            << QByteArray("{\"launcherVersionNo\": \"114\"}") << false << "isLastest" << false;
        QTest::newRow("older version")
            << QByteArray("{\"launcherVersionNo\": \"99\"}") << false << "isLastest" << false;
        // An empty row leaves the reset service as is; its default catalogue offers a launcher
        // newer than 114, which is what the tip and the fetch expect.
        QTest::newRow("newer build") << QByteArray() << false << "newVersionDownloading" << true;
        QTest::newRow("newer build, installed program")
            << QByteArray() << true << "newVersionFromPackageManager" << false;
        QTest::newRow("same version, installed program")
            << QByteArray("{\"launcherVersionNo\": \"114\"}") << true << "isLastest" << false;
        // Makes the service answer status 500 for paths under /api/, so the catalogue request
        // fails and no update is announced.
        QTest::newRow("service fails") << QByteArray("{\"status\": 500, \"pathPrefix\": \"/api/\"}") << false
                                       << "checkVersionFailed" << false;
    }

    void checkVersion()
    {
        QFETCH(QByteArray, service);
        QFETCH(bool, installed);
        QFETCH(QString, tip);
        QFETCH(bool, fetch);
        // The reset comes first so that settings from an earlier row, such as a version or a
        // failure, do not carry over.
        QVERIFY(m_service.control("{\"reset\": true}"));
        if (!service.isEmpty())
            QVERIFY(m_service.control(service));
        // Reads the catalogue directly to learn the url and md5 that launcherUpdateFound must
        // carry.
        const QJsonObject launcher = getJson(m_service.apiHost() + QStringLiteral("/api/catalogue"))
                                         .value(QStringLiteral("launcher"))
                                         .toObject();
        // The install rules' marker makes this folder an installed program's, even for root.
        if (installed) {
            QFile marker(installedMarkerPath());
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }
        // Checks that the marker has taken effect before the window is made, so the row tests the
        // intended layout.
        QCOMPARE(platform::isPortableLayout(), !installed);

        AboutMe about;
        about.show();
        // The spy is made before the click so that a signal emitted during the check cannot be
        // missed.
        QSignalSpy found(&about, &AboutMe::launcherUpdateFound);
        auto *tips = about.findChild<QLabel *>(QStringLiteral("versionTips"));
        about.findChild<QPushButton *>(QStringLiteral("checkVersion"))->click();
        // The checking text is set at once by the click, before any answer arrives.
        QCOMPARE(tips->text(), QStringLiteral("checkingVersion"));
        QTRY_COMPARE_WITH_TIMEOUT(tips->text(), tip, 20000);
        QCOMPARE(found.count(), fetch ? 1 : 0);
        if (fetch) {
            // The signal's first argument is the build address and the second its MD5, both as the
            // catalogue gives them.
            QCOMPARE(found.at(0).at(0).toString(), launcher.value(QStringLiteral("url")).toString());
            QCOMPARE(found.at(0).at(1).toString(), launcher.value(QStringLiteral("md5")).toString());
        }
    }

    // What a catalogue says about the launcher build, compared with this program's version 114.
    void catalogueAnswers_data()
    {
        QTest::addColumn<QByteArray>("catalogue");
        QTest::addColumn<int>("answer");
        // The enum values are stored as ints so they can go into a test data column.
        const auto newer = int(LauncherVersionCheck::Answer::NewerBuild);
        const auto upToDate = int(LauncherVersionCheck::Answer::UpToDate);
        const auto failed = int(LauncherVersionCheck::Answer::Failed);
        const QByteArray build = "\"url\": \"http://h/l\", \"md5\": \"0123456789abcdef0123456789abcdef\"";
        // 115 above 114 with an address and MD5 gives NewerBuild, and the Build out-parameter is
        // filled.
        QTest::newRow("newer") << QByteArray("{\"launcher\": {\"versionNo\": \"115\", " + build + "}}")
                               << newer;
        QTest::newRow("same") << QByteArray("{\"launcher\": {\"versionNo\": \"114\", " + build + "}}")
                              << upToDate;
        // "9" is compared as a number, so it counts as older than 114; no address is needed when
        // the build is not newer.
        QTest::newRow("older") << QByteArray("{\"launcher\": {\"versionNo\": \"9\"}}") << upToDate;
        // A newer version without an address cannot be fetched, so it counts as a failed check
        // rather than up to date.
        QTest::newRow("newer without address")
            << QByteArray("{\"launcher\": {\"versionNo\": \"200\"}}") << failed;
        // A dotted version is not a whole number and is refused; a JSON number, as in the next
        // row, is accepted.
        QTest::newRow("version not a number")
            << QByteArray("{\"launcher\": {\"versionNo\": \"1.1.5\", " + build + "}}") << failed;
        QTest::newRow("version as a number")
            << QByteArray("{\"launcher\": {\"versionNo\": 115, " + build + "}}") << newer;
        QTest::newRow("no launcher entry") << QByteArray("{\"games\": []}") << failed;
        QTest::newRow("launcher null") << QByteArray("{\"launcher\": null}") << failed;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << failed;
    }

    void catalogueAnswers()
    {
        QFETCH(QByteArray, catalogue);
        QFETCH(int, answer);
        LauncherVersionCheck::Build build;
        // The Build fields are compared only for NewerBuild, the one answer for which the test
        // expects them filled.
        QCOMPARE(int(LauncherVersionCheck::answerFor(catalogue, 114, &build)), answer);
        if (answer == int(LauncherVersionCheck::Answer::NewerBuild)) {
            QCOMPARE(build.versionNo, 115);
            QCOMPARE(build.url, QStringLiteral("http://h/l"));
        }
    }

    // From the main window a newer build found by the check is fetched like the storefront's "updateMainexe".
    void newerBuildIsFetchedByTheMainWindow()
    {
        // The throttle slows the download enough that the helper is still running when the test
        // looks for it.
        QVERIFY(m_service.control("{\"reset\": true, \"throttle\": 1000000}"));
        {
            MorvuSDKKFWinApp window;
            window.openAbountMe();
            QCOMPARE(aboutWindows().size(), 1);
            aboutWindows().first()->findChild<QPushButton *>(QStringLiteral("checkVersion"))->click();
            // Waits up to 20 s for the main window to own a running LauncherUpdate child, i.e. the
            // found build was handed on for fetching.
            QTRY_VERIFY_WITH_TIMEOUT(window.findChild<LauncherUpdate *>() &&
                                         window.findChild<LauncherUpdate *>()->isRunning(),
                                     20000);
        }
        // The window's deferred deletions are processed before the service reset, so nothing of it
        // is still active when later tests start.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_service.control("{\"reset\": true}"));
    }

    // Each link opens its page in the browser, the product code included as it is, even when empty.
    void links_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("productCode");
        QTest::addColumn<QString>("address");
        // Expected addresses are apiHost + "//agreement/show/type/" + n + "/productCode/" + code,
        // where n is 1 to 4 depending on the button.
        const QString agreement = m_service.apiHost() + QStringLiteral("//agreement/show/type/");
        // The web-site link opens the "website" address from the configuration as it stands.
        QTest::newRow("web site") << "linkButton1"
                                  << "pc42"
                                  << "http://site.test/home";
        QTest::newRow("privacy") << "linkButton1_2"
                                 << "pc42" << agreement + QStringLiteral("2/productCode/pc42");
        QTest::newRow("agreement") << "linkButton1_3"
                                   << "pc42" << agreement + QStringLiteral("1/productCode/pc42");
        QTest::newRow("information") << "linkButton1_4"
                                     << "pc42" << agreement + QStringLiteral("3/productCode/pc42");
        QTest::newRow("sharing list") << "linkButton1_5"
                                      << "pc42" << agreement + QStringLiteral("4/productCode/pc42");
        // An empty product code still produces the address, ending in "productCode/".
        QTest::newRow("no product code")
            << "linkButton1_3" << QString() << agreement + QStringLiteral("1/productCode/");
    }

    void links()
    {
        QFETCH(QString, button);
        QFETCH(QString, productCode);
        QFETCH(QString, address);
        AboutMe about;
        // The product code used in the links comes from the user context set here, not from the
        // configuration.
        about.setUserContext(QStringLiteral("10001"), productCode, QStringLiteral("tok"));
        // Cleared before the click so that exactly the one address opened by this button is
        // counted.
        m_browser->opened.clear();
        about.findChild<QPushButton *>(button)->click();
        QCOMPARE(m_browser->opened.size(), 1);
        QCOMPARE(m_browser->opened.first().toString(), address);
    }

    // The main window makes the About window on first use, with its product code, and shows the same
    // window again later.
    void shownByTheMainWindow()
    {
        MorvuSDKKFWinApp window;
        // Builds the message as the storefront page sends it, so the same dispatch path is used.
        const QString open = envelope(QStringLiteral("openAboutme"));
        window.JS_mainPageEvent(QStringLiteral("openAboutme"), open);
        QCOMPARE(aboutWindows().size(), 1);
        // A QPointer becomes null if the window is deleted, so the later comparison would catch a
        // window destroyed on close.
        QPointer<AboutMe> about = aboutWindows().first();
        QTRY_VERIFY(about->isVisible());
        QCOMPARE(about->productCode, QStringLiteral("pc42"));
        about->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        QVERIFY(!about->isVisible());

        window.openAbountMe();
        // Reopening must reuse the closed window rather than make a second one.
        QCOMPARE(aboutWindows(), QList<AboutMe *>{about.data()});
        QTRY_VERIFY(about->isVisible());
        // The fade-in runs to an opacity of 1.0 again on each reopening.
        QTRY_COMPARE(about->windowOpacity(), 1.0);
    }
};

QTEST_MAIN(TestAboutMe)
#include "test_about_me.moc"
