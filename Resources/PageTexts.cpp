#include "Resources/PageTexts.h"

#include "baselibs/json/QtJson.h"
#include "core/LanguageCode.h"

#include <QDebug>
#include <QFile>

namespace pagetexts {

QString pageLanguage(const QString &configuredLang)
{
    const QString lang = resolvedLanguageCode(configuredLang);
    return lang == QLatin1String("zh") ? lang : QStringLiteral("us");
}

QMap<QString, QString> table(const QString &context, const QString &configuredLang)
{
    QMap<QString, QString> texts;
    QFile file(QStringLiteral(":/lang/Resources/lang/texts_") + pageLanguage(configuredLang) +
               QStringLiteral(".json"));
    json::Object root;
    if (!file.open(QIODevice::ReadOnly) || !root.parse(file.readAll().toStdString())) {
        qWarning() << "page texts missing:" << file.fileName();
        return texts;
    }
    if (!root.has<json::Object>("contexts") ||
        !root.get<json::Object>("contexts").has<json::Object>(json::fromQString(context)))
        return texts;
    const json::Object &entries =
        root.get<json::Object>("contexts").get<json::Object>(json::fromQString(context));
    for (const auto &entry : entries.kv_map()) {
        if (entry.second->is<json::String>())
            texts.insert(json::toQString(entry.first), json::toQString(entry.second->get<json::String>()));
    }
    texts.insert(QStringLiteral("language"), pageLanguage(configuredLang));
    if (root.has<json::String>("locale"))
        texts.insert(QStringLiteral("locale"), json::toQString(root.get<json::String>("locale")));
    return texts;
}

QString languageArgument(const QMap<QString, QString> &texts)
{
    json::Object object;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        object.import(json::fromQString(it.key()), json::Value(json::fromQString(it.value())));
    return QString::fromLatin1(json::pageArgument(object));
}

} // namespace pagetexts
