#pragma once

// Debian's nginx as a package host for tests and benchmarks: a free loopback port, a configuration of its
// own in a temporary directory, stopped when the object goes. A real file server, written by others: what
// the launcher does against it is what it does against an operator's file host, not against our stand-in.

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace testnginx {

class LocalNginx
{
public:
    LocalNginx() = default;
    LocalNginx(const LocalNginx &) = delete;
    LocalNginx &operator=(const LocalNginx &) = delete;

    ~LocalNginx()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // locations: the server block's location lines, such as "location /open/ { alias /data/; }".
    bool start(const QString &locations, QString *why)
    {
        m_port = freePort();
        const QString work = m_dir.path();
        const QString user = ::geteuid() == 0 ? QStringLiteral("user root;\n") : QString();
        const QString conf = user + QStringLiteral(R"(worker_processes 2;
daemon off;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 256; }
http {
    log_format requests escape=none '$request_method $uri |$http_range| |$http_if_range| $status $body_bytes_sent';
    access_log %1/access.log requests;
    sendfile on;
    tcp_nopush on;
    default_type application/octet-stream;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    uwsgi_temp_path %1/uwsgi;
    scgi_temp_path %1/scgi;
    server {
        listen 127.0.0.1:%2;
        %3
    }
}
)")
                                        .arg(work)
                                        .arg(m_port)
                                        .arg(locations);
        QFile file(work + QStringLiteral("/nginx.conf"));
        if (!file.open(QIODevice::WriteOnly) || file.write(conf.toUtf8()) < 0) {
            *why = QStringLiteral("cannot write the nginx configuration");
            return false;
        }
        file.close();
        m_process.start(QStringLiteral("nginx"),
                        {QStringLiteral("-p"), work, QStringLiteral("-e"),
                         work + QStringLiteral("/error.log"), QStringLiteral("-c"), file.fileName()});
        if (!m_process.waitForStarted(10000)) {
            *why = QStringLiteral("nginx did not start: ") + m_process.errorString();
            return false;
        }
        for (int i = 0; i < 100; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(200))
                return true;
            if (m_process.state() != QProcess::Running)
                break;
            QThread::msleep(100);
        }
        *why =
            QStringLiteral("nginx does not answer: ") + QString::fromUtf8(m_process.readAllStandardError());
        return false;
    }

    // "http://127.0.0.1:PORT", without a trailing slash.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    QString logPath() const { return m_dir.path() + QStringLiteral("/access.log"); }

    // One line per answered request, as nginx logs it when the answer ends:
    // METHOD PATH |RANGE| |IF-RANGE| STATUS BODY-BYTES, headers as sent ("-" for one not sent).
    QStringList requests() const
    {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    static quint16 freePort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace testnginx
