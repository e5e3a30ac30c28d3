/*
 * Shows one H5 game in a frameless, always-on-top window: a title bar with icon, name, avatar and
 * buttons above a web view. setGameInfo stores the player's and product's data, renames the window
 * and fetches the game icon and avatar asynchronously. Every finished load of the view rebuilds
 * the page's bridge, a GameBridge in a new web channel, and gives the page the stored token,
 * product code and api host as script variables. The page's actions can drag or hide the window,
 * and the buttons drive navigation, mute, width and screen state. Closing goes to the owner
 * through closePlayGamePage.
 */
#include "ui/PlayGame.h"

#include "bridge/BridgeScripts.h"
#include "bridge/JsCall.h"
#include "core/QApi.h"
#include "platform/gui/WindowSystem.h"
#include "ui/CWebPage.h"
#include "ui/GameBridge.h"
#include "ui/HiddenPageFreezer.h"
#include "ui/PageBridge.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace {

constexpr int TitleBarHeight = 40;
constexpr int ButtonSize = 30;
// Phone games and the phone mode use this width; the window's minimum allows it.
constexpr int PhoneWidth = 600;
// Equal to PhoneWidth, so the minimum size never raises the narrowing done in phonemodeClicked.
constexpr int MinimumWidth = PhoneWidth;
constexpr int MinimumHeight = 600;

const char DefaultIcon[] = ":/images/Resources/images/icon.png";
const char DefaultAvatar[] = ":/images/Resources/images/defaultAvatar.png";

// Turns a file name into its resource path, e.g. "close.png" gives
// ":/images/Resources/images/close.png".
QString imagePath(const QString &name)
{
    return QStringLiteral(":/images/Resources/images/") + name;
}

// A transparent button without text showing image (and hoverImage under the mouse), centred.
QString buttonStyle(const QString &objectName, const QString &image, const QString &hoverImage = QString())
{
    // The selector names the object, so the rules reach only that button. With no hover image only
    // the first rule is built, e.g. for backButton just
    // "QPushButton#backButton{border:none;background:transparent;image:url(...back.png);}".
    QString style = QStringLiteral("QPushButton#") + objectName +
                    QStringLiteral("{border:none;background:transparent;image:url(") + imagePath(image) +
                    QStringLiteral(");}");
    if (!hoverImage.isEmpty())
        style += QStringLiteral("QPushButton#") + objectName + QStringLiteral(":hover{image:url(") +
                 imagePath(hoverImage) + QStringLiteral(");}");
    return style;
}

QString text(const char *source)
{
    // The context "PlayGameClass" matches the QT_TRANSLATE_NOOP marks in this file, so the marked
    // texts are found in the translations.
    return QCoreApplication::translate("PlayGameClass", source);
}

// The picture cut to a circle, for the avatar.
QPixmap rounded(const QPixmap &picture)
{
    // The largest centred square is taken and clipped to a circle: a 200x120 picture gives side
    // 120, copied from x 40, y 0.
    const int side = qMin(picture.width(), picture.height());
    // A null or empty picture has nothing to cut and is returned as it is.
    if (side <= 0)
        return picture;
    QPixmap out(side, side);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(0, 0, side, side);
    painter.setClipPath(circle);
    painter.drawPixmap(0, 0,
                       picture.copy((picture.width() - side) / 2, (picture.height() - side) / 2, side, side));
    return out;
}

// The picture of a finished image reply, or a null pixmap when it failed or is not an image.
QPixmap pictureOf(QNetworkReply *reply)
{
    QPixmap picture;
    // A failed reply leaves the pixmap null, as does data that loadFromData cannot read; callers
    // test isNull.
    if (reply->error() == QNetworkReply::NoError)
        picture.loadFromData(reply->readAll());
    return picture;
}

} // namespace

PlayGame::PlayGame(QWidget *parent) : CFramelessWindow(parent)
{
    // The widgets must exist before the lines below connect and configure them.
    buildForm();
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

    // Fires after each load, reloads and navigations included, so the bridge is rebuilt for every
    // page the view shows.
    connect(webEngineView, &QWebEngineView::loadFinished, this, &PlayGame::Webview_mainWebView_loadFinished);
    applyWebSettings();
    webEngineView->setContextMenuPolicy(Qt::NoContextMenu);
    connectButtons();
    new HiddenPageFreezer(this, webEngineView);

    // The default stays until replyFinished brings the game's own icon.
    const QPixmap defaultIcon(QString::fromLatin1(DefaultIcon));
    icon->setPixmap(defaultIcon);
    setWindowIcon(QIcon(defaultIcon));
}

PlayGame::~PlayGame()
{
    // The channel lives on the page; take it off before the page and the bridge go.
    releaseBridge();
}

void PlayGame::buildForm()
{
    setObjectName(QStringLiteral("PlayGameClass"));
    resize(1133, 700);
    setMinimumSize(MinimumWidth, MinimumHeight);
    setMaximumSize(5000, 5000);
    setWindowTitle(text(QT_TRANSLATE_NOOP("PlayGameClass", "开始游戏")));

    mainFrame = new QWidget(this);
    mainFrame->setObjectName(QStringLiteral("mainFrame"));
    mainFrame->setMinimumSize(MinimumWidth, MinimumHeight);
    // Title bar on top, web view below with stretch 1 taking all the height that is left.
    auto *verticalLayout = new QVBoxLayout(mainFrame);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    actionArea = new QWidget(mainFrame);
    actionArea->setObjectName(QStringLiteral("actionArea"));
    // The bar stays 40 pixels high; WA_StyledBackground lets the style sheet's background rule
    // paint this plain QWidget.
    actionArea->setFixedHeight(TitleBarHeight);
    actionArea->setAttribute(Qt::WA_StyledBackground);
    actionArea->setStyleSheet(QStringLiteral("QWidget#actionArea{background:#03050B;}"));
    auto *horizontalLayout = new QHBoxLayout(actionArea);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(10, 0, 5, 0);

    icon = new QLabel(actionArea);
    icon->setObjectName(QStringLiteral("icon"));
    // Scaled contents fit any downloaded icon into 16 by 16.
    icon->setFixedSize(16, 16);
    icon->setScaledContents(true);
    horizontalLayout->addWidget(icon);
    horizontalLayout->addSpacing(8);

    title = new QLabel(actionArea);
    title->setObjectName(QStringLiteral("title"));
    title->setMinimumWidth(200);
    QFont titleFont(QStringLiteral("微软雅黑"));
    titleFont.setPointSize(10);
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color:#FFFFFF;"));
    title->setText(text(QT_TRANSLATE_NOOP("PlayGameClass", "网页标题")));
    horizontalLayout->addWidget(title);
    horizontalLayout->addStretch(1);

    avatar = new QLabel(actionArea);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setFixedSize(20, 20);
    avatar->setScaledContents(true);
    horizontalLayout->addWidget(avatar);
    horizontalLayout->addSpacing(10);

    separator = new QLabel(actionArea);
    separator->setObjectName(QStringLiteral("label"));
    separator->setStyleSheet(QStringLiteral("color:#66686B;"));
    separator->setText(QStringLiteral("|"));
    horizontalLayout->addWidget(separator);
    horizontalLayout->addSpacing(10);

    auto addButton = [&](QPushButton *&button, const char *name, const QString &image,
                         const QString &hoverImage, const char *tip, bool fixedSize) {
        button = new QPushButton(actionArea);
        button->setObjectName(QString::fromLatin1(name));
        if (fixedSize)
            button->setFixedSize(ButtonSize, ButtonSize);
        else
            button->setFixedHeight(ButtonSize);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(buttonStyle(button->objectName(), image, hoverImage));
        button->setToolTip(text(tip));
        horizontalLayout->addWidget(button);
    };
    addButton(backButton, "backButton", QStringLiteral("back.png"), QString(),
              QT_TRANSLATE_NOOP("PlayGameClass", "返回"), true);
    addButton(forwardButton, "forwardButton", QStringLiteral("forwar.png"), QString(),
              QT_TRANSLATE_NOOP("PlayGameClass", "前进"), true);
    addButton(refershButton, "refershButton", QStringLiteral("refersh.png"), QString(),
              QT_TRANSLATE_NOOP("PlayGameClass", "刷新"), true);
    addButton(soundSwitchButton, "soundSwitch", QStringLiteral("sound_2.png"), QString(),
              QT_TRANSLATE_NOOP("PlayGameClass", "点击关闭声音"), true);
    addButton(phonemode, "phonemode", QStringLiteral("phonemode.png"), QString(),
              QT_TRANSLATE_NOOP("PlayGameClass", "手游模式"), true);
    addButton(useBrower, "useBrower", QStringLiteral("usebrower.png"), QString(),
              QT_TRANSLATE_NOOP("PlayGameClass", "使用浏览器打开游戏"), false);
    addButton(fullButton, "fullButton", QStringLiteral("max.png"), QStringLiteral("max_on.png"),
              QT_TRANSLATE_NOOP("PlayGameClass", "全屏模式"), true);
    addButton(smallButton, "smallButton", QStringLiteral("small.png"), QStringLiteral("small_on.png"),
              QT_TRANSLATE_NOOP("PlayGameClass", "最小化"), true);
    addButton(closeButton, "closeButton", QStringLiteral("close.png"), QStringLiteral("close_on.png"),
              QT_TRANSLATE_NOOP("PlayGameClass", "关闭"), true);
    verticalLayout->addWidget(actionArea);

    webEngineView = new CWebPage(mainFrame);
    webEngineView->setObjectName(QStringLiteral("webEngineView"));
    // The view shows an empty page until loadGameUrl gives it the game's address.
    webEngineView->setUrl(QUrl(QStringLiteral("about:blank")));
    verticalLayout->addWidget(webEngineView, 1);

    setCentralWidget(mainFrame);
}

void PlayGame::applyWebSettings()
{
    QWebEngineSettings *settings = webEngineView->page()->settings();
    // These settings belong to the view's page and apply to every load in it.
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    // The page's own favicon is not fetched; the window icon comes from the logo in setGameInfo
    // instead.
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    // An https page never runs scripts fetched over plain http, which anyone on the way could replace.
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
}

void PlayGame::connectButtons()
{
    connect(backButton, &QPushButton::clicked, this, &PlayGame::backButtonClicked);
    connect(forwardButton, &QPushButton::clicked, this, &PlayGame::forwardButtonClicked);
    connect(refershButton, &QPushButton::clicked, this, &PlayGame::refershButtonClicked);
    connect(soundSwitchButton, &QPushButton::clicked, this, &PlayGame::soundSwitch);
    connect(phonemode, &QPushButton::clicked, this, &PlayGame::phonemodeClicked);
    connect(useBrower, &QPushButton::clicked, this, &PlayGame::useBrowerClicked);
    connect(fullButton, &QPushButton::clicked, this, &PlayGame::fullButtonClicked);
    connect(smallButton, &QPushButton::clicked, this, &PlayGame::smallButtonClicked);
    connect(closeButton, &QPushButton::clicked, this, &PlayGame::closeButtonClicked);
}

void PlayGame::loadGameUrl(QString url)
{
    webEngineView->setUrl(QUrl(url));
}

void PlayGame::setGameInfo(QString uidValue, QString usernameValue, QString nickNameValue,
                           QString avatarValue, QString logoValue, QString productIdValue,
                           QString productNameValue, QString productCodeValue, QString authTokenValue,
                           QString)
{
    uid = uidValue;
    username = usernameValue;
    nickName = nickNameValue;
    avatarUrl = avatarValue;
    logoUrl = logoValue;
    productId = productIdValue;
    productName = productNameValue;
    productCode = productCodeValue;
    authToken = authTokenValue;

    setWindowTitle(productName);
    title->setText(productName);
    avatar->setScaledContents(true);

    // A game without an icon address keeps the default icon; there is nothing to ask for.
    if (!logoUrl.isEmpty()) {
        // The manager is made once and its finished signal connected once, so repeated calls do
        // not run replyFinished twice for one reply.
        if (!iconLoader) {
            iconLoader = new QNetworkAccessManager(this);
            connect(iconLoader, &QNetworkAccessManager::finished, this, &PlayGame::replyFinished);
        }
        iconLoader->get(QNetworkRequest(QUrl(logoUrl)));
    }

    if (!avatarUrl.isEmpty()) {
        if (!avatarLoader) {
            avatarLoader = new QNetworkAccessManager(this);
            connect(avatarLoader, &QNetworkAccessManager::finished, this, &PlayGame::replyFinished2);
        }
        // Icon and avatar requests run side by side, each with its own manager and slot, so a
        // reply is never taken for the other picture.
        avatarLoader->get(QNetworkRequest(QUrl(avatarUrl)));
    } else {
        // Without an avatar address the default avatar is rounded like a downloaded one.
        avatar->setPixmap(rounded(QPixmap(QString::fromLatin1(DefaultAvatar))));
    }
}

void PlayGame::replyFinished(QNetworkReply *sreply)
{
    // On failure the icon already shown stays and only a log line is written.
    const QPixmap picture = pictureOf(sreply);
    if (!picture.isNull()) {
        icon->setPixmap(picture);
        setWindowIcon(QIcon(picture));
    } else {
        qDebug() << "game icon not loaded" << sreply->errorString();
    }
    sreply->close();
    // The reply is the slot's to free; deleteLater because the reply is still inside its finished
    // signal.
    sreply->deleteLater();
}

void PlayGame::replyFinished2(QNetworkReply *sreply)
{
    const QPixmap picture = pictureOf(sreply);
    if (!picture.isNull())
        avatar->setPixmap(rounded(picture));
    else
        qDebug() << "avatar not loaded" << sreply->errorString();
    sreply->close();
    sreply->deleteLater();
}

void PlayGame::releaseBridge()
{
    // With no view or page there is no channel to take off.
    QWebEnginePage *page = webEngineView ? webEngineView->page() : nullptr;
    // Only the channel this window set is taken off the page.
    if (page && channel && page->webChannel() == channel)
        page->setWebChannel(nullptr);
    if (channel)
        channel->deleteLater();
    // deleteLater frees the old bridge once control returns to the event loop.
    if (bridge)
        bridge->deleteLater();
    channel = nullptr;
    bridge = nullptr;
}

void PlayGame::installBridge()
{
    // Each load gets fresh objects; the old channel and bridge are released first so a page never
    // sees the previous page's.
    releaseBridge();
    bridge = new GameBridge(this);
    connect(bridge, &GameBridge::mainPageEvent, this, &PlayGame::JS_mainPageEvent);
    QWebEnginePage *page = webEngineView->page();
    channel = new QWebChannel(page);
    channel->registerObject(QStringLiteral("bridge"), bridge);
    // The lambda keeps the new channel's pointer and the channel is the context, so the connection
    // ends when that channel is deleted.
    connect(bridge, &GameBridge::mainPageEvent, channel,
            [channel = channel] { PageBridge::stopIdlePolling(channel); });
    page->setWebChannel(channel);

    // runJavaScript reaches only the page loaded now, which is why installBridge runs after every
    // load. The variables below become page globals, declared after the two bridge scripts.
    runPageScript(bridgescripts::channelScript());
    runPageScript(bridgescripts::actionScript());
    // The values are those stored by setGameInfo when the load finished; a later setGameInfo
    // reaches the page only at its next load.
    runPageScript(QStringLiteral("var authToken=") + jscall::singleQuoted(authToken));
    runPageScript(QStringLiteral("var productCode=") + jscall::singleQuoted(productCode));
    runPageScript(QStringLiteral("var deviceId=") + jscall::singleQuoted(QStringLiteral("pcbox")));
    runPageScript(QStringLiteral("var apiHost=") + jscall::singleQuoted(QApi::instance()->apiHost()));
}

void PlayGame::runPageScript(const QString &script)
{
    webEngineView->page()->runJavaScript(script);
}

void PlayGame::Webview_mainWebView_loadFinished(bool)
{
    installBridge();
}

void PlayGame::JS_mainPageEvent(QString action, QString)
{
    // Actions other than these two are ignored here.
    if (action == QLatin1String("moveDialogWindow"))
        startSystemMove();
    else if (action == QLatin1String("hideWindow"))
        hide();
}

void PlayGame::backButtonClicked()
{
    webEngineView->back();
}

void PlayGame::forwardButtonClicked()
{
    webEngineView->forward();
}

void PlayGame::refershButtonClicked()
{
    webEngineView->reload();
}

void PlayGame::showSoundState(bool muted)
{
    // Both image and tooltip follow muted; this button gets no hover image.
    soundSwitchButton->setStyleSheet(
        buttonStyle(soundSwitchButton->objectName(),
                    muted ? QStringLiteral("sound_1.png") : QStringLiteral("sound_2.png")));
    soundSwitchButton->setToolTip(muted ? text(QT_TRANSLATE_NOOP("PlayGameClass", "点击恢复声音"))
                                        : text(QT_TRANSLATE_NOOP("PlayGameClass", "点击关闭声音")));
}

void PlayGame::soundSwitch()
{
    QWebEnginePage *page = webEngineView->page();
    // The state is read from the page, so each click flips it: an unmuted page becomes muted and
    // the button shows sound_1.png.
    const bool muted = !page->isAudioMuted();
    page->setAudioMuted(muted);
    showSoundState(muted);
}

void PlayGame::phonemodeClicked()
{
    // Only the width changes, to 600; the height stays and the window is re-centred.
    resize(PhoneWidth, height());
    centerOnScreen();
}

void PlayGame::useBrowerClicked()
{
    // The view's current address, which after navigation in the page may differ from the one first
    // loaded.
    platform::openUrlInBrowser(webEngineView->url());
}

void PlayGame::fullButtonClicked()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void PlayGame::smallButtonClicked()
{
    showMinimized();
}

void PlayGame::closeButtonClicked()
{
    // A product id of "0" only hides the window, keeping it and its page. Any other id is sent to
    // the owner; createGameWindow connects it to the main window's closePlayGamePage.
    if (productId == QLatin1String("0")) {
        hide();
        return;
    }
    emit closePlayGamePage(productId);
}
