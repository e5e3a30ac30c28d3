/*
 * Scans a games directory for product folders whose install subfolder holds a version file, and
 * reads each one's version data through QApi. One extra rule attaches the user-chosen install
 * directory to the single product that lacks an install of its own.
 */
#include "store/InstalledGames.h"

#include "core/ProductId.h"
#include "core/QApi.h"

#include <QDir>
#include <QFileInfo>

namespace store {
namespace {

// Keys missing from the version data give empty version fields.
InstalledGame gameAt(const QString &productId, const QString &installDir)
{
    const QMap<QString, QString> version = QApi::readVersionData(installDir);
    return {productId, version.value(QStringLiteral("versionNo")),
            version.value(QStringLiteral("versionName")), installDir};
}

bool isInstalledAt(const QString &installDir)
{
    return QFileInfo(installDir).isDir() && QFileInfo(QApi::versionFilePath(installDir)).isFile();
}

} // namespace

QList<InstalledGame> installedGamesOnDisk(const QString &gamesDir, const QString &userSelectedDir)
{
    QList<InstalledGame> found;
    QStringList withoutOwnInstall;
    const QStringList products = QDir(gamesDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &productId : products) {
        if (!isValidProductId(productId))
            continue; // not a game's folder (the discard folder, a leftover of another program)
        const QString installDir = gamesDir + QLatin1Char('/') + productId + QStringLiteral("/install");
        if (isInstalledAt(installDir))
            found << gameAt(productId, installDir);
        else
            withoutOwnInstall << productId;
    }
    // Only one product without its own install can be matched to the user's directory: with 12
    // installed and 34 not, 34 gets it; with two such products, neither does.
    if (!userSelectedDir.isEmpty() && withoutOwnInstall.size() == 1 && isInstalledAt(userSelectedDir))
        found << gameAt(withoutOwnInstall.first(), userSelectedDir);
    return found;
}

} // namespace store
