#pragma once

#include <QList>
#include <QString>

// Games found installed on disk without the task store: used to register them again when the store
// had to be started afresh.
namespace store {

struct InstalledGame
{
    QString productId;
    QString versionNo;
    QString versionName;
    QString installDir;
};

// Every game whose install directory and version file are present: products under gamesDir with their
// default install directory, and the one product installed in userSelectedDir ("" when none is set),
// recognised as the only product under gamesDir without a default install of its own.
QList<InstalledGame> installedGamesOnDisk(const QString &gamesDir, const QString &userSelectedDir);

} // namespace store
