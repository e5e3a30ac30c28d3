// The embedded login page: its bootstrap, a sign-in it reports through the shared bridge object, the
// main window that sign-in opens, and the login page hidden once that window's storefront is ready.
#include "MainWindowTestSupport.h"

#include "Resources/ResourceInit.h"
#include "bridge/JavascriptCallback.h"
#include "core/QApi.h"
#include "credentials/SavedLogin.h"
#include "tasks/ManageThread.h"
#include "ui/CWebPage.h"
#include "ui/DialogPage.h"
#include "ui/LoginPage.h"
#include "ui/LoginWait.h"
#include "ui/MorvuSDKKFWinApp.h"

#include <QWebEngineView>

using namespace mwtest;

// Each slot drives a real login page or main window against the local demo service. initTestCase
// must run first, because it writes the config, points the application at the temporary directory
// and registers the login opener.
class TestEmbeddedLogin : public QObject
{
    Q_OBJECT

    DemoService m_service;
    // Serves as the application directory that holds the config and the saved login, and is
    // removed together with the test object.
    QTemporaryDir m_dir;

    // Scans the top-level widgets so that a window the sign-in opens on its own is counted too;
    // the tests use the result to require exactly one main window.
    static QList<MorvuSDKKFWinApp *> mainWindows()
    {
        QList<MorvuSDKKFWinApp *> windows;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *window = qobject_cast<MorvuSDKKFWinApp *>(widget))
                windows << window;
        }
        return windows;
    }

private slots:
    void initTestCase()
    {
        resources::init();
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_service.start(), "the demo service did not start");
        QVERIFY(writeConfig(m_dir.path(), m_service.apiHost()));
        useApplicationDir(m_dir.path());
        // Returns the demo service to its start state before any slot runs.
        QVERIFY(m_service.control("{\"reset\": true}"));
        // signInOpensTheStorefront expects a sign-in reported through the bridge to open a main
        // window, and this opener is what the bridge is given for that.
        JavascriptCallback::setLoginOpener(&MorvuSDKKFWinApp::openForEmbeddedLogin);
    }

    void signInOpensTheStorefront()
    {
        // Without a remembered login, the saved token compared later can only come from this
        // sign-in.
        clearSavedLogin();
        LoginPage page;
        QWebEnginePage *web = page.webView()->page();
        // Reading apiHost, productCode or pageconfig before the bridge and the page script exist
        // would return undefined.
        QVERIFY(waitForJs(web, QStringLiteral("typeof window.doAction === 'function' && window.bridge && "
                                              "typeof pageconfig !== 'undefined'")));
        QTRY_VERIFY(page.isVisible());
        QCOMPARE(page.size(), QSize(1200, 650));
        QCOMPARE(runJs(web, QStringLiteral("apiHost")).toString(), QApi::instance()->apiHost());
        QCOMPARE(runJs(web, QStringLiteral("productCode")).toString(), QApi::instance()->productCode);
        QVERIFY(waitForJs(web, QStringLiteral("deviceId === 'pcbox'")));
        QCOMPARE(runJs(web, QStringLiteral("pageconfig.referrer")).toString(), QApi::instance()->apiHost());
        // The bridge object is shared, so it must name this page as its owner; the window that the
        // sign-in opens must then point back to the same page.
        QCOMPARE(JavascriptCallback::instance()->pageOwner, &page);

        // Since no main window exists before the submit, the single one found afterwards is the
        // one the sign-in opened.
        QVERIFY(mainWindows().isEmpty());
        runJs(web, QStringLiteral("$('#username').val('demo'); $('#password').val('demo123');"
                                  "$('#agree').prop('checked', true); $('#submitBtn').click();"));
        QTRY_COMPARE_WITH_TIMEOUT(mainWindows().size(), 1, 20000);
        MorvuSDKKFWinApp *window = mainWindows().first();
        QCOMPARE(window->loginPageWindow, &page);

        // The saved login and the window keep the access token, not the ptToken.
        const QString token = window->currentAuthToken();
        QVERIFY(!token.isEmpty());
        QCOMPARE(window->currentUid(), QStringLiteral("10001"));
        QCOMPARE(readSavedLogin().value(QStringLiteral("token")), token);
        const QUrl address = window->mainView()->url();
        QCOMPARE(address.path(), QStringLiteral("//app/pcbox"));
        QVERIFY2(address.query().startsWith(QStringLiteral("from=pcapp&authToken=") + token +
                                            QStringLiteral("&productCode=")),
                 qPrintable(address.toString()));

        // Once the storefront is ready the window shows and the login page goes away.
        QTRY_VERIFY_WITH_TIMEOUT(window->windowOpacity() == 1.0 && window->isVisible(), 30000);
        // The login page is only hidden here; it lives on the stack and is destroyed when the slot
        // returns.
        QTRY_VERIFY(!page.isVisible());
        delete window;
        // Flushes the deleteLater calls made while the window was destroyed, so that no old window
        // is still listed by mainWindows() in the next slot.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A "loginSuccess" from a page of the main window signs that window in: still one main window with
    // one task manager, the saved login written, the storefront reloaded for the user, and the message
    // box's next request carrying the new token.
    void loginSuccessFromTheStorefrontKeepsOneWindow()
    {
        clearSavedLogin();
        auto *window = new MorvuSDKKFWinApp;
        window->loadMainPage(QString(), QString());
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(window->windowOpacity() == 1.0 && window->isVisible(), 30000);
        QWebEnginePage *store = window->mainView()->page();
        QVERIFY(waitForJs(store, QStringLiteral("document.body.dataset.ready === '1'")));
        // Creates the message box now, so that its page can later be checked for the new token.
        QWebEnginePage *messages = window->ensureMessageBox()->webView()->page();
        QVERIFY(
            waitForJs(messages, QStringLiteral("window.bridge && typeof loadMessageList === 'function'")));
        // Kept so that the sign-in can be shown to reuse this task manager rather than start
        // another.
        ManageThread *tasks = window->taskManager();
        QCOMPARE(mainWindows(), QList<MorvuSDKKFWinApp *>{window});

        runJs(store, QStringLiteral("doAction('loginSuccess', {uid: '10002', authToken: 'demotoken10002', "
                                    "ptToken: 'pt-2', username: 'star', nickName: 'Star', avatarUrl: ''})"));
        QTRY_COMPARE_WITH_TIMEOUT(window->currentAuthToken(), QStringLiteral("demotoken10002"), 20000);
        QCOMPARE(readSavedLogin().value(QStringLiteral("token")), QStringLiteral("demotoken10002"));
        QCOMPARE(readSavedLogin().value(QStringLiteral("uid")), QStringLiteral("10002"));

        // The storefront is loaded again, signed in.
        QTRY_VERIFY_WITH_TIMEOUT(
            window->mainView()->url().query().contains(QStringLiteral("authToken=demotoken10002")), 20000);
        QVERIFY(waitForJs(store, QStringLiteral("document.body.dataset.ready === '1' && window.BOOT.user && "
                                                "window.BOOT.user.uid === '10002'")));
        // Gives any second window the sign-in might open time to appear before the windows are
        // counted again.
        QTest::qWait(500);
        QCOMPARE(mainWindows(), QList<MorvuSDKKFWinApp *>{window});
        QCOMPARE(window->taskManager(), tasks);

        // The message box's next request carries the new token.
        runJs(messages,
              QStringLiteral("window.sentRequests = [];"
                             "$(document).ajaxSend(function (e, xhr, options) {"
                             "  window.sentRequests.push(options.url + ' ' + (options.data || '')); });"
                             "loadMessageList(); 1"));
        // The ajaxSend hook, installed before loadMessageList runs, records the URL and data of
        // each jQuery request, so the first entry is the request under test.
        QVERIFY(waitForJs(messages, QStringLiteral("window.sentRequests.length > 0")));
        QVERIFY(runJs(messages, QStringLiteral("window.sentRequests[0]"))
                    .toString()
                    .contains(QStringLiteral("authToken=demotoken10002")));

        // After signing out the pages hold no token any more.
        runJs(store, QStringLiteral("doAction('logout', {})"));
        QTRY_VERIFY_WITH_TIMEOUT(window->currentAuthToken().isEmpty(), 10000);
        // Sign-out must also clear the message page's global token, not only the window's copy.
        QVERIFY(waitForJs(messages, QStringLiteral("authToken === ''")));

        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Clears the saved login again, so that no later run starts signed in as user 10002.
        clearSavedLogin();
    }

    void windowActions()
    {
        LoginPage page;
        QTRY_VERIFY_WITH_TIMEOUT(page.isVisible(), 20000);
        // Calls the handler the page script would reach directly, so only the window_hide action
        // itself is tested.
        page.JS_mainPageEvent(QStringLiteral("window_hide"), QString());
        QVERIFY(!page.isVisible());
    }
};

// Creates the QApplication and runs the private slots in the order they are declared.
QTEST_MAIN(TestEmbeddedLogin)

#include "test_embedded_login.moc"
