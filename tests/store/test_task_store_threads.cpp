/*
 * Checks the task store under several threads at once. Two threads hammer one store and no row or
 * update may be lost; a restarted thread must get fresh connections; and racing first calls to the
 * process-wide instance must all get one store. Each test gets its own temporary application
 * directory and installs a message handler that collects every warning or worse, which cleanup
 * turns into a failure. Connection counts come from Qt's process-wide list of named SQL
 * connections, leaving out checkpoint ones.
 */
#include "StoreTestSupport.h"

#include "core/QApi.h"
#include "platform/ApplicationDir.h"
#include "store/TaskManager.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// Guards problems, because the handler can be called from the hammer threads at the same moment.
QMutex problemsMutex;
QStringList problems;
QtMessageHandler previousHandler = nullptr;

// Any warning (a connection used from the wrong thread, a statement on a closed connection, a connection
// removed while in use) is a failure; the store's own debug lines are dropped.
void collectProblems(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg)
        return;
    // Info lines, such as the row counts printed by twoThreadsLoseNothing, are passed on so they
    // still appear in the test output.
    if (type == QtInfoMsg) {
        previousHandler(type, context, message);
        return;
    }
    QMutexLocker lock(&problemsMutex);
    problems << message;
}

// The store's connections; a checkpoint that runs beside them has one of its own for a moment.
int storeConnectionCount()
{
    // connectionNames covers the connections of every thread in the process, not only the calling
    // one.
    const QStringList names = QSqlDatabase::connectionNames();
    return int(std::count_if(names.cbegin(), names.cend(), [](const QString &name) {
        return !name.startsWith(QLatin1String("checkpoint-"));
    }));
}

// inserted holds product ids in round order, so index i is round i + 1 only while no insert
// failed; the tests check errors first.
struct HammerResult
{
    QStringList inserted;
    QStringList errors;
    int lists = 0;
};

// Inserts, updates and lists as fast as it can until the deadline, and at least 32 rounds however slow
// the machine is. Product ids are base + n.
HammerResult hammer(TaskManager &store, qint64 base, qint64 milliseconds)
{
    HammerResult result;
    QElapsedTimer clock;
    clock.start();
    // The loop runs while either condition holds: a machine that needs 5000 ms for 32 rounds still
    // does all 32, while a fast one keeps going until 3000 ms have passed.
    for (qint64 n = 1; n <= 32 || clock.elapsed() < milliseconds; ++n) {
        const QString productId = QString::number(base + n);
        const QString fail = productId + QLatin1Char(' ');
        if (!store.insertWaitingTask(productId, QStringLiteral("Game ") + productId,
                                     QStringLiteral("http://x/p.zip"), QStringLiteral("APP_PATH/g.exe"),
                                     QString(), QString(), QStringLiteral("0"), QString(),
                                     QStringLiteral("1"), QStringLiteral("1.0.1"))) {
            result.errors << fail + QStringLiteral("insert");
            continue;
        }
        result.inserted << productId;
        // Size updates are keyed by this row id, while version and status updates are keyed by
        // product id, so both lookups are exercised.
        const QString id = store.getTask(productId).value(QStringLiteral("id"));
        if (id.isEmpty())
            result.errors << fail + QStringLiteral("getTask");
        // Status 1 set here is later overwritten by status 4; for n = 5 the row ends with downSize
        // 5 and totalSize 10.
        if (!store.setStatusAndDownSize(id, 1, n) || !store.setSizesAndPath(id, n, 2 * n, QString()))
            result.errors << fail + QStringLiteral("size update");
        if (!store.setVersion(productId, QString::number(n), QString()) || !store.setStatus(productId, 4))
            result.errors << fail + QStringLiteral("status update");
        // Every eighth round lists, so the 32 guaranteed rounds give at least 4 lists, as the test
        // requires.
        if (n % 8 == 0) {
            store.waitingTasks();
            const QJsonArray all = decodeList(store.allProductsJson({}, true));
            const QJsonArray mine =
                decodeList(store.productsJson(QLatin1Char('(') + productId + QLatin1Char(')'), {productId}));
            if (all.isEmpty() || productIdsOf(mine) != QStringList{productId})
                result.errors << fail + QStringLiteral("lists");
            ++result.lists;
        }
    }
    return result;
}

// A thread that runs the same work each time it is started.
class RepeatableThread : public QThread
{
public:
    explicit RepeatableThread(std::function<void()> work) : m_work(std::move(work)) {}

protected:
    // QThread may be started again once finished, and each start runs the same work anew.
    void run() override { m_work(); }

private:
    std::function<void()> m_work;
};

} // namespace

class TestTaskStoreThreads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void twoThreadsLoseNothing();
    void restartedThreadGetsNewConnections();
    void processStoreIsCreatedOnce();

private:
    // Kept for the whole run, because the QApi instance is created once with this directory.
    QTemporaryDir m_apiDir;
    std::unique_ptr<QTemporaryDir> m_app;
};

void TestTaskStoreThreads::initTestCase()
{
    QVERIFY(m_apiDir.isValid());
    platform::setApplicationDir(m_apiDir.path());
    QVERIFY(QApi::instance());
}

void TestTaskStoreThreads::init()
{
    // A fresh directory per test makes each store start from an empty file, so raw row counts
    // equal what the test inserted.
    m_app = std::make_unique<QTemporaryDir>();
    QVERIFY(m_app->isValid());
    platform::setApplicationDir(m_app->path());
    problems.clear();
    previousHandler = qInstallMessageHandler(collectProblems);
}

void TestTaskStoreThreads::cleanup()
{
    qInstallMessageHandler(previousHandler);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    platform::setApplicationDir(QString());
}

void TestTaskStoreThreads::twoThreadsLoseNothing()
{
    auto store = std::make_unique<TaskManager>();
    HammerResult first;
    HammerResult second;
    // The bases keep the threads' product ids apart: the first writes 1000001 upward, the second
    // 2000001 upward.
    std::unique_ptr<QThread> a(QThread::create([&] { first = hammer(*store, 1000000, 3000); }));
    std::unique_ptr<QThread> b(QThread::create([&] { second = hammer(*store, 2000000, 3000); }));
    a->start();
    b->start();
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));

    QVERIFY2(first.errors.isEmpty(), qPrintable(first.errors.mid(0, 10).join(QLatin1Char('\n'))));
    QVERIFY2(second.errors.isEmpty(), qPrintable(second.errors.mid(0, 10).join(QLatin1Char('\n'))));
    QVERIFY(first.inserted.size() >= 32 && second.inserted.size() >= 32);
    QVERIFY(first.lists >= 4 && second.lists >= 4);
    qInfo() << "rows written" << first.inserted.size() << second.inserted.size() << "lists" << first.lists
            << second.lists;

    // A finished thread's connections are closed. The store's own thread has used none since it made the
    // store, which closes the pair it set the file up with.
    QCOMPARE(storeConnectionCount(), 0);
    // One call from this thread brings the count from zero to two, so a thread's first use opens a
    // pair of connections.
    store->hasTask(QStringLiteral("1"));
    QCOMPARE(storeConnectionCount(), 2);

    RawDatabase raw;
    QCOMPARE(raw.count(QStringLiteral("brel_download_task")), first.inserted.size() + second.inserted.size());
    for (const HammerResult *result : {&first, &second}) {
        for (int i = 0; i < result->inserted.size(); ++i) {
            const auto row = raw.task(result->inserted.at(i));
            // Round numbers start at 1: for i = 0 the row must have version "1", downSize "1" and
            // totalSize "2".
            const QString n = QString::number(i + 1);
            QCOMPARE(row.value(QStringLiteral("nowStatus")), QStringLiteral("4"));
            QCOMPARE(row.value(QStringLiteral("versionNo")), n);
            QCOMPARE(row.value(QStringLiteral("downSize")), n);
            QCOMPARE(row.value(QStringLiteral("totalSize")), QString::number(2 * (i + 1)));
        }
    }
}

void TestTaskStoreThreads::restartedThreadGetsNewConnections()
{
    TaskManager store;
    // runs doubles as the product id, so the three runs insert "1", "2" and "3".
    int runs = 0;
    bool stored = true;
    RepeatableThread worker([&] {
        ++runs;
        // The earlier result is ANDed in, so a single failed insert keeps stored false.
        stored = store.insertLibraryTask(QString::number(runs), QStringLiteral("g"), QString(), QString(),
                                         QString(), QString(), QStringLiteral("0"), QString()) &&
                 stored;
    });
    for (int round = 0; round < 3; ++round) {
        worker.start();
        QVERIFY(worker.wait(30000));
        // Zero after each wait shows that the finished run's connections were closed before the
        // next start.
        QCOMPARE(storeConnectionCount(), 0);
    }
    QCOMPARE(runs, 3);
    QVERIFY(stored);
    QVERIFY(store.hasTask(QStringLiteral("3")));
}

void TestTaskStoreThreads::processStoreIsCreatedOnce()
{
    constexpr int threadCount = 4;
    // Each thread releases ready and then blocks on go; the main thread waits for all four and
    // then frees them together, so the instance() calls race.
    QSemaphore ready;
    QSemaphore go;
    QVector<TaskManager *> seen(threadCount, nullptr);
    QVector<bool> inserted(threadCount, false);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < threadCount; ++i) {
        // i is captured by value so each thread writes its own slot; everything else is shared by
        // reference.
        threads.emplace_back(QThread::create([&, i] {
            ready.release();
            go.acquire();
            seen[i] = TaskManager::instance();
            inserted[i] =
                seen[i]->insertLibraryTask(QString::number(i + 1), QStringLiteral("g"), QString(), QString(),
                                           QString(), QString(), QStringLiteral("0"), QString());
        }));
        threads.back()->start();
    }
    ready.acquire(threadCount);
    go.release(threadCount);
    for (auto &thread : threads)
        QVERIFY(thread->wait(30000));

    TaskManager *store = TaskManager::instance();
    for (int i = 0; i < threadCount; ++i) {
        QCOMPARE(seen.at(i), store);
        QVERIFY(inserted.at(i));
        QVERIFY(store->hasTask(QString::number(i + 1)));
    }
    // The instance must belong to the main thread even when a worker thread was the one that
    // created it.
    QCOMPARE(store->thread(), QCoreApplication::instance()->thread());
}

QTEST_GUILESS_MAIN(TestTaskStoreThreads)
#include "test_task_store_threads.moc"
