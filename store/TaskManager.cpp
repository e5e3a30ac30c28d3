/*
 * Keeps the launcher's download and install tasks, and its kept packages, in one SQLite file
 * behind a single process-wide instance created on first use. Every operation takes taskStoreMutex
 * and reaches the file through connection(), which opens a pair of connections (Thread and Main
 * roles) for each calling thread and closes a worker's pair when that thread finishes.
 * Construction checks the file: a damaged one is moved aside and a new one rebuilt from the games
 * found on disk, while a sound one gets any missing columns. Reads pass through selectRows() into
 * TaskRecord maps, and encodeList() turns them into the page's list, adjusting each status to what
 * is on disk.
 */
#include "store/TaskManager.h"

#include "baselibs/json/Json.h"
#include "baselibs/json/QtJson.h"
#include "core/ProductId.h"
#include "core/QApi.h"
#include "core/TextHelpers.h"
#include "platform/ApplicationDir.h"
#include "store/CDataBase.h"
#include "store/InstalledGames.h"
#include "store/TaskFormat.h"
#include "store/TaskPaths.h"
#include "store/WalCheckpointer.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QVector>

#include <memory>

using tasks::TaskRecord;

namespace {

Q_LOGGING_CATEGORY(lcStore, "launcher.store")

// Serialises every statement of every store and guards their connection tables. Constructed at program
// start; no operation calls another while holding it.
QMutex taskStoreMutex;
// Shared by every TaskManager, so each one's m_serial, and with it its connection names, differs;
// Qt's connection names are process-wide.
QAtomicInt storeSerial;

// Set once by instance() and cleared by the post routine that deletes it.
TaskManager *processStore = nullptr;

const QString taskTable = QStringLiteral("brel_download_task");
const QString zipTable = QStringLiteral("brel_ziplist");

// Run in order by createSchema(); "if not exists" makes them do nothing on a file that already has
// them, so they run on every start.
const char *const schemaStatements[] = {
    "create table if not exists brel_download_task ("
    "id integer primary key autoincrement, productId text, productName text, url text, fileName text, "
    "savePath text, totalSize text, downSize text, nowStatus text, errorMessage text, startcmd text, "
    "installcmd text, logo text, platform text, package text, versionNo text, versionName text, "
    "fromVersion text, updateToVersion text, updateToVersionName text, isTop text default '0', "
    "createTime text, updateTime text, validator text, md5 text, segments text)",
    // The scheduler polls the waiting tasks in id order many times a second.
    "create index if not exists brel_download_task_waiting on brel_download_task (nowStatus, id)",
    "create index if not exists brel_download_task_product on brel_download_task (productId)",
    "create table if not exists brel_ziplist (productId text, versionNo text, savePath text)",
    "create index if not exists brel_ziplist_product on brel_ziplist (productId)",
};

QStringList keyList(std::initializer_list<const char *> names)
{
    QStringList keys;
    for (const char *name : names)
        keys << QLatin1String(name);
    return keys;
}

// The columns getTask() returns; selectRows() gives an empty text for any that the result lacks.
const QStringList getTaskKeys =
    keyList({"id", "productName", "productId", "fileName", "savePath", "totalSize", "downSize", "url",
             "createTime", "errorMessage", "nowStatus", "startcmd", "installcmd", "versionNo", "versionName",
             "fromVersion", "updateToVersion", "updateToVersionName", "segments"});

// The columns waitingTasks() returns; unlike getTaskKeys they include package and platform but not
// fromVersion.
const QStringList waitingTaskKeys = keyList({"id",
                                             "productName",
                                             "productId",
                                             "fileName",
                                             "savePath",
                                             "totalSize",
                                             "downSize",
                                             "url",
                                             "createTime",
                                             "errorMessage",
                                             "nowStatus",
                                             "startcmd",
                                             "installcmd",
                                             "package",
                                             "platform",
                                             "versionNo",
                                             "versionName",
                                             "updateToVersion",
                                             "updateToVersionName",
                                             "segments"});

// Copied unchanged from the row into both lists, and into the list of given products only.
const QStringList copiedKeys = keyList({"productId", "productName", "logo", "platform", "url", "package",
                                        "startcmd", "installcmd", "versionNo", "versionName"});
const QStringList selectedOnlyKeys = keyList({"updateToVersion", "updateToVersionName"});

// The columns both list queries select, in this order; encodeList() reads them by name.
const QStringList listKeys =
    keyList({"productId", "productName", "logo", "platform", "url", "package", "startcmd", "installcmd",
             "versionNo", "versionName", "updateToVersion", "updateToVersionName", "totalSize", "downSize",
             "savePath", "nowStatus", "segments"});

// The value bound for a product identifier or row id. A decimal identifier is bound as a number, so the
// column's text affinity turns it into its canonical text and it matches the rows it matched when it was
// written into the statement as a number ("012" finds "12"). Any other text is bound as it is.
QVariant identifierValue(const QString &id)
{
    // Example: "012" binds 12 and finds "12", while "12a" stays text. A number beyond qint64 fails
    // toLongLong() and is bound as text.
    if (!id.isEmpty() && core::isAllDigits(id)) {
        bool ok = false;
        const qint64 number = id.toLongLong(&ok);
        if (ok)
            return number;
    }
    return id;
}

// Comma-joined "?" marks, one per bound id: 3 gives "?,?,?".
QString placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

QString now()
{
    // Local time to the second; in this fixed-width form the text order is the time order, which
    // the sort in allProductsJson() relies on.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// createTime and updateTime get the same instant. fileName is the last part of url's path, so a
// url ending in /setup.zip gives "setup.zip" and an empty url gives an empty name.
QMap<QString, QString> taskFields(const QString &productId, const QString &productName, const QString &url,
                                  const QString &startcmd, const QString &installcmd, const QString &logo,
                                  const QString &platform, const QString &package, const QString &nowStatus)
{
    const QString time = now();
    return {
        {QStringLiteral("productName"), productName},
        {QStringLiteral("productId"), productId},
        {QStringLiteral("nowStatus"), nowStatus},
        {QStringLiteral("createTime"), time},
        {QStringLiteral("updateTime"), time},
        {QStringLiteral("url"), url},
        {QStringLiteral("fileName"), QFileInfo(url).fileName()},
        {QStringLiteral("startcmd"), startcmd},
        {QStringLiteral("installcmd"), installcmd},
        {QStringLiteral("logo"), logo},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("package"), package},
    };
}

// Columns added after the first release; an older database gets them when it is opened.
const char *const addedTaskColumns[] = {"validator", "md5", "segments"};

// Key and value both go in as JSON strings, so numeric columns reach the page as text.
void putText(json::Object &object, const QString &key, const QString &value)
{
    object.import(json::fromQString(key), json::Value(json::fromQString(value)));
}

} // namespace

// The two connections one thread uses, owned here; finishedHook is kept so it can be disconnected
// when the pair goes away first.
struct TaskManager::ThreadConnections
{
    // Every place that deletes a pair holds taskStoreMutex, so these last statements never
    // interleave with another connection's statements.
    ~ThreadConnections()
    {
        // The last connection to close copies the log back into the file; that copy must reach the disk.
        for (CDataBase *db : {threadDb.get(), mainDb.get()}) {
            if (db)
                db->exec(QStringLiteral("pragma synchronous = normal"));
        }
    }

    std::unique_ptr<CDataBase> threadDb;
    std::unique_ptr<CDataBase> mainDb;
    QMetaObject::Connection finishedHook;
};

// The lambda runs once, made thread-safe by function-local static initialisation; later calls
// return processStore, which is null after the post routine has run.
TaskManager *TaskManager::instance()
{
    static const bool created = [] {
        processStore = new TaskManager;
        // Closed with the application object, while the SQL driver is still loaded.
        qAddPostRoutine([] {
            delete processStore;
            processStore = nullptr;
        });
        return true;
    }();
    Q_UNUSED(created)
    return processStore;
}

// m_serial is the counter's new value: the first store is 1, the second 2.
TaskManager::TaskManager(QObject *parent)
    : QObject(parent), m_databaseFile(CDataBase::databaseFile()),
      m_serial(storeSerial.fetchAndAddOrdered(1) + 1),
      m_checkpointer(std::make_unique<WalCheckpointer>(m_databaseFile))
{
    // The store belongs to the application's thread even when a worker asks for it first, so that worker's
    // connections are closed when it finishes.
    QCoreApplication *app = QCoreApplication::instance();
    // A store given a parent stays on its thread; thread() is what connection() compares against
    // to decide whether a pair needs a finished hook.
    if (!parent && app && thread() != app->thread())
        moveToThread(app->thread());

    // The lock covers the whole check and migration, so no other thread's operation sees a
    // half-built schema.
    QMutexLocker lock(&taskStoreMutex);
    // Opens this thread's pair, which the closeConnections() below drops again.
    CDataBase *db = connection(Role::Thread);
    if (isBroken(*db))
        startAfresh();
    else
        createSchema(*db);
    // Statements prepared before a change of columns would read the old ones, and connections opened
    // before the file took its write-ahead log would keep the settings of a file without one.
    closeConnections();
}

// Hooks are disconnected first, so threads finishing later no longer call releaseConnections();
// the next use on any thread opens a fresh pair.
void TaskManager::closeConnections()
{
    for (ThreadConnections *connections : qAsConst(m_connections))
        disconnect(connections->finishedHook);
    qDeleteAll(m_connections);
    m_connections.clear();
}

// After an open failure or a failed check the file is broken only for SQLite codes 11 and 26, so a
// busy or locked file is left as it is. A check that runs marks the file broken unless its first
// row says "ok".
bool TaskManager::isBroken(CDataBase &db)
{
    // Only a file that is not a database or is damaged counts; a busy or unreachable one is left alone.
    constexpr int damaged = 11;      // SQLITE_CORRUPT
    constexpr int notADatabase = 26; // SQLITE_NOTADB
    const auto brokenCode = [&db] {
        return db.lastErrorCode() == damaged || db.lastErrorCode() == notADatabase;
    };
    if (!db.isOpen())
        return brokenCode();
    QSqlQuery check = db.query(QStringLiteral("pragma quick_check"));
    if (!check.isActive())
        return brokenCode();
    const bool ok = check.next() && check.value(0).toString() == QLatin1String("ok");
    // Finished at once, so its read lock is gone before createSchema() or startAfresh() writes.
    check.finish();
    return !ok;
}

// Runs with the lock held, from the constructor. The old connections close first, so none keeps
// using the file under its new name.
void TaskManager::startAfresh()
{
    closeConnections();
    // The file keeps its name, with ".broken-" and the local time in yyyyMMdd-hhmmss form
    // appended.
    const QString aside = m_databaseFile + QStringLiteral(".broken-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const bool moved = QFile::rename(m_databaseFile, aside);
    // The log and shared-memory companions belong to the old file and go with it; one that cannot
    // be moved is deleted, so the new file starts without them.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString companion = m_databaseFile + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::rename(companion, aside + QLatin1String(suffix)))
            QFile::remove(companion);
    }
    // closeConnections() emptied the table, so this opens a fresh pair on the new path.
    CDataBase *db = connection(Role::Thread);
    createSchema(*db);
    // Rebuilt rows hold only the product id, the installed status and the version; name, url,
    // commands and logo stay empty.
    const QList<store::InstalledGame> games = store::installedGamesOnDisk(
        platform::dataDir() + QStringLiteral("/download/games"), QApi::instance()->userSelectInstallPath());
    for (const store::InstalledGame &game : games) {
        QMap<QString, QString> fields =
            taskFields(game.productId, QString(), QString(), QString(), QString(), QString(), QString(),
                       QString(), tasks::statusText(tasks::Installed));
        fields.insert(QStringLiteral("versionNo"), game.versionNo);
        fields.insert(QStringLiteral("versionName"), game.versionName);
        connection(Role::Main)->insert(taskTable, fields);
    }
    // Logged at warning level, unlike the debug line of reportFailureOnce().
    qCWarning(lcStore).noquote() << "the task database could not be read as a database and was"
                                 << (moved ? "moved aside to " + aside : QStringLiteral("left in place"))
                                 << "; a new one holds the" << games.size() << "games installed on disk";
}

// Deletes every thread's pair. The hooks need no disconnect here: they use this object as their
// context, and Qt drops them when it is destroyed.
TaskManager::~TaskManager()
{
    QMutexLocker lock(&taskStoreMutex);
    m_checkpointer.reset(); // a checkpoint under way ends before its file's connections close
    qDeleteAll(m_connections);
    m_connections.clear();
}

// Callers hold taskStoreMutex, because m_connections and m_threadCount have no other guard. Names
// carry the role, the store serial and a running index, e.g. "threadDB-1-2" and "mainDB-1-2" for
// store 1's third pair; a thread that is started again gets a new index and so new names.
CDataBase *TaskManager::connection(Role role)
{
    QThread *current = QThread::currentThread();
    ThreadConnections *connections = m_connections.value(current);
    if (!connections) {
        const int index = m_threadCount++;
        const auto name = [&](const char *roleName) {
            return QStringLiteral("%1-%2-%3").arg(QLatin1String(roleName)).arg(m_serial).arg(index);
        };
        connections = new ThreadConnections;
        connections->threadDb = std::make_unique<CDataBase>(name("threadDB"), m_databaseFile);
        connections->mainDb = std::make_unique<CDataBase>(name("mainDB"), m_databaseFile);
        m_connections.insert(current, connections);
        // Only the Thread connection's open failure is logged, and only if it is this store's
        // first failure.
        if (!connections->threadDb->isOpen())
            reportFailureOnce(connections->threadDb->lastErrorText());
        for (CDataBase *db : {connections->threadDb.get(), connections->mainDb.get()})
            waitForTheDiskNever(*db);
        // The application thread's pair has no hook; it lives until closeConnections() or the
        // destructor.
        if (current != thread()) {
            // Emitted on the finishing thread itself, the only thread that may close its connections.
            connections->finishedHook = connect(
                current, &QThread::finished, this, [this, current] { releaseConnections(current); },
                Qt::DirectConnection);
        }
    }
    return role == Role::Thread ? connections->threadDb.get() : connections->mainDb.get();
}

// Called on every new connection, because synchronous and wal_autocheckpoint are per-connection
// settings in SQLite.
void TaskManager::waitForTheDiskNever(CDataBase &db)
{
    // The checkpointer copies the log back into the file, beside the store's lock (WalCheckpointer).
    db.exec(QStringLiteral("pragma wal_autocheckpoint = 0"));
    // The mode is read, not assumed: the constructor's first connection opens before
    // createSchema() has switched the file to a write-ahead log.
    QSqlQuery mode = db.query(QStringLiteral("pragma journal_mode"));
    const bool writeAheadLog = mode.next() && mode.value(0).toString() == QLatin1String("wal");
    mode.finish();
    // With a write-ahead log a commit is not synced at "normal" either; "off" also spares the commit that
    // starts the copied log over from syncing its new header. That header reaches the disk before
    // anything depends on it: the checkpointer syncs the log before it copies it. A crash of the system
    // may lose the last commits, as at "normal", never the file. Without a log every commit is synced.
    db.exec(writeAheadLog ? QStringLiteral("pragma synchronous = off")
                          : QStringLiteral("pragma synchronous = normal"));
}

// Runs on the finishing thread through the direct connection, and takes the lock itself, since a
// signal calls it rather than a store operation.
void TaskManager::releaseConnections(QThread *thread)
{
    QMutexLocker lock(&taskStoreMutex);
    ThreadConnections *connections = m_connections.take(thread);
    if (!connections)
        return;
    // A thread that is started again gets a new pair and a new hook.
    disconnect(connections->finishedHook);
    delete connections;
}

// Returns false on a closed database or at the first schema statement that fails; otherwise
// returns the result of addMissingColumns().
bool TaskManager::createSchema(CDataBase &db)
{
    if (!db.isOpen())
        return false;
    // A write-ahead log lets the list reads go on beside a write, and a commit no longer waits for the disk
    // twice (the GUI thread writes too). A crash may lose the last commits but never corrupts the file.
    db.exec(QStringLiteral("pragma journal_mode = wal"));
    for (const char *statement : schemaStatements) {
        if (!db.exec(QLatin1String(statement))) {
            reportFailureOnce(db.lastErrorText());
            return false;
        }
    }
    return addMissingColumns(db);
}

// True when at least one column was added, so false both on failure and when none was missing; a
// failed add is logged and the next column is still tried.
bool TaskManager::addMissingColumns(CDataBase &db)
{
    bool added = false;
    QStringList present;
    QSqlQuery columns = db.query(QStringLiteral("pragma table_info(brel_download_task)"));
    while (columns.next())
        present << columns.value(QStringLiteral("name")).toString();
    // Finished before the alter statements, so no read of this connection is open while its schema
    // changes.
    columns.finish();
    for (const char *column : addedTaskColumns) {
        if (present.contains(QLatin1String(column)))
            continue;
        if (db.exec(QStringLiteral("alter table brel_download_task add column %1 text")
                        .arg(QLatin1String(column))))
            added = true;
        else
            reportFailureOnce(db.lastErrorText());
    }
    return added;
}

// Only the first failure of this store is logged, at debug level; later ones are dropped.
void TaskManager::reportFailureOnce(const QString &detail)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    qCDebug(lcStore) << "open sqllite exception" << m_databaseFile << detail;
}

// noteCommit() runs whether or not the insert stored a row.
bool TaskManager::insertTask(const QMap<QString, QString> &fields)
{
    QMutexLocker lock(&taskStoreMutex);
    const bool stored = connection(Role::Main)->insert(taskTable, fields);
    m_checkpointer->noteCommit();
    return stored;
}

bool TaskManager::insertWaitingTask(const QString &productId, const QString &productName, const QString &url,
                                    const QString &startcmd, const QString &installcmd, const QString &logo,
                                    const QString &platform, const QString &package,
                                    const QString &updateToVersion, const QString &updateToVersionName)
{
    // A new waiting row carries the version it is to reach; versionNo is not set here.
    QMap<QString, QString> fields = taskFields(productId, productName, url, startcmd, installcmd, logo,
                                               platform, package, tasks::statusText(tasks::Waiting));
    fields.insert(QStringLiteral("updateToVersion"), updateToVersion);
    fields.insert(QStringLiteral("updateToVersionName"), updateToVersionName);
    return insertTask(fields);
}

bool TaskManager::insertInstalledTask(const QString &productId, const QString &productName,
                                      const QString &url, const QString &startcmd, const QString &installcmd,
                                      const QString &logo, const QString &platform, const QString &package,
                                      const QString &versionNo, const QString &versionName,
                                      const QString &savePath)
{
    // Installed rows also record the package's savePath and the installed version.
    QMap<QString, QString> fields = taskFields(productId, productName, url, startcmd, installcmd, logo,
                                               platform, package, tasks::statusText(tasks::Installed));
    fields.insert(QStringLiteral("versionNo"), versionNo);
    fields.insert(QStringLiteral("versionName"), versionName);
    fields.insert(QStringLiteral("savePath"), savePath);
    return insertTask(fields);
}

bool TaskManager::insertLibraryTask(const QString &productId, const QString &productName, const QString &url,
                                    const QString &startcmd, const QString &installcmd, const QString &logo,
                                    const QString &platform, const QString &package)
{
    // A url containing "itms-services" is stored with the IosLink status, any other with
    // InLibrary.
    const int status = url.contains(QLatin1String("itms-services")) ? tasks::IosLink : tasks::InLibrary;
    return insertTask(taskFields(productId, productName, url, startcmd, installcmd, logo, platform, package,
                                 tasks::statusText(status)));
}

// *ok tells a failed statement from an empty result. Column positions are looked up once, so a key
// the result lacks gives an empty text in every row. The lock is held until the query is finished.
QList<TaskRecord> TaskManager::selectRows(const QString &sql, const QVariantList &values,
                                          const QStringList &keys, bool *ok, bool keepPrepared)
{
    QList<TaskRecord> rows;
    QMutexLocker lock(&taskStoreMutex);
    CDataBase *db = connection(Role::Main);
    // Statements of a fixed text stay prepared: the scheduler polls the waiting tasks.
    QSqlQuery query = keepPrepared ? db->preparedQuery(sql, values) : db->query(sql, values);
    *ok = query.isActive();
    if (!*ok)
        return rows;
    const QSqlRecord record = query.record();
    QVector<int> columns;
    for (const QString &key : keys)
        columns << record.indexOf(key);
    while (query.next()) {
        TaskRecord row;
        // Every value is turned into text; a NULL column becomes an empty text.
        for (int i = 0; i < keys.size(); ++i)
            row.insert(keys.at(i), columns.at(i) < 0 ? QString() : query.value(columns.at(i)).toString());
        rows << row;
    }
    // A statement left open keeps its read lock on the file and would block the other connections' writes.
    query.finish();
    return rows;
}

// Example: "012" binds 12 and finds the row "12", which parses to 12 > 0, so the answer is true. A
// row whose stored id is not a positive decimal answers false.
bool TaskManager::hasTask(const QString &productId)
{
    bool ok = false;
    const QList<TaskRecord> rows =
        selectRows(QStringLiteral("select productId from brel_download_task where productId = ? limit 1"),
                   {identifierValue(productId)}, {QStringLiteral("productId")}, &ok);
    if (rows.isEmpty())
        return false;
    bool isNumber = false;
    const qint64 stored = rows.first().value(QStringLiteral("productId")).toLongLong(&isNumber, 10);
    return isNumber && stored > 0;
}

// Three results: a failed statement gives a map with no keys, no row gives every getTaskKeys key
// with an empty text, and otherwise the first row is returned.
TaskRecord TaskManager::getTask(const QString &productId)
{
    bool ok = false;
    const QList<TaskRecord> rows =
        selectRows(QStringLiteral("select * from brel_download_task where productId = ? limit 1"),
                   {identifierValue(productId)}, getTaskKeys, &ok);
    if (!ok)
        return TaskRecord();
    if (!rows.isEmpty())
        return rows.first();
    TaskRecord empty;
    for (const QString &key : getTaskKeys)
        empty.insert(key, QString());
    return empty;
}

// Up to five rows, in id order. The literal 0 takes the column's text affinity and so matches the
// text "0".
QList<TaskRecord> TaskManager::waitingTasks()
{
    bool ok = false;
    return selectRows(
        QStringLiteral("select * from brel_download_task where nowStatus = 0 order by id asc limit 5"), {},
        waitingTaskKeys, &ok);
}

// Deletes every row of the product; noteCommit() runs whatever the result.
bool TaskManager::deleteTask(const QString &productId)
{
    QMutexLocker lock(&taskStoreMutex);
    const bool deleted = connection(Role::Main)
                             ->exec(QStringLiteral("delete from brel_download_task where productId = ?"),
                                    {identifierValue(productId)});
    m_checkpointer->noteCommit();
    return deleted;
}

// column is pasted into the where text and key is bound through identifierValue(); role picks
// which of the thread's two connections runs the update. The result is also true when no row
// matched, since an update that changes nothing still succeeds.
bool TaskManager::updateWhere(Role role, const QString &column, const QString &key,
                              const QMap<QString, QString> &fields)
{
    QMutexLocker lock(&taskStoreMutex);
    const bool updated = connection(role)->update(
        taskTable, QLatin1Char(' ') + column + QStringLiteral(" = ?"), fields, {identifierValue(key)});
    m_checkpointer->noteCommit();
    return updated;
}

// The same status update by id as setStatusByIdMain(), on the Thread connection instead of Main.
bool TaskManager::setStatusById(const QString &id, int status)
{
    return updateWhere(Role::Thread, QStringLiteral("id"), id,
                       {{QStringLiteral("nowStatus"), tasks::statusText(status)}});
}

bool TaskManager::setStatusByIdMain(const QString &id, int status)
{
    return updateWhere(Role::Main, QStringLiteral("id"), id,
                       {{QStringLiteral("nowStatus"), tasks::statusText(status)}});
}

bool TaskManager::setStatus(const QString &productId, int status)
{
    return updateWhere(Role::Thread, QStringLiteral("productId"), productId,
                       {{QStringLiteral("nowStatus"), tasks::statusText(status)}});
}

bool TaskManager::setStatusAndDownSize(const QString &id, int status, qint64 downSize)
{
    return updateWhere(Role::Thread, QStringLiteral("id"), id,
                       {{QStringLiteral("nowStatus"), tasks::statusText(status)},
                        {QStringLiteral("downSize"), QString::number(downSize)}});
}

bool TaskManager::setStatusAndError(const QString &productId, int status, const QString &errorMessage)
{
    return updateWhere(Role::Thread, QStringLiteral("productId"), productId,
                       {{QStringLiteral("nowStatus"), tasks::statusText(status)},
                        {QStringLiteral("errorMessage"), errorMessage}});
}

bool TaskManager::setStatusDownSizeAndPath(const QString &id, int status, qint64 downSize,
                                           const QString &savePath)
{
    return updateWhere(Role::Thread, QStringLiteral("id"), id,
                       {{QStringLiteral("nowStatus"), tasks::statusText(status)},
                        {QStringLiteral("downSize"), QString::number(downSize)},
                        {QStringLiteral("savePath"), savePath}});
}

// Sizes are stored as decimal text in text columns: 1048576 becomes "1048576".
bool TaskManager::setSizesAndPath(const QString &id, qint64 downSize, qint64 totalSize,
                                  const QString &savePath)
{
    return updateWhere(Role::Thread, QStringLiteral("id"), id,
                       {{QStringLiteral("downSize"), QString::number(downSize)},
                        {QStringLiteral("totalSize"), QString::number(totalSize)},
                        {QStringLiteral("savePath"), savePath}});
}

bool TaskManager::setSegments(const QString &id, const QString &segments, qint64 downSize)
{
    return updateWhere(
        Role::Thread, QStringLiteral("id"), id,
        {{QStringLiteral("segments"), segments}, {QStringLiteral("downSize"), QString::number(downSize)}});
}

// validator and totalSize are always written; an empty savePath leaves the stored path as it is.
bool TaskManager::setTransferValidator(const QString &id, const QString &validator, qint64 totalSize,
                                       const QString &savePath)
{
    QMap<QString, QString> fields = {{QStringLiteral("validator"), validator},
                                     {QStringLiteral("totalSize"), QString::number(totalSize)}};
    if (!savePath.isEmpty())
        fields.insert(QStringLiteral("savePath"), savePath);
    return updateWhere(Role::Thread, QStringLiteral("id"), id, fields);
}

bool TaskManager::setPackageMd5(const QString &productId, const QString &md5)
{
    return updateWhere(Role::Main, QStringLiteral("productId"), productId, {{QStringLiteral("md5"), md5}});
}

// Both fields stay empty when no row exists or the statement fails.
TaskManager::PackageCheck TaskManager::packageCheck(const QString &productId)
{
    bool ok = false;
    const QList<TaskRecord> rows = selectRows(
        QStringLiteral("select validator, md5 from brel_download_task where productId = ? limit 1"),
        {identifierValue(productId)}, {QStringLiteral("validator"), QStringLiteral("md5")}, &ok);
    PackageCheck check;
    if (!rows.isEmpty()) {
        check.validator = rows.first().value(QStringLiteral("validator"));
        check.md5 = rows.first().value(QStringLiteral("md5"));
    }
    return check;
}

// isTop becomes "100000", which the sort in allProductsJson() adds to the time.
bool TaskManager::setTop(const QString &productId)
{
    return updateWhere(Role::Thread, QStringLiteral("productId"), productId,
                       {{QStringLiteral("isTop"), QStringLiteral("100000")}});
}

// Progress, package path, segments, validator and checksum are always reset. Each optional value
// replaces the stored one only when non-empty, so an empty url keeps the row's url.
bool TaskManager::setUpdateFields(const QString &productId, int status, const QString &url,
                                  const QString &updateToVersion, const QString &updateToVersionName,
                                  const QString &fileName, const QString &fromVersion)
{
    QMap<QString, QString> fields = {
        {QStringLiteral("nowStatus"), tasks::statusText(status)},
        {QStringLiteral("savePath"), QString()},
        {QStringLiteral("downSize"), QStringLiteral("0")},
        {QStringLiteral("totalSize"), QStringLiteral("0")},
        {QStringLiteral("segments"), QString()},
        // The validator and checksum belonged to the old package.
        {QStringLiteral("validator"), QString()},
        {QStringLiteral("md5"), QString()},
    };
    const QList<QPair<QString, QString>> optional = {
        {QStringLiteral("url"), url},
        {QStringLiteral("updateToVersion"), updateToVersion},
        {QStringLiteral("updateToVersionName"), updateToVersionName},
        {QStringLiteral("fileName"), fileName},
        {QStringLiteral("fromVersion"), fromVersion},
    };
    for (const auto &field : optional) {
        if (!field.second.isEmpty())
            fields.insert(field.first, field.second);
    }
    return updateWhere(Role::Main, QStringLiteral("productId"), productId, fields);
}

// Only the non-empty values are written; with both empty the row is left untouched and false is
// returned.
bool TaskManager::setVersion(const QString &productId, const QString &versionNo, const QString &versionName)
{
    QMap<QString, QString> fields;
    if (!versionNo.isEmpty())
        fields.insert(QStringLiteral("versionNo"), versionNo);
    if (!versionName.isEmpty())
        fields.insert(QStringLiteral("versionName"), versionName);
    if (fields.isEmpty())
        return false;
    return updateWhere(Role::Main, QStringLiteral("productId"), productId, fields);
}

bool TaskManager::saveZip(const QString &productId, const QString &versionNo, const QString &savePath)
{
    QMutexLocker lock(&taskStoreMutex);
    CDataBase *db = connection(Role::Main);
    // One transaction, so a crash between the two statements cannot lose the product's kept package.
    const bool inTransaction = db->exec(QStringLiteral("begin immediate"));
    const bool deleted = db->exec(QStringLiteral("delete from brel_ziplist where productId = ?"),
                                  {identifierValue(productId)});
    db->insert(zipTable, {{QStringLiteral("productId"), productId},
                          {QStringLiteral("versionNo"), versionNo},
                          {QStringLiteral("savePath"), savePath}});
    // A commit that fails is rolled back, undoing both statements.
    if (inTransaction && !db->exec(QStringLiteral("commit")))
        db->exec(QStringLiteral("rollback"));
    m_checkpointer->noteCommit();
    return deleted;
}

// Empty when no row matches or the recorded file is gone, so hasZip() answers from the disk as
// well as the table.
QString TaskManager::zipPath(const QString &productId, const QString &versionNo)
{
    bool ok = false;
    const QList<TaskRecord> rows = selectRows(
        QStringLiteral("select savePath from brel_ziplist where productId = ? and versionNo = ? limit 1"),
        {identifierValue(productId), identifierValue(versionNo)}, {QStringLiteral("savePath")}, &ok);
    const QString path = rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("savePath"));
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

bool TaskManager::hasZip(const QString &productId, const QString &versionNo)
{
    return !zipPath(productId, versionNo).isEmpty();
}

// Accepts a parenthesised, comma-separated list: "( 12, 34 )" gives {"12","34"}, "()" gives an
// empty list, and "12,34" fails. *ids is written only on success.
bool TaskManager::parseProductIdList(const QString &productIds, QStringList *ids)
{
    const QString text = productIds.trimmed();
    if (text.size() < 2 || !text.startsWith(QLatin1Char('(')) || !text.endsWith(QLatin1Char(')')))
        return false;
    const QString inner = text.mid(1, text.size() - 2).trimmed();
    QStringList parsed;
    if (!inner.isEmpty()) {
        const QStringList parts = inner.split(QLatin1Char(','));
        for (const QString &part : parts) {
            const QString id = part.trimmed();
            if (!isValidProductId(id))
                return false;
            parsed << id;
        }
    }
    if (ids)
        *ids = parsed;
    return true;
}

// A refused list counts as empty, so the answer is the encoded empty list rather than an error.
QString TaskManager::productsJson(const QString &productIds, const QStringList &activeIds)
{
    QStringList ids;
    if (!parseProductIdList(productIds, &ids)) {
        qCDebug(lcStore) << "refused a product id list that is not a list of product ids:" << productIds;
        ids.clear();
    }
    QList<TaskRecord> rows;
    // One "?" per id, so the placeholders and the bound values always have the same length.
    if (!ids.isEmpty()) {
        QVariantList values;
        for (const QString &id : ids)
            values << identifierValue(id);
        bool ok = false;
        // The text varies with the number of ids, so it is not kept prepared.
        rows = selectRows(QStringLiteral("select %1 from brel_download_task where productId in (%2)")
                              .arg(listKeys.join(QLatin1Char(',')), placeholders(ids.size())),
                          values, listKeys, &ok, false);
    }
    return encodeList(rows, activeIds, true, false, nullptr);
}

// Reads up to 200 rows. The stale statuses are written only after selectRows() has released
// taskStoreMutex, which setStatus() takes again; a QMutex is not recursive.
QString TaskManager::allProductsJson(const QStringList &activeIds, bool s)
{
    bool ok = false;
    // Pinned games first (the pin value outweighs any year), then the newest; the id settles equal times.
    static const QString sql =
        QStringLiteral("select ") + listKeys.join(QLatin1Char(',')) +
        QStringLiteral(" from brel_download_task order by (ifnull(isTop, 0) + updateTime) "
                       "desc, updateTime desc, id desc limit 200");
    const QList<TaskRecord> rows = selectRows(sql, {}, listKeys, &ok);
    QStringList staleInstalls;
    const QString encoded = encodeList(rows, activeIds, false, s, &staleInstalls);
    for (const QString &productId : qAsConst(staleInstalls))
        setStatus(productId, tasks::ExtractFailed);
    return encoded;
}

// Writes nothing to the table; it reads the rows and checks the disk. When staleInstalls is given,
// ids whose status it turned into ExtractFailed are added to it for the caller to store.
QString TaskManager::encodeList(const QList<TaskRecord> &rows, const QStringList &activeIds,
                                bool selectedList, bool s, QStringList *staleInstalls)
{
    // Read once per list: the setting cannot change the answer halfway through.
    const QString userSelectedDir = rows.isEmpty() ? QString() : QApi::instance()->userSelectInstallPath();
    json::Array list;
    for (const TaskRecord &row : rows) {
        const QString productId = row.value(QStringLiteral("productId"));
        const QString stored = row.value(QStringLiteral("nowStatus"));
        const QString platform = row.value(QStringLiteral("platform"));
        const QString savePath = row.value(QStringLiteral("savePath"));
        const QString startcmd = row.value(QStringLiteral("startcmd"));
        const QString totalSize = row.value(QStringLiteral("totalSize"));
        const QString installDir = tasks::resolveInstallDir(productId, userSelectedDir);
        const auto gameInstalled = [&] {
            return !installDir.isEmpty() &&
                   QFileInfo::exists(tasks::expandStartCommand(startcmd, installDir, savePath));
        };

        const QFileInfo package(savePath);
        // Example: a plain 5000000-byte file with totalSize "10000000" gives rate "50.00" and
        // sizeRate "4.8MB/9.5MB".
        const bool packageExists = !savePath.isEmpty() && package.exists();
        // A file written in segments has holes: its size is not what it holds.
        const bool plainFile = packageExists && row.value(QStringLiteral("segments")).isEmpty();
        const QString localSize =
            plainFile ? QString::number(package.size()) : row.value(QStringLiteral("downSize"));

        // Filled where it is stored: the entries are not copied.
        list << json::Value(json::Object());
        json::Object &entry = list.get<json::Object>(list.size() - 1);
        for (const QString &key : copiedKeys)
            putText(entry, key, row.value(key));
        if (selectedList) {
            for (const QString &key : selectedOnlyKeys)
                putText(entry, key, row.value(key));
        }
        putText(entry, QStringLiteral("rate"), tasks::formatPercentText(totalSize, localSize));
        putText(entry, QStringLiteral("sizeRate"),
                tasks::formatSizeRate(totalSize.toLongLong(), localSize.toLongLong()));

        // Each rule looks at the stored status; a later rule overrides an earlier one.
        QString status = stored;
        // Trace: stored "2", platform "11", package gone, game installed: the second rule sets
        // Waiting, then the third overrides it with Installed.
        if (stored == QLatin1String("1") && !activeIds.contains(productId))
            status = tasks::statusText(tasks::Paused);
        if (stored == QLatin1String("2") && !packageExists)
            status = tasks::statusText(tasks::Waiting);
        if (stored == QLatin1String("2") && platform == QLatin1String("11")) {
            // The all-products list takes startcmd as a path by itself; only the selected list
            // expands it against the install directory.
            const bool installed = selectedList ? gameInstalled() : QFileInfo::exists(startcmd);
            if (installed)
                status = tasks::statusText(tasks::Installed);
        }
        if (selectedList && stored == QLatin1String("5") && platform == QLatin1String("11") &&
            !gameInstalled())
            status = tasks::statusText(tasks::Waiting);
        // An install that runs now is not stale: only one that a closed or killed launcher left behind.
        if (!selectedList && stored == QLatin1String("7") && s && !activeIds.contains(productId)) {
            status = tasks::statusText(tasks::ExtractFailed);
            if (staleInstalls)
                *staleInstalls << productId;
        }
        // For platform "1" the installcmd key is put again, with the package column's value.
        if (platform == QLatin1String("1"))
            putText(entry, QStringLiteral("installcmd"), row.value(QStringLiteral("package")));
        // This replaces only the status text: an id already added to staleInstalls stays there.
        if (platform == QLatin1String("3") || platform == QLatin1String("5"))
            status = tasks::statusText(tasks::ReportedOnly);
        putText(entry, QStringLiteral("nowStatus"), status);

        if (selectedList) {
            // Tested on the adjusted status, so a row turned into "5" by the rules above also gets
            // the zip and base-version checks.
            const bool installed = status == QLatin1String("5");
            const QString versionNo = row.value(QStringLiteral("versionNo"));
            // hasZip() takes taskStoreMutex through selectRows(); encodeList() runs with the lock
            // released.
            const bool zipKept = installed && hasZip(productId, versionNo);
            // Stays "0" when the game is not installed, has no install directory, or its version
            // data lacks the key.
            const QString baseVersionNo =
                installed && !installDir.isEmpty()
                    ? QApi::instance()
                          ->readVersionData(installDir)
                          .value(QStringLiteral("baseVersionNo"), QStringLiteral("0"))
                    : QStringLiteral("0");
            entry.import("versionZipExists", json::Value(zipKept ? 1 : 0));
            putText(entry, QStringLiteral("baseVersionNo"), baseVersionNo);
        }
    }
    // The list goes out as base64, which the debug line decodes for the log; base64 is ASCII, so
    // the Latin-1 conversion keeps it intact.
    const QByteArray encoded = json::pageArgument(list);
    qCDebug(lcStore).noquote() << QString::fromUtf8(QByteArray::fromBase64(encoded));
    return QString::fromLatin1(encoded);
}
