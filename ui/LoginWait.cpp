/*
 * Runs the start-up splash. One label cycles through fourteen numbered frame images on a timer
 * that runs only while the splash is visible, and a second label shows the load percentage it is
 * sent. It also handles the answer to a saved-login check. A well-formed answer with a token
 * creates a parentless main window, loads the storefront in it at zero opacity and hides the
 * splash once that window reports its page loaded. Any other answer clears the saved login and
 * opens a fresh login page.
 */
#include "ui/LoginWait.h"

#include "baselibs/json/QtJson.h"
#include "core/QApi.h"
#include "credentials/SavedLogin.h"
#include "ui/Intervals.h"
#include "ui/LoginPage.h"
#include "ui/MorvuSDKKFWinApp.h"

#include <QDebug>
#include <QIcon>
#include <QLabel>
#include <QNetworkReply>
#include <QTimer>

#include <cmath>

namespace {
// Highest frame number. Frames run from 0 to 13, so the tick after frame 13 shows frame 0 again.
constexpr int LastFrame = 13;
}

LoginWait::LoginWait(QWidget *parent) : FormBaseUi(parent)
{
    setObjectName(QStringLiteral("LoginWait"));
    resize(200, 200);
    setWindowTitle(tr("正在登录"));
    setWindowIcon(QIcon(QStringLiteral(":/images/Resources/images/system.ico")));
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);

    loadImage = new QLabel(this);
    loadImage->setObjectName(QStringLiteral("loadImage"));
    loadImage->setGeometry(0, 0, 200, 200);
    loadImage->setStyleSheet(QStringLiteral(
        "QLabel#loadImage{\n\tbackground-image: url(:/images/Resources/images/laucher.png);\n}"));

    loadRate = new QLabel(this);
    loadRate->setObjectName(QStringLiteral("loadRate"));
    loadRate->setGeometry(50, 140, 100, 20);
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPointSize(11);
    loadRate->setFont(font);
    loadRate->setStyleSheet(QStringLiteral("color: white;"));
    loadRate->setAlignment(Qt::AlignCenter);
    loadRate->setText(tr("0%"));

    frameIndex = 0;
    showFrame(); // the first frame shows at once, not only after the first tick
    animationTimer = new QTimer(this);
    connect(animationTimer, &QTimer::timeout, this, &LoginWait::playLoading);
    // The timer is not started here. showEvent starts it and hideEvent stops it, so a hidden
    // splash never advances its frames.
    animationTimer->setInterval(intervals::WaitAnimationFrameMs);
}

LoginWait::~LoginWait() = default;

QString LoginWait::rateText() const
{
    return loadRate->text();
}

bool LoginWait::animationRunning() const
{
    return animationTimer->isActive();
}

void LoginWait::showEvent(QShowEvent *event)
{
    FormBaseUi::showEvent(event);
    animationTimer->start();
}

void LoginWait::hideEvent(QHideEvent *event)
{
    FormBaseUi::hideEvent(event);
    animationTimer->stop();
}

void LoginWait::showFrame()
{
    loadImage->setPixmap(QPixmap(QStringLiteral(":/images/Resources/images/load_") +
                                 QString::number(frameIndex) + QStringLiteral(".png")));
}

void LoginWait::playLoading()
{
    ++frameIndex;
    if (frameIndex > LastFrame)
        frameIndex = 0;
    showFrame();
}

void LoginWait::waitPageUpdateProgress(int rate)
{
    // Zero or negative progress leaves the current text unchanged, so the label keeps its initial
    // 0% until real progress arrives. At 100 a translated message replaces the number; a rate of
    // 42 shows as 42%.
    if (rate <= 0)
        return;
    const QString text = rate == 100 ? tr("jiazaitupian__") : QString::number(rate) + QLatin1Char('%');
    loadRate->setText(text);
    qDebug() << "loadRate" << text;
}

void LoginWait::slots_mainPageLoaded()
{
    hide();
}

void LoginWait::Api_loadWorkspace(QNetworkReply *reply)
{
    const QString text = QString::fromUtf8(reply->readAll());
    // The body is already copied into text, so the reply is only scheduled for deletion and is not
    // touched again.
    reply->deleteLater();

    json::Object root;
    // The answer counts only when status is a boolean that is true and data is an object. A parse
    // failure, a missing field or a false status all lead to the login page.
    if (!root.parse(json::fromQString(text)) || !root.has<json::Boolean>("status") ||
        !root.get<json::Boolean>("status") || !root.has<json::Object>("data")) {
        showLoginPage();
        return;
    }
    const json::Object &data = root.get<json::Object>("data");
    if (!data.has<json::String>("token") || data.get<json::String>("token").empty()) {
        showLoginPage();
        return;
    }
    // A missing key, or a key holding something other than a string, gives an empty string, so
    // absent profile fields reach setUserInfo as empty values.
    auto textOf = [&data](const char *key) {
        return data.has<json::String>(key) ? json::toQString(data.get<json::String>(key)) : QString();
    };
    const QString token = textOf("token");
    QString uid;
    if (data.has<json::Number>("uid")) {
        const double value = data.get<json::Number>("uid");
        // The number is kept only when it is finite and strictly inside the 32-bit signed range,
        // then truncated toward zero. For example, 12345.9 gives "12345", -7.5 gives "-7", and 3e9
        // leaves uid empty.
        if (std::isfinite(value) && std::fabs(value) < 2147483648.0)
            uid = QString::number(static_cast<qint32>(std::trunc(value)));
    }

    QApi *api = QApi::instance();
    const QString address = api->apiHost() + QStringLiteral("/app/pcbox?from=pcapp&authToken=") + token +
                            QStringLiteral("&productCode=") + api->productCode +
                            QStringLiteral("&versionNo=") + QString::number(api->versionCode()) +
                            QStringLiteral("&theme=");
    qDebug() << "mainPageUrl " << address;

    // The new window registers itself as the current main window in its constructor. A null
    // loginPageWindow means no login page is hidden when its storefront loads.
    auto *window = new MorvuSDKKFWinApp;
    window->loginPageWindow = nullptr;
    // The access token is the login; the ptToken has its own field.
    window->setUserInfo(uid, textOf("username"), textOf("nickName"), textOf("avatarUrl"), token);
    window->setPtToken(textOf("ptToken"));
    window->loadPage(address, token);
    // The window is shown fully transparent and becomes visible only when its page reports a
    // successful load.
    window->setWindowOpacity(0.0);
    window->show();
    connect(window, &MorvuSDKKFWinApp::mainPageLoaded, this, &LoginWait::slots_mainPageLoaded);
    emit workspaceOpened(window);
}

void LoginWait::showLoginPage()
{
    // The service rejected the login: it must not be offered again at the next start.
    clearSavedLogin();
    hide();
    // The page is created without a parent and its constructor already starts loading the login
    // page; the page shows itself again when that load finishes.
    auto *page = new LoginPage;
    page->resetPage();
    page->show();
}
