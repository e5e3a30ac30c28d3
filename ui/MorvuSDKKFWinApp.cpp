/*
 * Holds the launcher's main window. It is a fixed-size frameless window whose web view shows the
 * storefront and talks to it through a page bridge, and it is wired by signals to a task-manager
 * thread and a device thread. It also owns lazily created secondary pages, a wait screen and a
 * login dialog. A sign-in sets the user fields, saves the login and shares the token with the task
 * manager and open pages; then loadPage or loadMainPage loads the storefront at zero opacity, and
 * the page's load-success call reveals the window once per load. Closing either hides the window
 * to the tray, or asks both threads to quit and leaves the process when the last one finishes.
 */
#include "ui/MorvuSDKKFWinApp.h"

#include "bridge/BridgeScripts.h"
#include "bridge/JavascriptCallback.h"
#include "bridge/JsCall.h"
#include "core/QApi.h"
#include "credentials/SavedLogin.h"
#include "devices/AdbThread.h"
#include "platform/ApplicationDir.h"
#include "platform/UpdaterHandoff.h"
#include "tasks/ManageThread.h"
#include "tasks/TaskPaths.h"
#include "ui/CWebEnginePage.h"
#include "ui/CWebPage.h"
#include "ui/DialogPage.h"
#include "ui/Intervals.h"
#include "ui/LoginDialog.h"
#include "ui/LoginPage.h"
#include "ui/LoginWait.h"
#include "ui/NativeMessage.h"
#include "ui/PageBridge.h"
#include "ui/ReservedHostBlocker.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {
constexpr int FormWidth = 1280;
constexpr int FormHeight = 730;
} // namespace

MorvuSDKKFWinApp::MorvuSDKKFWinApp() : CFramelessWindow(nullptr)
{
    // The static pointer now names this window, so sign-ins reported later by any page go to it
    // instead of opening another window.
    currentMainWindow() = this;
    buildForm();
    setAttribute(Qt::WA_TranslucentBackground);
    firstShowPending = true;

    // The dialog reports a finished sign-in through setUserInfo, connected below, and setUserInfo
    // in turn makes the dialog reload its page for the next sign-in.
    loginDialog = new LoginDialog(this);
    QApi *api = QApi::instance();
    setWindowTitle(api->appName);

    // The view made its page already; a second one would leave the first alive, with a web engine
    // process of its own, for nothing.
    auto *page = qobject_cast<CWebEnginePage *>(mainWebView->page());
    Q_ASSERT(page);
    ReservedHostBlocker::installOn(page->profile());
    // The bridge is tied to the view's existing page, so installBridge can run it after every
    // finished load.
    pageBridge = new PageBridge(page, api->apiHost(), this);

    connect(mainWebView, &QWebEngineView::loadFinished, this,
            &MorvuSDKKFWinApp::Webview_mainWebView_loadFinished);
    connect(mainWebView, &QWebEngineView::loadProgress, this,
            &MorvuSDKKFWinApp::Webview_mainWebView_loadProgress);
    connect(loginDialog, &LoginDialog::setUserInfo, this, &MorvuSDKKFWinApp::setUserInfo);

    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // An https page never runs scripts fetched over plain http, which anyone on the way could replace.
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);

    // Started by wakeTaskIconTimer when there is something to do, stopped by checkTaskIcon when not.
    taskIconTimer = new QTimer(this);
    connect(taskIconTimer, &QTimer::timeout, this, &MorvuSDKKFWinApp::checkTaskIcon);
    taskIconTimer->setInterval(intervals::TaskIconTickMs);

    // The task manager is created and wired before the device thread, because wireDeviceBridge
    // also connects the two threads to each other and needs manageThread to exist.
    manageThread = new ManageThread(this);
    wireTaskManager();
    // The thread starts with whatever token the window holds at construction. loadPage and
    // shareAuthToken hand it each later token.
    manageThread->setAuthToken(authToken);
    manageThread->start(QThread::InheritPriority);

    adbThread = new AdbThread(this);
    wireDeviceBridge();
    adbThread->start(QThread::InheritPriority);

    connect(api, &QApi::systemConfHasUpate, this, &MorvuSDKKFWinApp::systemConfHasUpate);
}

MorvuSDKKFWinApp::~MorvuSDKKFWinApp()
{
    qDebug() << "__destory";
    releaseDialogPages();
    releaseAboutDialog();
    // Game windows live only as long as the window that opened them.
    for (const QPointer<CFramelessWindow> &game : qAsConst(playGames))
        delete game.data();
    playGames.clear();
    // The wait lasts at most 65 seconds. If the thread is still running after that, a warning is
    // logged and destruction carries on.
    if (manageThread && manageThread->isRunning()) {
        // Normally the exit path has waited for the thread already; a window destroyed without it must
        // still not destroy a running thread.
        emit wantManageThreadQuit();
        if (!manageThread->wait(65000))
            qWarning("task manager thread did not finish");
    }
    // The bridge's own destructor asks its thread to quit and waits for it.
    delete adbThread;
    adbThread = nullptr;
    // The login dialog is a child, and deleting it explicitly removes it from the children list.
    // waitScreen has no parent, so it is deleted only here; delete on a null pointer does nothing.
    delete loginDialog;
    delete waitScreen;
}

void MorvuSDKKFWinApp::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MorvuSDKKFWinAppClass"));
    setWindowModality(Qt::NonModal);
    // Minimum and maximum equal the initial size, so the window cannot be resized away from 1280
    // by 730.
    resize(FormWidth, FormHeight);
    setMinimumSize(FormWidth, FormHeight);
    setMaximumSize(FormWidth, FormHeight);
    QFont font;
    font.setFamily(QStringLiteral("Microsoft YaHei"));
    setFont(font);
    QIcon icon;
    icon.addFile(QStringLiteral(":/images/icon.ico"), QSize(), QIcon::Normal, QIcon::Off);
    setWindowIcon(icon);
    setStyleSheet(QStringLiteral("QMainWindow#MorvuSDKKFWinAppClass{\n\tborder-radius:6px\n}"));
    setWindowTitle(QCoreApplication::translate("MorvuSDKKFWinAppClass", "appName"));

    centralWidgetArea = new QWidget(this);
    centralWidgetArea->setObjectName(QStringLiteral("centralWidget"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHorizontalStretch(0);
    policy.setVerticalStretch(0);
    policy.setHeightForWidth(centralWidgetArea->sizePolicy().hasHeightForWidth());
    centralWidgetArea->setSizePolicy(policy);
    centralWidgetArea->setMinimumSize(FormWidth, FormHeight);
    centralWidgetArea->setMaximumSize(FormWidth, FormHeight);
    centralWidgetArea->setStyleSheet(QStringLiteral("QWidget#centralWidget{\n\tborder-radius:6px;\n}"));
    auto *layout = new QVBoxLayout(centralWidgetArea);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    mainWebView = new CWebPage(centralWidgetArea);
    mainWebView->setObjectName(QStringLiteral("mainWebView"));
    mainWebView->setMinimumSize(FormWidth, FormHeight);
    mainWebView->setMaximumSize(FormWidth, FormHeight);
    mainWebView->setStyleSheet(
        QStringLiteral("QWebEngineView#mainWebView{\n\tborder:0;\n\tborder-radius:6px;\n}"));
    mainWebView->setUrl(QUrl(QStringLiteral("about:blank")));
    layout->addWidget(mainWebView);
    setCentralWidget(centralWidgetArea);
    QMetaObject::connectSlotsByName(this);
}

void MorvuSDKKFWinApp::wireTaskManager()
{
    ManageThread *tasks = manageThread;
    // The window reaches the task manager only through these signal and slot pairs, and the
    // thread's reports come back to window slots.
    connect(this, &MorvuSDKKFWinApp::wantManageThreadQuit, tasks, &ManageThread::wantManageThreadQuit);
    connect(tasks, &QThread::finished, this, &MorvuSDKKFWinApp::manageThreadHasFinished);
    connect(this, &MorvuSDKKFWinApp::manageThreadPackageMd5, tasks, &ManageThread::expectPackageMd5);
    connect(this, &MorvuSDKKFWinApp::manageThreadCrateTask, tasks, &ManageThread::createTask);
    connect(this, &MorvuSDKKFWinApp::checkLocalGameResource, tasks, &ManageThread::checkLocalGameResource);
    connect(this, &MorvuSDKKFWinApp::manageThreadRecheckInstall, tasks, &ManageThread::recheckInstall);
    connect(this, &MorvuSDKKFWinApp::addGameToMy, tasks, &ManageThread::addGameToMy);
    connect(this, &MorvuSDKKFWinApp::manageThreadPauseTask, tasks, &ManageThread::pauseTask);
    connect(this, &MorvuSDKKFWinApp::manageThreadStartApp, tasks, &ManageThread::manageThreadStartApp);
    connect(this, &MorvuSDKKFWinApp::manageThreadUpdateGame, tasks, &ManageThread::updateGame);
    connect(this, &MorvuSDKKFWinApp::manageThreadCrateHasInstallTask, tasks,
            &ManageThread::createHasInstallTask);
    connect(tasks, &ManageThread::updateDownloadTaskStatus, this, &MorvuSDKKFWinApp::changeDownload_status);
    connect(this, &MorvuSDKKFWinApp::clearHistoryGameData, tasks, &ManageThread::clearHistoryGameData);
    connect(tasks, &ManageThread::runSystemPageFun, this, &MorvuSDKKFWinApp::runSystemPageFun);
    connect(tasks, &ManageThread::spaceWarn, this, &MorvuSDKKFWinApp::spaceWarn);
    connect(tasks, &ManageThread::spaceWarnOnlyTips, this, &MorvuSDKKFWinApp::spaceWarnOnlyTips);
    connect(tasks, &ManageThread::runMainPageFunc, this, &MorvuSDKKFWinApp::runMainPageFunc);
    connect(tasks, &ManageThread::updateDownloadTaskError, this, &MorvuSDKKFWinApp::changeDownload_error);
    connect(tasks, &ManageThread::mainWindowMini, this, &MorvuSDKKFWinApp::Contols_miniButton_clicked);
    connect(this, &MorvuSDKKFWinApp::setProductTop, tasks, &ManageThread::setProductTop);
    connect(this, &MorvuSDKKFWinApp::deleteMyGame, tasks, &ManageThread::deleteMyGame);
    connect(this, &MorvuSDKKFWinApp::checkLocalProductIds, tasks, &ManageThread::checkLocalProductIds);
    connect(this, &MorvuSDKKFWinApp::checkLocalProductAll, tasks, &ManageThread::checkLocalProductAll);
    connect(this, &MorvuSDKKFWinApp::deleteDownLoadTask, tasks, &ManageThread::deleteDownLoadTask);
    connect(tasks, &ManageThread::updateLocalProductStatus, this,
            &MorvuSDKKFWinApp::updateLocalProductStatus);
    connect(tasks, &ManageThread::clearAutoUpdateKey, this, &MorvuSDKKFWinApp::clearAutoUpdateKey);
}

void MorvuSDKKFWinApp::wireDeviceBridge()
{
    AdbThread *adb = adbThread;
    connect(this, &MorvuSDKKFWinApp::checkDevices, adb, &AdbThread::checkDevices);
    connect(this, &MorvuSDKKFWinApp::changeDefaultDevice, adb, &AdbThread::changeDefaultDevice);
    connect(this, &MorvuSDKKFWinApp::adbStartAndroidApp, adb, &AdbThread::adbStartAndroidApp);
    connect(this, &MorvuSDKKFWinApp::wantAdbThreadQuit, adb, &AdbThread::wantAdbThreadQuit);
    connect(adb, &AdbThread::changeUSBStatus, this, &MorvuSDKKFWinApp::changeUSBStatus);
    connect(adb, &AdbThread::getUSBdevices, this, &MorvuSDKKFWinApp::setUSBdevices);
    connect(adb, &AdbThread::choseDefaultDevice, this, &MorvuSDKKFWinApp::choseDefaultDevice);
    connect(adb, &AdbThread::updateDownloadTaskStatus, this, &MorvuSDKKFWinApp::changeDownload_status);
    // The threads are also wired to each other. The task manager asks the device thread whether a
    // device can take an install, and the device thread reports the install status straight back
    // to it.
    connect(manageThread, &ManageThread::checkDeviceCanInstall, adb, &AdbThread::checkDeviceCanInstall);
    connect(adb, &AdbThread::installStatus, manageThread, &ManageThread::changeInstallStatus);
    connect(adb, &QThread::finished, this, &MorvuSDKKFWinApp::adbThreadHasFinished);
}

void MorvuSDKKFWinApp::wireDialogPage(DialogPage *page)
{
    ManageThread *tasks = manageThread;
    // The settings page's own rows, then what the download and message pages send as well.
    connect(page, &DialogPage::openAbountMe, this, &MorvuSDKKFWinApp::openAbountMe);
    connect(page, &DialogPage::clearCache, this, &MorvuSDKKFWinApp::clearCache);
    connect(page, &DialogPage::clearLocalGameData, tasks, &ManageThread::clearGameData);
    connect(page, &DialogPage::manageThreadCrateHasInstallTask, tasks, &ManageThread::createHasInstallTask);
    connect(page, &DialogPage::clearUnreadMessage, this, &MorvuSDKKFWinApp::clearUnreadMessage);
    // The page's signal carries eight values, so the lambda fills the last two arguments of
    // createTask with empty strings.
    connect(page, &DialogPage::manageThreadCrateTask, tasks,
            [tasks](QString productId, QString productName, QString url, QString start, QString install,
                    QString logo, QString platform, QString package) {
                tasks->createTask(productId, productName, url, start, install, logo, platform, package,
                                  QString(), QString());
            });
    connect(page, &DialogPage::manageThreadPauseTask, tasks, &ManageThread::pauseTask);
    connect(page, &DialogPage::manageThreadStartApp, tasks, &ManageThread::manageThreadStartApp);
    connect(page, &DialogPage::adbStartAndroidApp, this, &MorvuSDKKFWinApp::adbStartAndroidApp);
    connect(page, &DialogPage::checkLocalProductIds, tasks, &ManageThread::checkLocalProductIds);
    connect(page, &DialogPage::checkLocalProductAll, tasks, &ManageThread::checkLocalProductAll);
    connect(page, &DialogPage::deleteDownLoadTask, tasks, &ManageThread::deleteDownLoadTask);
}

DialogPage *MorvuSDKKFWinApp::createDialogPage(const QString &pageFile, const QString &title)
{
    auto *page = new DialogPage;
    // Dialog pages have no parent and stay on top of other windows. Each page gets the token that
    // is current when it is created, and shareAuthToken refreshes it later.
    page->setWindowFlags(page->windowFlags() | Qt::WindowStaysOnTopHint);
    page->setPageContext(QApi::instance()->productCode, authToken);
    page->setWindowTitle(title);
    wireDialogPage(page);
    page->loadPageUrl(QStringLiteral("qrc:/html/Resources/html/") + pageFile);
    return page;
}

void MorvuSDKKFWinApp::releaseDialogPages()
{
    // Each pointer is cleared even when it was already null, so createDialogPage makes fresh pages
    // on next use. deleteLater lets a page that is still handling an event finish first.
    for (QPointer<DialogPage> *page : {&messageBoxPage, &downloadBoxPage, &systemConfPage}) {
        if (*page)
            (*page)->deleteLater();
        *page = nullptr;
    }
}

void MorvuSDKKFWinApp::loadMainPage(QString loginUid, QString token)
{
    QApi *api = QApi::instance();
    const QString address = api->gameLaucherUrl() + QStringLiteral("?productCode=") + api->productCode +
                            QStringLiteral("&versionNo=") + QString::number(api->versionCode()) +
                            QStringLiteral("&authToken=") + token + QStringLiteral("&channelCode=") +
                            api->channelCode + QStringLiteral("&lang=") + api->lang +
                            QStringLiteral("&theme=") + api->theme;
    // The saved login stays the window's login: the About window, game windows and the task manager
    // need its token as much as the storefront does.
    uid = loginUid;
    loadPage(address, token);
    // The window stays transparent behind the wait screen until JS_mainPageLoadSuccess reveals it.
    setWindowOpacity(0.0);

    // The wait screen is made once and then reused, so its progress connection exists only once,
    // however often this runs.
    if (!waitScreen) {
        waitScreen = new LoginWait;
        connect(this, &MorvuSDKKFWinApp::waitPageUpdateProgress, waitScreen,
                &LoginWait::waitPageUpdateProgress);
    }
    waitScreen->show();
    // Only the window type bits are replaced with Tool; masking with WindowType_Mask keeps every
    // other flag.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);

    if (!loadTimeoutTimer) {
        loadTimeoutTimer = new QTimer(this);
        loadTimeoutTimer->setSingleShot(true);
        connect(loadTimeoutTimer, &QTimer::timeout, this, &MorvuSDKKFWinApp::loadMainPageTimeout);
    }
    // start restarts a running timer, so each call allows a full timeout from now.
    // JS_mainPageLoadSuccess stops the timer on the first successful load.
    loadTimeoutTimer->start(intervals::loadMainPageTimeoutMs());
}

void MorvuSDKKFWinApp::loadPage(QString url, QString token)
{
    authToken = token;
    if (manageThread)
        manageThread->setAuthToken(authToken);
    // TolerantMode accepts the address as it was built, correcting some characters that a strict
    // parse would reject.
    mainWebView->setUrl(QUrl(url, QUrl::TolerantMode));
    qDebug() << "url" << url;
    // This is set again on every load, so the next load-success call from the page reveals the
    // window once more.
    firstShowPending = true;

    // The settings, download and message pages of the previous load go; new ones are made on first use.
    releaseDialogPages();
    // UniqueConnection stops repeated loads from connecting the same pair twice, which would
    // deliver each clearing request twice.
    connect(this, &MorvuSDKKFWinApp::clearLocalGameData, manageThread, &ManageThread::clearGameData,
            Qt::UniqueConnection);
}

void MorvuSDKKFWinApp::installBridge()
{
    // A null result from install means nothing is connected and no scripts run for this load.
    JavascriptCallback *bridge = pageBridge->install();
    if (!bridge)
        return;
    connect(bridge, &JavascriptCallback::moveMainWindow, this, &MorvuSDKKFWinApp::JS_moveMainWindow);
    connect(bridge, &JavascriptCallback::mainPageLoadSuccess, this,
            &MorvuSDKKFWinApp::JS_mainPageLoadSuccess);
    connect(bridge, &JavascriptCallback::mainPageEvent, this, &MorvuSDKKFWinApp::JS_mainPageEvent);

    QApi *api = QApi::instance();
    // The scripts run in this order after each finished load: action handling, channel setup,
    // system settings and app name. The pay address follows only when one is configured.
    runInPage(bridgescripts::actionScript());
    runInPage(bridgescripts::channelScript());
    runInPage(jscall::call(QStringLiteral("setSystemConf"), {api->systemConfForPage()}));
    runInPage(QStringLiteral("setAppName(") + jscall::doubleQuoted(api->appName) + QLatin1Char(')'));
    if (!api->paySite.isEmpty())
        runInPage(QStringLiteral("setPayUrl(") + jscall::doubleQuoted(api->paySite) + QLatin1Char(')'));
}

void MorvuSDKKFWinApp::runInPage(const QString &script)
{
    mainWebView->page()->runJavaScript(script);
}

void MorvuSDKKFWinApp::Webview_mainWebView_loadFinished(bool)
{
    installBridge();
}

void MorvuSDKKFWinApp::Webview_mainWebView_loadProgress(int rate)
{
    // Progress is forwarded only while the wait screen is visible, so later reloads do not update
    // a hidden splash.
    if (!waitScreen || !waitScreen->isVisible())
        return;
    qDebug() << "==loadRate" << rate;
    emit waitPageUpdateProgress(rate);
}

void MorvuSDKKFWinApp::JS_mainPageLoadSuccess(QString)
{
    // The login page that opened this window, if there is one, is hidden and reset on every
    // load-success report.
    if (loginPageWindow) {
        loginPageWindow->hide();
        loginPageWindow->resetPage();
    }
    if (firstShowPending) {
        // Back to a normal window type; the frame stays off.
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
        resize(FormWidth, FormHeight);
        setWindowOpacity(1.0);
        repaint();
        centerOnScreen();
        fadeIn(intervals::MainWindowFadeInMs);
        activateWindow();
        firstShowPending = false;
        qDebug() << "storefront revealed";
        // A build the updater just installed counts as working from here on.
        platform::reportStorefrontReached();
        if (loadTimeoutTimer)
            loadTimeoutTimer->stop();
        createTrayIcon();
        // Each reveal makes a new single-shot timer; startTimeout deletes it through sender once
        // it fires.
        auto *startTimer = new QTimer(this);
        startTimer->setSingleShot(true);
        connect(startTimer, &QTimer::timeout, this, &MorvuSDKKFWinApp::startTimeout);
        startTimer->start(intervals::StartTimeoutMs);
        if (waitScreen)
            waitScreen->hide();
    }
    // Emitted on every load success, not only the first one. LoginWait hides its splash on this
    // signal.
    emit mainPageLoaded();
}

void MorvuSDKKFWinApp::startTimeout()
{
    // sender is null when the slot is called directly, and then nothing is deleted. When the timer
    // fires it, the timer is released after the slot returns.
    if (QObject *timer = sender())
        timer->deleteLater();
}

void MorvuSDKKFWinApp::loadMainPageTimeout()
{
    // A hidden wait screen means the storefront was already revealed or the window is closing, so
    // a late timeout does nothing.
    if (!waitScreen || !waitScreen->isVisible())
        return;
    waitScreen->hide();
    // Only the Ok answer closes the application. Any other answer returns with the wait screen
    // closed and the window still transparent.
    if (nativemessage::critical(tr("LoadError"), tr("cannotconnectserver")) == QMessageBox::Ok)
        closeApplication(true);
}

void MorvuSDKKFWinApp::JS_moveMainWindow()
{
    mousePressEvent(nullptr);
    emit moveMainWindow();
}

void MorvuSDKKFWinApp::Contols_miniButton_clicked()
{
    showMinimized();
}

MorvuSDKKFWinApp *MorvuSDKKFWinApp::mainWindow()
{
    return currentMainWindow();
}

QPointer<MorvuSDKKFWinApp> &MorvuSDKKFWinApp::currentMainWindow()
{
    // The function-local static QPointer is created on first use and becomes null by itself when
    // its window is destroyed, so mainWindow never returns a dangling pointer.
    static QPointer<MorvuSDKKFWinApp> window;
    return window;
}

void MorvuSDKKFWinApp::openForEmbeddedLogin(const JavascriptCallback::EmbeddedLogin &login, LoginPage *owner)
{
    // The launcher has one main window: a sign-in reported by any page while it exists signs that window in
    // instead of opening a second one with its own task manager and tray icon.
    if (MorvuSDKKFWinApp *existing = mainWindow()) {
        existing->signInFromPage(login);
        if (owner) {
            owner->hide();
            owner->resetPage();
        }
        return;
    }
    // No main window exists yet, so a new one is created, signed in and loaded. It hides owner
    // itself once its storefront reports a load.
    auto *window = new MorvuSDKKFWinApp;
    window->loginPageWindow = owner;
    // The saved login and the window keep the access token; the ptToken has its own field.
    window->setUserInfo(login.uid, login.username, login.nickName, login.avatarUrl, login.authToken);
    window->setPtToken(login.ptToken);
    window->loadPage(login.pageAddress, login.authToken);
    window->setWindowOpacity(0.0);
    window->show();
}

void MorvuSDKKFWinApp::signInFromPage(const JavascriptCallback::EmbeddedLogin &login)
{
    qDebug() << "signed in from a page";
    setUserInfo(login.uid, login.username, login.nickName, login.avatarUrl, login.authToken);
    setPtToken(login.ptToken);
    // Unlike loadPage, this leaves firstShowPending and the dialog pages as they are, so a window
    // that is already revealed is not faded in again.
    mainWebView->setUrl(QUrl(login.pageAddress, QUrl::TolerantMode));
}

void MorvuSDKKFWinApp::activateFromSecondCopy()
{
    qDebug() << "activated by a second copy";
    // show followed by showNormal brings back a window that is hidden or minimised; raise and
    // activateWindow then bring it to the front.
    show();
    showNormal();
    raise();
    activateWindow();
}

void MorvuSDKKFWinApp::setUserInfo(QString newUid, QString newUsername, QString newNickName,
                                   QString newAvatarUrl, QString token)
{
    uid = newUid;
    username = newUsername;
    nickName = newNickName;
    avatarUrl = newAvatarUrl;
    authToken = token;
    JavascriptCallback::instance();
    // The login is saved before the task manager and the page are updated, so every new token is
    // kept for the next start.
    writeSavedLogin(uid, authToken);
    shareAuthToken();
    runInPage(jscall::call(QStringLiteral("setUserInfo"), {uid, username, authToken}));
    // The dialog reloads its page after every sign-in, ready for the next one.
    loginDialog->loadLoginUrl();
}

void MorvuSDKKFWinApp::shareAuthToken()
{
    // The task manager and the secondary pages use the current token at once, not the one they started with.
    if (manageThread)
        manageThread->setAuthToken(authToken);
    // Null pointers are skipped; a page that is not open yet takes the token when createDialogPage
    // makes it.
    for (DialogPage *page : {systemConfPage.data(), downloadBoxPage.data(), messageBoxPage.data()}) {
        if (page)
            page->setPageContext(QApi::instance()->productCode, authToken);
    }
}

void MorvuSDKKFWinApp::changeAccountSlot(bool, bool s2)
{
    // Everything the window knows about the user is dropped, and the empty token is then passed to
    // the task manager and the open pages.
    clearSavedLogin();
    authToken.clear();
    uid.clear();
    username.clear();
    nickName.clear();
    avatarUrl.clear();
    ptToken.clear();
    shareAuthToken();
    runInPage(QStringLiteral("clearUserUnfo()"));
    // The first argument is not used. The second decides whether the login dialog appears.
    if (s2) {
        loginDialog->show();
        loginDialog->raise();
    }
}

void MorvuSDKKFWinApp::changeAccountSlot(bool s)
{
    // This overload always shows the login dialog, and it brings the window back if it was
    // minimised or hidden.
    changeAccountSlot(s, true);
    if (isMinimized())
        showNormal();
    if (!isVisible())
        show();
}

void MorvuSDKKFWinApp::openAbountMe()
{
    showAboutDialog();
}

void MorvuSDKKFWinApp::clearCache(QString productId)
{
    mainWebView->page()->profile()->clearHttpCache();
    // Only the launcher's own download folder of the product holds packages it may delete; a directory the
    // user chose for installs is never swept.
    const QString productFolder = tasks::productDir(productId);
    // An empty path stops here, after only the HTTP cache has been cleared.
    if (productFolder.isEmpty())
        return;
    const QDir dir(productFolder);
    // Only regular files with these extensions directly in the folder are removed. Subfolders are
    // not searched, and a file that cannot be removed is skipped silently.
    const QStringList packages =
        dir.entryList({QStringLiteral("*.zip"), QStringLiteral("*.patch"), QStringLiteral("*.package")},
                      QDir::Files, QDir::Unsorted);
    for (const QString &name : packages) {
        const QString path = dir.filePath(name);
        qDebug() << "clear cache and check zip and patch files ==" << path;
        QFile::remove(path);
    }
}

void MorvuSDKKFWinApp::closeEvent(QCloseEvent *event)
{
    qDebug() << "rec system close sign";
    closeApplication(true);
    // The close is always ignored here; closeApplication decides whether the window hides or the
    // process exits.
    event->ignore();
}

void MorvuSDKKFWinApp::closeApplication(bool force)
{
    const QString closeAction =
        QApi::instance()->getSystemConf(QStringLiteral("closeAction"), QStringLiteral("1"));
    // closeAction defaults to "1", which hides the window to the tray unless force is set.
    // closeEvent passes force, so the system close always takes the exit path.
    if (closeAction == QLatin1String("1") && !force) {
        hideToTray();
        return;
    }
    // Stopping the timer, scheduling its deletion and nulling the pointer keep it from ticking
    // again during shutdown.
    if (taskIconTimer) {
        taskIconTimer->stop();
        taskIconTimer->deleteLater();
        taskIconTimer = nullptr;
    }
    removeTrayIcon();
    if (messageBoxPage)
        messageBoxPage->deleteLater();
    messageBoxPage = nullptr;
    releaseAboutDialog();
    if (downloadBoxPage)
        downloadBoxPage->deleteLater();
    downloadBoxPage = nullptr;
    if (systemConfPage)
        systemConfPage->deleteLater();
    systemConfPage = nullptr;
    // Nothing of the launcher stays on screen while the task manager winds down.
    for (const QString &productId : playGames.keys())
        closePlayGamePage(productId);
    loginDialog->hide();
    if (waitScreen)
        waitScreen->hide();

    // Both worker threads are asked to quit; the process leaves when the last of them has finished.
    bool waiting = false;
    // A thread that is not running counts as finished at once. For example, with the task manager
    // running and the device thread stopped, adbThreadFinished is set here and the window hides;
    // the exit comes later, when manageThreadHasFinished fires.
    if (manageThread && manageThread->isRunning()) {
        qDebug() << "manageThread has run , need quit";
        emit wantManageThreadQuit();
        waiting = true;
    } else {
        qDebug() << "manageThread has end ,no need quit";
        manageThreadFinished = true;
    }
    if (adbThread && adbThread->isRunning()) {
        qDebug() << "adbThread has run , need quit";
        emit wantAdbThreadQuit();
        waiting = true;
    } else {
        adbThreadFinished = true;
    }
    if (waiting) {
        hide();
        return;
    }
    // Neither thread was running, so no finished slot will arrive, and the process exits now.
    QCoreApplication::exit(0);
}

void MorvuSDKKFWinApp::manageThreadHasFinished()
{
    qDebug() << "manageThread has finished , quit application";
    manageThreadFinished = true;
    exitWhenThreadsFinished();
}

void MorvuSDKKFWinApp::adbThreadHasFinished()
{
    qDebug() << "adbThread has finished";
    adbThreadFinished = true;
    exitWhenThreadsFinished();
}

void MorvuSDKKFWinApp::exitWhenThreadsFinished()
{
    // A thread that has not finished yet reports later and arrives here again.
    if (!manageThreadFinished || !adbThreadFinished)
        return;
    // Once both flags are set, either finished slot can reach this point; exitStarted lets the
    // exit run only once.
    if (exitStarted)
        return;
    exitStarted = true;
    qDebug() << "all Thread has finish , can self quit..";
    // Pending events are handled once before the exit is requested.
    QCoreApplication::processEvents();
    QCoreApplication::exit(0);
}

void MorvuSDKKFWinApp::resizeEvent(QResizeEvent *event)
{
    CFramelessWindow::resizeEvent(event);
    // sizeDirty stays set for every size except exactly 1400 by 850. The task icon timer is woken
    // after each resize either way.
    sizeDirty = true;
    lastWidth = width();
    lastHeight = height();
    if (lastWidth == 1400 && lastHeight == 850)
        sizeDirty = false;
    wakeTaskIconTimer();
}
