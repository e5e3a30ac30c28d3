/*
 * Shows the login page in a fixed-size frameless dialog, with a loading animation until the page's
 * first load finishes. loadLoginUrl() marks a load as pending and starts it only while the dialog
 * is visible, so showEvent starts it on first show; the first loadFinished swaps the animation for
 * the view and starts watching URL changes. A login ends either when the URL reaches the success
 * address with uid and authToken in its query or when the page reports loginSuccess; both paths
 * hide the dialog and emit setUserInfo.
 */
#include "ui/LoginDialog.h"

#include "bridge/JsCall.h"
#include "core/QApi.h"
#include "platform/gui/WindowSystem.h"
#include "ui/CWebPage.h"
#include "ui/LoginAddress.h"
#include "ui/ReservedHostBlocker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebEnginePage>

// The parent argument is ignored: the dialog is a top-level window with no parent.
LoginDialog::LoginDialog(QWidget *) : QDialog(nullptr)
{
    setObjectName(QStringLiteral("LoginDialogClass"));
    setWindowTitle(QCoreApplication::translate("LoginDialogClass", "LoginGame"));
    // 530 by 525 pixels; the row holding the close button is 30 high and its spacer 475 wide.
    setFixedSize(530, 525);
    setStyleSheet(QStringLiteral("QDialog#LoginDialogClass{\n\tbackground:transparent1;\n}"));

    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setStyleSheet(
        QStringLiteral("QFrame#frame{border-image: url(:/images/Resources/images/bg.png);}"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    outer->addWidget(frame);

    auto *inner = new QVBoxLayout(frame);
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    inner->setSpacing(6);
    inner->setContentsMargins(11, 11, 11, 11);
    auto *topArea = new QFrame(frame);
    topArea->setObjectName(QStringLiteral("topArea"));
    topArea->setFixedHeight(30);
    topArea->setMinimumWidth(500);
    auto *top = new QHBoxLayout(topArea);
    top->setObjectName(QStringLiteral("horizontalLayout"));
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 0, 0);
    top->addItem(new QSpacerItem(475, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    closeButton = new QPushButton(topArea);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;border:0;image:url(:/images/Resources/images/close.png);"
        "min-width:14px;min-height:14px;}"
        "QPushButton:hover{image:url(:/images/Resources/images/close_on.png);}"));
    top->addWidget(closeButton);
    inner->addWidget(topArea);

    loading = new QLabel(frame);
    loading->setObjectName(QStringLiteral("loading"));
    loading->setMinimumSize(0, 0);
    loading->setMaximumSize(7000, 7000);
    inner->addWidget(loading, 0, Qt::AlignHCenter);

    // Nothing is loaded before the dialog is first shown: a page costs a web engine process.
    webEngineView = new CWebPage(frame);
    webEngineView->setObjectName(QStringLiteral("webEngineView"));
    inner->addWidget(webEngineView);

    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    // Installed on the view's profile before any URL is loaded into it.
    ReservedHostBlocker::installOn(webEngineView->page()->profile());

    connect(closeButton, &QPushButton::clicked, this, &LoginDialog::close_clicked);
    loadingMovie = new QMovie(QStringLiteral(":/images/Resources/images/loading.gif"), QByteArray(), this);
    loadingMovie->setScaledSize(QSize(40, 40));
    loading->setMovie(loadingMovie);
    webEngineView->hide();
    connect(webEngineView, &CWebPage::loginSuccess, this, &LoginDialog::recLoginSuccess);
    connect(webEngineView, &CWebPage::showRealName, this, &LoginDialog::recShowRealName);
    // The dialog is still hidden here, so this only marks the load pending; the first show starts
    // it.
    loadLoginUrl();
    webEngineView->mode = CWebPage::LoginView;
    loading->show();
    webEngineView->hide();
}

LoginDialog::~LoginDialog() = default;

QString LoginDialog::loginAddress()
{
    return loginaddress::oauthUrl(*QApi::instance());
}

void LoginDialog::loadLoginUrl()
{
    // Every reload goes through the pending flag, so a dialog hidden at this point loads only once
    // it is shown.
    loadPending = true;
    loading->show();
    webEngineView->hide();
    // The next loadFinished counts as the first again, which brings the animation back until it
    // arrives.
    firstLoadPending = true;
    loginFields.clear();
    // UniqueConnection keeps repeated calls from connecting the slot twice.
    connect(webEngineView, &QWebEngineView::loadFinished, this,
            &LoginDialog::Webview_mainWebView_loadFinished, Qt::UniqueConnection);
    if (isVisible())
        startPendingLoad();
    updateLoadingAnimation();
}

void LoginDialog::startPendingLoad()
{
    // Clearing the flag first makes later showEvents do nothing until loadLoginUrl() asks again.
    if (!loadPending)
        return;
    loadPending = false;
    webEngineView->setUrl(QUrl(loginAddress()));
}

bool LoginDialog::loadingAnimationRunning() const
{
    return loadingMovie->state() == QMovie::Running;
}

void LoginDialog::updateLoadingAnimation()
{
    // The animation runs only while the dialog is shown and the label is not hidden itself;
    // isHidden looks at the label's own state, not its window's.
    const bool wanted = isVisible() && !loading->isHidden();
    if (wanted && loadingMovie->state() != QMovie::Running)
        loadingMovie->start();
    else if (!wanted && loadingMovie->state() != QMovie::NotRunning)
        loadingMovie->stop();
}

void LoginDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A load asked for while the dialog was hidden starts here.
    startPendingLoad();
    updateLoadingAnimation();
}

void LoginDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    updateLoadingAnimation();
}

void LoginDialog::close_clicked()
{
    hide();
}

void LoginDialog::Webview_mainWebView_loadFinished(bool)
{
    // Later loads in the same page leave the view and the animation as they are.
    if (!firstLoadPending)
        return;
    firstLoadPending = false;
    connect(webEngineView, &QWebEngineView::urlChanged, this, &LoginDialog::Webview_mainWebView_urlChanged,
            Qt::UniqueConnection);
    loading->hide();
    webEngineView->show();
    updateLoadingAnimation();
}

void LoginDialog::Webview_mainWebView_urlChanged(QUrl url)
{
    const QString text = url.toString();
    qDebug() << "changeUrl===" << text;
    // Each URL change is compared with the success address by prefix; other pages are ignored.
    if (!text.startsWith(loginaddress::loginSuccessUrl()))
        return;
    loginFields.clear();
    const auto items = QUrlQuery(url).queryItems();
    for (const auto &item : items)
        loginFields.insert(item.first, item.second);
    // Without either uid or authToken the page keeps running and nothing is emitted.
    if (!loginFields.contains(QStringLiteral("uid")) || !loginFields.contains(QStringLiteral("authToken")))
        return;
    qDebug() << "uid" << loginFields.value(QStringLiteral("uid"));
    qDebug() << "authToken" << loginFields.value(QStringLiteral("authToken"));
    qDebug() << "timeLeft" << loginFields.value(QStringLiteral("timeleft"));
    // Only these two values are percent-decoded once more, so a token that still holds "%2B"
    // becomes "+"; uid and the rest stay as read.
    for (const QString &key : {QStringLiteral("authToken"), QStringLiteral("username")}) {
        if (loginFields.contains(key))
            loginFields.insert(key, QUrl::fromPercentEncoding(loginFields.value(key).toUtf8()));
    }
    finishLogin(loginFields.value(QStringLiteral("uid")), loginFields.value(QStringLiteral("username")),
                loginFields.value(QStringLiteral("authToken")));
    webEngineView->hideAuthorizePopups();
}

void LoginDialog::recLoginSuccess(QString uid, QString username, QString authToken, QString timleft)
{
    // Stored so that loginFields holds this login's values, as after a login read from the URL.
    loginFields.insert(QStringLiteral("uid"), uid);
    loginFields.insert(QStringLiteral("username"), username);
    loginFields.insert(QStringLiteral("authToken"), authToken);
    loginFields.insert(QStringLiteral("timleft"), timleft);
    finishLogin(loginFields.value(QStringLiteral("uid")), loginFields.value(QStringLiteral("username")),
                authToken);
}

void LoginDialog::recShowRealName(QString s)
{
    // The text reaches the script as a double-quoted JavaScript string built by
    // jscall::doubleQuoted, not inserted raw.
    webEngineView->page()->runJavaScript(QStringLiteral("showRealName(") + jscall::doubleQuoted(s) +
                                         QLatin1Char(')'));
}

void LoginDialog::finishLogin(const QString &uid, const QString &username, const QString &authToken)
{
    // Hidden before the signal, so receivers find the dialog already hidden; the two empty strings
    // fill setUserInfo's middle arguments.
    hide();
    emit setUserInfo(uid, username, QString(), QString(), authToken);
}

void LoginDialog::mousePressEvent(QMouseEvent *event)
{
    // A press inside the visible web view is left to the page; any other press, or any press while
    // the view is hidden, starts a window move. The point is mapped into the view's parent because
    // geometry() is in the parent's coordinates.
    if (event && webEngineView->isVisible() &&
        webEngineView->geometry().contains(webEngineView->parentWidget()->mapFrom(this, event->pos())))
        return;
    platform::startSystemMove(this);
}
