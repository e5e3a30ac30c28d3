/*
 * Reads the headers of a download answer used to decide whether a partial file may be continued: a
 * validator suitable for If-Range, and the start and total of a Content-Range header.
 */
#include "tasks/HttpAnswer.h"

#include <QNetworkReply>
#include <QRegularExpression>

namespace tasks {
namespace {

QRegularExpressionMatch matchContentRange(const QByteArray &header)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*bytes\\s+(?:(\\d+)\\s*-\\s*\\d+|\\*)\\s*/\\s*(\\d+|\\*)\\s*$"));
    return pattern.match(QString::fromLatin1(header));
}

qint64 capturedNumber(const QRegularExpressionMatch &match, int group)
{
    if (!match.hasMatch())
        return -1;
    bool ok = false;
    const qint64 value = match.captured(group).toLongLong(&ok);
    return ok ? value : -1;
}

} // namespace

QString answerValidator(const QNetworkReply *reply)
{
    const QByteArray etag = reply->rawHeader("ETag").trimmed();
    // A weak ETag, with its "W/" prefix, is passed over in favour of Last-Modified.
    if (!etag.isEmpty() && !etag.startsWith("W/"))
        return QString::fromLatin1(etag);
    return QString::fromLatin1(reply->rawHeader("Last-Modified").trimmed());
}

qint64 contentRangeStart(const QByteArray &header)
{
    return capturedNumber(matchContentRange(header), 1);
}

qint64 contentRangeTotal(const QByteArray &header)
{
    return capturedNumber(matchContentRange(header), 2);
}

} // namespace tasks
