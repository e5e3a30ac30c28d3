/*
 * Hosts web views whose script-opened windows become top-level CWebPage popups, each watched by a
 * CWebViewObject. The watcher reads the popup's address and title: a login-success address
 * carrying uid and authToken, or a title holding the real-name marker, becomes a signal that the
 * parent view forwards upward, after which the popup is retired. A parent keeps its popups in a
 * map under an increasing id; the id travels with the popup so its removal, by the watcher or by
 * the popup's destructor, takes it out of the parent's map.
 */
#include "ui/CWebPage.h"

#include "ui/CWebEnginePage.h"
#include "ui/LoginAddress.h"

#include <QCloseEvent>
#include <QDebug>
#include <QPointer>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {

QMap<QString, QString> queryMap(const QUrl &url)
{
    QMap<QString, QString> fields;
    const auto items = QUrlQuery(url).queryItems();
    for (const auto &item : items)
        fields.insert(item.first, item.second); // a later key wins
    return fields;
}

QString decodedAgain(const QString &value)
{
    // Percent-decodes a value once more, for values still holding escapes after the query is
    // parsed; e.g. "a%20b" becomes "a b".
    return QUrl::fromPercentEncoding(value.toUtf8());
}

} // namespace

CWebViewObject::CWebViewObject(QWebEngineView *popup, int popupIndex) : view(popup), id(popupIndex) {}

void CWebViewObject::Webview_mainWebView_urlChanged(QUrl url)
{
    const QString text = url.toString();
    qDebug() << "changeUrl===" << text;
    // A plain substring test on the whole address, so the host may appear anywhere in it, query
    // included.
    if (!text.contains(loginaddress::loginSuccessHost()))
        return;
    const QMap<QString, QString> fields = queryMap(url);
    // Both fields must be present; a login address without them leaves the popup open and emits
    // nothing.
    if (!fields.contains(QStringLiteral("uid")) || !fields.contains(QStringLiteral("authToken")))
        return;
    qDebug() << "uid" << fields.value(QStringLiteral("uid"));
    qDebug() << "authToken" << fields.value(QStringLiteral("authToken"));
    qDebug() << "timeLeft" << fields.value(QStringLiteral("timeleft"));
    // Only username and authToken are decoded a second time; uid and timeleft are passed as
    // parsed.
    emit loginSuccess(
        fields.value(QStringLiteral("uid")), decodedAgain(fields.value(QStringLiteral("username"))),
        decodedAgain(fields.value(QStringLiteral("authToken"))), fields.value(QStringLiteral("timeleft")));
    // Tells the parent to drop its map entry before the popup is scheduled for deletion.
    emit removeTab(id);
    if (view) {
        view->hide();
        view->deleteLater();
    }
}

void CWebViewObject::Webview_mainWebView_titleChanged(QString title)
{
    qDebug() << "title" << title;
    if (!title.contains(CWebPage::realNameMarker()) || !view)
        return;
    view->hide();
    // The title is known before the page's scripts have run; its result is asked for once it has loaded.
    if (loading) {
        // UniqueConnection keeps repeated title changes during one load from queueing more than
        // one ask; askRealNameResult's own flag stops any repeat.
        connect(view, &QWebEngineView::loadFinished, this, &CWebViewObject::askRealNameResult,
                Qt::UniqueConnection);
        return;
    }
    askRealNameResult();
}

void CWebViewObject::askRealNameResult()
{
    if (resultAsked || !view)
        return;
    // Set before the asynchronous call, so a later title change or loadFinished cannot run the
    // script again.
    resultAsked = true;
    QPointer<CWebViewObject> self(this);
    QPointer<QWebEngineView> popup(view);
    // The callback may run after the watcher or popup is gone; the QPointers let it skip the
    // signals when the watcher was deleted and skip the deletion when the popup was.
    view->page()->runJavaScript(QStringLiteral("getUserInfo()"), [self, popup](const QVariant &result) {
        if (!self)
            return;
        const QString text = result.toString();
        qDebug() << "JavaScript function returned:" << text;
        emit self->showRealName(text);
        emit self->removeTab(self->id);
        if (popup)
            popup->deleteLater();
    });
}

// The parent argument is not used; the view is created without a parent, and the page it sets is
// owned by the view.
CWebPage::CWebPage(QWidget *) : QWebEngineView(nullptr)
{
    setPage(new CWebEnginePage(this));
}

CWebPage::~CWebPage()
{
    qDebug() << "level" << mode;
    // Iterates a copy and empties the map first, so removeTab calls reached while closing cannot
    // change the map being walked.
    const auto open = popups;
    popups.clear();
    for (CWebPage *popup : open) {
        if (!popup)
            continue;
        // Cuts the popup's signals to this object, which is being destroyed, before closing it.
        disconnect(popup, nullptr, this, nullptr);
        popup->close();
        popup->deleteLater();
    }
    if (mode == PopupView)
        emit removeParentTab(popupId);
}

QString CWebPage::realNameMarker()
{
    return QString::fromUtf8("实名认证");
}

void CWebPage::hideAuthorizePopups()
{
    if (mode != LoginView)
        return;
    // Hides only popups still carrying the title createWindow gave them, and does nothing outside
    // LoginView.
    const QString title = tr("shouquandenglu");
    for (CWebPage *popup : qAsConst(popups)) {
        if (popup && popup->windowTitle() == title)
            popup->hide();
    }
}

QWebEngineView *CWebPage::createWindow(QWebEnginePage::WebWindowType)
{
    // Each new window is a top-level CWebPage with its own watcher; the id it gets is popupId at
    // this moment.
    auto *popup = new CWebPage(nullptr);
    QWebEngineSettings *settings = popup->page()->settings();
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::XSSAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);

    popup->setWindowFlags(popup->windowFlags() | Qt::WindowStaysOnTopHint);
    popup->resize(800, 600);
    popup->setWindowTitle(tr("shouquandenglu"));
    popup->mode = PopupView;
    popup->show();

    auto *watcher = new CWebViewObject(popup, popupId);
    watcher->setParent(popup); // the popup owns its watcher
    // The popup keeps its own id so its destructor can emit removeParentTab with it.
    popup->popupId = popupId;
    qDebug() << "this is" << mode;

    connect(popup, &QWebEngineView::urlChanged, watcher, &CWebViewObject::Webview_mainWebView_urlChanged);
    connect(popup, &QWebEngineView::titleChanged, watcher, &CWebViewObject::Webview_mainWebView_titleChanged);
    // The lambdas use the watcher as context, so they disconnect when the watcher, a child of the
    // popup, is deleted; loading drives the deferral in Webview_mainWebView_titleChanged.
    connect(popup, &QWebEngineView::loadStarted, watcher, [watcher] { watcher->loading = true; });
    connect(popup, &QWebEngineView::loadFinished, watcher, [watcher] { watcher->loading = false; });
    connect(watcher, &CWebViewObject::loginSuccess, this, &CWebPage::recloginSuccess);
    connect(watcher, &CWebViewObject::showRealName, this, &CWebPage::recShowRealName);
    connect(watcher, &CWebViewObject::removeTab, this, &CWebPage::removeTab);
    connect(popup, &CWebPage::removeParentTab, this, &CWebPage::removeTab);

    QWebEngineProfile *profile = popup->page()->profile();
    const QString agentMark = QStringLiteral(" MorvuGam Laucher");
    // The profile may be shared by many popups, so the mark is appended only when it is not
    // already at the end.
    if (!profile->httpUserAgent().endsWith(agentMark))
        profile->setHttpUserAgent(profile->httpUserAgent() + agentMark);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);

    // The watcher is driven by the popup's own signals; it is not published to the popup's page, which
    // may be of any origin.

    popups.insert(popupId, popup);
    // Incremented after insertion, so ids are handed out in sequence and each key in the map is
    // unique.
    ++popupId;
    return popup;
}

void CWebPage::closeEvent(QCloseEvent *event)
{
    if (mode == PopupView) {
        // A popup deletes itself on close; its destructor then removes it from the parent's map.
        hide();
        deleteLater();
        event->accept();
        return;
    }
    QWebEngineView::closeEvent(event);
}

void CWebPage::recloginSuccess(QString uid, QString username, QString authToken, QString timleft)
{
    emit loginSuccess(uid, username, authToken, timleft);
}

void CWebPage::recShowRealName(QString s)
{
    emit showRealName(s);
}

void CWebPage::removeTab(int index)
{
    qDebug() << "des" << mode;
    // Removing an id that is not in the map does nothing.
    popups.remove(index);
}
