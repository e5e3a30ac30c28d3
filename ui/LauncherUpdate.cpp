/*
 * Downloads a launcher build for the updater. start() checks the MD5 and the address, skips
 * installed programs and builds handed over once, reuses a waiting file that already matches, and
 * otherwise streams the reply into a QSaveFile while hashing it. onReadyRead feeds each chunk to
 * both the hash and the file; onFinished drains the rest, then checks the network error, the hash
 * and the writes, commits the file, records the MD5 and marks it executable. A non-null m_reply
 * marks a running download; abortRunning and fail end it with finished(false), onFinished's
 * success path with finished(true).
 */
#include "ui/LauncherUpdate.h"

#include "platform/ApplicationDir.h"
#include "platform/UpdaterHandoff.h"
#include "tasks/FileHelpers.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSslError>

namespace {

// A download that receives nothing for this long has failed.
constexpr int TransferTimeoutMs = 30000;

bool isMd5Text(const QString &text)
{
    // Lowercase only: start() trims and lowers the text before this check, so an uppercase MD5
    // still passes.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(text).hasMatch();
}

QString updateDir()
{
    // The directory holding the waiting launcher; it is created on demand and removed again when a
    // download fails or is replaced.
    return QFileInfo(platform::waitingLauncherPath()).absolutePath();
}

} // namespace

LauncherUpdate::LauncherUpdate(QObject *parent) : QObject(parent), m_network(new QNetworkAccessManager(this))
{}

LauncherUpdate::~LauncherUpdate()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    // An uncommitted temporary file is removed with its QSaveFile.
}

LauncherUpdate::Start LauncherUpdate::start(const QString &url, const QString &md5)
{
    // Normalised once, so the comparisons below with the recorded MD5, the file's hash and the
    // received body's hex digest all use lowercase text without surrounding spaces.
    const QString expected = md5.trimmed().toLower();
    const QUrl address(url, QUrl::TolerantMode);
    if (!isMd5Text(expected)) {
        qWarning() << "launcher update refused: not an MD5:" << md5.left(64);
        return Start::Refused;
    }
    if (!address.isValid() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        qWarning() << "launcher update refused: not a web address:" << url.left(256);
        return Start::Refused;
    }

    if (!platform::isPortableLayout()) {
        qDebug() << "launcher update skipped: the package manager updates the installed program";
        return Start::Refused;
    }
    if (platform::readMd5Record(platform::handedOverMd5Path()) == expected) {
        // That build was given to the updater once and is still waiting or was rolled back.
        qWarning() << "launcher update refused: build" << expected << "was tried once already";
        return Start::Refused;
    }

    // An earlier download is stopped before the waiting file is touched; it reports
    // finished(false) before this call returns.
    abortRunning();

    const QString waiting = platform::waitingLauncherPath();
    if (QFileInfo(waiting).isFile()) {
        // A waiting file whose content hashes to the expected MD5 is kept; its record is written
        // only when missing or different, and if that write fails the file is removed and fetched
        // again.
        if (tasks::fileMd5Hex(waiting).toLower() == expected &&
            (platform::readMd5Record(platform::waitingLauncherMd5Path()) == expected ||
             platform::writeMd5Record(platform::waitingLauncherMd5Path(), expected))) {
            qDebug() << "launcher update already downloaded" << expected;
            return Start::AlreadyDownloaded;
        }
        // Another build waits: it is not the one the page wants any more.
        tasks::removeDirRecursively(updateDir());
    }

    // The directory may be gone after an earlier failure; if the file still cannot be opened,
    // rmdir removes the directory again only when it is empty.
    QDir().mkpath(updateDir());
    // QSaveFile writes to a temporary file and puts it at the waiting path only on commit(), so
    // that path never holds a partial body.
    auto file = std::make_unique<QSaveFile>(waiting);
    if (!file->open(QIODevice::WriteOnly)) {
        qWarning() << "launcher update failed: cannot create a file in" << updateDir() << file->errorString();
        QDir().rmdir(updateDir());
        return Start::Refused;
    }
    m_file = std::move(file);
    // Reset per download so the digest covers only this body.
    m_hash.reset();
    m_expectedMd5 = expected;
    m_writeFailed = false;

    QNetworkRequest request(address);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(TransferTimeoutMs);
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &LauncherUpdate::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &LauncherUpdate::onFinished);
    // Certificate problems of an earlier download must not appear in this one's failure message.
    m_certificateProblems.clear();
    connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            m_certificateProblems << error.errorString();
    });
    qDebug() << "launcher update started" << address.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    return Start::Started;
}

void LauncherUpdate::onReadyRead()
{
    if (!m_reply || !m_file)
        return;
    const QByteArray chunk = m_reply->readAll();
    // Every chunk is hashed even after a write fell short, so the MD5 still reflects what arrived;
    // the write failure is reported from onFinished.
    m_hash.addData(chunk);
    if (!m_writeFailed && m_file->write(chunk) != chunk.size())
        m_writeFailed = true;
}

void LauncherUpdate::onFinished()
{
    if (!m_reply)
        return;
    // Reads what arrived after the last readyRead, before the digest is taken.
    onReadyRead();
    QNetworkReply *reply = m_reply;
    // Cleared before any return, so isRunning() is false and a second finished from this reply
    // does nothing.
    m_reply = nullptr;
    reply->deleteLater();

    if (reply->error() != QNetworkReply::NoError) {
        QString why = QStringLiteral("download failed: ") + reply->errorString();
        if (!m_certificateProblems.isEmpty())
            why += QStringLiteral(" (certificate not verified: ") +
                   m_certificateProblems.join(QStringLiteral("; ")) + QLatin1Char(')');
        fail(why);
        return;
    }
    // toHex gives lowercase digits, matching the normalised expected value.
    const QString actual = QString::fromLatin1(m_hash.result().toHex());
    if (actual != m_expectedMd5) {
        fail(QStringLiteral("MD5 ") + actual + QStringLiteral(" instead of ") + m_expectedMd5);
        return;
    }
    // A write that fell short at any chunk fails the download even when the hash matched; commit()
    // moves the temporary file onto the waiting launcher's path.
    if (m_writeFailed || !m_file->commit()) {
        fail(QStringLiteral("cannot write the file: ") + m_file->errorString());
        return;
    }
    // Releases the committed file before its MD5 record and permissions are written.
    m_file.reset();
    const QString waiting = platform::waitingLauncherPath();
    // The updater checks the file against the MD5 verified here before it installs it.
    if (!platform::writeMd5Record(platform::waitingLauncherMd5Path(), m_expectedMd5)) {
        QFile::remove(waiting);
        fail(QStringLiteral("cannot record the MD5 in ") + platform::waitingLauncherMd5Path());
        return;
    }
    // Adds execute bits for owner, user, group and others to the permissions the file already has.
    QFile::setPermissions(waiting, QFile::permissions(waiting) | QFileDevice::ExeOwner |
                                       QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    qDebug() << "launcher update ready for the updater" << m_expectedMd5;
    emit finished(true);
}

void LauncherUpdate::abortRunning()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    // Disconnected first, so abort() does not run onFinished for this reply.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    m_file.reset();
    // Resetting m_file discards the uncommitted temporary file, which leaves the directory empty
    // for rmdir.
    QDir().rmdir(updateDir());
    qWarning() << "launcher update aborted: a newer one was asked for";
    emit finished(false);
}

void LauncherUpdate::fail(const QString &why)
{
    // Cancelled before the reset, so no commit can follow and the temporary file goes with the
    // QSaveFile.
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    // Only an empty directory goes; nothing else is kept there.
    QDir().rmdir(updateDir());
    qWarning().noquote() << "launcher update failed:" << why;
    emit finished(false);
}
