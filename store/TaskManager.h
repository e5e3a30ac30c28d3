#pragma once

#include "store/TaskStatus.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class CDataBase;
class QThread;
class WalCheckpointer;

// The task store: every statement the launcher runs on its two tables, brel_download_task (one row per
// game known locally) and brel_ziplist (the package kept per product version, the base of a diff update),
// and the two JSON lists the storefront shows.
//
// Any thread may call any operation. One process-wide lock serialises the statements; the lock is never
// held while the store calls into other code, and the store never calls back into its callers. Each
// calling thread gets its own pair of connections ("threadDB" and "mainDB" roles) on the same file,
// because a Qt SQL connection belongs to the thread that opened it; a thread's pair is closed when the
// thread finishes. No statement waits for the disk: the write-ahead log is copied back into the file on
// a thread of its own (WalCheckpointer).
//
// Identifiers are bound, never spliced into the statements. A decimal product identifier matches the
// rows it always matched (leading zeros are not significant, as for a number).
//
// Failures are values: a statement that fails answers false, "", an empty record, an empty list or the
// empty JSON list. A database file that is not a database or is damaged is moved aside as
// "download.db.broken-<date-time>" and a new one is made, holding the games installed on disk; one that
// cannot be opened for another reason is logged once and the store keeps answering empty results.
class TaskManager : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TaskManager)

public:
    // The process-wide store on the application directory's database, created on the first call from any
    // thread, released when the application object is destroyed.
    static TaskManager *instance();

    // An independent store on the application directory's database file (created with its tables when
    // missing; missing tables are added to an existing file). instance() uses it; tests build their own
    // against a temporary application directory. Threads that used the store must have finished before
    // it is destroyed.
    explicit TaskManager(QObject *parent = nullptr);
    ~TaskManager() override;

    // Inserts; createTime and updateTime are now, fileName is the last path component of url.
    // Each answers whether the row was stored.
    bool insertWaitingTask(const QString &productId, const QString &productName, const QString &url,
                           const QString &startcmd, const QString &installcmd, const QString &logo,
                           const QString &platform, const QString &package, const QString &updateToVersion,
                           const QString &updateToVersionName);
    bool insertInstalledTask(const QString &productId, const QString &productName, const QString &url,
                             const QString &startcmd, const QString &installcmd, const QString &logo,
                             const QString &platform, const QString &package, const QString &versionNo,
                             const QString &versionName, const QString &savePath);
    // Status 6, or 11 when url contains "itms-services" (case-sensitive).
    bool insertLibraryTask(const QString &productId, const QString &productName, const QString &url,
                           const QString &startcmd, const QString &installcmd, const QString &logo,
                           const QString &platform, const QString &package);

    // True when a row exists for productId and its stored productId is a positive decimal number.
    bool hasTask(const QString &productId);
    // The row's 19 task keys; every key with "" when no row matches; an empty map when the read fails.
    tasks::TaskRecord getTask(const QString &productId);
    // Up to 5 tasks at status 0 in ascending id order, 20 keys each (no fromVersion).
    QList<tasks::TaskRecord> waitingTasks();
    bool deleteTask(const QString &productId);

    // Status and size updates. Those taking id select by row id, the others by productId.
    bool setStatusById(const QString &id, int status);
    bool setStatusByIdMain(const QString &id, int status);
    bool setStatus(const QString &productId, int status);
    bool setStatusAndDownSize(const QString &id, int status, qint64 downSize);
    bool setStatusAndError(const QString &productId, int status, const QString &errorMessage);
    bool setStatusDownSizeAndPath(const QString &id, int status, qint64 downSize, const QString &savePath);
    bool setSizesAndPath(const QString &id, qint64 downSize, qint64 totalSize, const QString &savePath);
    // What each segment of a download written over several connections holds ("" for a plain file), and
    // the bytes on disk.
    bool setSegments(const QString &id, const QString &segments, qint64 downSize);
    // What proves a kept partial package belongs to the package on the server, and the checksum the
    // complete package must have ("" when unknown).
    struct PackageCheck
    {
        QString validator; // the ETag (or else Last-Modified) of the answer that started the file
        QString md5;       // expected MD5 of the whole package, lower-case hex
    };
    PackageCheck packageCheck(const QString &productId);
    // The validator and total size of the answer that started the task's package file, and that file
    // (kept when savePath is "").
    bool setTransferValidator(const QString &id, const QString &validator, qint64 totalSize,
                              const QString &savePath = QString());
    bool setPackageMd5(const QString &productId, const QString &md5);
    // Pins the game: isTop = "100000".
    bool setTop(const QString &productId);
    // Queues an update: sets nowStatus, clears savePath, the validator and the checksum, zeroes both sizes,
    // and sets each of url, updateToVersion, updateToVersionName, fileName and fromVersion only when its
    // argument is not empty.
    bool setUpdateFields(const QString &productId, int status, const QString &url,
                         const QString &updateToVersion, const QString &updateToVersionName,
                         const QString &fileName, const QString &fromVersion);
    // Sets each version text that is not empty; false (and nothing changed) when both are empty.
    bool setVersion(const QString &productId, const QString &versionNo, const QString &versionName);

    // Keeps savePath as the one package of productId (any older row of the product goes). Answers the
    // result of removing the older rows.
    bool saveZip(const QString &productId, const QString &versionNo, const QString &savePath);
    // The kept package of that version when its file exists, else "".
    QString zipPath(const QString &productId, const QString &versionNo);
    bool hasZip(const QString &productId, const QString &versionNo);

    // The entries of the products in productIds, a parenthesised list of decimal identifiers such as
    // "(1001,1002)", as the Base64 of the compacted JSON array. Any other text answers the empty list.
    // activeIds are the products whose downloads run right now.
    QString productsJson(const QString &productIds, const QStringList &activeIds);
    // Every entry, pinned first, then newest, at most 200, encoded the same way. With s set (a full check
    // of the local games), an entry left at status 7 whose install is not among activeIds is reported
    // and stored as 9.
    QString allProductsJson(const QStringList &activeIds, bool s);

    // The identifiers of an id list as productsJson() accepts it; false for any other text.
    static bool parseProductIdList(const QString &productIds, QStringList *ids);

private:
    enum class Role
    {
        Thread, // "threadDB": row-id updates and a few product updates
        Main    // "mainDB": reads, inserts, deletes and the other updates
    };
    struct ThreadConnections;

    // The calling thread's connection of that role, opened on first use. Store lock held.
    CDataBase *connection(Role role);
    static void waitForTheDiskNever(CDataBase &db);
    void releaseConnections(QThread *thread);
    // The file cannot be read as a database (not one, or damaged).
    static bool isBroken(CDataBase &db);
    // Moves the broken file aside with its -wal and -shm, creates a new one and registers the games
    // installed on disk in it. Store lock held.
    void startAfresh();
    // Both answer whether columns were added to an existing table.
    bool createSchema(CDataBase &db);
    bool addMissingColumns(CDataBase &db);
    void closeConnections();
    void reportFailureOnce(const QString &detail);

    bool insertTask(const QMap<QString, QString> &fields);
    bool updateWhere(Role role, const QString &column, const QString &key,
                     const QMap<QString, QString> &fields);
    QList<tasks::TaskRecord> selectRows(const QString &sql, const QVariantList &values,
                                        const QStringList &keys, bool *ok, bool keepPrepared = true);
    QString encodeList(const QList<tasks::TaskRecord> &rows, const QStringList &activeIds, bool selectedList,
                       bool s, QStringList *staleInstalls);

    const QString m_databaseFile;
    const int m_serial;
    std::unique_ptr<WalCheckpointer> m_checkpointer;     // guarded by the store lock
    int m_threadCount = 0;                               // guarded by the store lock
    QHash<QThread *, ThreadConnections *> m_connections; // guarded by the store lock
    bool m_failureReported = false;                      // guarded by the store lock
};
