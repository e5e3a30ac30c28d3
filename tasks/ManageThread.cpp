/*
 * Runs the launcher's download queue on its own thread. Commands such as createTask, pauseTask and
 * deleteDownLoadTask update the task store and either prepare a DownloadThread worker at once or
 * leave a waiting row that schedulePass picks up later. Workers are registered in runningWorkers
 * and connectionsOf under taskMutex, moved to this thread, and report back through queued signals.
 * Each report releases its worker through takeWorker and wakes the scheduler for the next waiting
 * task. Jobs posted before run() has created the scheduler wait in m_pendingJobs and run first.
 * Quitting sets quitRequested and aborts every worker, and the event loop is left once none remain
 * registered.
 */
#include "tasks/ManageThread.h"

#include "core/QApi.h"
#include "credentials/SavedLogin.h"
#include "platform/DiskSpace.h"
#include "store/TaskManager.h"
#include "tasks/BandwidthLimiter.h"
#include "tasks/ChildProcesses.h"
#include "tasks/DownloadFailure.h"
#include "tasks/FileHelpers.h"
#include "tasks/SegmentPlan.h"
#include "tasks/TaskFormat.h"
#include "tasks/TaskPaths.h"
#include "tasks/TaskScheduler.h"
#include "tasks/TaskTips.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QRegularExpression>

using tasks::TaskRecord;

namespace {

// Bounds both the rounds of schedulePass and the choice in createTask between starting now and
// waiting.
constexpr int maxRunningDownloads = 3;
// Connections of all running downloads together: three downloads of four connections each.
constexpr int maxTotalConnections = 12;
// The largest value the connections setting is clamped to.
constexpr int maxConnectionsPerDownload = 8;
constexpr int defaultConnectionsPerDownload = 4;

// Connections per download the user chose; anything that is not a number gives the default.
int downloadConnectionsFromSettings(const QApi *api)
{
    bool ok = false;
    const int wanted = api->getSystemConf(QStringLiteral("downloadConnections"),
                                          QString::number(defaultConnectionsPerDownload))
                           .trimmed()
                           .toInt(&ok);
    // Examples: "6" gives 6, "20" gives 8, "0" gives 1, and "abc" gives the default 4.
    return ok ? qBound(1, wanted, maxConnectionsPerDownload) : defaultConnectionsPerDownload;
}

// The total download limit the user set, in bytes per second; 0 when there is none.
qint64 downloadLimitFromSettings(const QApi *api)
{
    // A rate is applied only while the limit switch is stored as "1"; otherwise 0 means no limit.
    if (api->getSystemConf(QStringLiteral("downloadLimit"), QStringLiteral("0")) != QLatin1String("1"))
        return 0;
    // Only the leading number is read, so "512 KB/s" gives 512 kilobytes, that is 524288 bytes per
    // second, and "1.5" gives 1536.
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?)"));
    const QRegularExpressionMatch match =
        number.match(api->getSystemConf(QStringLiteral("downloadLimitRate"), QString()));
    if (!match.hasMatch())
        return 0;
    const double kilobytes = match.captured(1).toDouble();
    // Zero and values above 1e12 kilobytes leave the download unlimited.
    if (kilobytes <= 0 || kilobytes > 1e12)
        return 0;
    return qint64(kilobytes * 1024.0);
}

// Bytes of the task's package on disk: what the stored segments hold for a file written in segments (its
// size says nothing then: it has holes), else the size of the file.
qint64 downloadedBytes(const TaskRecord &task)
{
    const QString savePath = task.value(QStringLiteral("savePath"));
    // -1 only when no path is stored; the stored downSize is used then.
    const qint64 fileSize = savePath.isEmpty() ? -1 : QFileInfo(savePath).size();
    SegmentPlan plan;
    if (fileSize >= 0 && SegmentPlan::fromText(task.value(QStringLiteral("segments")), &plan)) {
        plan.clampToFileSize(fileSize);
        return plan.doneBytes();
    }
    return fileSize >= 0 ? fileSize : task.value(QStringLiteral("downSize")).toLongLong();
}

bool isStatus(const TaskRecord &task, int status)
{
    // Statuses are stored as text, so the number is converted before comparing.
    return task.value(QStringLiteral("nowStatus")) == tasks::statusText(status);
}

} // namespace

ManageThread::ManageThread(QObject *parent) : ManageThread(QApi::instance(), TaskManager::instance(), parent)
{}

// The child-process owner is parented to this object, and each change to the system settings
// re-reads the download limit.
ManageThread::ManageThread(QApi *api, TaskManager *store, QObject *parent)
    : QThread(parent), m_api(api), m_store(store), m_children(new ChildProcesses(this)),
      m_loginReader([] { return readSavedLogin(); })
{
    connect(m_api, &QApi::systemConfHasUpate, this, &ManageThread::applyDownloadLimit);
}

ManageThread::~ManageThread()
{
    // quitRequested is set under the lock so a pass in progress starts no new worker before the
    // thread ends.
    if (isRunning()) {
        {
            QMutexLocker lock(&taskMutex);
            quitRequested = true;
        }
        quit();
        wait();
    }
    // Archivers and installers started by the tasks are ended even when the thread had already
    // stopped.
    m_children->endAll();
    qDebug() << "manageThread has destroy..";
}

void ManageThread::setTiming(const Timing &timing)
{
    m_timing = timing;
}

void ManageThread::setLoginReader(LoginReader reader)
{
    m_loginReader = std::move(reader);
}

void ManageThread::setAuthToken(const QString &token)
{
    m_authToken = token;
}

QString ManageThread::authToken() const
{
    return m_authToken;
}

QStringList ManageThread::runningProducts() const
{
    // A copy taken under the lock, safe to read on any thread.
    QMutexLocker lock(&taskMutex);
    return runningWorkers.keys();
}

QString ManageThread::tip(const char *key) const
{
    return tr(key);
}

void ManageThread::notice(const QString &productId, int status, const QString &tips, const QString &rate,
                          const QString &runRate, bool showDisable, const QString &downSizeRate)
{
    emit updateDownloadTaskStatus(tasks::downGameAction(), productId, status, tips, rate, runRate,
                                  showDisable, downSizeRate);
}

QString ManageThread::productDir(const QString &productId) const
{
    return tasks::productDir(productId);
}

QString ManageThread::installDirFor(const QString &productId) const
{
    return tasks::resolveInstallDir(productId, m_api->userSelectInstallPath());
}

bool ManageThread::isOwnInstallDir(const QString &productId, const QString &installDir) const
{
    const QString ownDir = productDir(productId);
    // The trailing "/" makes the product directory itself not count: with "/d/123" as product
    // directory, "/d/123/game" qualifies but "/d/123" does not.
    return !ownDir.isEmpty() &&
           QDir::cleanPath(installDir).startsWith(QDir::cleanPath(ownDir) + QLatin1Char('/'));
}

void ManageThread::clearInstallDir(const QString &productId, const QString &installDir) const
{
    // A user-selected install directory is one folder shared by every game and whatever else the user keeps
    // there; removing it would destroy all of that. Only the game's own directory under the product
    // directory is emptied; elsewhere the archiver overwrites the game's files in place.
    if (!isOwnInstallDir(productId, installDir)) {
        qDebug() << "keep install directory outside the product directory" << installDir;
        return;
    }
    // The directory is moved aside at once and deleted in the background.
    tasks::discardPath(installDir);
}

// ---- the manager thread -------------------------------------------------------------------------------

void ManageThread::run()
{
    qDebug() << "manageThread has run..";
    // Deletes whatever an earlier run left half-deleted in the discard folder.
    tasks::emptyDiscardFolderLater();
    // The scheduler lives on this stack frame; its pointer is published under m_schedulerMutex and
    // cleared after exec() returns, so posted jobs and wake-ups never reach it afterwards.
    TaskScheduler scheduler(this, m_timing.safetyPassMs);
    scheduler.limiter()->setRate(downloadLimitFromSettings(m_api));
    QList<std::function<void(TaskScheduler *)>> jobs;
    {
        QMutexLocker lock(&m_schedulerMutex);
        m_scheduler = &scheduler;
        jobs.swap(m_pendingJobs);
    }
    // Jobs posted before the thread ran, such as a limit change, run in their order before the
    // first pass.
    for (const auto &job : qAsConst(jobs))
        job(&scheduler);
    // The first pass starts tasks left waiting in the store.
    scheduler.requestPass();
    exec();
    QMutexLocker lock(&m_schedulerMutex);
    m_scheduler = nullptr;
}

void ManageThread::postToManagerThread(std::function<void(TaskScheduler *)> job)
{
    QMutexLocker lock(&m_schedulerMutex);
    // Not running yet: run() executes the job once the scheduler exists.
    if (!m_scheduler) {
        m_pendingJobs.append(std::move(job));
        return;
    }
    TaskScheduler *scheduler = m_scheduler;
    // Queued on the scheduler, so the job runs on the manager thread even when posted from another
    // one.
    QMetaObject::invokeMethod(
        scheduler, [scheduler, job] { job(scheduler); }, Qt::QueuedConnection);
}

void ManageThread::wakeScheduler()
{
    QMutexLocker lock(&m_schedulerMutex);
    if (m_scheduler)
        m_scheduler->requestPass();
}

void ManageThread::applyDownloadLimit()
{
    // Settings are read on the calling thread; only the resulting rate crosses to the manager
    // thread.
    const qint64 rate = downloadLimitFromSettings(m_api);
    postToManagerThread([rate](TaskScheduler *scheduler) { scheduler->limiter()->setRate(rate); });
}

void ManageThread::schedulePass(TaskScheduler *scheduler)
{
    // Each pass starts the first waiting task while slots are free; a product that already runs holds
    // back the queue behind it until it ends.
    for (int round = 0; round < maxRunningDownloads; ++round) {
        DownloadThread *worker = nullptr;
        TaskRecord rejected;
        {
            QMutexLocker lock(&taskMutex);
            // While quitting, no worker starts; the pass that finds none left registered ends the
            // event loop.
            if (quitRequested) {
                if (runningWorkers.isEmpty()) {
                    lock.unlock();
                    quit();
                }
                return;
            }
            if (runningWorkers.size() >= maxRunningDownloads)
                return;
            const QList<TaskRecord> waiting = m_store->waitingTasks();
            if (waiting.isEmpty())
                return;
            // Only the head of the queue is looked at: if its product is still running, the tasks
            // behind it wait too.
            const TaskRecord &task = waiting.first();
            const QString productId = task.value(QStringLiteral("productId"));
            if (runningWorkers.contains(productId))
                return;
            // A waiting task that already has part of its package continues into that file.
            QString savePath = task.value(QStringLiteral("savePath"));
            // No stored file to continue, so a new save path is made.
            if (savePath.isEmpty() || !QFileInfo(savePath).isFile())
                savePath = tasks::makeSavePath(productId, task.value(QStringLiteral("fileName")));
            if (savePath.isEmpty()) {
                // A task without any usable save path fails at once, and the round continues with
                // the queue as it now stands.
                m_store->setStatusById(task.value(QStringLiteral("id")), tasks::DownloadFailed);
                rejected = task;
            } else {
                worker = prepareWorkerLocked(task, savePath, 0);
            }
        }
        if (!rejected.isEmpty()) {
            const QString id = rejected.value(QStringLiteral("id"));
            const QString productId = rejected.value(QStringLiteral("productId"));
            // Queued so the report runs after taskMutex is released, and without a sender, so
            // takeWorker has no reporter to delete.
            QMetaObject::invokeMethod(
                this,
                [this, id, productId] {
                    workRunErrored(id, productId, tasks::failure::text(tasks::tips::CannotOpenPackage));
                },
                Qt::QueuedConnection);
            continue;
        }
        if (!worker)
            return;
        // Launched outside the lock.
        scheduler->launch(worker);
    }
}

// ---- starting and ending downloads ----------------------------------------------------------------

DownloadThread *ManageThread::prepareWorkerLocked(const TaskRecord &task, const QString &savePath,
                                                  qint64 startSize)
{
    // The caller holds taskMutex; returns null while quitting or when the product already has a
    // worker.
    const QString productId = task.value(QStringLiteral("productId"));
    if (quitRequested || runningWorkers.contains(productId))
        return nullptr;
    const QString id = task.value(QStringLiteral("id"));
    m_store->setStatusById(id, tasks::Downloading);
    // The size always describes the file the worker appends to.
    if (startSize <= 0 && QFileInfo(savePath).isFile())
        startSize = QFileInfo(savePath).size();

    // Connections the running downloads leave, keeping one for each download that may still start.
    int inUse = 0;
    for (const int n : qAsConst(connectionsOf))
        inUse += n;
    // One connection is kept back for each download that could still start; runningWorkers does
    // not yet count this one.
    const int mayStillStart = qMax(0, maxRunningDownloads - runningWorkers.size() - 1);
    // Example with 8 chosen: the first download gets min(12-0-2, 8) = 8, a second gets 12-8-1 = 3,
    // and a third 12-11-0 = 1; it never gets fewer than 1.
    const int connections =
        qBound(1, maxTotalConnections - inUse - mayStillStart, downloadConnectionsFromSettings(m_api));

    auto *worker = new DownloadThread;
    runningWorkers.insert(productId, worker);
    connectionsOf.insert(productId, connections);
    // For platform "1" the package field serves as the install command.
    const QString installcmd = task.value(QStringLiteral("platform")) == QLatin1String("1")
                                   ? task.value(QStringLiteral("package"))
                                   : task.value(QStringLiteral("installcmd"));
    worker->setUp(id, productId, task.value(QStringLiteral("url")), savePath, installcmd,
                  task.value(QStringLiteral("startcmd")));
    worker->setStartSize(startSize);
    worker->setStoredTotalSize(task.value(QStringLiteral("totalSize")).toLongLong());
    worker->setConnections(connections);
    // The stored segments describe the stored file only; a new file starts without any.
    if (task.value(QStringLiteral("savePath")) == savePath)
        worker->setStoredSegments(task.value(QStringLiteral("segments")));
    const TaskManager::PackageCheck check = m_store->packageCheck(productId);
    worker->setStoredValidator(check.validator);
    worker->setExpectedMd5(check.md5);
    DownloadThread::Timing timing;
    timing.stallTimeoutMs = m_timing.stallTimeoutMs;
    timing.progressIntervalMs = m_timing.progressIntervalMs;
    worker->setTiming(timing);
    // Queued: each report runs as an event in this object's thread after the worker's signal has
    // returned.
    connect(worker, &DownloadThread::workFinish, this, &ManageThread::workFinish, Qt::QueuedConnection);
    connect(worker, &DownloadThread::workAbort, this, &ManageThread::workAbort, Qt::QueuedConnection);
    connect(worker, &DownloadThread::workRunErrored, this, &ManageThread::workRunErrored,
            Qt::QueuedConnection);
    connect(worker, &DownloadThread::notifyManageDownloadProgressSlot, this,
            &ManageThread::notifyManageDownloadProgressSlot, Qt::QueuedConnection);
    connect(worker, &DownloadThread::segmentsChanged, this, &ManageThread::storeSegments,
            Qt::QueuedConnection);
    connect(worker, &DownloadThread::answerAccepted, this, &ManageThread::answerAccepted,
            Qt::QueuedConnection);
    connect(worker, &DownloadThread::packageHashed, this, &ManageThread::packageHashed, Qt::QueuedConnection);
    connect(worker, &DownloadThread::packageWritten, this, &ManageThread::packageWritten,
            Qt::QueuedConnection);
    // The worker's slots, abortTransfer included, then run on the manager thread; this must happen
    // before it is launched.
    worker->moveToThread(this);
    return worker;
}

void ManageThread::launchWorker(DownloadThread *worker)
{
    // The launch happens on the manager thread, or once run() has started if it has not yet.
    postToManagerThread([worker](TaskScheduler *scheduler) { scheduler->launch(worker); });
}

bool ManageThread::startDownloadTask(const TaskRecord &task, const QString &savePath, qint64 startSize)
{
    DownloadThread *worker = nullptr;
    {
        QMutexLocker lock(&taskMutex);
        worker = prepareWorkerLocked(task, savePath, startSize);
    }
    if (!worker)
        return false;
    launchWorker(worker);
    return true;
}

void ManageThread::restartDownloadTask(const QString &productId, const TaskRecord &task, qint64 localSize)
{
    qDebug() << "restar task";
    const qint64 total = task.value(QStringLiteral("totalSize")).toLongLong();
    DownloadThread *worker = nullptr;
    {
        QMutexLocker lock(&taskMutex);
        // Continues the stored file from localSize; without a worker the product is already
        // running or the thread is quitting, and only its state is reported.
        worker = prepareWorkerLocked(task, task.value(QStringLiteral("savePath")), localSize);
    }
    if (!worker) {
        sendCurrentDownloadState(productId);
        return;
    }
    notice(productId, tasks::Downloading, tip(tasks::tips::AboutToStart),
           tasks::formatPercent(total, localSize), QString(), false, QString());
    launchWorker(worker);
}

void ManageThread::sendCurrentDownloadState(const QString &productId)
{
    const TaskRecord task = m_store->getTask(productId);
    const qint64 total = task.value(QStringLiteral("totalSize")).toLongLong();
    // For a file written in segments this counts the stored segments, not the file's size.
    const qint64 done = downloadedBytes(task);
    const QString pct = tasks::formatPercent(total, done);
    notice(productId, tasks::Downloading, tip(tasks::tips::Downloading) + pct + QLatin1Char('%'), pct,
           tasks::keepText(), false, tasks::formatSizeRate(total, done));
}

DownloadThread *ManageThread::takeWorker(const QString &productId, QObject *reporter)
{
    auto *worker = qobject_cast<DownloadThread *>(reporter);
    {
        QMutexLocker lock(&taskMutex);
        DownloadThread *registered = runningWorkers.value(productId);
        // Only the registered worker is released, and only when it is the reporter or no reporter
        // is known, so a late report from an older worker does not unregister a newer one for the
        // same product.
        if (registered && (!worker || registered == worker)) {
            runningWorkers.remove(productId);
            connectionsOf.remove(productId);
            worker = registered;
        }
    }
    // The reporting worker is deleted even when it was no longer registered.
    if (worker)
        worker->deleteLater();
    // A slot may now be free for the next waiting task.
    wakeScheduler();
    return worker;
}

// ---- commands -----------------------------------------------------------------------------------------

void ManageThread::createTask(QString productId, QString productName, QString url, QString startcmd,
                              QString installcmd, QString logo, QString platform, QString package,
                              QString versionNo, QString versionName)
{
    int running = 0;
    bool downloading = false;
    {
        QMutexLocker lock(&taskMutex);
        // A snapshot: the start-or-wait choice below uses this count.
        running = runningWorkers.size();
        downloading = runningWorkers.contains(productId);
    }
    // One worker per product: a second request only hears where the download stands.
    if (downloading) {
        sendCurrentDownloadState(productId);
        return;
    }
    if (isInstalling(productId)) {
        notice(productId, tasks::Installing, tasks::keepText(), tasks::keepText(), tasks::keepText(), true,
               QString());
        return;
    }

    bool replaceRow = false;
    if (m_store->hasTask(productId)) {
        const TaskRecord task = m_store->getTask(productId);
        const QString sp = task.value(QStringLiteral("savePath"));
        // A package file already exists, so the stored status decides between installing, starting
        // and downloading more.
        if (!sp.isEmpty() && QFileInfo(sp).isFile()) {
            if (isStatus(task, tasks::Downloaded) || isStatus(task, tasks::Installing) ||
                isStatus(task, tasks::ExtractFailed)) {
                doInstallDownloadFile(productId, sp, task.value(QStringLiteral("installcmd")),
                                      task.value(QStringLiteral("startcmd")));
                return;
            }
            if (isStatus(task, tasks::Installed)) {
                manageThreadStartApp(productId, startcmd, platform);
                return;
            }
            // A package MD5 given for this URL is stored before the download goes on.
            applyExpectedMd5(productId, task.value(QStringLiteral("url")));
            if (running < maxRunningDownloads) {
                restartDownloadTask(productId, task, downloadedBytes(task));
                return;
            }
            // Three downloads run: the task waits, and the scheduler continues its file later.
            m_store->setStatus(productId, tasks::Waiting);
            notice(productId, tasks::Downloading, tip(tasks::tips::WaitingToDownload), QStringLiteral("0"),
                   QString(), false, QString());
            wakeScheduler();
            return;
        }
        // No package file: if the start program already exists in the install directory, the game
        // is marked installed without downloading.
        const QString dir = installDirFor(productId);
        QString exe = startcmd;
        exe.replace(tasks::appPathPlaceholder(), dir);
        if (!exe.isEmpty() && QFileInfo(exe).isFile()) {
            m_api->readVersionData(dir);
            m_store->setUpdateFields(productId, tasks::Installed, QString(), QString(), QString(), QString(),
                                     QString());
            emit clearAutoUpdateKey();
            notice(productId, tasks::Installed, tip(tasks::tips::StartGame), QStringLiteral("100"), QString(),
                   false, QString());
            return;
        }
        // The row no longer matches anything on disk and is replaced with a new waiting one.
        replaceRow = true;
    }

    notice(productId, tasks::Downloading,
           tip(running < maxRunningDownloads ? tasks::tips::StartDownload : tasks::tips::WaitingToDownload),
           QStringLiteral("0"), QString(), false, QString());
    {
        // Delete and insert under the manager's lock, so the scheduler never starts the old row.
        QMutexLocker lock(&taskMutex);
        if (replaceRow)
            m_store->deleteTask(productId);
        m_store->insertWaitingTask(productId, productName, url, startcmd, installcmd, logo, platform, package,
                                   versionNo, versionName);
        // Applied after the insert, so the MD5 is written to the new row.
        applyExpectedMd5(productId, url);
    }
    wakeScheduler();
}

void ManageThread::createHasInstallTask(QString productId, QString productName, QString url, QString startcmd,
                                        QString installcmd, QString logo, QString platform, QString package,
                                        QString versionNo, QString versionName, QString savePath)
{
    m_store->insertInstalledTask(productId, productName, url, startcmd, installcmd, logo, platform, package,
                                 versionNo, versionName, savePath);
    notice(productId, tasks::Installed, tip(tasks::tips::StartGame), QStringLiteral("100"), QString(), false,
           QString());
    checkLocalProductIds(QLatin1Char('(') + productId + QLatin1Char(')'));
}

void ManageThread::addGameToMy(QString productId, QString productName, QString url, QString startcmd,
                               QString installcmd, QString logo, QString platform, QString package)
{
    // Only a product without any row is added to the library.
    if (m_store->hasTask(productId))
        return;
    m_store->insertLibraryTask(productId, productName, url, startcmd, installcmd, logo, platform, package);
}

void ManageThread::expectPackageMd5(QString productId, QString url, QString md5)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{32}$"));
    md5 = md5.trimmed();
    // Example: a value of 32 hex digits in any case is stored lower-cased, "xyz" is logged and
    // dropped, and an empty value removes the expectation.
    if (!md5.isEmpty() && !hex.match(md5).hasMatch()) {
        qDebug() << "ignored a package MD5 that is not 32 hex digits for" << productId;
        md5.clear();
    }
    if (md5.isEmpty())
        m_expectedMd5.remove(productId);
    else
        m_expectedMd5.insert(productId, qMakePair(url, md5.toLower()));
}

void ManageThread::applyExpectedMd5(const QString &productId, const QString &url)
{
    const auto expected = m_expectedMd5.find(productId);
    // Applied only for the same URL, and erased afterwards, so it reaches the store once.
    if (expected == m_expectedMd5.end() || expected->first != url)
        return;
    m_store->setPackageMd5(productId, expected->second);
    m_expectedMd5.erase(expected);
}

void ManageThread::pauseTask(QString productId)
{
    DownloadThread *worker = nullptr;
    {
        QMutexLocker lock(&taskMutex);
        worker = runningWorkers.value(productId);
        if (!worker) {
            qDebug() << "abort unlock";
            return;
        }
        qDebug() << "send work abort";
    }
    qDebug() << "abort unlock return";
    // The worker is released only by its report, which runs on this thread: the pointer stays valid here.
    const int kind = clearing ? 1 : 0;
    QMetaObject::invokeMethod(worker, "abortTransfer", Qt::QueuedConnection, Q_ARG(int, kind));
}

void ManageThread::deleteDownLoadTask(QString productId)
{
    if (m_store->hasTask(productId)) {
        DownloadThread *worker = nullptr;
        {
            QMutexLocker lock(&taskMutex);
            worker = runningWorkers.value(productId);
        }
        // The status below is set whether or not a worker was running.
        if (worker)
            QMetaObject::invokeMethod(worker, "abortTransfer", Qt::QueuedConnection, Q_ARG(int, 0));
    }
    m_store->setStatus(productId, tasks::InLibrary);
    notice(productId, tasks::InLibrary, tip(tasks::tips::StartDownload), QStringLiteral("0"), QString(),
           false, QString());
}

void ManageThread::setProductTop(QString productId)
{
    m_store->setTop(productId);
}

void ManageThread::deleteMyGame(QString productId)
{
    // Under the manager's lock, so a pass does not start the row while it is being deleted.
    QMutexLocker lock(&taskMutex);
    m_store->deleteTask(productId);
}

void ManageThread::restartProduct(QString productId)
{
    Q_UNUSED(productId)
}

void ManageThread::wantManageThreadQuit()
{
    // Archivers, patch tools and installer shells end at once, so a game stays at "downloaded" and is
    // installed again at the next start. Nobody waits for them here; their ends arrive as usual.
    m_children->endAll();
    // quitRequested is set first, so no new worker starts while the running ones are aborted.
    QList<DownloadThread *> workers;
    {
        QMutexLocker lock(&taskMutex);
        quitRequested = true;
        workers = runningWorkers.values();
    }
    for (DownloadThread *worker : qAsConst(workers))
        QMetaObject::invokeMethod(worker, "abortTransfer", Qt::QueuedConnection, Q_ARG(int, 0));
    qDebug() << " manageThread rec signals to quit..";
    // The pass this wakes ends the event loop once no worker is registered.
    wakeScheduler();
}

// ---- worker reports -----------------------------------------------------------------------------------

void ManageThread::workFinish(QString id, QString productId, qlonglong localsize, QString savePath,
                              QString installcmd, QString startcmd)
{
    qDebug() << "manageThread rec workerdownload finish " << id;
    // Released first, so the slot is free while the package is installed.
    takeWorker(productId, sender());
    m_store->setStatusDownSizeAndPath(id, tasks::Downloaded, localsize, savePath);
    notice(productId, tasks::Downloaded, tip(tasks::tips::PreparingInstall), QStringLiteral("100"), QString(),
           false, QString());
    if (adoptExtractionAhead(productId, savePath))
        return;
    doInstallDownloadFile(productId, savePath, installcmd, startcmd);
}

void ManageThread::workAbort(QString id, QString productId, qlonglong localsize, int callbackType)
{
    qDebug() << "rec abort want to remove threadPool";
    takeWorker(productId, sender());
    // The partial package's abort must also end any work started on it ahead of time.
    dropExtractionAhead(productId);
    qDebug() << "remove threadPool success";
    m_store->setStatusAndDownSize(id, tasks::Paused, localsize);
    // Kind 1 is the data clearing: the task is shown as waiting and its product directory is
    // discarded.
    if (callbackType == 1) {
        notice(productId, tasks::Waiting, tip(tasks::tips::GetGame), QStringLiteral("0"), QString(), false,
               QString());
        // Only the product directory: a user-selected install directory is shared and stays.
        const QString dir = productDir(productId);
        if (!dir.isEmpty() && QFileInfo::exists(dir))
            tasks::discardPath(dir);
        emit runSystemPageFun(QStringLiteral("clearLocalDataSuccess()"));
        return;
    }
    notice(productId, tasks::Paused, tip(tasks::tips::Paused), tasks::keepText(), QString(), false,
           QString());
}

void ManageThread::workRunErrored(QString id, QString productId, QString errorString)
{
    takeWorker(productId, sender());
    dropExtractionAhead(productId);
    m_store->setStatusById(id, tasks::DownloadFailed);
    notice(productId, tasks::DownloadFailed, tip(tasks::tips::DownloadError), tasks::keepText(), QString(),
           false, QString());
    emit updateDownloadTaskError(productId, errorString);
}

void ManageThread::notifyManageDownloadProgressSlot(QString id, QString productId, qlonglong rec,
                                                    qlonglong all, QString savePath, QString runRate,
                                                    bool writeDB)
{
    // Sizes are written only when the worker asks for it and the total is known.
    if (writeDB && all > 0)
        m_store->setSizesAndPath(id, rec, all, savePath);
    // While the disk is too full, the space warning replaces the progress notice.
    if (!checkDownloadSpace(productId, savePath, all))
        return;
    const QString pct = tasks::formatPercent(all, rec);
    QString tips = tip(tasks::tips::Downloading) + pct + QLatin1Char('%');
    // Example: with 1000 of 1000 bytes received, "about to finish" is shown instead of the
    // percentage.
    if (all > 0 && rec >= all)
        tips = tip(tasks::tips::AboutToFinish);
    notice(productId, tasks::Downloading, tips, pct, runRate, false, tasks::formatSizeRate(all, rec));
}

void ManageThread::storeSegments(QString id, QString segments, qlonglong downSize)
{
    m_store->setSegments(id, segments, downSize);
}

bool ManageThread::checkDownloadSpace(const QString &productId, const QString &savePath, qint64 total)
{
    // One flag for all downloads: after one ample check, no later download is checked; an unknown
    // size or free space always passes.
    if (spaceChecked || total <= 0)
        return true;
    const qint64 free = platform::freeSpaceFor(savePath);
    if (free < 0)
        return true;
    // Example for a 10 GiB package: 60 GiB free or more ends all checks, less than 20 GiB warns
    // and stops the progress notice, and anything between passes but is checked again.
    if (free >= 6 * total) {
        spaceChecked = true;
    } else if (free < 2 * total) {
        emit spaceWarn(productId);
        return false;
    }
    return true;
}

void ManageThread::answerAccepted(QString id, QString productId, QString validator, qlonglong totalSize,
                                  QString savePath)
{
    // Stored before the first byte is written, so a download that fails at once still resumes its file.
    m_store->setTransferValidator(id, validator, qMax<qlonglong>(0, totalSize), savePath);
    // The size is known before the first byte: warn about the room now, not after a first progress step.
    checkDownloadSpace(productId, savePath, totalSize);
}

void ManageThread::packageHashed(QString savePath, QString md5)
{
    // Kept by save path.
    m_packageMd5.insert(savePath, md5);
}

void ManageThread::replyFinished(QNetworkReply *reply)
{
    Q_UNUSED(reply)
    qDebug() << "replay";
}
