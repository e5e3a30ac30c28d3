#include "core/QApi.h"
#include "platform/ApplicationDir.h"
#include "store/CDataBase.h"
#include "store/TaskManager.h"
#include "store/WalCheckpointer.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <dlfcn.h>
#include <memory>

// SQLite waits for the disk through fdatasync (fsync where that is missing). This program defines both
// and exports them, so the SQLite library, loaded later by Qt's driver, calls these: each call is counted
// for the thread that made it, then passed on to the C library.
namespace {

std::atomic<int> syncsInAll{0};
thread_local int syncsOnThisThread = 0;

int countedSync(const char *name, int fd)
{
    ++syncsOnThisThread;
    ++syncsInAll;
    using Sync = int (*)(int);
    const auto next = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, name));
    return next ? next(fd) : 0;
}

} // namespace

extern "C" int fdatasync(int fd)
{
    return countedSync("fdatasync", fd);
}

extern "C" int fsync(int fd)
{
    return countedSync("fsync", fd);
}

namespace {

// Writes a task and changes it count - 1 times: count commits in all.
void commitTimes(TaskManager &store, const QString &productId, int count)
{
    store.insertLibraryTask(productId, QStringLiteral("Game"), QString(), QString(), QString(), QString(),
                            QStringLiteral("0"), QString());
    const QString id = store.getTask(productId).value(QStringLiteral("id"));
    for (int n = 1; n < count; ++n)
        store.setSizesAndPath(id, n, 1000000, QStringLiteral("/games/") + productId + QStringLiteral(".zip"));
}

QMutex checkpointLinesMutex;
QStringList checkpointLines;
QtMessageHandler previousHandler = nullptr;

// Keeps the checkpointer's lines: each one says that a checkpoint has copied the log back.
void keepCheckpointLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("launcher.store.checkpoint")) {
        QMutexLocker lock(&checkpointLinesMutex);
        checkpointLines << message;
        return;
    }
    previousHandler(type, context, message);
}

int checkpointsLogged()
{
    QMutexLocker lock(&checkpointLinesMutex);
    return checkpointLines.size();
}

qint64 logSize()
{
    return QFileInfo(CDataBase::databaseFile() + QStringLiteral("-wal")).size();
}

} // namespace

class TestStoreCheckpoint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void writersNeverWaitForTheDisk();
    void logIsCopiedBackAndStartsOver();
    void lastCloseSyncsWhatItCopies();

private:
    QTemporaryDir m_apiDir;
    std::unique_ptr<QTemporaryDir> m_app;
};

void TestStoreCheckpoint::initTestCase()
{
    QVERIFY(m_apiDir.isValid());
    platform::setApplicationDir(m_apiDir.path());
    QVERIFY(QApi::instance());
    QLoggingCategory::setFilterRules(QStringLiteral("launcher.store.checkpoint.debug=true"));
    previousHandler = qInstallMessageHandler(keepCheckpointLines);
    // Without this the test would prove nothing.
    const int before = syncsOnThisThread;
    ::fdatasync(-1);
    QCOMPARE(syncsOnThisThread, before + 1);
}

void TestStoreCheckpoint::init()
{
    checkpointLines.clear();
    m_app = std::make_unique<QTemporaryDir>();
    QVERIFY(m_app->isValid());
    platform::setApplicationDir(m_app->path());
}

void TestStoreCheckpoint::cleanup()
{
    platform::setApplicationDir(QString());
}

// The window's thread and a download's worker both write tasks while the log is copied back several
// times and starts over. Neither of them waits for the disk; the copying happens beside them.
void TestStoreCheckpoint::writersNeverWaitForTheDisk()
{
    TaskManager store;
    const int commits = 3 * WalCheckpointer::CommitsPerCheckpoint;
    const int inAllBefore = syncsInAll;

    int workerSyncs = -1;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const int before = syncsOnThisThread;
        commitTimes(store, QStringLiteral("2001"), commits);
        workerSyncs = syncsOnThisThread - before;
    }));
    const int before = syncsOnThisThread;
    worker->start();
    commitTimes(store, QStringLiteral("1001"), commits);
    const int windowSyncs = syncsOnThisThread - before;
    QVERIFY(worker->wait(60000));

    QCOMPARE(windowSyncs, 0);
    QCOMPARE(workerSyncs, 0);
    // The log was copied back all the same, by the checkpointer's thread.
    QTRY_VERIFY(checkpointsLogged() > 0);
    QVERIFY(syncsInAll > inAllBefore);
    QCOMPARE(store.getTask(QStringLiteral("2001")).value(QStringLiteral("downSize")),
             QString::number(commits - 1));
}

// Once a checkpoint has copied the whole log, the next commit writes it from its beginning again: the
// log of a launcher that runs for weeks stays the size of a few hundred commits.
void TestStoreCheckpoint::logIsCopiedBackAndStartsOver()
{
    TaskManager store;
    const auto batchCopied = [&store](int batch) {
        commitTimes(store, QString::number(3001 + batch), WalCheckpointer::CommitsPerCheckpoint);
        // The last commit of the batch started a checkpoint.
        QTRY_COMPARE(checkpointsLogged(), batch + 1);
    };
    batchCopied(0);
    const qint64 oneBatch = logSize();
    QVERIFY(oneBatch > 0);
    for (int batch = 1; batch < 6; ++batch)
        batchCopied(batch);
    // Without checkpoints the log would hold all six batches.
    QVERIFY2(logSize() < 2 * oneBatch,
             qPrintable(QStringLiteral("log %1 bytes, one batch %2").arg(logSize()).arg(oneBatch)));
}

// The last connection to close copies what is left of the log into the file and removes the log. That
// copy is synced like any other, though the store's connections never sync their commits.
void TestStoreCheckpoint::lastCloseSyncsWhatItCopies()
{
    auto store = std::make_unique<TaskManager>();
    commitTimes(*store, QStringLiteral("4001"), 10);
    QVERIFY(logSize() > 0);
    const int before = syncsInAll;
    store.reset();
    QVERIFY(syncsInAll > before);
    QVERIFY(!QFileInfo::exists(CDataBase::databaseFile() + QStringLiteral("-wal")));

    TaskManager reopened;
    QCOMPARE(reopened.getTask(QStringLiteral("4001")).value(QStringLiteral("downSize")), QStringLiteral("9"));
}

QTEST_GUILESS_MAIN(TestStoreCheckpoint)
#include "test_store_checkpoint.moc"
