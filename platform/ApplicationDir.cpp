/*
 * Resolves the launcher's directory and, from it, the layout and the data folder. applicationDir()
 * tries in order a process-wide override set by setApplicationDir() under a mutex, the
 * LAUNCHER_APP_DIR variable, the executable's folder once a QCoreApplication exists, and finally
 * the current directory. isPortableLayout() checks that directory for the marker file and for
 * writability, and launcherCommand() and dataDir() both branch on it.
 */
#include "platform/ApplicationDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace platform {
namespace {

QMutex overrideMutex;
QString overrideDir;

QString withoutTrailingSlash(QString dir)
{
    // The size() > 1 test keeps the root "/" intact, while "/opt/x//" becomes "/opt/x".
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

} // namespace

QString applicationDir()
{
    {
        QMutexLocker lock(&overrideMutex);
        if (!overrideDir.isEmpty())
            return overrideDir;
    }
    const QString fromEnv = qEnvironmentVariable("LAUNCHER_APP_DIR");
    if (!fromEnv.isEmpty())
        return withoutTrailingSlash(QDir::cleanPath(QDir(fromEnv).absolutePath()));
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

void setApplicationDir(const QString &dir)
{
    QMutexLocker lock(&overrideMutex);
    overrideDir = dir.isEmpty() ? QString() : withoutTrailingSlash(QDir::cleanPath(QDir(dir).absolutePath()));
}

QString installedLayoutMarker()
{
    return QStringLiteral("installed-layout");
}

bool isPortableLayout()
{
    const QString dir = applicationDir();
    if (QFileInfo::exists(dir + QLatin1Char('/') + installedLayoutMarker()))
        return false;
    return QFileInfo(dir).isWritable();
}

QString launcherCommand()
{
    const QString program = QCoreApplication::applicationFilePath();
    if (isPortableLayout())
        return program;
    // In the installed layout applicationDir() is <prefix>/lib/<name>, so two levels up is
    // <prefix>/bin; a missing or non-executable file there falls back to the running executable.
    const QFileInfo command(applicationDir() + QStringLiteral("/../../bin/") + QFileInfo(program).fileName());
    return command.isExecutable() ? QDir::cleanPath(command.absoluteFilePath()) : program;
}

QString dataDir()
{
    if (isPortableLayout())
        return applicationDir() + QStringLiteral("/Data");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/morvupcbox");
}

} // namespace platform
