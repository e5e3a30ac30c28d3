/*
 * Asks the service's catalogue for the current launcher build. start() sends one GET unless a
 * reply is pending; onFinished turns the reply into an Answer through answerFor, which parses the
 * JSON and compares the build number with this program's own, and emits answered() once per reply.
 */
#include "ui/LauncherVersionCheck.h"

#include "baselibs/json/Json.h"
#include "baselibs/json/QtJson.h"
#include "core/QApi.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

constexpr int CheckTimeoutMs = 15000;
// Replies larger than 4 MiB (4194304 bytes) are not parsed.
constexpr qint64 MaxCatalogueBytes = 4 * 1024 * 1024;

} // namespace

LauncherVersionCheck::LauncherVersionCheck(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this))
{}

LauncherVersionCheck::~LauncherVersionCheck()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

void LauncherVersionCheck::start()
{
    // A second start() while one runs is ignored; the pending reply's answered() serves both
    // callers.
    if (m_reply)
        return;
    // The API host is joined directly to "api/catalogue" with no separator added, so the host is
    // expected to end with "/".
    QNetworkRequest request(QUrl(QApi::instance()->apiHost() + QStringLiteral("api/catalogue")));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(CheckTimeoutMs);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::finished, this, &LauncherVersionCheck::onFinished);
}

void LauncherVersionCheck::onFinished()
{
    // Cleared before any return, so isRunning() is false by the time answered() reaches a receiver
    // that may call start() again.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    Build build;
    Answer answer = Answer::Failed;
    if (reply->error() != QNetworkReply::NoError)
        qWarning().noquote() << "launcher version check failed:" << reply->errorString();
    else if (reply->bytesAvailable() > MaxCatalogueBytes)
        qWarning() << "launcher version check failed: the catalogue is too large";
    else
        answer = answerFor(reply->readAll(), QApi::instance()->versionCode(), &build);
    if (answer == Answer::NewerBuild)
        qDebug().noquote() << "launcher version check: build" << build.versionNo << "is available";
    emit answered(answer, build);
}

LauncherVersionCheck::Answer LauncherVersionCheck::answerFor(const QByteArray &catalogue, int ownVersion,
                                                             Build *build)
{
    json::Object root;
    // Fails when the text is not JSON or has no "launcher" object.
    if (!root.parse(catalogue.toStdString()) || !root.has<json::Object>("launcher")) {
        qWarning() << "launcher version check failed: the catalogue names no launcher build";
        return Answer::Failed;
    }
    const json::Object &launcher = root.get<json::Object>("launcher");
    const auto text = [&launcher](const char *key) {
        return launcher.has<json::String>(key) ? json::toQString(launcher.get<json::String>(key)) : QString();
    };
    // The number may come as text (as the storefront sends it) or as a JSON number.
    const QString versionText = launcher.has<json::Number>("versionNo")
                                    ? QString::number(launcher.get<json::Number>("versionNo"), 'f', 0)
                                    : text("versionNo");
    bool numeric = false;
    const int versionNo = versionText.toInt(&numeric);
    // Text such as "abc", "0" or "-3" fails here.
    if (!numeric || versionNo <= 0) {
        qWarning() << "launcher version check failed: no version number in" << versionText.left(32);
        return Answer::Failed;
    }
    // Equal numbers count as up to date: own version 12 and catalogue 12 give UpToDate, catalogue
    // 13 goes on.
    if (versionNo <= ownVersion)
        return Answer::UpToDate;
    build->versionNo = versionNo;
    // A missing name falls back to the number, so build 13 is named "13".
    build->versionName = text("versionName").isEmpty() ? QString::number(versionNo) : text("versionName");
    build->url = text("url");
    build->md5 = text("md5");
    // A newer build is reported only with both an address and an MD5; their format is not checked
    // here.
    if (build->url.isEmpty() || build->md5.isEmpty()) {
        qWarning() << "launcher version check failed: build" << versionNo << "has no address or MD5";
        return Answer::Failed;
    }
    return Answer::NewerBuild;
}
