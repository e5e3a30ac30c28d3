/*
 * Opens the launcher's main windows. begin either goes straight to an anonymous storefront, or
 * shows the wait screen and starts the login check. The check's answer reaches the wait screen,
 * whose opened workspace adopt records, while no answer hides the wait screen and opens the
 * storefront with the saved login. Windows are held as QPointer, so any already destroyed read as
 * null.
 */
#include "ui/StartupFlow.h"

#include "core/QApi.h"
#include "ui/Intervals.h"
#include "ui/LoginCheck.h"
#include "ui/LoginWait.h"
#include "ui/MorvuSDKKFWinApp.h"

#include <QDebug>
#include <QNetworkReply>

StartupFlow::StartupFlow(QObject *parent) : QObject(parent) {}

StartupFlow::~StartupFlow()
{
    delete check;
    // Main windows first: each stops its worker threads before it goes.
    for (const QPointer<MorvuSDKKFWinApp> &window : qAsConst(windows))
        delete window.data();
    delete waitScreen;
}

void StartupFlow::begin(const QString &uid, const QString &token)
{
    if (uid.isEmpty() || token.isEmpty()) {
        openStorefront(QString(), QString());
        return;
    }
    waitScreen = new LoginWait;
    connect(waitScreen, &LoginWait::workspaceOpened, this, &StartupFlow::adopt);
    waitScreen->show();

    check = new LoginCheck;
    connect(check, &LoginCheck::answered, waitScreen, &LoginWait::Api_loadWorkspace);
    connect(check, &LoginCheck::noAnswer, this, [this, uid, token] {
        qDebug() << "no answer from the login check: the saved login stays";
        waitScreen->hide();
        openStorefront(uid, token);
    });
    check->start(QApi::instance()->apiHost(), token, intervals::loginCheckTimeoutMs());
}

MorvuSDKKFWinApp *StartupFlow::mainWindow() const
{
    // Walks from the newest entry, so a window destroyed since it was adopted is skipped in favour
    // of the one opened before it.
    for (int i = windows.size() - 1; i >= 0; --i) {
        if (windows.at(i))
            return windows.at(i);
    }
    return nullptr;
}

void StartupFlow::openStorefront(const QString &uid, const QString &token)
{
    auto *window = new MorvuSDKKFWinApp;
    adopt(window);
    window->loadMainPage(uid, token);
    window->show();
}

void StartupFlow::adopt(MorvuSDKKFWinApp *window)
{
    windows.append(window);
    emit mainWindowOpened(window);
}
