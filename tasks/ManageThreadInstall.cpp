// Extraction, update by patch and installation of downloaded packages.
#include "tasks/ManageThread.h"

#include "core/QApi.h"
#include "platform/ApplicationDir.h"
#include "platform/ChildProcess.h"
#include "platform/DiskSpace.h"
#include "platform/InstallerShell.h"
#include "platform/ToolNames.h"
#include "store/TaskManager.h"
#include "tasks/ChildProcesses.h"
#include "tasks/DiffTask.h"
#include "tasks/FileHelpers.h"
#include "tasks/InstallTask.h"
#include "tasks/OffThread.h"
#include "tasks/TaskFormat.h"
#include "tasks/TaskPaths.h"
#include "tasks/TaskTips.h"
#include "tasks/VersionFile.h"
#include "tasks/WineGames.h"
#include "tasks/ZipTask.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

using tasks::TaskRecord;

// True from beginInstall until endInstall for the product. updateGame uses it to refuse a second
// install, mayExtractAhead uses it to hold back an early extraction, and endGameProcessesThen uses
// it to tell whether a clear or repair took the product over meanwhile.
bool ManageThread::isInstalling(const QString &productId) const
{
    return m_installing.contains(productId);
}

// The set ignores a second insert, so a product counts once however often an install is begun for
// it.
void ManageThread::beginInstall(const QString &productId)
{
    m_installing.insert(productId);
}

// Removing a product that is not in the set does nothing, so the several end paths may each call
// this.
void ManageThread::endInstall(const QString &productId)
{
    m_installing.remove(productId);
}

// Callers call beginInstall first. On the slow path, next runs only while the product still counts
// as installing. Without that call, next would never run.
void ManageThread::endGameProcessesThen(const QString &productId, std::function<void()> next)
{
    // Read here, before the job leaves this thread, so the job and the choice of path see the same
    // answer.
    const bool namedProcesses = !m_api->gameProcess().isEmpty();
    if (!namedProcesses && !tasks::hasWinePrefix(productId)) {
        // No configured processes and no Wine prefix: next runs at once, before this returns.
        next();
        return;
    }
    // Ending the game waits for its processes (and its Wine server) to be gone: on a pool thread, never on
    // the window's.
    QApi *api = m_api;
    // The first lambda does the blocking work and returns true. The second lambda receives that
    // result and decides whether next still runs.
    tasks::runOffThread<bool>(
        this,
        [api, productId, namedProcesses] {
            if (namedProcesses)
                api->killGameProcesses();
            tasks::endWinePrefix(productId);
            return true;
        },
        [this, productId, next](bool) {
            // Cleared or repaired meanwhile: that command has taken over.
            if (isInstalling(productId))
                next();
        });
}

// Ends whatever archiver, patch tool or installer m_children tracks for the product, and always
// takes the product out of m_installing. Returns what m_children->end returned.
bool ManageThread::endProductProcess(const QString &productId)
{
    const QString dir = productDir(productId);
    // An extraction ahead of the check is ended like any other; its folder was never the install.
    const QString staging = m_extractingAhead.take(productId).stagingDir;
    TaskManager *store = m_store;
    // The lambda captures copies and the store pointer, not this. It runs once the ended process
    // has gone.
    const auto afterEnd = [store, productId, dir, staging] {
        if (!staging.isEmpty())
            tasks::discardPath(staging);
        // A cleared game: whatever the program wrote before it went goes too.
        if (!store->hasTask(productId) && !dir.isEmpty() && QFileInfo::exists(dir))
            tasks::removeDirRecursively(dir);
    };
    // When end returns false, the staging folder is discarded here instead, as dropExtractionAhead
    // does. The product directory is then left as it is.
    const bool ended = m_children->end(productId, afterEnd);
    if (!ended && !staging.isEmpty())
        tasks::discardPath(staging);
    endInstall(productId);
    return ended;
}

// ---- extraction ---------------------------------------------------------------------------------------

void ManageThread::logPackageMd5(const QString &zipPath)
{
    // A downloaded package was hashed as it arrived; a kept one is hashed on a pool thread.
    const QString known = m_packageMd5.take(zipPath);
    // take() removes the hash as it is logged, so a later extraction of the same path hashes the
    // file again instead of reusing a stale value.
    if (!known.isEmpty()) {
        qDebug() << "unzip file md5 is" << known;
        return;
    }
    // The file is hashed on a pool thread so a large package does not block the window. An empty
    // result logs nothing.
    tasks::runOffThread<QString>(
        this, [zipPath] { return tasks::fileMd5Hex(zipPath).toLower(); },
        [](const QString &md5) {
            if (!md5.isEmpty())
                qDebug() << "unzip file md5 is" << md5;
        });
}

// Checks room, clears a stale staging folder, reports Installing, marks the product installing and
// then starts the archiver, once the game's processes have ended. The archiver's report arrives in
// slot_unzipProcessHasEnd.
void ManageThread::unzipPackage(const QString &productId, const QString &zipPath)
{
    logPackageMd5(zipPath);
    const QFileInfo package(zipPath);
    if (package.exists()) {
        // A negative value means the free space is unknown and skips the check. Otherwise the
        // volume must hold twice the package, e.g. a 3 GB package needs 6 GB free. A missing
        // package skips the check, and the archiver then fails on it.
        const qint64 free = platform::freeSpaceFor(zipPath);
        if (free >= 0 && free < 2 * package.size()) {
            // The status stays Downloaded, so the user can free space and try the install again.
            notice(productId, tasks::Downloaded, tip(tasks::tips::CannotInstall), QStringLiteral("100"),
                   QString(), false, QString());
            emit spaceWarnOnlyTips(productId);
            return;
        }
    }
    const QString installDir = installDirFor(productId);
    if (!installDir.isEmpty())
        QDir().mkpath(installDir);
    // Left by a launcher that ended while it extracted ahead of the package's check.
    const QString staleStaging = stagingDirFor(installDir);
    // Only in the game's own directory: beside a folder the user chose, a ".incoming" sibling is
    // not ours to delete.
    if (isOwnInstallDir(productId, installDir) && QFileInfo::exists(staleStaging))
        tasks::discardPath(staleStaging);
    notice(productId, tasks::Installing, tip(tasks::tips::StartExtracting), QStringLiteral("100"),
           QStringLiteral("-"), true, tip(tasks::tips::ExtractingPleaseWait));
    // Before endGameProcessesThen, whose callback runs only while the product counts as
    // installing.
    beginInstall(productId);
    endGameProcessesThen(
        productId, [this, productId, zipPath, installDir] { startArchiver(productId, zipPath, installDir); });
}

void ManageThread::startArchiver(const QString &productId, const QString &zipPath, const QString &installDir)
{
    // The ZipTask is created with the process as its parent. slot_unzipProcessHasEnd relies on
    // this to find the process and release it from m_children.
    auto *process = new platform::ChildProcess;
    auto *task = new ZipTask(process);
    task->setUp(productId, zipPath, installDir, process);
    task->setProgressInterval(m_timing.progressIntervalMs);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), task,
            &ZipTask::slot_zipend);
    // A program that fails to start emits no finished signal. It is routed into slot_zipend with
    // -1 and CrashExit, so the usual end path runs and reports the failure.
    connect(process, &QProcess::errorOccurred, task, [task](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            qDebug() << "archiver did not start";
            task->slot_zipend(-1, QProcess::CrashExit);
        }
    });
    connect(process, &QProcess::readyReadStandardOutput, task, &ZipTask::cmdOutSlots);
    connect(process, &QProcess::readyReadStandardError, task, &ZipTask::cmdErrorSlots);
    connect(task, &ZipTask::unzipProcessHasEnd, this, &ManageThread::slot_unzipProcessHasEnd);
    connect(task, &ZipTask::zipThreadSigProgress, this, &ManageThread::unzipProgressStatus);
    // Tracked under the product so endProductProcess and dropExtractionAhead can end it. Released
    // in slot_unzipProcessHasEnd.
    m_children->track(productId, process);

    process->setWorkingDirectory(platform::applicationDir());
    // Nothing to read: an archive that asks for a password ends at once as a failure instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    // These are standard 7-Zip switches: x extracts with paths, -o names the output directory,
    // -aoa overwrites existing files without asking, and -bsp1 sends progress to standard output
    // for cmdOutSlots to parse.
    process->start(platform::toolProgram(QStringLiteral("7z.exe")),
                   {QStringLiteral("x"), zipPath, QStringLiteral("-o") + installDir, QStringLiteral("-aoa"),
                    QStringLiteral("-bsp1")},
                   QIODevice::ReadOnly);
}

// Both the archiver and the patch tool report here.
void ManageThread::unzipProgressStatus(QString productId, uint64_t now, uint64_t all)
{
    const auto ahead = m_extractingAhead.constFind(productId);
    // While an early extraction waits for its check, the page must keep showing the download
    // check, so progress is swallowed.
    if (ahead != m_extractingAhead.constEnd() && !ahead->verified)
        return; // the page still shows the check
    // Installed is stored only when the archiver has ended: a launcher killed before that finds the
    // package still downloaded and extracts it again.
    const QString pct =
        tasks::formatPercent(qint64(qMin<uint64_t>(all, INT64_MAX)), qint64(qMin<uint64_t>(now, INT64_MAX)));
    // A count past the total switches the tip to Verifying. Otherwise keepText leaves the shown
    // tip unchanged.
    const QString tips = now > all ? tip(tasks::tips::Verifying) : tasks::keepText();
    notice(productId, tasks::Installing, tips, pct, pct + QLatin1Char('%'), true, QString());
}

void ManageThread::slot_unzipProcessHasEnd(QString productId, QString savePath, bool success)
{
    auto *task = qobject_cast<ZipTask *>(sender());
    // This frees the process slot in m_children whatever the outcome, so a later install of the
    // product can track a new process.
    if (task)
        m_children->release(qobject_cast<QProcess *>(task->parent()));
    qDebug() << "qprcess has exit.. unzip status" << success;
    const auto ahead = m_extractingAhead.find(productId);
    // An early extraction is finished: on success it waits for adoptExtractionAhead unless the
    // check has already passed. On failure its folder always goes.
    if (ahead != m_extractingAhead.end()) {
        if (success) {
            ahead->extracted = true;
            if (ahead->verified)
                completeExtractionAhead(productId);
            else
                qDebug() << "extracted" << productId << "ahead of its check, waiting for it";
            return;
        }
        const ExtractionAhead failed = m_extractingAhead.take(productId);
        tasks::discardPath(failed.stagingDir);
        // Unchecked and failed: the product quietly stops counting as installing. The extraction
        // after the check repeats the work and reports any error.
        if (!failed.verified) {
            // Whatever went wrong happens again, and is reported, in the extraction after the check.
            endInstall(productId);
            return;
        }
        // A checked package: reported as any extraction that failed.
    }
    endInstall(productId);
    // This is tested before the generic failure. A damaged package would fail every retry, so it
    // is deleted and downloaded again instead of offering a retry.
    if (!success && task && task->packageDamaged()) {
        dropDamagedPackage(productId, savePath);
        return;
    }
    if (!success) {
        notice(productId, tasks::ExtractFailed, tip(tasks::tips::ExtractFailed), tasks::keepText(),
               tasks::keepText(), false, tip(tasks::tips::CloseGameAndRetry));
        return;
    }
    extractionSucceeded(productId, savePath);
}

// installFinish stores and reports Installed before the version file is written and the packages
// are tidied.
void ManageThread::extractionSucceeded(const QString &productId, const QString &savePath)
{
    installFinish(productId, 1);
    writeLocalVersion(productId, savePath);

    const QString packageName = QFileInfo(savePath).fileName();
    // With patch updates on, the installed package is registered as the base for future patches,
    // and every other zip, patch and package in the product directory is deleted. Without them,
    // the package itself goes.
    if (m_api->useHidiffz) {
        // This is read after writeLocalVersion has stored the version for this install.
        const QString versionNo = m_store->getTask(productId).value(QStringLiteral("versionNo"));
        m_store->saveZip(productId, versionNo, savePath);
        const QString dir = productDir(productId);
        const QFileInfoList packages = QDir(dir).entryInfoList(
            {QStringLiteral("*.zip"), QStringLiteral("*.patch"), QStringLiteral("*.package")}, QDir::Files);
        for (const QFileInfo &file : packages) {
            // Matched by file name only, so the package just installed survives however its path
            // was spelled.
            if (file.fileName() == packageName)
                continue;
            qDebug() << "delete  history zip and patch files ==" << file.absoluteFilePath();
            tasks::discardPath(file.absoluteFilePath());
        }
    } else if (QFileInfo::exists(savePath)) {
        tasks::discardPath(savePath);
    }
    // The product id goes in wrapped in parentheses, e.g. "(abc)".
    checkLocalProductIds(QLatin1Char('(') + productId + QLatin1Char(')'));
}

void ManageThread::dropDamagedPackage(const QString &productId, const QString &savePath)
{
    // Extracting the same file again can never succeed: it goes, with what it left in the install
    // directory, and the task is back to not downloaded, so the next click downloads the package again.
    qDebug() << "package is damaged, deleting it:" << savePath;
    // The package, its remembered hash and the install directory's contents all go. The stored
    // status becomes DownloadFailed, so the next click downloads again.
    tasks::discardPath(savePath);
    // Without this, a later download to the same path could log the old package's hash.
    m_packageMd5.remove(savePath);
    clearInstallDir(productId, installDirFor(productId));
    m_store->setUpdateFields(productId, tasks::DownloadFailed, QString(), QString(), QString(), QString(),
                             QString());
    const QString text = tip(tasks::tips::PackageDamaged);
    notice(productId, tasks::DownloadFailed, text, QStringLiteral("0"), QString(), false, text);
    emit updateDownloadTaskError(productId, text);
}

void ManageThread::slot_unzipFail(QString productId, QString error)
{
    notice(productId, tasks::ExtractFailed, tip(tasks::tips::ExtractFailed), tasks::keepText(),
           tasks::keepText(), false, error);
}

void ManageThread::slot_zipThreadSigFile(QString productId, QString file)
{
    notice(productId, tasks::Installing, tip(tasks::tips::ExtractingFile), tasks::keepText(),
           tasks::keepText(), true, file);
}

void ManageThread::slot_zipThreadFinished() {}

// A task with no updateToVersion key gets "1", and one with no updateToVersionName gets "1.0.0". A
// key present but empty keeps its empty value.
void ManageThread::writeLocalVersion(const QString &productId, const QString &packagePath)
{
    Q_UNUSED(packagePath)
    const TaskRecord task = m_store->getTask(productId);
    QString newVersion = task.value(QStringLiteral("updateToVersion"));
    QString newName = task.value(QStringLiteral("updateToVersionName"));
    if (!task.contains(QStringLiteral("updateToVersion")))
        newVersion = QStringLiteral("1");
    if (!task.contains(QStringLiteral("updateToVersionName")))
        newName = QStringLiteral("1.0.0");
    const QString file = tasks::versionFilePath(installDirFor(productId));
    QDir().mkpath(QFileInfo(file).absolutePath());
    // The same version number fills both the first and the third value of the file.
    tasks::saveTextFile(file, tasks::versionFileText(newVersion, newName, newVersion));
    m_store->setVersion(productId, newVersion, newName);
}

// ---- update -------------------------------------------------------------------------------------------

void ManageThread::updateGame(QString productId, QString url, QString versionNo, QString versionName)
{
    // Only the last path part of the URL is kept as the package's file name.
    const QString fileName = QFileInfo(url).fileName();
    const TaskRecord task = m_store->getTask(productId);
    bool numeric = false;
    // A missing or non-numeric current version is stored as "0" below.
    const int current = task.value(QStringLiteral("versionNo")).toInt(&numeric);
    const QString status = task.value(QStringLiteral("nowStatus"));

    // A package downloaded but not yet installed is installed instead of being updated.
    // isInstalling keeps a second click from starting a second archiver.
    if (status == tasks::statusText(tasks::Downloaded)) {
        if (isInstalling(productId))
            return;
        doInstallDownloadFile(productId, task.value(QStringLiteral("savePath")),
                              task.value(QStringLiteral("installcmd")),
                              task.value(QStringLiteral("startcmd")));
        return;
    }
    if (status != tasks::statusText(tasks::Installed)) {
        qDebug() << "only now status is 5 can update game";
        return;
    }
    // A full package under patch updates: when the target differs from the installed base version,
    // e.g. base "3" and target "5", the install directory and the kept base packages are emptied
    // first, so the new package is extracted into a clean directory.
    if (QFileInfo(url).suffix().toLower() != QLatin1String("patch") && m_api->useHidiffz) {
        const QString installDir = m_api->installPath(productId);
        const QString base = m_api->readVersionData(installDir).value(QStringLiteral("baseVersionNo"));
        qDebug() << "prepare to unzip ,now target versionNo :" << versionNo
                 << " == nowBaseVersionNo :" << base;
        if (versionNo != base) {
            clearInstallDir(productId, installDir);
            const QString packageDir = QApi::versionDataDir(installDir);
            const QFileInfoList packages =
                QDir(packageDir)
                    .entryInfoList({QStringLiteral("*.zip"), QStringLiteral("*.package")}, QDir::Files);
            for (const QFileInfo &file : packages)
                tasks::discardPath(file.absoluteFilePath());
        }
    }
    {
        // The update fields and the page's expected MD5 are written together under taskMutex.
        // wakeScheduler then lets a pass pick up the Waiting task.
        QMutexLocker lock(&taskMutex);
        m_store->setUpdateFields(productId, tasks::Waiting, url, versionNo, versionName, fileName,
                                 QString::number(numeric ? current : 0));
        applyExpectedMd5(productId, url);
    }
    notice(productId, tasks::Downloading, tip(tasks::tips::PreparingUpdate), QStringLiteral("0"), QString(),
           false, QString());
    wakeScheduler();
}

void ManageThread::applyDiffPatch(const QString &productId, const QString &patchPath)
{
    const QString installDir = installDirFor(productId);
    const TaskRecord task = m_store->getTask(productId);
    QString from = task.value(QStringLiteral("fromVersion"));
    if (from.isEmpty())
        from = QStringLiteral("0");
    // Without a known starting version there is no base package to patch. The game is cleared and
    // downloaded again in full.
    if (from == QLatin1String("0")) {
        qDebug() << "check package fail,get fromVersion is 0";
        clearGameData(productId, true);
        return;
    }
    // This is the base package that extractionSucceeded registered with saveZip when that version
    // was installed.
    const QString basePackage = m_store->zipPath(productId, from);
    notice(productId, tasks::Installing, tip(tasks::tips::StartExtracting), QStringLiteral("100"),
           QStringLiteral("-"), true, tip(tasks::tips::ExtractingPleaseWait));
    beginInstall(productId);
    // The install directory is emptied only once the game's processes have ended, because the new
    // package is extracted over it later.
    endGameProcessesThen(productId, [this, productId, installDir, basePackage, patchPath, task] {
        clearInstallDir(productId, installDir);
        startPatchTool(productId, installDir, basePackage, patchPath, task);
    });
}

void ManageThread::startPatchTool(const QString &productId, const QString &installDir,
                                  const QString &basePackage, const QString &patchPath,
                                  const TaskRecord &task)
{
    const QString from = task.value(QStringLiteral("fromVersion"));
    const QString to = task.contains(QStringLiteral("updateToVersion"))
                           ? task.value(QStringLiteral("updateToVersion"))
                           : QStringLiteral("new");
    // E.g. a patch from 3 to 5 writes diffpath_3_5.zip. Without updateToVersion the name ends in
    // "new".
    const QString newPackage = productDir(productId) + QStringLiteral("/diffpath_") + from +
                               QLatin1Char('_') + to + QStringLiteral(".zip");

    auto *process = new platform::ChildProcess;
    auto *diff = new DiffTask(process);
    diff->setUp(productId, newPackage, installDir, process);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), diff,
            &DiffTask::slot_zipend);
    connect(process, &QProcess::readyReadStandardOutput, diff, &DiffTask::cmdOutSlots);
    connect(diff, &DiffTask::unzipProcessHasEnd, this, &ManageThread::slot_dffPathHasEnd);
    connect(diff, &DiffTask::zipThreadSigProgress, this, &ManageThread::unzipProgressStatus);
    connect(process, &QProcess::errorOccurred, diff, [diff](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            qDebug() << "patch tool did not start";
            diff->slot_zipend(-1, QProcess::CrashExit);
        }
    });
    // Released in slot_dffPathHasEnd.
    m_children->track(productId, process);

    process->setWorkingDirectory(platform::applicationDir());
    process->setStandardInputFile(QProcess::nullDevice());
    process->start(platform::toolProgram(QStringLiteral("hpatchz.exe")),
                   {QStringLiteral("-f"), basePackage, patchPath, newPackage}, QIODevice::ReadOnly);
}

void ManageThread::slot_dffPathHasEnd(QString productId, QString savePath, bool success)
{
    if (auto *diff = qobject_cast<DiffTask *>(sender()))
        m_children->release(qobject_cast<QProcess *>(diff->parent()));
    // This ends before unzipPackage, which marks the product installing again for the extraction
    // of the rebuilt package.
    endInstall(productId);
    qDebug() << "diff file end status:" << success << " rec path" << savePath;
    if (success) {
        unzipPackage(productId, savePath);
        return;
    }
    qDebug() << "make diff patch fail,clear local game and re download..";
    // A failed patch falls back to clearing the game and downloading it in full.
    clearGameData(productId, true);
}

// ---- installation -------------------------------------------------------------------------------------

void ManageThread::doInstallDownloadFile(QString productId, QString savePath, QString installcmd,
                                         QString startcmd)
{
    // Only the page is told. The stored status is left as it is.
    if (savePath.isEmpty() || !QFileInfo(savePath).isFile()) {
        notice(productId, tasks::DownloadFailed, tip(tasks::tips::DownloadError), QStringLiteral("0"),
               QString(), false, QString());
        return;
    }
    const QString suffix = QFileInfo(savePath).suffix().toLower();
    // The installer is chosen by suffix alone. An unknown suffix keeps the package as Downloaded
    // and reports that it cannot install.
    if (suffix == QLatin1String("exe"))
        doInstallPCexe(productId, savePath, installcmd, startcmd);
    else if (suffix == QLatin1String("patch"))
        applyDiffPatch(productId, savePath);
    else if (suffix == QLatin1String("package") || suffix == QLatin1String("zip"))
        unzipPackage(productId, savePath);
    else if (suffix == QLatin1String("apk"))
        doInstallApk(productId, savePath, installcmd, startcmd);
    else
        notice(productId, tasks::Downloaded, tip(tasks::tips::CannotInstall), QStringLiteral("100"),
               QString(), true, QString());
}

void ManageThread::doInstallPCexe(QString productId, QString savePath, QString installcmd, QString startcmd)
{
    Q_UNUSED(startcmd)
    if (tasks::isWindowsProgram(savePath)) {
        // An empty line means windowsInstallerLine has already told the page why, so nothing
        // starts.
        installcmd = windowsInstallerLine(productId, savePath, installcmd);
        if (installcmd.isEmpty())
            return;
    }
    notice(productId, tasks::Downloaded, tip(tasks::tips::Installing), QStringLiteral("100"),
           QStringLiteral("0"), true, QString());
    // A native program with no configured line gets the platform's default installer line.
    if (installcmd.isEmpty())
        installcmd = platform::defaultInstallerLine(savePath);

    auto *process = new platform::ChildProcess;
    auto *task = new InstallTask(process);
    task->setUp(productId, savePath, process);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), task,
            &InstallTask::cmdend);
    connect(task, &InstallTask::installFinish, this, &ManageThread::installFinish);
    // Every exit, whatever its code, clears the installing mark and frees the process slot.
    // InstallTask::cmdend separately leads to installFinish.
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, productId, process] {
                endInstall(productId);
                m_children->release(process);
            });
    // The installer line goes in once the interpreter runs; the window never waits for it to start.
    const QByteArray line = installcmd.toUtf8() + '\n';
    // Writing only after started keeps the window from blocking on the start. Closing the write
    // channel gives the shell end of input, so it exits after the line.
    connect(process, &QProcess::started, process, [process, line] {
        process->write(platform::installerShellPreamble());
        process->write(line);
        process->closeWriteChannel();
    });
    connect(process, &QProcess::errorOccurred, this,
            [this, productId, process](QProcess::ProcessError error) {
                // Only a failed start is handled here: no finished signal follows it, so the
                // clean-up that finished would do happens here instead.
                if (error != QProcess::FailedToStart)
                    return;
                qDebug() << "installer shell did not start:" << process->errorString();
                endInstall(productId);
                m_children->release(process);
                notice(productId, tasks::Downloaded, tip(tasks::tips::CannotInstall), QStringLiteral("100"),
                       QString(), false, QString());
            });
    // The product is marked installing and tracked before start, so any end path finds both in
    // place.
    beginInstall(productId);
    m_children->track(productId, process);
    process->start(platform::installerShellProgram(), platform::installerShellArguments(),
                   QIODevice::ReadWrite);
}

void ManageThread::doInstallApk(QString productId, QString savePath, QString installcmd, QString startcmd)
{
    Q_UNUSED(startcmd)
    notice(productId, tasks::Installing, tip(tasks::tips::AboutToInstall), QStringLiteral("100"),
           QStringLiteral("0"), true, QString());
    // The install itself continues wherever checkDeviceCanInstall is handled. The product is not
    // marked installing here.
    emit checkDeviceCanInstall(productId, savePath, installcmd);
    m_store->setStatus(productId, tasks::Installing);
}

void ManageThread::installFinish(QString productId, int exitCode)
{
    // The exit code is not consulted: the notice and the store both say Installed.
    Q_UNUSED(exitCode)
    notice(productId, tasks::Installed, tip(tasks::tips::StartGame), QStringLiteral("100"), QString(), false,
           QString());
    m_store->setStatus(productId, tasks::Installed);
}

void ManageThread::changeInstallStatus(QString productId, int status, QString tips, QString error)
{
    // The status and error are stored before the page is told, so the page never shows a status
    // the store lacks.
    m_store->setStatusAndError(productId, status, error);
    notice(productId, status, tips, QStringLiteral("100"), QStringLiteral("0"), false, QString());
}
