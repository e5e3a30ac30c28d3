#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class LoginCheck;
class LoginWait;
class MorvuSDKKFWinApp;

// How the launcher opens once start-up is done. Without a saved login: the storefront, anonymously.
// With one, the wait screen shows while the operator's service checks it:
//   valid     → the storefront signed in (LoginWait::Api_loadWorkspace),
//   rejected  → the saved login is cleared and the embedded login page shows,
//   no answer → (offline, or not within a few seconds) the storefront with the saved login, as it is.
// The main windows it opened are destroyed with it.
class StartupFlow : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(StartupFlow)

public:
    explicit StartupFlow(QObject *parent = nullptr);
    ~StartupFlow() override;

    void begin(const QString &uid, const QString &token);

    // The main window opened last, or null while none is open (tests, and the second-copy activation).
    MorvuSDKKFWinApp *mainWindow() const;

signals:
    void mainWindowOpened(MorvuSDKKFWinApp *window);

private:
    void openStorefront(const QString &uid, const QString &token);
    void adopt(MorvuSDKKFWinApp *window);

    LoginWait *waitScreen = nullptr;
    LoginCheck *check = nullptr;
    QList<QPointer<MorvuSDKKFWinApp>> windows;
};
