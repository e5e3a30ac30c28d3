#pragma once

#include <QLocale>
#include <QString>

// The language code "autolocate" stands for on a system whose language is the given one: "us" for English,
// "th" for Thai, "jp" for Japanese, "zh" for Chinese and every other language.
QString languageCodeFor(QLocale::Language systemLanguage);

// The language a configured "lang" stands for: "autolocate" becomes the code of the system's language,
// every other code stays as it is.
QString resolvedLanguageCode(const QString &configured);
