/*
 * Shows the sign-in web page in a fixed 1200 by 650 frameless window and drives that page through
 * the shared JavascriptCallback object. The constructor only starts loading the page from the
 * resources. Each finished load then wires the shared callback's signals to this window, claims
 * the callback as page owner, installs the bridge, pushes the service settings and language into
 * the page, and shows the window. Page events come back as named actions that minimise, hide,
 * maximise or quit, and the destructor gives up ownership of the shared callback.
 */
#include "ui/LoginPage.h"

#include "Resources/PageTexts.h"
#include "bridge/BridgeScripts.h"
#include "bridge/JavascriptCallback.h"
#include "bridge/JsCall.h"
#include "core/QApi.h"
#include "ui/CWebEnginePage.h"
#include "ui/PageBridge.h"

#include <QCoreApplication>
#include <QDebug>
#include <QIcon>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

LoginPage::LoginPage(QWidget *parent) : CFramelessWindow(parent)
{
    setObjectName(QStringLiteral("LoginPage"));
    setFixedSize(1200, 650);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setWindowIcon(QIcon(QStringLiteral(":/images/Resources/images/system.ico")));
    setWindowTitle(tr("请登录"));

    webEngineView = new QWebEngineView(this);
    webEngineView->setObjectName(QStringLiteral("webEngineView"));
    // The page is parented to the view, so it is destroyed together with the view.
    webEngineView->setPage(new CWebEnginePage(webEngineView));
    webEngineView->setGeometry(0, 0, 1200, 650);
    webEngineView->setFixedSize(1200, 650);
    webEngineView->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setCentralWidget(webEngineView);

    // The login page (qrc:) signs in against the operator's service, an origin of its own.
    webEngineView->page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                                                    true);
    pageBridge = new PageBridge(webEngineView->page(), QApi::instance()->apiHost(), this);
    connect(webEngineView, &QWebEngineView::loadFinished, this,
            &LoginPage::Webview_webEngineView_loadFinished);
    webEngineView->setUrl(QUrl(QStringLiteral("qrc:/html/Resources/html/loginPage.html")));
}

LoginPage::~LoginPage()
{
    JavascriptCallback *shared = JavascriptCallback::instance();
    // Ownership is released only while it still points at this window, so a later page that has
    // claimed the shared callback keeps it.
    if (shared->pageOwner == this)
        shared->pageOwner = nullptr;
}

void LoginPage::resetPage()
{
    webEngineView->page()->runJavaScript(QStringLiteral("resetPage();"));
}

void LoginPage::Webview_webEngineView_loadFinished(bool)
{
    qDebug() << "load";
    JavascriptCallback *shared = JavascriptCallback::instance();
    // The shared callback outlives any one page load. UniqueConnection stops a reload from
    // connecting the same slot a second time, which would make it run twice per signal.
    connect(shared, &JavascriptCallback::loginPageLoadSuccess, this,
            &LoginPage::loginPage_mainPageLoadSuccess, Qt::UniqueConnection);
    connect(shared, &JavascriptCallback::moveMainWindow, this, &LoginPage::JS_moveMainWindow,
            Qt::UniqueConnection);
    connect(shared, &JavascriptCallback::mainPageEvent, this, &LoginPage::JS_mainPageEvent,
            Qt::UniqueConnection);
    shared->pageOwner = this;
    // When the bridge cannot be installed, none of the scripts below run and the window is not
    // shown by this load.
    if (!pageBridge->installShared(shared))
        return;

    QApi *api = QApi::instance();
    QWebEnginePage *page = webEngineView->page();
    page->runJavaScript(
        QStringLiteral("new QWebChannel(qt.webChannelTransport, function(channel) {window.bridge = "
                       "channel.objects.bridge;pageInit(); deviceId=") +
        jscall::doubleQuoted(QStringLiteral("pcbox")) + QStringLiteral(" })"));
    page->runJavaScript(bridgescripts::actionScript() + QStringLiteral(";pageconfig.referrer=") +
                        jscall::doubleQuoted(api->apiHost()) + QStringLiteral(";checkPageAction();"));
    page->runJavaScript(QStringLiteral("apiHost=") + jscall::singleQuoted(api->apiHost()) +
                        QStringLiteral(";productCode=") + jscall::singleQuoted(api->productCode) +
                        QStringLiteral(";console.log(apiHost);"));
    // The page's texts come from this class's translation context.
    page->runJavaScript(jscall::call(
        QStringLiteral("setLanguage"),
        {pagetexts::languageArgument(pagetexts::table(QStringLiteral("LoginPage"), api->lang))}));
    // Every finished load, including a reload, resizes the window, recentres it and shows it.
    resize(1200, 650);
    centerOnScreen();
    show();
}

void LoginPage::JS_mainPageEvent(QString action, QString)
{
    // Actions other than these four are ignored, as is the second argument. window_close ends the
    // whole event loop with code 0 rather than closing only this window, and window_full toggles
    // between maximised and normal.
    if (action == QLatin1String("window_small"))
        showMinimized();
    else if (action == QLatin1String("window_hide"))
        hide();
    else if (action == QLatin1String("window_close"))
        QCoreApplication::exit(0);
    else if (action == QLatin1String("window_full"))
        isMaximized() ? showNormal() : showMaximized();
}

void LoginPage::JS_moveMainWindow()
{
    startSystemMove();
}

void LoginPage::loginPage_mainPageLoadSuccess(QString) {}

void LoginPage::Contols_closeButton_clicked()
{
    QCoreApplication::exit(0);
}

void LoginPage::Contols_smallButton_clicked()
{
    showMinimized();
}
