/*
 * Logs page console messages, accepts navigation only to the schemes isShownInView lists and
 * rejects every page whose certificate fails to verify.
 */
#include "ui/CWebEnginePage.h"

#include <QDebug>
#include <QWebEngineCertificateError>

CWebEnginePage::CWebEnginePage(QObject *parent) : QWebEnginePage(parent) {}

bool CWebEnginePage::isShownInView(const QUrl &url)
{
    // Lower-cased first, so "HTTPS" matches "https"; an empty scheme, as in a relative URL,
    // matches nothing and is refused.
    const QString scheme = url.scheme().toLower();
    for (const char *shown : {"http", "https", "qrc", "about", "data", "blob"}) {
        if (scheme == QLatin1String(shown))
            return true;
    }
    return false;
}

void CWebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                              int lineNumber, const QString &sourceID)
{
    qDebug() << "[Console]" << message << "==" << lineNumber << "==" << sourceID;
}

bool CWebEnginePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isShownInView(url)) {
        qWarning() << "navigation refused: not a web address" << url.scheme();
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

bool CWebEnginePage::certificateError(const QWebEngineCertificateError &error)
{
    qWarning().noquote() << "page refused: its certificate does not verify:" << error.errorDescription()
                         << error.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    // Returning false refuses the certificate, so the load fails rather than showing the page.
    return false;
}
