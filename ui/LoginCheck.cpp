/*
 * Checks a saved login with one GET bounded by a single-shot timer. start() replaces any pending
 * request and arms the timer; finish() handles the reply when it arrives and stops the timer,
 * while giveUp() aborts the reply when the timer fires first and disconnects it, so only one of
 * the two emits.
 */
#include "ui/LoginCheck.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

LoginCheck::LoginCheck(QObject *parent)
    : QObject(parent), network(new QNetworkAccessManager(this)), timer(new QTimer(this))
{
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &LoginCheck::giveUp);
}

LoginCheck::~LoginCheck()
{
    if (pending) {
        pending->disconnect(this);
        pending->abort();
        pending->deleteLater();
    }
}

void LoginCheck::start(const QString &apiHost, const QString &token, int timeoutMs)
{
    // The dropped reply is disconnected before abort, so its finished signal cannot reach finish()
    // and no result is emitted for it.
    if (pending) {
        pending->disconnect(this);
        pending->abort();
        pending->deleteLater();
    }
    QUrl url(apiHost + QStringLiteral("/app/checkLogin"));
    QUrlQuery query;
    // The token is the user's own value: encoded, so that no character of it changes the request.
    query.addQueryItem(QStringLiteral("authToken"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = network->get(request);
    pending = reply;
    // The reply is captured rather than read from pending, which finish() clears first.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    timer->start(timeoutMs);
}

void LoginCheck::finish(QNetworkReply *reply)
{
    timer->stop();
    pending = nullptr;
    // A reply without a status reads as 0 and counts as no answer.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        // A service that cannot be reached or fails says nothing about the login: it is kept.
        qDebug() << "login check without an answer:" << reply->errorString();
        reply->deleteLater();
        emit noAnswer();
        return;
    }
    // The reply is not deleted here; the receiver of answered() releases it.
    emit answered(reply);
}

void LoginCheck::giveUp()
{
    // The timer can still fire after finish() has run; pending is null then and nothing is emitted
    // twice.
    if (!pending)
        return;
    qDebug() << "login check timed out";
    QNetworkReply *reply = pending;
    pending = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    emit noAnswer();
}
