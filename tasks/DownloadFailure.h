#pragma once

#include <QNetworkReply>
#include <QString>

// The texts of a failed download as the download list shows them: tip keys of the context
// "ManageThread", translated here, with their numbers filled in. The technical detail goes to the log.
namespace tasks::failure {

QString text(const char *tipKey);
QString stalled(int timeoutMs);
QString closedEarly(qint64 received, qint64 expected);
QString httpStatus(int status);
QString network(QNetworkReply::NetworkError error);
QString diskFull(qint64 neededBytes);

} // namespace tasks::failure
