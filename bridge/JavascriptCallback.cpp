/*
 * Turns the action messages a web page sends as text into signals and desktop actions. Each
 * message is parsed into an ActionEnvelope and logged; one that does not parse goes no further,
 * and every valid one is first announced through mainPageEvent with its action name and raw text.
 * After that, a login success writes the saved login and hands a login record to the opener
 * registered with setLoginOpener, the address actions open the browser, and the autostart action
 * changes the desktop's autostart entry. Any other action only produces mainPageEvent.
 */
#include "bridge/JavascriptCallback.h"

#include "bridge/ActionEnvelope.h"
#include "core/QApi.h"
#include "credentials/SavedLogin.h"
#include "platform/ApplicationDir.h"
#include "platform/Autostart.h"
#include "platform/gui/WindowSystem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUrl>

namespace {

// A function-local static, so the opener exists on first use whatever the order of static
// initialisation. It stays empty until setLoginOpener is called.
JavascriptCallback::LoginOpener &loginOpener()
{
    static JavascriptCallback::LoginOpener opener;
    return opener;
}

} // namespace

void JavascriptCallback::setLoginOpener(LoginOpener opener)
{
    // Replaces any earlier opener. An empty function makes later login successes only write a log
    // line.
    loginOpener() = std::move(opener);
}

JavascriptCallback::JavascriptCallback(QObject *parent) : QObject(parent) {}

JavascriptCallback::~JavascriptCallback() = default;

JavascriptCallback *JavascriptCallback::instance()
{
    // Lives until the process ends, like the login page that uses it.
    static JavascriptCallback *shared = new JavascriptCallback;
    return shared;
}

void JavascriptCallback::callback(const QString &text)
{
    const ActionEnvelope envelope = ActionEnvelope::parse(text);
    qDebug() << "js event callback" << text;
    // A message that does not parse has already been logged above, but it raises no signal.
    if (!envelope.isValid())
        return;

    const QString action = envelope.action();
    // Raised for every valid action, the ones handled below included, before any handling of its
    // own, so listeners always see it first.
    emit mainPageEvent(action, text);

    if (action == QLatin1String("loginSuccess")) {
        handleLoginSuccess(envelope);
    } else if (action == QLatin1String("moveWindow")) {
        emit moveMainWindow();
    } else if (action == QLatin1String("hideWait")) {
        emit mainPageLoadSuccess(text);
    } else if (action == QLatin1String("openUrl")) {
        handleOpenUrl(envelope.text("url"));
    } else if (action == QLatin1String("playSound")) {
        envelope.text("name"); // read and not used
    } else if (action == QLatin1String("openUrl2")) {
        // Opens the address exactly as sent, without the product code substitution, saved token or
        // website prefix that handleOpenUrl adds.
        platform::openUrlInBrowser(QUrl(envelope.text("url"), QUrl::TolerantMode));
    } else if (action == QLatin1String("changeAutoLauch")) {
        // Only a status of 1 turns autostart on; any other number turns it off.
        handleChangeAutoLauch(envelope.number("status"));
    }
}

// Tells the login page first, then stores uid and authToken through writeSavedLogin so that later
// openUrl actions can append the token. It then builds the main page address and passes the record
// with pageOwner to the registered opener.
void JavascriptCallback::handleLoginSuccess(const ActionEnvelope &envelope)
{
    emit loginPageLoadSuccess(QStringLiteral("1"));

    EmbeddedLogin login;
    login.uid = envelope.text("uid");
    login.authToken = envelope.text("authToken");
    login.ptToken = envelope.text("ptToken");
    login.username = envelope.text("username");
    login.nickName = envelope.text("nickName");
    login.avatarUrl = envelope.text("avatarUrl");
    writeSavedLogin(login.uid, login.authToken);

    QApi *api = QApi::instance();
    // Example: a token "abc", product code "p" and version 114 give apiHost() +
    // "/app/pcbox?from=pcapp&authToken=abc&productCode=p&versionNo=114".
    login.pageAddress = api->apiHost() + QStringLiteral("/app/pcbox?from=pcapp&authToken=") +
                        login.authToken + QStringLiteral("&productCode=") + api->productCode +
                        QStringLiteral("&versionNo=") + QString::number(api->versionCode());
    // Without an opener the saved login has still been written, but no window opens.
    if (loginOpener())
        loginOpener()(login, pageOwner);
    else
        qDebug() << "loginSuccess without a window to open";
}

// Example: url "/shop?x=1" with a saved uid and token "t" becomes "/shop?x=1&authToken=t". It
// holds no "http", so api->website is put in front of it.
void JavascriptCallback::handleOpenUrl(const QString &url)
{
    QApi *api = QApi::instance();
    QString address = url;
    address.replace(QLatin1String("{productCode}"), api->productCode);

    const QMap<QString, QString> login = readSavedLogin();
    // The token is appended only when both uid and token are saved; if either is empty the address
    // is left untouched.
    if (!login.value(QStringLiteral("uid")).isEmpty() && !login.value(QStringLiteral("token")).isEmpty()) {
        address += address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
        address += QStringLiteral("authToken=") + login.value(QStringLiteral("token"));
    }
    // Any occurrence of "http" anywhere in the address counts as absolute, so such an address gets
    // no website prefix.
    if (!address.contains(QLatin1String("http")))
        address = api->website + address;
    platform::openUrlInBrowser(QUrl(address, QUrl::TolerantMode));
}

void JavascriptCallback::handleChangeAutoLauch(int status)
{
    const QString name = QCoreApplication::applicationName();
    // The same command and folder as the desktop's menu entry, whatever folder this copy was started in.
    const QString program = platform::launcherCommand();
    // Only status 1 enables the entry. A failure is only logged, and the page is not told.
    if (!platform::setAutostart(name, program, status == 1, platform::applicationDir()))
        qDebug() << "autostart entry not changed" << name;
}
