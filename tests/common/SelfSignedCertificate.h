#pragma once

// A certificate no one trusts, made at test time: the demo service serves https with it, and the
// launcher must refuse what it serves.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testtls {

// Writes a self-signed certificate for 127.0.0.1 (dir/cert.pem, dir/key.pem) with openssl and returns the
// demo service's arguments that serve https with it; empty when openssl failed.
inline QStringList selfSignedServiceArgs(const QString &dir)
{
    const QString cert = dir + QStringLiteral("/cert.pem");
    const QString key = dir + QStringLiteral("/key.pem");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return {};
    return {QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key};
}

} // namespace testtls
