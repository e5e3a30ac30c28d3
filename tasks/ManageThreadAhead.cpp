// Extraction of a fresh install while the last bytes of its package are still being checked. The check
// reads the package from its start as it arrives, but on a fast link it ends up to a second after the last
// byte; the archiver need not wait for it when a failed check costs nothing but a folder of our own.
#include "tasks/ManageThread.h"

#include "core/QApi.h"
#include "platform/DiskSpace.h"
#include "tasks/ChildProcesses.h"
#include "tasks/FileHelpers.h"
#include "tasks/TaskTips.h"
#include "tasks/WineGames.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

QString ManageThread::stagingDirFor(const QString &installDir)
{
    return QDir::cleanPath(installDir) + QStringLiteral(".incoming");
}

void ManageThread::packageWritten(QString id, QString productId, QString savePath)
{
    Q_UNUSED(id)
    {
        // A report of a worker stopped or replaced meanwhile starts nothing.
        QMutexLocker lock(&taskMutex);
        auto *worker = qobject_cast<DownloadThread *>(sender());
        if (quitRequested || (worker && runningWorkers.value(productId) != worker))
            return;
    }
    const QString installDir = installDirFor(productId);
    if (!mayExtractAhead(productId, savePath, installDir))
        return;
    const QString staging = stagingDirFor(installDir);
    // Left by a launcher that was killed while it extracted ahead.
    if (QFileInfo::exists(staging))
        tasks::discardPath(staging);
    if (!QDir().mkpath(staging))
        return;
    ExtractionAhead ahead;
    ahead.package = savePath;
    ahead.installDir = installDir;
    ahead.stagingDir = staging;
    m_extractingAhead.insert(productId, ahead);
    beginInstall(productId);
    qDebug() << "extracting" << productId << "while its package is checked";
    startArchiver(productId, savePath, staging);
}

bool ManageThread::mayExtractAhead(const QString &productId, const QString &savePath,
                                   const QString &installDir) const
{
    const QString suffix = QFileInfo(savePath).suffix().toLower();
    if (suffix != QLatin1String("zip") && suffix != QLatin1String("package"))
        return false;
    if (isInstalling(productId) || m_children->processOf(productId) || m_extractingAhead.contains(productId))
        return false;
    // Game processes are ended before an extraction; that waits for the check.
    if (!m_api->gameProcess().isEmpty() || tasks::hasWinePrefix(productId))
        return false;
    // Only a folder that is wholly the game's and holds nothing yet: over an install, or in a folder the
    // user shares with other things, a package that fails its check must not have touched anything.
    if (installDir.isEmpty() || !isOwnInstallDir(productId, installDir))
        return false;
    if (QFileInfo::exists(installDir) && !QDir(installDir).isEmpty())
        return false;
    // The same room the extraction after the check asks for.
    const qint64 free = platform::freeSpaceFor(savePath);
    return free < 0 || free >= 2 * QFileInfo(savePath).size();
}

bool ManageThread::adoptExtractionAhead(const QString &productId, const QString &savePath)
{
    const auto ahead = m_extractingAhead.find(productId);
    if (ahead == m_extractingAhead.end())
        return false;
    if (ahead->package != savePath) {
        dropExtractionAhead(productId);
        return false;
    }
    if (ahead->verified)
        return true; // a second report of the same check: the install is under way
    ahead->verified = true;
    logPackageMd5(savePath);
    notice(productId, tasks::Installing, tip(tasks::tips::StartExtracting), QStringLiteral("100"),
           QStringLiteral("-"), true, tip(tasks::tips::ExtractingPleaseWait));
    if (ahead->extracted)
        completeExtractionAhead(productId);
    return true;
}

void ManageThread::completeExtractionAhead(const QString &productId)
{
    const ExtractionAhead done = m_extractingAhead.take(productId);
    endInstall(productId);
    // The install directory was empty when the archiver started, and nothing writes to it meanwhile.
    QDir().rmdir(done.installDir);
    if (QFileInfo::exists(done.installDir) || !QDir().rename(done.stagingDir, done.installDir)) {
        qDebug() << "cannot move" << done.stagingDir << "into place; extracting again";
        tasks::discardPath(done.stagingDir);
        unzipPackage(productId, done.package);
        return;
    }
    extractionSucceeded(productId, done.package);
}

void ManageThread::dropExtractionAhead(const QString &productId)
{
    const auto ahead = m_extractingAhead.find(productId);
    if (ahead == m_extractingAhead.end() || ahead->verified)
        return;
    const QString staging = ahead->stagingDir;
    m_extractingAhead.erase(ahead);
    endInstall(productId);
    qDebug() << "dropping what was extracted of" << productId << "before its check";
    // The folder goes once the archiver has gone, so none of its last writes lands after the removal.
    const auto discard = [staging] { tasks::discardPath(staging); };
    if (!m_children->end(productId, discard))
        discard();
}
