/*
 * Small text helpers: a digit-only test and a conversion of a URL's query into a map.
 */
#include "core/TextHelpers.h"

#include <QUrl>
#include <QUrlQuery>

namespace core {

bool isAllDigits(const QString &text)
{
    for (const QChar c : text) {
        // Compares UTF-16 code units, so only ASCII digits pass; other Unicode digits fail.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QMap<QString, QString> urlQueryToMap(const QString &url)
{
    QMap<QString, QString> items;
    const QUrl parsed(url);
    // A relative URL such as "?a=1" is valid, so its query is read too.
    if (!parsed.isValid())
        return items;
    const QUrlQuery query(parsed);
    for (const auto &item : query.queryItems(QUrl::PrettyDecoded))
        items.insert(item.first, item.second);
    return items;
}

} // namespace core
