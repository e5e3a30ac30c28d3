#pragma once

#include <QMap>
#include <QString>

// The texts of the launcher's own pages. The build turns the translation files into one table per
// language (":/lang/Resources/lang/texts_<language>.json"), so a text is written once, in the
// translation files, for the native windows and the pages alike. A window hands its page the texts of
// its own translation context.
namespace pagetexts {

// The language of the pages for the configured code: "zh" and "us" have their own tables, every other
// language reads English ("autolocate" is resolved from the system language first).
QString pageLanguage(const QString &configuredLang);

// Key -> text of one translation context in that language; a key without a text in the language has
// the English one. Two entries describe the language: "language" ("zh" or "us", as the operator's
// service knows it) and "locale" (for example "en-US", how numbers and dates are written). Empty when
// the context has no texts.
QMap<QString, QString> table(const QString &context, const QString &configuredLang);

// The argument of the page function setLanguage for a table (Base64 of its JSON text).
QString languageArgument(const QMap<QString, QString> &texts);

} // namespace pagetexts
