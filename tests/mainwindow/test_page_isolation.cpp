// Pages of another origin inside the launcher's pages (an advert, an embedded video) get nothing: with web
// security on, a frame of a second local service finds no bridge of its own or of its parent, its calls
// reach no native slot, and it cannot read the operator's service with the user's token. The same in every
// window with a page: the storefront, a dialog page, the H5 game window and the login dialog. Links to
// schemes a desktop handler would run are not followed.
#include "MainWindowTestSupport.h"
#include "SelfSignedCertificate.h"

#include "Resources/ResourceInit.h"
#include "bridge/JsCall.h"
#include "core/QApi.h"
#include "credentials/SavedLogin.h"
#include "ui/CWebPage.h"
#include "ui/DialogPage.h"
#include "ui/LoginDialog.h"
#include "ui/LoginWait.h"
#include "ui/MorvuSDKKFWinApp.h"
#include "ui/PlayGame.h"
#include "ui/WebEngineSwitches.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>

using namespace mwtest;

namespace {

QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&logMutex);
        logLines << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

bool logMentions(const QString &text)
{
    QMutexLocker lock(&logMutex);
    for (const QString &line : qAsConst(logLines)) {
        if (line.contains(text))
            return true;
    }
    return false;
}

// True when a bridge object logged a message holding text ("js event callback ...", "game page event ...").
bool bridgeReceived(const QString &text)
{
    QMutexLocker lock(&logMutex);
    for (const QString &line : qAsConst(logLines)) {
        if (line.contains(text) && line.contains(QLatin1String(" event")))
            return true;
    }
    return false;
}

} // namespace

// Records what would have gone to a desktop handler.
class HandlerRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestPageIsolation : public QObject
{
    Q_OBJECT

    DemoService m_service; // the operator
    DemoService m_other;   // another origin: another port of 127.0.0.1
    QTemporaryDir m_dir;
    MorvuSDKKFWinApp *m_window = nullptr;
    std::unique_ptr<PlayGame> m_game;
    HandlerRecorder m_handlers;

    QString probeAddress(const QString &marker) const
    {
        return m_other.apiHost() + QStringLiteral("/static/probe-frame.html?api=") + m_service.apiHost() +
               QStringLiteral("&token=demotoken10001&marker=") + marker;
    }

    // Puts the probe page of the other origin into page as a frame and returns what it reported.
    QJsonObject probe(QWebEnginePage *page, const QString &marker)
    {
        runJs(page, QStringLiteral("window.probeReports = [];"
                                   "window.addEventListener('message', function (e) {"
                                   "  if (typeof e.data === 'string' && e.data.indexOf('\"done\"') >= 0)"
                                   "    window.probeReports.push(e.data); });"
                                   "var probe = document.createElement('iframe');"
                                   "probe.src = ") +
                        jscall::singleQuoted(probeAddress(marker)) +
                        QStringLiteral(";document.body.appendChild(probe); 1"));
        if (!waitForJs(page, QStringLiteral("window.probeReports && window.probeReports.length > 0"), 30000))
            return {};
        const QString text = runJs(page, QStringLiteral("window.probeReports[0]")).toString();
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }

    QWebEnginePage *pageOf(const QString &window)
    {
        if (window == QLatin1String("storefront"))
            return m_window->mainView()->page();
        if (window == QLatin1String("dialog page"))
            return m_window->ensureMessageBox()->webView()->page();
        if (window == QLatin1String("game window"))
            return m_game->webView()->page();
        return m_window->loginDialogWindow()->webView()->page();
    }

private slots:
    void initTestCase()
    {
        resources::init();
        previousHandler = qInstallMessageHandler(recordMessage);
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_service.start(), "the demo service did not start");
        QVERIFY2(m_other.start(), "the second service did not start");
        QVERIFY(m_service.apiHost() != m_other.apiHost());
        QVERIFY(writeConfig(m_dir.path(), m_service.apiHost()));
        useApplicationDir(m_dir.path());
        useStandinAdb();
        QVERIFY(m_service.control("{\"reset\": true}"));
        QDesktopServices::setUrlHandler(QStringLiteral("morvutest"), &m_handlers, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_handlers, "open");

        // Signed in: the token is in the storefront's address and in the pages.
        writeSavedLogin(QStringLiteral("10001"), QStringLiteral("demotoken10001"));
        m_window = new MorvuSDKKFWinApp;
        m_window->loadMainPage(QStringLiteral("10001"), QStringLiteral("demotoken10001"));
        m_window->show();
        QTRY_VERIFY_WITH_TIMEOUT(
            m_window->windowOpacity() == 1.0 && !m_window->waitScreenWindow()->isVisible(), 30000);
        QVERIFY(
            waitForJs(m_window->mainView()->page(), QStringLiteral("document.body.dataset.ready === '1'")));
        QVERIFY(waitForJs(m_window->ensureMessageBox()->webView()->page(), QStringLiteral("window.bridge")));

        m_game = std::make_unique<PlayGame>();
        m_game->loadGameUrl(m_service.apiHost() + QStringLiteral("/h5/starcatcher/index.html"));
        m_game->setGameInfo(QStringLiteral("10001"), QStringLiteral("demo"), QStringLiteral("Demo"),
                            QString(), QString(), QStringLiteral("1005"), QStringLiteral("Star"),
                            QStringLiteral("pc42"), QStringLiteral("demotoken10001"), QString());
        m_game->resize(700, 600);
        m_game->show();
        QVERIFY(waitForJs(m_game->webView()->page(), QStringLiteral("window.bridge && window.h5Context")));

        m_window->loginDialogWindow()->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->loginDialogWindow()->webView()->isVisible(), 20000);
        QVERIFY(waitForJs(pageOf(QStringLiteral("login dialog")),
                          QStringLiteral("document.readyState === 'complete' && document.body")));
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("morvutest"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        m_game.reset();
        delete m_window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        clearSavedLogin();
        qInstallMessageHandler(previousHandler);
        platform::setApplicationDir(QString());
    }

    void frameOfAnotherOriginGetsNothing_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("windowHasBridge");
        QTest::newRow("storefront") << "storefront" << true;
        QTest::newRow("dialog page") << "dialog page" << true;
        QTest::newRow("game window") << "game window" << true;
        QTest::newRow("login dialog") << "login dialog" << false;
    }

    void frameOfAnotherOriginGetsNothing()
    {
        QFETCH(QString, window);
        QFETCH(bool, windowHasBridge);
        QWebEnginePage *page = pageOf(window);
        const QString marker = QStringLiteral("PROBE-") + QString(window).replace(QLatin1Char(' '), '-');

        const QJsonObject report = probe(page, marker);
        QVERIFY2(!report.isEmpty(), "the frame of the other origin did not report");
        const QString text = QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Compact));
        QCOMPARE(report.value(QStringLiteral("origin")).toString(), m_other.apiHost());

        // Nothing of its own, nothing of its parent's.
        QCOMPARE(report.value(QStringLiteral("ownBridge")).toString(), QStringLiteral("undefined"));
        QCOMPARE(report.value(QStringLiteral("ownQt")).toString(), QStringLiteral("undefined"));
        for (const char *key : {"parentBridge", "topBridge", "parentQt", "parentDoAction", "parentCallback",
                                "parentToken", "parentUrl"}) {
            QVERIFY2(report.value(QLatin1String(key)).toString().startsWith(QLatin1String("blocked")),
                     qPrintable(QLatin1String(key) + QStringLiteral(" in ") + text));
        }
        QCOMPARE(report.value(QStringLiteral("openerCallback")).toString(), QStringLiteral("none"));
        // Not even through the address it was loaded from.
        QCOMPARE(report.value(QStringLiteral("referrerHasToken")).toString(), QStringLiteral("false"));
        // The operator's service does not let it read the user's data, token or not.
        QVERIFY2(report.value(QStringLiteral("apiRead")).toString().startsWith(QLatin1String("blocked")),
                 qPrintable(text));

        // No call of the frame reached a native slot (every bridge logs what it receives).
        QTest::qWait(200);
        QVERIFY(!bridgeReceived(marker));

        // The window's own page keeps its bridge.
        QCOMPARE(runJs(page, QStringLiteral("typeof window.bridge === 'object' && window.bridge !== null"))
                     .toBool(),
                 windowHasBridge);
    }

    // The launcher's switches join whatever the engine is given already.
    void switchesJoinGivenFlags()
    {
        QCOMPARE(webengine::withLauncherSwitches(QByteArray()),
                 QByteArray("--enable-features=ReducedReferrerGranularity"));
        QCOMPARE(webengine::withLauncherSwitches("--no-sandbox --enable-features=A,B  --x"),
                 QByteArray("--no-sandbox --enable-features=A,B,ReducedReferrerGranularity --x"));
        QCOMPARE(webengine::withLauncherSwitches("--enable-features=ReducedReferrerGranularity"),
                 QByteArray("--enable-features=ReducedReferrerGranularity"));
    }

    // A page served over https with a certificate no one trusts is not shown: an operator's address taken
    // over on the network path must not get a page with a bridge in front of the player.
    void pageWithAnUntrustedCertificateIsRefused()
    {
        QTemporaryDir certDir;
        QVERIFY(certDir.isValid());
        const QStringList tls = testtls::selfSignedServiceArgs(certDir.path());
        QVERIFY2(!tls.isEmpty(), "openssl did not make a certificate");
        DemoService secure;
        QVERIFY2(secure.start(8 * 1024 * 1024, QStringLiteral(LAUNCHER_BINARY_DIR "/demo-data"), tls),
                 "the https service did not start");
        QVERIFY(secure.apiHost().startsWith(QLatin1String("https://")));

        CWebPage view;
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(QUrl(secure.apiHost() + QStringLiteral("/static/probe-frame.html")));
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 30000);
        QCOMPARE(loaded.first().first().toBool(), false);
        QVERIFY(logMentions(QStringLiteral("page refused: its certificate does not verify")));
        QVERIFY(runJs(view.page(), QStringLiteral("String(!!window.qt || !!window.bridge)")) !=
                QVariant(QStringLiteral("true")));
    }

    // A link to a scheme that a desktop handler would run, clicked by the user in a page, opens nothing.
    void customSchemeLinksOpenNothing()
    {
        QWebEnginePage *page = m_window->mainView()->page();
        m_handlers.opened.clear();
        runJs(page,
              QStringLiteral("var cover = document.createElement('a'); cover.href = 'morvutest://run/x';"
                             "cover.style = 'position:fixed;left:0;top:0;width:100%;height:100%;"
                             "z-index:99999;display:block;background:rgba(0,0,0,0.01)';"
                             "document.body.appendChild(cover); 1"));
        QWidget *target = m_window->mainView()->focusProxy();
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(640, 400));
        QTRY_VERIFY_WITH_TIMEOUT(logMentions(QStringLiteral("navigation refused: not a web address")), 10000);
        QTest::qWait(300);
        QVERIFY(m_handlers.opened.isEmpty());
        runJs(page, QStringLiteral("cover.remove(); 1"));
    }
};

int main(int argc, char *argv[])
{
    // As the launcher starts: its switches before the first web view.
    webengine::applyLauncherSwitches();
    QApplication app(argc, argv);
    TestPageIsolation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_page_isolation.moc"
