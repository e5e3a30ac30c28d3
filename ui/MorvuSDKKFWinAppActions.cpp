// The storefront's actions: every action the page sends through the bridge arrives here.
#include "ui/MorvuSDKKFWinApp.h"

#include "bridge/ActionEnvelope.h"
#include "bridge/JsCall.h"
#include "core/QApi.h"
#include "core/SystemConf.h"
#include "platform/gui/WindowSystem.h"
#include "ui/CWebPage.h"
#include "ui/DialogPage.h"
#include "ui/DirectoryChooser.h"
#include "ui/LoginDialog.h"

#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

// The storefront page sends an action name and a parameter string, and both arrive here.
// Window-control names are handled first. "changeAccount" and "logout" switch the user. Any other
// action has its parameters parsed into an ActionEnvelope, and dispatchDataAction matches the name
// against a fixed list. Most actions become signals to the task manager or the Android device
// bridge, with fields copied from the envelope. The rest go to private helpers that open or toggle
// windows, start games or choose install paths. Names that match nothing are ignored.
void MorvuSDKKFWinApp::JS_mainPageEvent(QString s, QString params)
{
    qDebug() << "js event callback main" << s << "==>" << params;

    // Every name passes through here first; handleWindowAction ignores names it does not know, so
    // the later checks still run for them.
    handleWindowAction(s);
    // Account switching and logout return before the parameters are parsed, so they work with
    // empty params; the second flag of changeAccountSlot tells them apart.
    if (s == QLatin1String("changeAccount")) {
        changeAccountSlot(true, true);
        return;
    }
    if (s == QLatin1String("logout")) {
        changeAccountSlot(true, false);
        return;
    }

    const ActionEnvelope envelope = ActionEnvelope::parse(params);
    // Parameters that fail to parse or carry no data drop the action silently.
    if (!envelope.isValid() || !envelope.hasData())
        return;
    dispatchDataAction(s, envelope);
}

void MorvuSDKKFWinApp::handleWindowAction(const QString &action)
{
    if (action == QLatin1String("window_small"))
        showMinimized();
    else if (action == QLatin1String("window_hide"))
        hide();
    else if (action == QLatin1String("window_close"))
        closeApplication(false);
    else if (action == QLatin1String("window_full"))
        isMaximized() ? showNormal() : showMaximized();
}

void MorvuSDKKFWinApp::dispatchDataAction(const QString &action, const ActionEnvelope &envelope)
{
    // Reads one named text field of the envelope; every signal below is built from these lookups.
    auto field = [&envelope](const char *key) { return envelope.text(key); };

    if (action == QLatin1String("newMessage")) {
        newMessage(envelope);
    } else if (action == QLatin1String("offline")) {
        // Flashes only when the window is not in front, then puts the default icon back on the
        // tray.
        if (!platform::isForegroundWindow(this))
            flashMainWindow();
        if (trayIcon)
            trayIcon->setIcon(QIcon(QStringLiteral(":/images/icon.ico")));
    } else if (action == QLatin1String("clearGameData")) {
        // The false is the restart flag of clearLocalGameData.
        emit clearLocalGameData(field("productId"), false);
    } else if (action == QLatin1String("clearHistoryData")) {
        emit clearHistoryGameData(field("productId"), field("keyword"));
    } else if (action == QLatin1String("openWindow")) {
        openWindow(envelope);
    } else if (action == QLatin1String("checkLocalGame")) {
        // The logo argument is always sent empty for this check.
        emit checkLocalGameResource(field("productId"), field("productName"), field("url"), field("startcmd"),
                                    field("installcmd"), QString(), field("platform"), field("package"),
                                    field("versionNo"), field("versionName"));
    } else if (action == QLatin1String("downGame")) {
        // The checksum is emitted before the create signal so the receiver already has it when the
        // task arrives.
        emit manageThreadPackageMd5(field("productId"), field("url"), field("md5"));
        emit manageThreadCrateTask(field("productId"), field("productName"), field("url"), field("startcmd"),
                                   field("installcmd"), field("logo"), field("platform"), field("package"),
                                   field("versionNo"), field("versionName"));
    } else if (action == QLatin1String("recheckInstall")) {
        emit manageThreadRecheckInstall(
            field("productId"), field("productName"), field("url"), field("startcmd"), field("installcmd"),
            field("logo"), field("platform"), field("package"), field("versionNo"), field("versionName"));
    } else if (action == QLatin1String("pauseDown")) {
        emit manageThreadPauseTask(field("productId"));
    } else if (action == QLatin1String("updateGame")) {
        emit manageThreadPackageMd5(field("productId"), field("url"), field("md5"));
        emit manageThreadUpdateGame(field("productId"), field("url"), field("versionNo"),
                                    field("versionName"));
    } else if (action == QLatin1String("startApp")) {
        startApp(envelope);
    } else if (action == QLatin1String("startAndroidApp")) {
        // The page's startcmd field is passed as the Android main activity.
        emit adbStartAndroidApp(field("productId"), field("package"), field("startcmd"));
    } else if (action == QLatin1String("checkProductInstall")) {
        emit checkLocalProductIds(field("productIds"));
    } else if (action == QLatin1String("checkProductInstallAll")) {
        emit checkLocalProductAll(true);
    } else if (action == QLatin1String("deleteDownTask")) {
        emit deleteDownLoadTask(field("productId"));
    } else if (action == QLatin1String("addGameToMy")) {
        emit addGameToMy(field("productId"), field("productName"), field("url"), field("startcmd"),
                         field("installcmd"), field("logo"), field("platform"), field("package"));
    } else if (action == QLatin1String("changeDefaultDevice")) {
        emit changeDefaultDevice(field("deviceType"));
    } else if (action == QLatin1String("setProductTop")) {
        emit setProductTop(field("productId"));
    } else if (action == QLatin1String("deleteMyGame")) {
        // Any download of the game is paused and its download state on the page reset before
        // removal is requested.
        const QString productId = field("productId");
        emit manageThreadPauseTask(productId);
        resetGameDownload(productId);
        emit deleteMyGame(productId);
    } else if (action == QLatin1String("openH5Game")) {
        openH5Game(envelope);
    } else if (action == QLatin1String("updateSystemConf")) {
        // The value is stored before the settings page is told to refresh, so the refresh sees it.
        QApi::instance()->setSystemConfValue(field("key"), field("val"));
        emit updateSystemConfPage();
    } else if (action == QLatin1String("openSystemConf")) {
        openSystemConf(envelope);
    } else if (action == QLatin1String("checkDevices")) {
        emit checkDevices();
    } else if (action == QLatin1String("runJavascript")) {
        emit runJavascript(field("fun"));
    } else if (action == QLatin1String("falshWindow")) {
        flashMainWindow();
    } else if (action == QLatin1String("updateMainexe")) {
        updateLauncher(field("url"), field("md5"));
    } else if (action == QLatin1String("openAboutme")) {
        showAboutDialog();
    } else if (action == QLatin1String("openLoginDialog")) {
        toggleLoginDialog();
    } else if (action == QLatin1String("selectInstallPath")) {
        selectInstallPath(envelope);
    }
    // "openServiceUrl", "openServicePage", "openMorvuService", "openChatPage" and unknown names: nothing.
}

void MorvuSDKKFWinApp::newMessage(const ActionEnvelope &envelope)
{
    const QString content = envelope.text("content");
    const QString title = envelope.text("title");
    const int isSelected = envelope.number("isSelected");
    const int isMust = envelope.number("isMust");
    // Flash and sound happen when the window is not in front or the message is mandatory (isMust
    // 1); the tray balloon also needs a tray icon and isSelected 1.
    if (!platform::isForegroundWindow(this) || isMust == 1) {
        flashMainWindow();
        playMessageSound();
        if (trayIcon && isSelected == 1)
            trayIcon->showMessage(title, content, QIcon(QStringLiteral(":/images/icon.ico")), 1000);
    }
    // Set to 1, not incremented: three messages arriving while hidden still leave unreadCount at
    // 1.
    if (!isVisible())
        unreadCount = 1;
}

void MorvuSDKKFWinApp::openWindow(const ActionEnvelope &envelope)
{
    const QString type = envelope.text("type");
    DialogPage *target = nullptr;
    // Uses the plain fields, not the ensure getters, so a page that was never created stays closed
    // and nothing is made here.
    if (type == QLatin1String("messageBox"))
        target = messageBoxPage;
    else if (type == QLatin1String("downloadBox"))
        target = downloadBoxPage;
    if (!target)
        return;
    target->setWindowTitle(envelope.text("title"));
    target->resize(envelope.number("width"), envelope.number("height"));
    target->showWithScript(envelope.text("fun"), envelope.number("modal"));
}

void MorvuSDKKFWinApp::startApp(const ActionEnvelope &envelope)
{
    QString productId = envelope.text("productId");
    QString startcmd = envelope.text("startcmd");
    QString platform = envelope.text("platform");
    // A configured fixed path naming an existing file overrides the page's request: product "1",
    // that file as start command, platform "11".
    const QString fixed = QApi::instance()->fixLocalpath;
    if (!fixed.isEmpty() && QFileInfo(fixed).isFile()) {
        productId = QStringLiteral("1");
        startcmd = fixed;
        platform = QStringLiteral("11");
    }
    emit manageThreadStartApp(productId, startcmd, platform);
}

void MorvuSDKKFWinApp::openH5Game(const ActionEnvelope &envelope)
{
    const QString productId = envelope.text("productId");
    const QString productName = envelope.text("productName");
    const QString url = envelope.text("url");
    const QString logo = envelope.text("logo");
    QApi *api = QApi::instance();
    // With the "laucherAppAfter" setting at its default "1", opening an H5 game minimises the main
    // window.
    if (api->getSystemConf(QStringLiteral("laucherAppAfter"), QStringLiteral("1")) == QLatin1String("1"))
        showMinimized();

    // An open window for the product is flashed, restored and raised instead of making a second
    // one; a destroyed window reads as null through its QPointer, so a new one is made.
    if (CFramelessWindow *open = playGames.value(productId)) {
        platform::flashWindow(open);
        if (open->isMinimized())
            open->showNormal();
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }

    QString address;
    // With no url, the API host's error page with the auth token is used. A url already containing
    // ptToken is kept. Otherwise the ptToken is appended: "h/g?x=1" with ptToken "abc" becomes
    // "h/g?x=1&ptToken=abc&from=pcbox".
    if (url.isEmpty()) {
        address = api->apiHost() + QStringLiteral("/gameCenter/error?authToken=") + authToken;
    } else if (url.contains(QLatin1String("ptToken"))) {
        address = url;
    } else {
        address =
            url +
            (url.contains(QLatin1Char('?')) ? QStringLiteral("&ptToken=") : QStringLiteral("?ptToken=")) +
            ptToken + QStringLiteral("&from=pcbox");
    }

    if (CFramelessWindow *game = createGameWindow(address, productId, productName, logo)) {
        QScreen *screen = QGuiApplication::primaryScreen();
        // With no primary screen a 1280x800 area is assumed, giving a 1152x720 window.
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        int width = static_cast<int>(available.width() * 0.9);
        const int height = static_cast<int>(available.height() * 0.9);
        // gameCenter urls containing "enjoy" or "play" are 600 pixels wide and keep the 90%
        // height.
        if (url.contains(QLatin1String("gameCenter")) &&
            (url.contains(QLatin1String("enjoy")) || url.contains(QLatin1String("play"))))
            width = 600;
        game->resize(width, height);
        game->centerOnScreen();
        game->fadeIn();
        // Only a window that was created is recorded; addGameToMy is emitted either way, with
        // platform "3" and empty start, install and package fields.
        playGames.insert(productId, game);
    }
    emit addGameToMy(productId, productName, url, QString(), QString(), logo, QStringLiteral("3"), QString());
}

void MorvuSDKKFWinApp::closePlayGamePage(QString productId)
{
    // take removes the entry even when the window is already gone; close runs only on a live
    // window.
    const QPointer<CFramelessWindow> game = playGames.take(productId);
    if (game)
        game->close();
}

void MorvuSDKKFWinApp::openSystemConf(const ActionEnvelope &envelope)
{
    // Acts as a toggle. It does nothing until the page exists and hides it when visible. Otherwise
    // it sizes the page to 650x450, gives it the product and shows it window-modal.
    if (!systemConfPage)
        return;
    if (systemConfPage->isVisible()) {
        systemConfPage->hide();
        return;
    }
    const QString productId = envelope.text("productId");
    const QString startcmd = envelope.text("startcmd");
    systemConfPage->resize(650, 450);
    systemConfPage->productId = productId;
    // Builds a setProductId call: the product id single-quoted and the start command
    // double-quoted.
    systemConfPage->runPageScript(QStringLiteral("setProductId(") + jscall::singleQuoted(productId) +
                                  QLatin1Char(',') + jscall::doubleQuoted(startcmd) + QLatin1Char(')'));
    systemConfPage->centerOnScreen();
    systemConfPage->setWindowModality(Qt::WindowModal);
    systemConfPage->fadeIn();
}

void MorvuSDKKFWinApp::toggleLoginDialog()
{
    // Acts as a toggle. When opening, the dialog is centred within the primary screen's available
    // size; with no screen it keeps its current position.
    if (loginDialog->isVisible()) {
        loginDialog->hide();
        return;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect available = screen->availableGeometry();
        loginDialog->move((available.width() - loginDialog->width()) / 2,
                          (available.height() - loginDialog->height()) / 2);
    }
    loginDialog->show();
}

void MorvuSDKKFWinApp::selectInstallPath(const ActionEnvelope &envelope)
{
    // An empty result (the chooser cancelled) changes nothing.
    const QString directory = directorychooser::chooseInstallDirectory();
    if (directory.isEmpty())
        return;
    QApi *api = QApi::instance();
    const QString encoded = systemconf::encodeInstallPath(directory);
    // Without a startcmd, the choice is only saved as the user's install path.
    if (!envelope.hasText("startcmd")) {
        api->setSystemConfValue(QStringLiteral("userSelectInstallPath"), encoded);
        return;
    }
    QString program = envelope.text("startcmd");
    // APP_PATH is replaced by the chosen folder: "APP_PATH/game.exe" with "D:/Games" gives
    // "D:/Games/game.exe". If no such file exists, the page shows an error and nothing is saved.
    program.replace(QLatin1String("APP_PATH"), directory);
    if (!QFileInfo(program).isFile()) {
        runInPage(QStringLiteral("layer.msg(") + jscall::singleQuoted(tr("pathNoGame")) +
                  QStringLiteral(",{icon:2})"));
        return;
    }
    const QMap<QString, QString> version = api->readVersionData(directory);
    // The version number and name are read from the chosen directory. The startcmd sent is the
    // page's text, with APP_PATH still in it.
    emit manageThreadCrateHasInstallTask(
        envelope.text("productId"), envelope.text("productName"), envelope.text("url"),
        envelope.text("startcmd"), envelope.text("installcmd"), envelope.text("logo"),
        envelope.text("platform"), envelope.text("package"), version.value(QStringLiteral("versionNo")),
        version.value(QStringLiteral("versionName")), directory);
    // The path is saved only after a game has been found there and the task emitted.
    api->setSystemConfValue(QStringLiteral("userSelectInstallPath"), encoded);
}
