#include "tasks/VersionFile.h"

#include "baselibs/json/QtJson.h"

namespace tasks {
QString versionFileText(const QString &versionNo, const QString &versionName, const QString &baseVersionNo)
{
    return QStringLiteral("{\"versionNo\":") + json::quotedString(versionNo) +
           QStringLiteral(",\"versionName\":") + json::quotedString(versionName) +
           QStringLiteral(",\"baseVersionNo\":") + json::quotedString(baseVersionNo) + QLatin1Char('}');
}

QString versionFilePath(const QString &installDir)
{
    QString dir = installDir;
    dir.remove(QStringLiteral("/install"));
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir + QStringLiteral("/version.data");
}

} // namespace tasks
