#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Asks the operator's service whether a saved login still holds: apiHost + "/app/checkLogin?authToken=".
// Each start() ends in exactly one of answered() and noAnswer().
class LoginCheck : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(LoginCheck)

public:
    explicit LoginCheck(QObject *parent = nullptr);
    ~LoginCheck() override;

    // apiHost as the configuration keeps it (with its trailing "/"); an earlier check still running is
    // dropped without a result.
    void start(const QString &apiHost, const QString &token, int timeoutMs);

signals:
    // The service answered with a success status; the receiver reads and releases reply.
    void answered(QNetworkReply *reply);
    // No answer within the time, no connection, or an error status: nothing is known about the login.
    void noAnswer();

private:
    void finish(QNetworkReply *reply);
    void giveUp();

    QNetworkAccessManager *network;
    QTimer *timer;
    QPointer<QNetworkReply> pending;
};
