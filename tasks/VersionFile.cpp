/*
 * Builds the one-line JSON text of an install's version file and names where that file lives,
 * leaving the quoting and the path to the JSON and QApi helpers.
 */
#include "tasks/VersionFile.h"

#include "baselibs/json/QtJson.h"
#include "core/QApi.h"

namespace tasks {
QString versionFileText(const QString &versionNo, const QString &versionName, const QString &baseVersionNo)
{
    // The keys always come in this order, and quotedString escapes each value.
    return QStringLiteral("{\"versionNo\":") + json::quotedString(versionNo) +
           QStringLiteral(",\"versionName\":") + json::quotedString(versionName) +
           QStringLiteral(",\"baseVersionNo\":") + json::quotedString(baseVersionNo) + QLatin1Char('}');
}

QString versionFilePath(const QString &installDir)
{
    return QApi::versionFilePath(installDir);
}

} // namespace tasks
