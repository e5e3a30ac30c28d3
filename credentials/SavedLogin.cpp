/*
 * Keeps a user's uid and token in a per-product cache file, AES-128 encrypted with the device key
 * and stored as Base64 text. Writing builds a fixed JSON text of the two values, encrypts it with
 * zero padding and replaces the file in one step, then limits it to the owner. Reading reverses
 * this, cuts the text at the first zero byte and parses it, falling back to the fixed layout of
 * older files. Any failure while reading gives an empty map, never a partial one.
 */
#include "credentials/SavedLogin.h"

#include "baselibs/json/Json.h"
#include "baselibs/json/QtJson.h"
#include "core/QApi.h"
#include "credentials/DeviceKey.h"
#include "credentials/QAESEncryption.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const char savedLoginFileName[] = "9d0b3e7a2c84f615e0a9d3b7c2e81f5a";

QByteArray keyBytes()
{
    return deviceKey().toLatin1();
}

QByteArray plainText(const QString &uid, const QString &token)
{
    // With values that need no escaping this is exactly the layout readVerbatimLayout expects,
    // e.g. {"uid":"42","token":"ab"}.
    return QByteArrayLiteral("{\"uid\":") + json::quotedString(uid).toUtf8() +
           QByteArrayLiteral(",\"token\":") + json::quotedString(token).toUtf8() + QByteArrayLiteral("}");
}

QMap<QString, QString> loginMap(const QString &uid, const QString &token)
{
    QMap<QString, QString> login;
    login.insert(QStringLiteral("uid"), uid);
    login.insert(QStringLiteral("token"), token);
    return login;
}

QString fromUtf8(const json::String &text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// Files written before the values were escaped hold them verbatim; one with a double quote in a value is
// not valid JSON, but its fixed layout still tells the two values apart.
QMap<QString, QString> readVerbatimLayout(const QByteArray &text)
{
    static const QByteArray head = QByteArrayLiteral("{\"uid\":\"");
    static const QByteArray middle = QByteArrayLiteral("\",\"token\":\"");
    static const QByteArray tail = QByteArrayLiteral("\"}");
    if (!text.startsWith(head) || !text.endsWith(tail))
        return {};
    // The search starts after the head and takes the first separator, so a token may itself
    // contain the separator text. Example: {"uid":"a","token":"b"} has the separator at 9, the
    // token starts at 20 and, with 23 bytes and a 2-byte tail, is 1 byte long.
    const int split = text.indexOf(middle, head.size());
    // Also rejects a separator that overlaps the tail; a token ending right at the tail is allowed
    // and empty.
    if (split < 0 || split + middle.size() > text.size() - tail.size())
        return {};
    const QByteArray uid = text.mid(head.size(), split - head.size());
    const int tokenStart = split + middle.size();
    const QByteArray token = text.mid(tokenStart, text.size() - tail.size() - tokenStart);
    return loginMap(QString::fromUtf8(uid), QString::fromUtf8(token));
}

QMap<QString, QString> parseLogin(const QByteArray &text)
{
    json::Object object;
    // Only text that is not JSON at all goes to the old layout; valid JSON without string uid and
    // token gives an empty map.
    if (!object.parse(text.toStdString()))
        return readVerbatimLayout(text);
    if (!object.has<json::String>("uid") || !object.has<json::String>("token"))
        return {};
    return loginMap(fromUtf8(object.get<json::String>("uid")), fromUtf8(object.get<json::String>("token")));
}

} // namespace

QString savedLoginPath()
{
    // One directory per product code, so products keep separate logins; a failed mkpath only shows
    // later as a failed open or write.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/') +
                        QApi::instance()->productCode + QLatin1Char('/');
    if (!QDir(dir).exists())
        QDir().mkpath(dir);
    return dir + QLatin1String(savedLoginFileName);
}

QMap<QString, QString> readSavedLogin()
{
    QFile file(savedLoginPath());
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Trimming drops a trailing line break before Base64 decoding.
    const QByteArray text = file.readAll().trimmed();
    file.close();
    if (text.isEmpty())
        return {};

    // Without the abort option, characters outside the Base64 alphabet are skipped rather than
    // failing the read.
    const QByteArray cipher = QByteArray::fromBase64(text);
    QAESEncryption aes(QAESEncryption::Aes128, QAESEncryption::Ecb, QAESEncryption::PadZero);
    const QByteArray decrypted = aes.decrypt(cipher, keyBytes());
    if (decrypted.isEmpty())
        return {};
    // The zero padding ends the text.
    const int end = decrypted.indexOf('\0');
    return parseLogin(end < 0 ? decrypted : decrypted.left(end));
}

void writeSavedLogin(const QString &uid, const QString &token)
{
    const QString path = savedLoginPath();
    QAESEncryption aes(QAESEncryption::Aes128, QAESEncryption::Ecb, QAESEncryption::PadZero);
    const QByteArray text = aes.encrypt(plainText(uid, token), keyBytes()).toBase64();

    // Written beside the file and renamed over it, so an interrupted write never leaves half a login.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    // A short write or failed commit leaves the old file untouched, since an uncommitted QSaveFile
    // discards its temporary file, and skips the permission change.
    if (file.write(text) != text.size() || !file.commit())
        return;
    // Only the user may read the token.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void clearSavedLogin()
{
    const QString path = savedLoginPath();
    // The result of the removal is not checked; a file that stays is read again on the next
    // readSavedLogin().
    if (QFile::exists(path))
        QFile::remove(path);
}
