#pragma once

#include <QByteArray>
#include <QString>

class QNetworkReply;

// What the launcher reads from the headers of a package answer to decide whether a kept partial file
// may be continued.
namespace tasks {

// The validator that identifies the content of an answer: its strong ETag, else its Last-Modified
// date; "" when it has neither (a weak ETag cannot be used with If-Range).
QString answerValidator(const QNetworkReply *reply);

// "Content-Range: bytes first-last/total": the first byte offset and the total size; -1 for a part
// that is missing or unknown ("*").
qint64 contentRangeStart(const QByteArray &header);
qint64 contentRangeTotal(const QByteArray &header);

} // namespace tasks
