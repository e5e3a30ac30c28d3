#pragma once

// Reads a Qt Linguist translation file (.ts): for the build's page tables and for the key check.

#include <QFile>
#include <QHash>
#include <QString>
#include <QXmlStreamReader>

namespace linguist {

struct Message
{
    QString text;
    bool finished = false; // a translation that is neither unfinished, obsolete nor empty
};

struct File
{
    QString locale;                                   // "en-US", from the file's language "en_US"
    QHash<QString, QHash<QString, Message>> contexts; // context -> source key -> translation
};

// False with a reason in error when the file cannot be read or is not well-formed.
inline bool read(const QString &path, File &file, QString *error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    QXmlStreamReader xml(&in);
    QString context;
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("TS")) {
            file.locale = xml.attributes().value(QLatin1String("language")).toString();
            file.locale.replace(QLatin1Char('_'), QLatin1Char('-'));
        } else if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const bool plain = xml.attributes().value(QLatin1String("type")).isEmpty();
            Message message;
            message.text = xml.readElementText();
            message.finished = plain && !message.text.isEmpty();
            file.contexts[context].insert(source, message);
        }
    }
    if (xml.hasError()) {
        *error = path + QStringLiteral(": ") + xml.errorString();
        return false;
    }
    return true;
}

} // namespace linguist
