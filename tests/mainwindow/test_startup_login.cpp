// The login check at start: a saved login is shown to the operator's service first. Valid: the storefront
// opens signed in. Rejected: the saved login is cleared and the embedded login page shows, where a sign-in
// opens the storefront. No answer: the storefront opens with the saved login, as it did before the check.
#include "MainWindowTestSupport.h"

#include "Resources/ResourceInit.h"
#include "bridge/JavascriptCallback.h"
#include "core/QApi.h"
#include "credentials/SavedLogin.h"
#include "ui/CWebPage.h"
#include "ui/LoginCheck.h"
#include "ui/LoginPage.h"
#include "ui/MorvuSDKKFWinApp.h"
#include "ui/StartupFlow.h"
#include "ui/WebEngineSwitches.h"

#include <QSignalSpy>
#include <QWebEngineView>

#include <memory>

using namespace mwtest;

namespace {

// Collects every top-level widget of type T; finds windows the startup flow made itself, to which
// the test holds no pointer.
template <typename T> QList<T *> topLevels()
{
    QList<T *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *typed = qobject_cast<T *>(widget))
            found << typed;
    }
    return found;
}

// Revealed means shown and at full opacity; a null window counts as not revealed.
bool revealed(MorvuSDKKFWinApp *window)
{
    return window && window->isVisible() && window->windowOpacity() == 1.0;
}

} // namespace

class TestStartupLogin : public QObject
{
    Q_OBJECT

    DemoService m_service;
    QTemporaryDir m_dir;

    // Destroys the flow, then any main windows and login pages left open, flushes deferred
    // deletions, and sets the service's login-check delay back to 0 in case a test changed it.
    void closeEverything(std::unique_ptr<StartupFlow> &flow)
    {
        flow.reset();
        qDeleteAll(topLevels<MorvuSDKKFWinApp>());
        qDeleteAll(topLevels<LoginPage>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(m_service.control("{\"checkLoginDelayMs\": 0}"));
    }

private slots:
    void initTestCase()
    {
        resources::init();
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_service.start(), "the demo service did not start");
        QVERIFY(writeConfig(m_dir.path(), m_service.apiHost()));
        useApplicationDir(m_dir.path());
        useStandinAdb();
        // A 1500 ms check timeout; noAnswerKeepsTheSavedLogin requires at least 1400 ms to pass
        // before the window appears.
        qputenv("LAUNCHER_TEST_LOGIN_CHECK_TIMEOUT_MS", "1500");
        QVERIFY(m_service.control("{\"reset\": true}"));
        // Registers MorvuSDKKFWinApp::openForEmbeddedLogin with JavascriptCallback; the
        // rejected-login test gets its storefront window through this path.
        JavascriptCallback::setLoginOpener(&MorvuSDKKFWinApp::openForEmbeddedLogin);
    }

    void validLoginOpensTheStorefrontSignedIn()
    {
        writeSavedLogin(QStringLiteral("10001"), QStringLiteral("demotoken10001"));
        auto flow = std::make_unique<StartupFlow>();
        // begin receives the same uid and token that were saved.
        flow->begin(QStringLiteral("10001"), QStringLiteral("demotoken10001"));
        QTRY_VERIFY_WITH_TIMEOUT(flow->mainWindow(), 15000);
        MorvuSDKKFWinApp *window = flow->mainWindow();
        QCOMPARE(window->currentAuthToken(), QStringLiteral("demotoken10001"));
        QCOMPARE(window->currentUid(), QStringLiteral("10001"));
        // A valid login lands on /app/pcbox; the URL is printed on failure.
        QVERIFY2(window->mainView()->url().path().endsWith(QStringLiteral("/app/pcbox")),
                 qPrintable(window->mainView()->url().toString()));
        QTRY_VERIFY_WITH_TIMEOUT(revealed(window), 30000);
        QVERIFY(topLevels<LoginPage>().isEmpty());
        QCOMPARE(readSavedLogin().value(QStringLiteral("token")), QStringLiteral("demotoken10001"));
        closeEverything(flow);
    }

    void rejectedLoginIsClearedAndTheLoginPageShows()
    {
        writeSavedLogin(QStringLiteral("10001"), QStringLiteral("expired-token"));
        auto flow = std::make_unique<StartupFlow>();
        flow->begin(QStringLiteral("10001"), QStringLiteral("expired-token"));
        // Rejection shows as a LoginPage appearing; by then the saved login must be gone and no
        // main window made.
        QTRY_VERIFY_WITH_TIMEOUT(!topLevels<LoginPage>().isEmpty(), 15000);
        QVERIFY(readSavedLogin().isEmpty());
        QVERIFY(!flow->mainWindow());
        LoginPage *page = topLevels<LoginPage>().first();
        QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), 20000);

        // Signing in there opens the storefront.
        QWebEnginePage *web = page->webView()->page();
        // Waits for the page's doAction, bridge and pageconfig before driving the jQuery form.
        QVERIFY(waitForJs(web, QStringLiteral("typeof window.doAction === 'function' && window.bridge && "
                                              "typeof pageconfig !== 'undefined'")));
        runJs(web, QStringLiteral("$('#username').val('demo'); $('#password').val('demo123');"
                                  "$('#agree').prop('checked', true); $('#submitBtn').click();"));
        // This window comes from the embedded login rather than flow->mainWindow(), so it is
        // looked up among top-level widgets.
        QTRY_COMPARE_WITH_TIMEOUT(topLevels<MorvuSDKKFWinApp>().size(), 1, 20000);
        MorvuSDKKFWinApp *window = topLevels<MorvuSDKKFWinApp>().first();
        QTRY_VERIFY_WITH_TIMEOUT(revealed(window), 30000);
        QVERIFY(!window->currentAuthToken().isEmpty());
        QTRY_VERIFY(!page->isVisible());
        closeEverything(flow);
        clearSavedLogin();
    }

    void noAnswerKeepsTheSavedLogin()
    {
        // A delay of -1 keeps the service from answering the check, so the 1500 ms client timeout
        // decides.
        QVERIFY(m_service.control("{\"checkLoginDelayMs\": -1}"));
        writeSavedLogin(QStringLiteral("10001"), QStringLiteral("offlinetoken"));
        auto flow = std::make_unique<StartupFlow>();
        QElapsedTimer clock;
        clock.start();
        flow->begin(QStringLiteral("10001"), QStringLiteral("offlinetoken"));
        QTRY_VERIFY_WITH_TIMEOUT(flow->mainWindow(), 15000);
        QVERIFY(clock.elapsed() >= 1400); // it waited for the answer first
        MorvuSDKKFWinApp *window = flow->mainWindow();
        const QUrl address = window->mainView()->url();
        // Without an answer the address is /app/gameLaucher with the saved token in the query,
        // unlike /app/pcbox after a valid answer.
        QVERIFY2(address.path().endsWith(QStringLiteral("/app/gameLaucher")), qPrintable(address.toString()));
        QVERIFY2(address.query().contains(QStringLiteral("authToken=offlinetoken&")),
                 qPrintable(address.toString()));
        QCOMPARE(window->currentAuthToken(), QStringLiteral("offlinetoken"));
        QTRY_VERIFY_WITH_TIMEOUT(revealed(window), 30000);
        QVERIFY(topLevels<LoginPage>().isEmpty());
        QCOMPARE(readSavedLogin().value(QStringLiteral("token")), QStringLiteral("offlinetoken"));
        closeEverything(flow);
        clearSavedLogin();
    }

    // A service that cannot be reached, or that fails, says nothing about the login.
    void unreachableOrFailingServiceIsNoAnswer_data()
    {
        QTest::addColumn<QString>("apiHost");
        // Port 1 on localhost, where the row expects nothing to listen.
        QTest::newRow("nothing listens") << QStringLiteral("http://127.0.0.1:1/");
        // SERVICE is replaced by the demo service's host below, giving a path on the running
        // service that the row expects to fail.
        QTest::newRow("error status") << QStringLiteral("SERVICE/no-such-place/");
    }

    void unreachableOrFailingServiceIsNoAnswer()
    {
        QFETCH(QString, apiHost);
        apiHost.replace(QStringLiteral("SERVICE"), m_service.apiHost());
        LoginCheck check;
        QSignalSpy answered(&check, &LoginCheck::answered);
        QSignalSpy noAnswer(&check, &LoginCheck::noAnswer);
        // A 10 s timeout inside the 12 s wait; both rows must end in exactly one noAnswer and no
        // answered.
        check.start(apiHost, QStringLiteral("demotoken10001"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(noAnswer.count(), 1, 12000);
        QCOMPARE(answered.count(), 0);
    }

    // Clears the application directory set in initTestCase.
    void cleanupTestCase() { platform::setApplicationDir(QString()); }
};

int main(int argc, char *argv[])
{
    // As the launcher starts: its switches before the first web view, web security on.
    webengine::applyLauncherSwitches();
    // Created after the switches are applied, as the comment above requires.
    QApplication app(argc, argv);
    TestStartupLogin test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup_login.moc"
