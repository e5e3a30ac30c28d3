/*
 * Builds the translated texts of a failed download. Each function picks a tip key by the kind of
 * failure and fills its numbered places through filled(), which translates the key in the
 * "ManageThread" context.
 */
#include "tasks/DownloadFailure.h"

#include "tasks/TaskFormat.h"
#include "tasks/TaskTips.h"

#include <QCoreApplication>
#include <QStringList>

namespace tasks::failure {

namespace {

// The text of a key with "%1", "%2" filled in; a key without translation has no places and stays as it is.
QString filled(const char *tipKey, const QStringList &values)
{
    QString result = text(tipKey);
    // Example: values {"3", "10"} put "3" in place of "%1" and then "10" in place of "%2".
    for (int i = 0; i < values.size(); ++i)
        result.replace(QLatin1Char('%') + QString::number(i + 1), values.at(i));
    return result;
}

} // namespace

QString text(const char *tipKey)
{
    return QCoreApplication::translate("ManageThread", tipKey);
}

QString stalled(int timeoutMs)
{
    // One decimal only when the timeout is not whole seconds: 30000 ms gives "30", 2500 ms gives
    // "2.5".
    return filled(tips::Stalled, {QString::number(timeoutMs / 1000.0, 'f', timeoutMs % 1000 ? 1 : 0)});
}

QString closedEarly(qint64 received, qint64 expected)
{
    return filled(tips::ClosedEarly, {QString::number(received), QString::number(expected)});
}

QString httpStatus(int status)
{
    // 404 and 410 share the not-found text, 500 to 599 the server-error text; any other status, 0
    // included, gets the generic one.
    if (status == 404 || status == 410)
        return filled(tips::HttpNotFound, {QString::number(status)});
    if (status >= 500 && status <= 599)
        return filled(tips::HttpServerError, {QString::number(status)});
    return filled(tips::HttpStatus, {QString::number(status)});
}

QString network(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return text(tips::ConnectionRefused);
    case QNetworkReply::HostNotFoundError:
        return text(tips::HostNotFound);
    case QNetworkReply::TimeoutError:
        return text(tips::NetworkTimeout);
    case QNetworkReply::RemoteHostClosedError:
        return text(tips::RemoteClosed);
    case QNetworkReply::SslHandshakeFailedError:
        return text(tips::CertificateError);
    default:
        // Errors without a text of their own show their enum number.
        return filled(tips::NetworkError, {QString::number(int(error))});
    }
}

QString diskFull(qint64 neededBytes)
{
    // The needed byte count is shown through formatSize().
    return filled(tips::DiskFull, {formatSize(neededBytes)});
}

} // namespace tasks::failure
