/*
 * Turns the settings map into compact JSON, tells the plain and Base64 forms of the user-selected
 * install path apart, converts between them, and saves the window size. Decoding first strips
 * whitespace and "-", then checks the text's shape itself before Qt decodes it, then requires a
 * non-empty UTF-8 result with no zero byte. *ok becomes true only when every step passes, so a
 * caller can tell a failed decode from a path.
 */
#include "core/SystemConf.h"

#include "baselibs/json/Json.h"
#include "baselibs/json/QtJson.h"
#include "platform/ApplicationDir.h"

#include <QDir>
#include <QSaveFile>
#include <QTextCodec>

namespace systemconf {
namespace {

bool isBase64Character(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/';
}

bool isIgnoredWhileDecoding(QChar c)
{
    return c.isSpace() || c == QLatin1Char('-');
}

// The alphabet characters first, then at most two "=", and a length Base64 can have.
bool isWellFormedBase64(const QString &text)
{
    // Counts the "=" seen so far; any other character after the first "=" fails, so padding can
    // only close the text.
    int padding = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('=')) {
            ++padding;
        } else if (padding > 0 || !isBase64Character(c)) {
            return false;
        }
    }
    if (padding > 2)
        return false;
    // Padded text must fill whole groups of four: "QQ==" passes, "QQ=" fails.
    if (padding > 0)
        return text.size() % 4 == 0;
    // Unpadded text may end in a group of two or three characters but not one, since one character
    // carries only 6 bits, less than a byte: "QQ" passes, "QQQQQ" fails.
    return text.size() % 4 != 1;
}

bool isValidUtf8(const QByteArray &bytes, QString *text)
{
    QTextCodec *codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    *text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // remainingChars catches a sequence cut off at the end, such as a lone 0xC3, which
    // invalidChars alone would miss.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

} // namespace

QString serialize(const QMap<QString, QString> &conf)
{
    json::Object object;
    for (auto it = conf.cbegin(); it != conf.cend(); ++it)
        object.import(json::fromQString(it.key()), json::Value(json::fromQString(it.value())));
    return json::compacted(object.json());
}

bool isPlainInstallPath(const QString &value)
{
    return value.contains(QLatin1Char(':')) || value.startsWith(QLatin1Char('/'));
}

QString encodeInstallPath(const QString &path)
{
    return QString::fromLatin1(path.toUtf8().toBase64());
}

QString decodeInstallPath(const QString &value, bool *ok)
{
    if (ok)
        *ok = false;
    QString cleaned;
    cleaned.reserve(value.size());
    for (const QChar c : value) {
        if (!isIgnoredWhileDecoding(c))
            cleaned.append(c);
    }
    if (cleaned.isEmpty() || !isWellFormedBase64(cleaned))
        return QString();
    const auto decoded = QByteArray::fromBase64Encoding(
        cleaned.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // The decoding result converts to false when Qt aborts on a decoding error.
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.contains('\0'))
        return QString();
    QString path;
    if (!isValidUtf8(decoded.decoded, &path))
        return QString();
    if (ok)
        *ok = true;
    return path;
}

} // namespace systemconf

QString windowSizeFile()
{
    return platform::dataDir() + QStringLiteral("/conf/22780358870497643540117482425477");
}

bool saveWindowSize(int width, int height)
{
    // mkpath also returns true when the directory already exists.
    if (!QDir().mkpath(platform::dataDir() + QStringLiteral("/conf/")))
        return false;
    QSaveFile file(windowSizeFile());
    // Where no temporary file can be created beside the target, the content is written straight
    // into it instead.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArray::number(width) + ',' + QByteArray::number(height));
    return file.commit();
}
