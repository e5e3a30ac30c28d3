/*
 * Maps the system's language to the program's language codes and resolves "autolocate" through
 * that map.
 */
#include "core/LanguageCode.h"

QString languageCodeFor(QLocale::Language systemLanguage)
{
    switch (systemLanguage) {
    case QLocale::English:
        return QStringLiteral("us");
    case QLocale::Thai:
        return QStringLiteral("th");
    case QLocale::Japanese:
        return QStringLiteral("jp");
    // Chinese shares the default branch, so every unlisted language also gets "zh".
    case QLocale::Chinese:
    default:
        return QStringLiteral("zh");
    }
}

QString resolvedLanguageCode(const QString &configured)
{
    return configured == QLatin1String("autolocate") ? languageCodeFor(QLocale::system().language())
                                                     : configured;
}
