// Windows games: starts and installers that run through Wine.
#include "tasks/ManageThread.h"

#include "platform/InstallerShell.h"
#include "tasks/TaskTips.h"
#include "tasks/WineGameStart.h"
#include "tasks/WineGames.h"

#include <QDebug>

void ManageThread::startWindowsGame(const QString &productId, const QString &program,
                                    const QStringList &arguments, const QString &workingDir)
{
    // A first start may still be creating the game's prefix; the page keeps its starting notice.
    const QList<WineGameStart *> starts =
        findChildren<WineGameStart *>(QString(), Qt::FindDirectChildrenOnly);
    for (const WineGameStart *running : starts) {
        if (running->productId() == productId && !running->hasEnded())
            return;
    }
    auto *start = new WineGameStart(productId, this);
    connect(start, &WineGameStart::started, this, [this, start](QString id) {
        notice(id, tasks::Installed, tip(tasks::tips::StartGame), QStringLiteral("100"), QString(), false,
               QString());
        afterGameStarted();
        start->deleteLater();
    });
    connect(start, &WineGameStart::failed, this, [this, start](QString id, QString reasonKey) {
        const QString reason = tip(reasonKey.toLatin1().constData());
        qDebug() << "windows game did not start:" << id << reasonKey;
        notice(id, tasks::Installed, tip(tasks::tips::StartFailed), QStringLiteral("100"), QString(), false,
               reason);
        emit updateDownloadTaskError(id, reason);
        start->deleteLater();
    });
    start->start(program, arguments, workingDir);
}

QString ManageThread::windowsInstallerLine(const QString &productId, const QString &savePath,
                                           const QString &installcmd)
{
    // Without a line of its own in the catalogue the task carries the native default line, which means
    // nothing to a Windows installer; a line of its own holds the installer's switches.
    const bool ownSwitches = !installcmd.isEmpty() && installcmd != platform::defaultInstallerLine(savePath);
    QString refusal;
    const QString line =
        tasks::wineInstallerLine(productId, savePath, ownSwitches ? installcmd : QString(), &refusal);
    if (line.isEmpty()) {
        const QString reason = tip(refusal.toLatin1().constData());
        qDebug() << "windows installer cannot run:" << productId << refusal;
        notice(productId, tasks::Downloaded, tip(tasks::tips::CannotInstall), QStringLiteral("100"),
               QString(), false, reason);
        emit updateDownloadTaskError(productId, reason);
    }
    return line;
}
