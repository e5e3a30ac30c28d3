/*
 * Maps a product id to its folders under the data directory and builds the paths and launch
 * commands of its files. Every path goes through productDir(), so an id that isValidProductId()
 * rejects yields "" or false instead of a path.
 */
#include "store/TaskPaths.h"

#include "core/ProductId.h"
#include "core/QApi.h"
#include "platform/ApplicationDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tasks {

bool isSafeProductId(const QString &productId)
{
    return isValidProductId(productId);
}

QString productDir(const QString &productId)
{
    if (!isSafeProductId(productId))
        return QString();
    return platform::dataDir() + QStringLiteral("/download/games/") + productId;
}

QString resolveInstallDir(const QString &productId)
{
    return resolveInstallDir(productId, QApi::instance()->userSelectInstallPath());
}

QString resolveInstallDir(const QString &productId, const QString &userSelectedDir)
{
    if (!userSelectedDir.isEmpty())
        return userSelectedDir;
    // An empty dir means the id was refused; it is checked first so that the answer is "" rather
    // than a bare "/install".
    const QString dir = productDir(productId);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/install");
}

QString makeSavePath(const QString &productId, const QString &fileName)
{
    return makeSavePath(productId, fileName, QDateTime::currentDateTime());
}

QString makeSavePath(const QString &productId, const QString &fileName, const QDateTime &now)
{
    const QString dir = productDir(productId);
    // mkpath() also answers true when the directory already exists, so repeated downloads reuse
    // it.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return QString();
    // The name comes from a download address; only its last component may name the file.
    const QString name = QFileInfo(QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    return dir + QLatin1Char('/') + now.toString(QStringLiteral("yyyyMMddhhmmss")) + QLatin1Char('_') + name;
}

QString expandStartCommand(const QString &startcmd, const QString &installDir, const QString &fileName)
{
    QString command = startcmd;
    command.replace(appPathPlaceholder(), installDir);
    // Example: "APP_PATH/FILENAME.exe" with installDir "D:/g" and fileName "setup.exe" becomes
    // "D:/g/setup.exe".
    if (command.contains(QLatin1String("FILENAME")))
        command.replace(fileNamePlaceholder(), fileName);
    return command;
}

bool isGameInstalled(const QString &productId, const QString &startcmd, const QString &fileName)
{
    const QString installDir = resolveInstallDir(productId);
    if (installDir.isEmpty())
        return false;
    const QString program = expandStartCommand(startcmd, installDir, fileName);
    // An empty startcmd expands to "" and counts as not installed.
    return !program.isEmpty() && QFile::exists(program);
}

} // namespace tasks
