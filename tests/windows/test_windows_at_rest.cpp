// Windows that are hidden do no work, and pages the user has not opened are not loaded: the wait
// screen's and the login dialog's animations run only while shown, the login dialog loads its page only
// when shown, a hidden game window's page is frozen, and a main window at rest has made no settings,
// download or message page and runs no timer.
#include "WindowsTestSupport.h"

#include "Resources/ResourceInit.h"
#include "credentials/SavedLogin.h"
#include "ui/CWebPage.h"
#include "ui/DialogPage.h"
#include "ui/LoginDialog.h"
#include "ui/LoginWait.h"
#include "ui/MorvuSDKKFWinApp.h"
#include "ui/PlayGame.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QWebEnginePage>

using namespace mwtest;

class TestWindowsAtRest : public QObject
{
    Q_OBJECT

    DemoService m_service;
    QTemporaryDir m_dir;

    // Long enough for several frames of every animation the windows have.
    static constexpr int SeveralFramesMs = 600;

private slots:
    void initTestCase()
    {
        resources::init();
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_service.start(), "the demo service did not start");
        QVERIFY(writeConfig(m_dir.path(), m_service.apiHost()));
        useApplicationDir(m_dir.path());
        useStandinAdb();
    }

    void cleanupTestCase()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearSavedLogin();
        platform::setApplicationDir(QString());
    }

    void waitScreenAnimatesOnlyWhileShown()
    {
        LoginWait wait;
        QVERIFY(!wait.animationRunning());
        const int first = wait.currentFrame();
        QTest::qWait(SeveralFramesMs);
        QCOMPARE(wait.currentFrame(), first);

        wait.show();
        QVERIFY(wait.animationRunning());
        QTRY_VERIFY(wait.currentFrame() != first);

        wait.hide();
        QVERIFY(!wait.animationRunning());
        const int stopped = wait.currentFrame();
        QTest::qWait(SeveralFramesMs);
        QCOMPARE(wait.currentFrame(), stopped);

        wait.show();
        QVERIFY(wait.animationRunning());
    }

    void loginDialogLoadsAndAnimatesOnlyWhileShown()
    {
        LoginDialog dialog;
        QSignalSpy loads(dialog.webView(), &QWebEngineView::loadStarted);
        QTest::qWait(SeveralFramesMs);
        QVERIFY(!dialog.loadingAnimationRunning());
        QCOMPARE(loads.count(), 0);
        QVERIFY(dialog.webView()->url().isEmpty());

        // Shown, it loads the sign-in page behind the animation, which ends with the first load.
        dialog.show();
        QVERIFY(dialog.loadingAnimationRunning());
        QTRY_VERIFY_WITH_TIMEOUT(dialog.webView()->isVisible(), 20000);
        QVERIFY(!dialog.loadingAnimationRunning());
        QVERIFY(dialog.webView()->url().path().endsWith(QLatin1String("/open/oauth")));
        QCOMPARE(loads.count(), 1);

        // Made ready for the next sign-in while hidden: nothing loads and nothing moves until shown.
        dialog.hide();
        dialog.loadLoginUrl();
        QTest::qWait(SeveralFramesMs);
        QVERIFY(!dialog.loadingAnimationRunning());
        QCOMPARE(loads.count(), 1);
        dialog.show();
        QVERIFY(dialog.loadingAnimationRunning());
        QTRY_COMPARE_WITH_TIMEOUT(loads.count(), 2, 20000);

        // Hidden in the middle of its load, the animation stops at once.
        dialog.hide();
        QVERIFY(!dialog.loadingAnimationRunning());
    }

    // The page of a hidden game window runs no timer at all; shown again it runs on.
    void gameWindowFrozenWhileHidden()
    {
        PlayGame game;
        game.loadGameUrl(m_service.apiHost() + QStringLiteral("/h5/starcatcher/index.html"));
        game.resize(700, 600);
        game.show();
        QWebEnginePage *page = game.webView()->page();
        QVERIFY(waitForJs(page, QStringLiteral("location.pathname.endsWith('/starcatcher/index.html') && "
                                               "document.readyState === 'complete'")));
        runJs(page,
              QStringLiteral("window.ticks = []; setInterval(function () { ticks.push(Date.now()); }, 50);"));
        QVERIFY(waitForJs(page, QStringLiteral("ticks.length > 3")));

        game.hide();
        QTRY_COMPARE(page->lifecycleState(), QWebEnginePage::LifecycleState::Frozen);
        const qint64 hiddenAt = QDateTime::currentMSecsSinceEpoch();
        // A hidden page that is not frozen still runs its timers about once a second.
        QTest::qWait(3000);
        const qint64 shownAt = QDateTime::currentMSecsSinceEpoch();
        game.show();
        QTRY_COMPARE(page->lifecycleState(), QWebEnginePage::LifecycleState::Active);

        const QString ticksWhileHidden =
            QStringLiteral("ticks.filter(function (t) { return t > %1 && t < %2; }).length")
                .arg(hiddenAt + 200)
                .arg(shownAt - 200);
        QCOMPARE(runJs(page, ticksWhileHidden).toInt(), 0);
        QVERIFY(waitForJs(
            page, QStringLiteral("ticks.filter(function (t) { return t > %1; }).length > 3").arg(shownAt)));
    }

    // A main window showing its storefront has made none of its secondary pages and runs no timer of its
    // own; the pages come when first opened.
    void mainWindowAtRest()
    {
        auto window = std::make_unique<MorvuSDKKFWinApp>();
        window->loadMainPage(QString(), QString());
        window->show();
        QTRY_VERIFY_WITH_TIMEOUT(window->windowOpacity() == 1.0 && !window->waitScreenWindow()->isVisible(),
                                 30000);
        QWebEnginePage *store = window->mainView()->page();
        QVERIFY(waitForJs(store, QStringLiteral("document.body.dataset.ready === '1'")));

        QVERIFY(!window->waitScreenWindow()->animationRunning());
        QVERIFY(!window->loginDialogWindow()->loadingAnimationRunning());
        QVERIFY(window->loginDialogWindow()->webView()->url().isEmpty());
        QTRY_VERIFY(!window->taskIconTimerRunning());
        QVERIFY(!window->settingsPage());
        QVERIFY(!window->downloadBox());
        QVERIFY(!window->messageBox());
        // One page in the main view: a page left behind keeps a web engine process of its own.
        QCOMPARE(window->mainView()->findChildren<QWebEnginePage *>().size(), 1);

        runJs(store, QStringLiteral("doAction('openSystemConf', {productId: '1001', startcmd: ''})"));
        QTRY_VERIFY(window->settingsPage() && window->settingsPage()->isVisible());
        QVERIFY(waitForJs(window->settingsPage()->webView()->page(),
                          QStringLiteral("typeof doAction === 'function' && !!window.bridge")));
        runJs(store, QStringLiteral("doAction('openWindow', {type: 'messageBox', title: 'm', width: 600, "
                                    "height: 400, modal: 0, fun: ''})"));
        QTRY_VERIFY(window->messageBox() && window->messageBox()->isVisible());
        QVERIFY(!window->downloadBox());

        window->settingsPage()->hide();
        window->messageBox()->hide();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestWindowsAtRest)
#include "test_windows_at_rest.moc"
