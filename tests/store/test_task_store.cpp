/*
 * Checks TaskManager's task and package records. Each test gets a new temporary application
 * directory and a new TaskManager from init, acts through TaskManager calls, and reads the outcome
 * back through TaskManager, the base64 JSON lists it returns, or RawDatabase reading the tables
 * directly. A message handler installed once in initTestCase keeps store log lines in
 * storeMessages and other warnings in warnings. cleanup fails a test that left any warning, or any
 * open QSqlDatabase connection after the store was destroyed. Data-driven tests pass ids, stored
 * statuses and whole store operations as rows, and setup order matters: QApi is created while the
 * application directory is m_apiDir, and cleanup destroys the store before its directory.
 */
#include "StoreTestSupport.h"

#include "core/QApi.h"
#include "platform/ApplicationDir.h"
#include "store/TaskManager.h"
#include "tasks/TaskPaths.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using StoreOp = std::function<bool(TaskManager &store, const QString &id, const QString &productId)>;
using StringMap = QMap<QString, QString>;
// Registering StoreOp lets a std::function be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(StoreOp)

namespace {

// Lines logged under the launcher.store category; brokenDatabase clears it and counts the open
// failures among them.
QStringList storeMessages;

// The handler that was in place before initTestCase; debug and info lines from other categories
// still reach it.
QtMessageHandler previousHandler = nullptr;

// Warnings and worse from any other category; cleanup fails the test if this is not empty and then
// clears it.
QStringList warnings;

// The store's lines are kept for the tests that look at them instead of filling the output; any warning
// (a connection removed while in use, a statement on a closed connection) fails the test.
void collectStoreMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The category test comes first, so a launcher.store line of any type, warnings included, goes
    // to storeMessages and never to warnings. A message without a category is never taken for a
    // store line.
    if (context.category && QLatin1String(context.category) == QLatin1String("launcher.store"))
        storeMessages << message;
    else if (type != QtDebugMsg && type != QtInfoMsg)
        warnings << message;
    else if (previousHandler)
        previousHandler(type, context, message);
}

// Makes the parent folders first; a failed open is reported with the path and ends only this
// helper.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// Base64 of the text "[] ", which productsJson and allProductsJson return when they have no
// entries, as emptyTableGivesEmptyList and brokenDatabase compare.
const QString emptyList = QString::fromLatin1(QByteArray("[] ").toBase64());

} // namespace

class TestTaskStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void insertsStoreTheirFields();
    void libraryStatus_data();
    void libraryStatus();
    void lookupByProduct_data();
    void lookupByProduct();
    void unknownProductGivesEmptyFields();
    void waitingTasksAreTheFiveOldest();
    void deleteTaskRemovesOnlyThatProduct();
    void updatesTouchOnlyTheirColumns_data();
    void updatesTouchOnlyTheirColumns();
    void keptPackageKeepsOneRow();

    void reportedStatus_data();
    void reportedStatus();
    void staleInstallStaysWithoutFullCheck();
    void entriesCarrySizesFromDisk();
    void installedEntryCarriesKeptPackageAndBaseVersion();
    void pinnedFirstThenNewest();
    void listHoldsAtMost200();
    void emptyTableGivesEmptyList();
    void productIdLists_data();
    void productIdLists();

    void brokenDatabase_data();
    void brokenDatabase();
    void emptyFileLeftByACrash();
    void missingTableIsAdded();
    void waitingReadUsesAnIndex();

private:
    // Paths under the per-test directory m_app, not under m_apiDir.
    QString appPath(const QString &relative) const { return m_app->path() + QLatin1Char('/') + relative; }
    // A waiting task for productId with the given platform and start command; answers its row id.
    QString addTask(const QString &productId, const QString &platform = QStringLiteral("0"),
                    const QString &startcmd = QStringLiteral("APP_PATH/game.exe"));

    // The application directory in force when QApi::instance() is first made in initTestCase; it
    // outlives every per-test directory.
    QTemporaryDir m_apiDir;
    // Held by pointer so init can make a fresh directory for each test and cleanup can delete it
    // after the store is gone.
    std::unique_ptr<QTemporaryDir> m_app;
    // Destroyed in cleanup before m_app, so the database is closed before its directory is
    // removed.
    std::unique_ptr<TaskManager> m_store;
};

// QApi::instance() is created while the application directory is m_apiDir, before any per-test
// directory exists. The message handler is installed once for all tests, and the previous handler
// is kept so messages can be forwarded to it.
void TestTaskStore::initTestCase()
{
    QVERIFY(m_apiDir.isValid());
    platform::setApplicationDir(m_apiDir.path());
    QVERIFY(QApi::instance());
    previousHandler = qInstallMessageHandler(collectStoreMessages);
}

void TestTaskStore::init()
{
    m_app = std::make_unique<QTemporaryDir>();
    QVERIFY(m_app->isValid());
    platform::setApplicationDir(m_app->path());
    // The store is made only after the application directory points at the new folder, so it opens
    // a new database there.
    m_store = std::make_unique<TaskManager>();
}

void TestTaskStore::cleanup()
{
    // Destroying the store first lets it close its connections. The connection-name check below
    // then sees only what the store left behind, and no warning the store logs while closing is
    // missed.
    m_store.reset();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    warnings.clear();
    QVERIFY2(QSqlDatabase::connectionNames().isEmpty(),
             qPrintable(QSqlDatabase::connectionNames().join(',')));
    platform::setApplicationDir(QString());
    m_app.reset();
}

// Fixed values fill the other fields, and entriesCarrySizesFromDisk later reads back the update
// version name 1.0.4. When the insert fails, getTask gives no id and this returns an empty string,
// which brokenDatabase checks.
QString TestTaskStore::addTask(const QString &productId, const QString &platform, const QString &startcmd)
{
    m_store->insertWaitingTask(
        productId, QStringLiteral("Game ") + productId,
        QStringLiteral("http://cdn.example/games/") + productId + QStringLiteral("/pkg.zip"), startcmd,
        QStringLiteral("setup.exe /S"), QStringLiteral("http://cdn.example/logo.png"), platform,
        QStringLiteral("com.example.game") + productId, QStringLiteral("4"), QStringLiteral("1.0.4"));
    return m_store->getTask(productId).value(QStringLiteral("id"));
}

// fileName is taken from the last path segment of the url, giving pkg.zip and c.7z. The quotes in
// the name must be stored exactly as written.
void TestTaskStore::insertsStoreTheirFields()
{
    QVERIFY(m_store->insertWaitingTask(
        QStringLiteral("1001"), QStringLiteral("Name 'quoted'"),
        QStringLiteral("http://cdn.example/a/b/pkg.zip"), QStringLiteral("APP_PATH/g.exe"),
        QStringLiteral("setup.exe /S"), QStringLiteral("http://logo"), QStringLiteral("0"),
        QStringLiteral("pkg.name"), QStringLiteral("4"), QStringLiteral("1.0.4")));
    // insertInstalledTask takes one more argument, the save path, and stores status 5 with the
    // given version as versionNo.
    QVERIFY(m_store->insertInstalledTask(
        QStringLiteral("1002"), QStringLiteral("Installed"), QStringLiteral("http://cdn.example/c.7z"),
        QStringLiteral("APP_PATH/c.exe"), QString(), QStringLiteral("http://logo2"), QStringLiteral("0"),
        QString(), QStringLiteral("7"), QStringLiteral("1.0.7"), QStringLiteral("/games/c")));

    RawDatabase raw;
    const StringMap waiting = raw.task(QStringLiteral("1001"));
    const StringMap expectedWaiting = {{"productName", "Name 'quoted'"},
                                       {"nowStatus", "0"},
                                       {"url", "http://cdn.example/a/b/pkg.zip"},
                                       {"fileName", "pkg.zip"},
                                       {"startcmd", "APP_PATH/g.exe"},
                                       {"installcmd", "setup.exe /S"},
                                       {"logo", "http://logo"},
                                       {"platform", "0"},
                                       {"package", "pkg.name"},
                                       {"updateToVersion", "4"},
                                       {"updateToVersionName", "1.0.4"},
                                       {"isTop", "0"},
                                       {"versionNo", ""},
                                       {"savePath", ""}};
    for (auto it = expectedWaiting.begin(); it != expectedWaiting.end(); ++it)
        QCOMPARE(waiting.value(it.key()), it.value());
    // createTime is text in the form yyyy-MM-dd hh:mm:ss, and a new row gets the same text for
    // updateTime.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                .match(waiting.value(QStringLiteral("createTime")))
                .hasMatch());
    QCOMPARE(waiting.value(QStringLiteral("updateTime")), waiting.value(QStringLiteral("createTime")));

    const StringMap installed = raw.task(QStringLiteral("1002"));
    QCOMPARE(installed.value(QStringLiteral("nowStatus")), QStringLiteral("5"));
    QCOMPARE(installed.value(QStringLiteral("versionNo")), QStringLiteral("7"));
    QCOMPARE(installed.value(QStringLiteral("versionName")), QStringLiteral("1.0.7"));
    QCOMPARE(installed.value(QStringLiteral("savePath")), QStringLiteral("/games/c"));
    QCOMPARE(installed.value(QStringLiteral("fileName")), QStringLiteral("c.7z"));
    // Ids grow with each insert, so the later row has the larger id.
    QVERIFY(installed.value(QStringLiteral("id")).toInt() > waiting.value(QStringLiteral("id")).toInt());
}

// insertLibraryTask picks the status from the url: the lower-case itms-services form gets 11 and
// any other url gets 6. The upper-case row shows the match is case-sensitive.
void TestTaskStore::libraryStatus_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("package address") << "http://cdn.example/g.zip"
                                     << "6";
    QTest::newRow("iOS link") << "itms-services://?action=download-manifest&url=x"
                              << "11";
    QTest::newRow("iOS word in upper case") << "ITMS-SERVICES://?action=download-manifest"
                                            << "6";
}

void TestTaskStore::libraryStatus()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QVERIFY(m_store->insertLibraryTask(QStringLiteral("7"), QStringLiteral("n"), url, QString(), QString(),
                                       QString(), QStringLiteral("0"), QString()));
    QCOMPARE(m_store->getTask(QStringLiteral("7")).value(QStringLiteral("nowStatus")), expected);
}

// hasTask and getTask differ. getTask finds a row whose productId matches the asked text, with
// leading zeros ignored for numbers, while hasTask also needs a positive id. So '012' finds '12',
// and '0', '-3' and 'abc' are found by getTask yet hasTask answers false. An id with extra SQL
// text, or an empty id, finds nothing.
void TestTaskStore::lookupByProduct_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("has");

    QTest::newRow("positive id") << "12"
                                 << "12" << true << true;
    QTest::newRow("other id") << "12"
                              << "13" << false << false;
    QTest::newRow("leading zeros match the number as before") << "12"
                                                              << "012" << true << true;
    QTest::newRow("zero is no product") << "0"
                                        << "0" << true << false;
    QTest::newRow("negative is no product") << "-3"
                                            << "-3" << true << false;
    QTest::newRow("text id is found but no product") << "abc"
                                                     << "abc" << true << false;
    QTest::newRow("injection finds nothing") << "12"
                                             << "12 or 1=1" << false << false;
    QTest::newRow("empty id") << "12"
                              << "" << false << false;
}

void TestTaskStore::lookupByProduct()
{
    QFETCH(QString, stored);
    QFETCH(QString, asked);
    QFETCH(bool, found);
    QFETCH(bool, has);
    addTask(stored);
    // With a second row, 99, a lookup that ignored its condition would return some row and fail
    // the check below.
    addTask(QStringLiteral("99"));
    QCOMPARE(m_store->hasTask(asked), has);
    const StringMap task = m_store->getTask(asked);
    QCOMPARE(task.value(QStringLiteral("productId")), found ? stored : QString());
}

// An unknown product gives the same keys as a known one, each with an empty value. QMap keeps keys
// sorted, so the expected list is alphabetical; getTask's map has 19 keys and no package,
// platform, logo or isTop.
void TestTaskStore::unknownProductGivesEmptyFields()
{
    addTask(QStringLiteral("5"));
    const StringMap task = m_store->getTask(QStringLiteral("6"));
    const QStringList keys = {"createTime",  "downSize",    "errorMessage",    "fileName",
                              "fromVersion", "id",          "installcmd",      "nowStatus",
                              "productId",   "productName", "savePath",        "segments",
                              "startcmd",    "totalSize",   "updateToVersion", "updateToVersionName",
                              "url",         "versionName", "versionNo"};
    QCOMPARE(task.keys(), keys);
    for (const QString &value : task)
        QVERIFY(value.isEmpty());
    QCOMPARE(m_store->getTask(QStringLiteral("5")).keys(), keys);
}

// Eight waiting tasks, 101 to 108, are added, then 102 is moved to status 1 and 104 to status 5.
// waitingTasks returns status 0 rows by ascending id, at most five: 101, 103, 105, 106 and 107,
// leaving 108 out. Its maps carry package and platform besides getTask's keys.
void TestTaskStore::waitingTasksAreTheFiveOldest()
{
    QStringList ids;
    for (int i = 1; i <= 8; ++i)
        ids << addTask(QString::number(100 + i));
    QVERIFY(m_store->setStatus(QStringLiteral("102"), 1));
    QVERIFY(m_store->setStatus(QStringLiteral("104"), 5));

    const QList<StringMap> waiting = m_store->waitingTasks();
    QStringList products;
    for (const StringMap &task : waiting)
        products << task.value(QStringLiteral("productId"));
    QCOMPARE(products, QStringList({"101", "103", "105", "106", "107"}));

    const QStringList keys = {"createTime",
                              "downSize",
                              "errorMessage",
                              "fileName",
                              "id",
                              "installcmd",
                              "nowStatus",
                              "package",
                              "platform",
                              "productId",
                              "productName",
                              "savePath",
                              "segments",
                              "startcmd",
                              "totalSize",
                              "updateToVersion",
                              "updateToVersionName",
                              "url",
                              "versionName",
                              "versionNo"};
    QCOMPARE(waiting.first().keys(), keys);
    QCOMPARE(waiting.first().value(QStringLiteral("package")), QStringLiteral("com.example.game101"));
    QCOMPARE(waiting.first().value(QStringLiteral("id")), ids.first());
}

// deleteTask answers true for text with extra SQL and for a product with no row. It deletes only
// the row whose productId is exactly the id given.
void TestTaskStore::deleteTaskRemovesOnlyThatProduct()
{
    addTask(QStringLiteral("1"));
    addTask(QStringLiteral("2"));
    QVERIFY(m_store->deleteTask(QStringLiteral("1 or 1=1")));
    QVERIFY(m_store->hasTask(QStringLiteral("1")));
    QVERIFY(m_store->deleteTask(QStringLiteral("1")));
    QVERIFY(!m_store->hasTask(QStringLiteral("1")));
    QVERIFY(m_store->hasTask(QStringLiteral("2")));
    QVERIFY(m_store->deleteTask(QStringLiteral("3")));
    QVERIFY(m_store->hasTask(QStringLiteral("2")));
}

// Each row holds an operation taking the row id and the product id, its expected return, and the
// columns it changes with their new text. The test then checks that every other column, in both
// rows, is unchanged.
void TestTaskStore::updatesTouchOnlyTheirColumns_data()
{
    QTest::addColumn<StoreOp>("op");
    QTest::addColumn<bool>("result");
    QTest::addColumn<StringMap>("changes");

    QTest::newRow("status by id") << StoreOp([](TaskManager &s, const QString &id, const QString &) {
        return s.setStatusById(id, 3);
    }) << true << StringMap{{"nowStatus", "3"}};
    QTest::newRow("status by id, main connection")
        << StoreOp(
               [](TaskManager &s, const QString &id, const QString &) { return s.setStatusByIdMain(id, 4); })
        << true << StringMap{{"nowStatus", "4"}};
    QTest::newRow("status by product")
        << StoreOp([](TaskManager &s, const QString &, const QString &p) { return s.setStatus(p, 2); })
        << true << StringMap{{"nowStatus", "2"}};
    QTest::newRow("status and a size past 4 GiB")
        << StoreOp([](TaskManager &s, const QString &id, const QString &) {
               // 5368709120 bytes is 5 GiB, beyond a 32-bit int, and must be stored in full.
               return s.setStatusAndDownSize(id, 4, Q_INT64_C(5368709120));
           })
        << true << StringMap{{"nowStatus", "4"}, {"downSize", "5368709120"}};
    QTest::newRow("status and error") << StoreOp([](TaskManager &s, const QString &, const QString &p) {
        return s.setStatusAndError(p, 3, QStringLiteral("adb: it's failed; again"));
    }) << true << StringMap{{"nowStatus", "3"}, {"errorMessage", "adb: it's failed; again"}};
    QTest::newRow("status, size and path") << StoreOp([](TaskManager &s, const QString &id, const QString &) {
        return s.setStatusDownSizeAndPath(id, 2, 77, QStringLiteral("/p/x.zip"));
    }) << true << StringMap{{"nowStatus", "2"}, {"downSize", "77"}, {"savePath", "/p/x.zip"}};
    QTest::newRow("sizes and path") << StoreOp([](TaskManager &s, const QString &id, const QString &) {
        // 3221225472 bytes, 3 GiB, likewise needs 64 bits.
        return s.setSizesAndPath(id, 10, Q_INT64_C(3221225472), QStringLiteral("/p/y.zip"));
    }) << true << StringMap{{"downSize", "10"}, {"totalSize", "3221225472"}, {"savePath", "/p/y.zip"}};
    QTest::newRow("segments and size") << StoreOp([](TaskManager &s, const QString &id, const QString &) {
        // The size passed is the sum of the counts after each colon: 50 + 7 = 57.
        return s.setSegments(id, QStringLiteral("1;100;0-50:50,50-100:7"), 57);
    }) << true << StringMap{{"segments", "1;100;0-50:50,50-100:7"}, {"downSize", "57"}};
    QTest::newRow("pin") << StoreOp([](TaskManager &s, const QString &, const QString &p) {
        // setTop stores isTop as 100000.
        return s.setTop(p);
    }) << true << StringMap{{"isTop", "100000"}};
    // With no new values, setUpdateFields keeps url, versions and fileName but resets status,
    // path, sizes, validator, md5 and segments.
    QTest::newRow("update queued without new values")
        << StoreOp([](TaskManager &s, const QString &, const QString &p) {
               return s.setUpdateFields(p, 0, QString(), QString(), QString(), QString(), QString());
           })
        << true << StringMap{{"nowStatus", "0"}, {"savePath", ""}, {"downSize", "0"}, {"totalSize", "0"},
                             {"validator", ""},  {"md5", ""},      {"segments", ""}};
    QTest::newRow("update queued with new values") << StoreOp([](TaskManager &s, const QString &,
                                                                 const QString &p) {
        return s.setUpdateFields(p, 0, QStringLiteral("http://n/p.patch"), QStringLiteral("9"),
                                 QStringLiteral("1.0.9"), QStringLiteral("p.patch"), QStringLiteral("8"));
    }) << true
                                                   << StringMap{{"nowStatus", "0"},
                                                                {"savePath", ""},
                                                                {"downSize", "0"},
                                                                {"totalSize", "0"},
                                                                {"url", "http://n/p.patch"},
                                                                {"updateToVersion", "9"},
                                                                {"updateToVersionName", "1.0.9"},
                                                                {"fileName", "p.patch"},
                                                                {"fromVersion", "8"},
                                                                {"validator", ""},
                                                                {"md5", ""},
                                                                {"segments", ""}};
    QTest::newRow("version name only") << StoreOp([](TaskManager &s, const QString &, const QString &p) {
        return s.setVersion(p, QString(), QStringLiteral("1.0.5"));
    }) << true << StringMap{{"versionName", "1.0.5"}};
    QTest::newRow("version number only") << StoreOp([](TaskManager &s, const QString &, const QString &p) {
        return s.setVersion(p, QStringLiteral("5"), QString());
    }) << true << StringMap{{"versionNo", "5"}};
    // With both version fields empty, setVersion answers false and writes nothing.
    QTest::newRow("no version") << StoreOp([](TaskManager &s, const QString &, const QString &p) {
        return s.setVersion(p, QString(), QString());
    }) << false << StringMap();
    // A product with no row, or an id with extra SQL text, still answers true and changes no row.
    QTest::newRow("unknown product") << StoreOp([](TaskManager &s, const QString &, const QString &) {
        return s.setStatus(QStringLiteral("999"), 2);
    }) << true << StringMap();
    QTest::newRow("injected id") << StoreOp([](TaskManager &s, const QString &, const QString &p) {
        return s.setStatus(p + QStringLiteral(" or 1=1"), 2);
    }) << true << StringMap();
}

void TestTaskStore::updatesTouchOnlyTheirColumns()
{
    QFETCH(StoreOp, op);
    QFETCH(bool, result);
    QFETCH(StringMap, changes);

    // Two rows with a distinct text in every column; only the first may change.
    QStringList columns;
    {
        RawDatabase raw;
        for (const QString &productId : {QStringLiteral("500"), QStringLiteral("600")}) {
            addTask(productId);
            const StringMap row = raw.task(productId);
            QStringList assignments;
            QVariantList values;
            // Every column except id and productId is set to 'old ' plus its name. A column the
            // operation leaves alone can then be told apart from one it writes, even where the new
            // value would equal the inserted default.
            for (auto it = row.begin(); it != row.end(); ++it) {
                if (it.key() == QLatin1String("id") || it.key() == QLatin1String("productId"))
                    continue;
                assignments << it.key() + QStringLiteral(" = ?");
                values << QVariant(QStringLiteral("old ") + it.key());
            }
            values << productId;
            QVERIFY(raw.exec(QStringLiteral("update brel_download_task set ") + assignments.join(',') +
                                 QStringLiteral(" where productId = ?"),
                             values));
        }
    }
    RawDatabase raw;
    const StringMap before = raw.task(QStringLiteral("500"));
    const StringMap otherBefore = raw.task(QStringLiteral("600"));

    // The operation gets row 500's id and its product id; row 600 is there to catch any change
    // that reaches beyond row 500.
    QCOMPARE(op(*m_store, before.value(QStringLiteral("id")), QStringLiteral("500")), result);

    // Expected state: the row as it was before, with only the listed columns replaced.
    StringMap expected = before;
    for (auto it = changes.begin(); it != changes.end(); ++it)
        expected.insert(it.key(), it.value());
    QCOMPARE(raw.task(QStringLiteral("500")), expected);
    QCOMPARE(raw.task(QStringLiteral("600")), otherBefore);
}

// saveZip keeps one row per product. Saving version 4 of product 7 replaces its version 3 row,
// while product 8's row stays, leaving two rows in all.
void TestTaskStore::keptPackageKeepsOneRow()
{
    const QString older = appPath(QStringLiteral("Data/download/games/7/old.zip"));
    const QString newer = appPath(QStringLiteral("Data/download/games/7/new.zip"));
    writeFile(older, "old");
    writeFile(newer, "new");

    QVERIFY(m_store->saveZip(QStringLiteral("8"), QStringLiteral("1"), older));
    QVERIFY(m_store->saveZip(QStringLiteral("7"), QStringLiteral("3"), older));
    QVERIFY(m_store->hasZip(QStringLiteral("7"), QStringLiteral("3")));
    QVERIFY(m_store->saveZip(QStringLiteral("7"), QStringLiteral("4"), newer));

    RawDatabase raw;
    const auto rows = raw.rows(QStringLiteral("select * from brel_ziplist where productId = '7'"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().value(QStringLiteral("versionNo")), QStringLiteral("4"));
    QCOMPARE(raw.count(QStringLiteral("brel_ziplist")), 2);

    // zipPath answers the path only for the saved version and only while its file exists; hasZip
    // follows it.
    QCOMPARE(m_store->zipPath(QStringLiteral("7"), QStringLiteral("4")), newer);
    QCOMPARE(m_store->zipPath(QStringLiteral("7"), QStringLiteral("3")), QString());
    QVERIFY(!m_store->hasZip(QStringLiteral("7"), QStringLiteral("3")));
    QCOMPARE(m_store->zipPath(QStringLiteral("8"), QStringLiteral("1")), older);

    // Removing the file makes the saved row answer nothing, without any change to the table.
    QVERIFY(QFile::remove(newer));
    QCOMPARE(m_store->zipPath(QStringLiteral("7"), QStringLiteral("4")), QString());
    QVERIFY(!m_store->hasZip(QStringLiteral("7"), QStringLiteral("4")));
}

// Each row gives five inputs: the stored status, the platform, whether the package file exists,
// whether the product is in the active list, and where its program is. It then gives three
// expected results: the status productsJson reports, the status allProductsJson(active, true)
// reports, and the stored status after that call. productsJson never changes the table, but
// allProductsJson with true can. For example, a stored 7 with its package and no worker is
// reported and stored as 9, while a stored 1 without a worker is reported as 4 and kept as 1.
void TestTaskStore::reportedStatus_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("packageOnDisk");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<QString>("program"); // "install": under the install directory, "absolute", "none"
    QTest::addColumn<QString>("inAll");
    QTest::addColumn<QString>("inSelected");
    QTest::addColumn<QString>("storedAfter");

    QTest::newRow("downloading with a worker") << "1"
                                               << "0" << true << true << "none"
                                               << "1"
                                               << "1"
                                               << "1";
    QTest::newRow("downloading without a worker") << "1"
                                                  << "0" << true << false << "none"
                                                  << "4"
                                                  << "4"
                                                  << "1";
    QTest::newRow("downloaded, package present") << "2"
                                                 << "0" << true << false << "none"
                                                 << "2"
                                                 << "2"
                                                 << "2";
    QTest::newRow("downloaded, package gone") << "2"
                                              << "0" << false << false << "none"
                                              << "0"
                                              << "0"
                                              << "2";
    QTest::newRow("H5 downloaded, program installed") << "2"
                                                      << "11" << true << false << "install"
                                                      << "2"
                                                      << "5"
                                                      << "2";
    QTest::newRow("H5 downloaded, absolute program, package gone") << "2"
                                                                   << "11" << false << false << "absolute"
                                                                   << "5"
                                                                   << "5"
                                                                   << "2";
    QTest::newRow("H5 installed, program gone") << "5"
                                                << "11" << false << false << "none"
                                                << "5"
                                                << "0"
                                                << "5";
    QTest::newRow("H5 installed, program present") << "5"
                                                   << "11" << false << false << "install"
                                                   << "5"
                                                   << "5"
                                                   << "5";
    QTest::newRow("installed PC game") << "5"
                                       << "0" << false << false << "none"
                                       << "5"
                                       << "5"
                                       << "5";
    QTest::newRow("install left behind") << "7"
                                         << "1" << true << false << "none"
                                         << "9"
                                         << "7"
                                         << "9";
    QTest::newRow("install running now") << "7"
                                         << "1" << true << true << "none"
                                         << "7"
                                         << "7"
                                         << "7";
    QTest::newRow("platform 3 reported apart") << "5"
                                               << "3" << false << false << "none"
                                               << "10"
                                               << "10"
                                               << "5";
    QTest::newRow("platform 5 reported apart") << "1"
                                               << "5" << false << false << "none"
                                               << "10"
                                               << "10"
                                               << "1";
    QTest::newRow("in the library") << "6"
                                    << "0" << false << false << "none"
                                    << "6"
                                    << "6"
                                    << "6";
}

void TestTaskStore::reportedStatus()
{
    QFETCH(QString, stored);
    QFETCH(QString, platform);
    QFETCH(bool, packageOnDisk);
    QFETCH(bool, downloading);
    QFETCH(QString, program);
    QFETCH(QString, inAll);
    QFETCH(QString, inSelected);
    QFETCH(QString, storedAfter);

    const QString productId = QStringLiteral("42");
    // The install case puts bin/game.exe under the directory tasks::resolveInstallDir gives for
    // product 42, the same relative path as the default start command. The absolute case replaces
    // the start command with a real file elsewhere.
    const QString installDir = tasks::resolveInstallDir(productId, QString());
    QString startcmd = QStringLiteral("APP_PATH/bin/game.exe");
    if (program == QLatin1String("install"))
        writeFile(installDir + QStringLiteral("/bin/game.exe"), "exe");
    if (program == QLatin1String("absolute")) {
        startcmd = appPath(QStringLiteral("elsewhere/game.exe"));
        writeFile(startcmd, "exe");
    }
    const QString package = appPath(QStringLiteral("Data/download/games/42/20240501080910_pkg.zip"));
    if (packageOnDisk)
        writeFile(package, "zip");

    const QString id = addTask(productId, platform, startcmd);
    addTask(QStringLiteral("43"));
    // Sets the stored status, a size of 3 and the package path, whether or not the package file
    // was written.
    QVERIFY(m_store->setStatusDownSizeAndPath(id, stored.toInt(), 3, package));
    // The active list is never empty: it holds 42 while downloading and otherwise 43, a product in
    // status 0 with no package path.
    const QStringList active = downloading ? QStringList{productId} : QStringList{QStringLiteral("43")};

    const QJsonObject selected =
        entryOf(decodeList(m_store->productsJson(QStringLiteral("(42)"), active)), productId);
    QCOMPARE(selected.value(QStringLiteral("nowStatus")).toString(), inSelected);
    // productsJson runs first and must leave the stored status as it was; only the allProductsJson
    // call below may write.
    QCOMPARE(m_store->getTask(productId).value(QStringLiteral("nowStatus")), stored);

    const QJsonObject all = entryOf(decodeList(m_store->allProductsJson(active, true)), productId);
    QCOMPARE(all.value(QStringLiteral("nowStatus")).toString(), inAll);
    QCOMPARE(m_store->getTask(productId).value(QStringLiteral("nowStatus")), storedAfter);
    // Product 43, checked in the same full pass, stays at 0.
    QCOMPARE(m_store->getTask(QStringLiteral("43")).value(QStringLiteral("nowStatus")), QStringLiteral("0"));
}

// With false as the second argument, allProductsJson reports the stored 7 as it is and writes
// nothing, unlike the full check in reportedStatus.
void TestTaskStore::staleInstallStaysWithoutFullCheck()
{
    const QString id = addTask(QStringLiteral("42"), QStringLiteral("1"));
    QVERIFY(m_store->setStatusById(id, 7));
    const QJsonObject entry = entryOf(decodeList(m_store->allProductsJson({}, false)), QStringLiteral("42"));
    QCOMPARE(entry.value(QStringLiteral("nowStatus")).toString(), QStringLiteral("7"));
    QCOMPARE(m_store->getTask(QStringLiteral("42")).value(QStringLiteral("nowStatus")), QStringLiteral("7"));
}

// Product 1 has a 524288-byte file against a total of 1048576, so it is reported at 50.00 and
// 512KB/1024KB, although its stored downSize is 1000. Product 2's path has no file, so its stored
// 262144 gives 25.00 and 256KB/1024KB. Product 3's file is full length, but its segments and
// stored downSize hold 131072 + 524288 = 655360 bytes, reported as 640KB.
void TestTaskStore::entriesCarrySizesFromDisk()
{
    const QString package = appPath(QStringLiteral("Data/download/games/1/pkg.zip"));
    writeFile(package, QByteArray(524288, 'z'));
    const QString withFile = addTask(QStringLiteral("1"));
    QVERIFY(m_store->setSizesAndPath(withFile, 1000, 1048576, package));
    const QString withoutFile = addTask(QStringLiteral("2"), QStringLiteral("1"));
    QVERIFY(m_store->setSizesAndPath(withoutFile, 262144, 1048576, appPath(QStringLiteral("gone.zip"))));
    // Written in segments: the file reaches the end of its last segment but holds only what they hold.
    const QString segmentedPackage = appPath(QStringLiteral("Data/download/games/3/pkg.zip"));
    writeFile(segmentedPackage, QByteArray(1048576, 's'));
    const QString segmented = addTask(QStringLiteral("3"));
    QVERIFY(m_store->setSizesAndPath(segmented, 0, 1048576, segmentedPackage));
    QVERIFY(m_store->setSegments(segmented, QStringLiteral("1;1048576;0-524288:131072,524288-1048576:524288"),
                                 655360));

    const QJsonArray all = decodeList(m_store->allProductsJson({}, false));
    const QJsonArray selected = decodeList(m_store->productsJson(QStringLiteral("(1,2,3)"), {}));
    QCOMPARE(all.size(), 3);
    QCOMPARE(selected.size(), 3);

    for (const QJsonArray &list : {all, selected}) {
        const QJsonObject onDisk = entryOf(list, QStringLiteral("1"));
        QCOMPARE(onDisk.value(QStringLiteral("rate")).toString(), QStringLiteral("50.00"));
        QCOMPARE(onDisk.value(QStringLiteral("sizeRate")).toString(), QStringLiteral("512KB/1024KB"));
        QCOMPARE(onDisk.value(QStringLiteral("installcmd")).toString(), QStringLiteral("setup.exe /S"));
        const QJsonObject stored = entryOf(list, QStringLiteral("2"));
        QCOMPARE(stored.value(QStringLiteral("rate")).toString(), QStringLiteral("25.00"));
        QCOMPARE(stored.value(QStringLiteral("sizeRate")).toString(), QStringLiteral("256KB/1024KB"));
        // An Android entry offers its package name as the install command.
        QCOMPARE(stored.value(QStringLiteral("installcmd")).toString(), QStringLiteral("com.example.game2"));
        QCOMPARE(entryOf(list, QStringLiteral("3")).value(QStringLiteral("sizeRate")).toString(),
                 QStringLiteral("640KB/1024KB"));
    }

    // allProductsJson entries carry these 13 keys; productsJson entries add four more:
    // baseVersionNo, updateToVersion, updateToVersionName and versionZipExists.
    const QStringList allKeys = {"installcmd", "logo",        "nowStatus", "package",  "platform",
                                 "productId",  "productName", "rate",      "sizeRate", "startcmd",
                                 "url",        "versionName", "versionNo"};
    QCOMPARE(entryOf(all, QStringLiteral("1")).keys(), allKeys);
    QStringList selectedKeys = allKeys;
    selectedKeys << "baseVersionNo"
                 << "updateToVersion"
                 << "updateToVersionName"
                 << "versionZipExists";
    selectedKeys.sort();
    QCOMPARE(entryOf(selected, QStringLiteral("1")).keys(), selectedKeys);
    QCOMPARE(entryOf(selected, QStringLiteral("1")).value(QStringLiteral("updateToVersionName")).toString(),
             QStringLiteral("1.0.4"));
}

void TestTaskStore::installedEntryCarriesKeptPackageAndBaseVersion()
{
    // The version file is read by the configuration object, which knows one application directory.
    m_store.reset();
    platform::setApplicationDir(m_apiDir.path());
    // m_apiDir lasts for the whole test case, so removing Data there drops any database or game
    // folders left in it before this test.
    QVERIFY(QDir(m_apiDir.path() + QStringLiteral("/Data")).removeRecursively());
    m_store = std::make_unique<TaskManager>();
    // Shadows the member appPath so the paths here fall under m_apiDir.
    const auto appPath = [this](const QString &relative) -> QString {
        return m_apiDir.path() + QLatin1Char('/') + relative;
    };

    const QString kept = appPath(QStringLiteral("Data/download/games/7/kept.zip"));
    writeFile(kept, "zip");
    writeFile(appPath(QStringLiteral("Data/download/games/7/version.data")),
              R"({"versionNo":"4","versionName":"1.0.4","baseVersionNo":"3"})");
    QVERIFY(m_store->insertInstalledTask(QStringLiteral("7"), QStringLiteral("g"),
                                         QStringLiteral("http://x/g.zip"), QStringLiteral("APP_PATH/g.exe"),
                                         QString(), QString(), QStringLiteral("0"), QString(),
                                         QStringLiteral("4"), QStringLiteral("1.0.4"), QString()));
    QVERIFY(m_store->saveZip(QStringLiteral("7"), QStringLiteral("4"), kept));
    // Installed without a version file, and a task that is not installed.
    QVERIFY(m_store->insertInstalledTask(
        QStringLiteral("8"), QStringLiteral("h"), QStringLiteral("http://x/h.zip"), QString(), QString(),
        QString(), QStringLiteral("0"), QString(), QStringLiteral("2"), QString(), QString()));
    addTask(QStringLiteral("9"));
    writeFile(appPath(QStringLiteral("Data/download/games/9/version.data")), R"({"baseVersionNo":"6"})");

    const QJsonArray list = decodeList(m_store->productsJson(QStringLiteral("(7,8,9)"), {}));
    const QJsonObject installed = entryOf(list, QStringLiteral("7"));
    // versionZipExists is a JSON number, 1 when a saved package for the installed versionNo 4
    // exists. baseVersionNo is a string read from version.data.
    QCOMPARE(installed.value(QStringLiteral("versionZipExists")), QJsonValue(1));
    QCOMPARE(installed.value(QStringLiteral("baseVersionNo")), QJsonValue(QStringLiteral("3")));
    const QJsonObject noVersionFile = entryOf(list, QStringLiteral("8"));
    QCOMPARE(noVersionFile.value(QStringLiteral("versionZipExists")), QJsonValue(0));
    // Without a version file, baseVersionNo is '0' and versionZipExists is 0.
    QCOMPARE(noVersionFile.value(QStringLiteral("baseVersionNo")), QJsonValue(QStringLiteral("0")));
    const QJsonObject waiting = entryOf(list, QStringLiteral("9"));
    QCOMPARE(waiting.value(QStringLiteral("versionZipExists")), QJsonValue(0));
    // A task that is not installed also gets '0', even though its version.data names 6.
    QCOMPARE(waiting.value(QStringLiteral("baseVersionNo")), QJsonValue(QStringLiteral("0")));
}

// updateTime is set directly through RawDatabase so the order does not depend on when the rows
// were inserted; products 2 and 3 share a time. Products 5 and then 1 are pinned, and both lead
// the list ahead of the unpinned 4, 3 and 2.
void TestTaskStore::pinnedFirstThenNewest()
{
    const QStringList products = {"1", "2", "3", "4", "5"};
    for (const QString &productId : products)
        addTask(productId);
    {
        RawDatabase raw;
        const QList<QPair<QString, QString>> times = {{"1", "2023-01-01 10:00:00"},
                                                      {"2", "2024-06-01 10:00:00"},
                                                      {"3", "2024-06-01 10:00:00"},
                                                      {"4", "2024-12-31 23:59:59"},
                                                      {"5", "2022-03-03 03:03:03"}};
        for (const auto &time : times)
            QVERIFY(
                raw.exec(QStringLiteral("update brel_download_task set updateTime = ? where productId = ?"),
                         {time.second, time.first}));
    }
    QVERIFY(m_store->setTop(QStringLiteral("5")));
    QVERIFY(m_store->setTop(QStringLiteral("1")));

    // Pinned rows first (newest of them first), then the newest; the later row wins a tie.
    const QStringList expected = {"1", "5", "4", "3", "2"};
    QCOMPARE(productIdsOf(decodeList(m_store->allProductsJson({}, false))), expected);
    // A second call gives the same order, so listing does not change the order.
    QCOMPARE(productIdsOf(decodeList(m_store->allProductsJson({}, false))), expected);
}

// 205 rows are added, but only 200 come back. With equal times the later row comes first, so the
// list runs from 205 down to 6 and products 1 to 5 drop out.
void TestTaskStore::listHoldsAtMost200()
{
    for (int i = 1; i <= 205; ++i)
        addTask(QString::number(i));
    const QJsonArray list = decodeList(m_store->allProductsJson({}, false));
    QCOMPARE(list.size(), 200);
    // Same insertion second: the newest rows come first, so the five oldest are left out.
    QCOMPARE(list.first().toObject().value(QStringLiteral("productId")).toString(), QStringLiteral("205"));
    QCOMPARE(list.last().toObject().value(QStringLiteral("productId")).toString(), QStringLiteral("6"));
}

// With no rows, both JSON calls give emptyList and waitingTasks gives an empty list.
void TestTaskStore::emptyTableGivesEmptyList()
{
    QCOMPARE(m_store->allProductsJson({}, true), emptyList);
    QCOMPARE(m_store->productsJson(QStringLiteral("(1,2)"), {}), emptyList);
    QCOMPARE(m_store->waitingTasks(), QList<StringMap>());
}

// Only a parenthesised, comma-separated list of unsigned ids, with spaces allowed around items,
// finds rows. Any other shape gives no entries, including quotes, signs, nesting, empty items and
// text after the closing parenthesis. '(12,game-b_2)' still gives 12, so an item made of letters,
// dashes and underscores does not reject the list.
void TestTaskStore::productIdLists_data()
{
    QTest::addColumn<QString>("productIds");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one id") << "(12)" << QStringList{"12"};
    QTest::newRow("two ids") << "(12,15)" << QStringList{"12", "15"};
    QTest::newRow("spaces") << " ( 12 , 15 ) " << QStringList{"12", "15"};
    QTest::newRow("leading zero matches as before") << "(012)" << QStringList{"12"};
    QTest::newRow("unknown id") << "(13)" << QStringList();
    QTest::newRow("ids of letters too") << "(12,game-b_2)" << QStringList{"12"};
    QTest::newRow("empty list") << "()" << QStringList();
    QTest::newRow("second statement") << "(12);drop table brel_download_task;--" << QStringList();
    QTest::newRow("statement inside the list")
        << "(12);delete from brel_download_task where (1)" << QStringList();
    QTest::newRow("condition after the list") << "(12) or 1=1" << QStringList();
    QTest::newRow("union") << "(12) union select * from brel_download_task" << QStringList();
    QTest::newRow("comment") << "(12)--" << QStringList();
    QTest::newRow("subquery") << "(select productId from brel_download_task)" << QStringList();
    QTest::newRow("quoted id") << "('12')" << QStringList();
    QTest::newRow("negative id") << "(-12)" << QStringList();
    QTest::newRow("unclosed") << "(12,15" << QStringList();
    QTest::newRow("no parentheses") << "12,15" << QStringList();
    QTest::newRow("empty item") << "(12,,15)" << QStringList();
    QTest::newRow("nested") << "((12))" << QStringList();
    QTest::newRow("missing comma") << "(12 15)" << QStringList();
    QTest::newRow("empty text") << "" << QStringList();
}

void TestTaskStore::productIdLists()
{
    QFETCH(QString, productIds);
    QFETCH(QStringList, expected);
    for (const char *productId : {"12", "15", "20"})
        addTask(QLatin1String(productId));

    QStringList found = productIdsOf(decodeList(m_store->productsJson(productIds, {})));
    found.sort();
    QCOMPARE(found, expected);

    RawDatabase raw;
    // Both tables keep exactly their rows after the call, so no text in the list changed the
    // database.
    QCOMPARE(raw.count(QStringLiteral("brel_download_task")), 3);
    QCOMPARE(raw.count(QStringLiteral("brel_ziplist")), 0);
}

void TestTaskStore::brokenDatabase_data()
{
    // A file that is not a database is moved aside for a new one (test_store_recovery); a directory in
    // its place cannot be, and the store answers empty results.
    QTest::addColumn<bool>("garbage");
    QTest::newRow("directory in place of the file") << false;
}

void TestTaskStore::brokenDatabase()
{
    QFETCH(bool, garbage);
    m_store.reset();
    const QString file = CDataBase::databaseFile();
    // The store is destroyed first, then its file is removed and replaced by either seeded random
    // bytes or a directory at the same path. The bytes are written only for a garbage row.
    QVERIFY(QFile::remove(file));
    QByteArray bytes(8192, '\0');
    QRandomGenerator generator(7);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    if (garbage)
        writeFile(file, bytes);
    else
        QVERIFY(QDir().mkpath(file));

    storeMessages.clear();
    // storeMessages is cleared just before the store is made, so the count below covers only this
    // store.
    m_store = std::make_unique<TaskManager>();
    // Every call then fails or gives an empty result: writes answer false, getTask gives an empty
    // map and the JSON calls give emptyList.
    QVERIFY(addTask(QStringLiteral("1")).isEmpty());
    QVERIFY(!m_store->insertWaitingTask(QStringLiteral("1"), {}, {}, {}, {}, {}, {}, {}, {}, {}));
    QVERIFY(!m_store->insertLibraryTask(QStringLiteral("1"), {}, {}, {}, {}, {}, {}, {}));
    QVERIFY(!m_store->hasTask(QStringLiteral("1")));
    QCOMPARE(m_store->getTask(QStringLiteral("1")), StringMap());
    QVERIFY(m_store->waitingTasks().isEmpty());
    QVERIFY(!m_store->setStatus(QStringLiteral("1"), 2));
    QVERIFY(!m_store->setVersion(QStringLiteral("1"), QStringLiteral("2"), QString()));
    QVERIFY(!m_store->deleteTask(QStringLiteral("1")));
    QVERIFY(!m_store->saveZip(QStringLiteral("1"), QStringLiteral("2"), file));
    QCOMPARE(m_store->zipPath(QStringLiteral("1"), QStringLiteral("2")), QString());
    QCOMPARE(m_store->productsJson(QStringLiteral("(1)"), {}), emptyList);
    QCOMPARE(m_store->allProductsJson({}, true), emptyList);

    const QStringList failures = storeMessages.filter(QStringLiteral("open sqllite exception"));
    // The open failure is logged exactly once, not once per call.
    QCOMPARE(failures.size(), 1);
    // In a garbage row, the file the store could not open must keep its bytes.
    if (garbage) {
        QFile kept(file);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bytes);
    }
}

// A zero-length file at the database path is used as a new database: tables are made in it, and
// inserts and saveZip succeed.
void TestTaskStore::emptyFileLeftByACrash()
{
    m_store.reset();
    writeFile(CDataBase::databaseFile(), QByteArray());
    m_store = std::make_unique<TaskManager>();
    QVERIFY(!addTask(QStringLiteral("1")).isEmpty());
    QVERIFY(m_store->hasTask(QStringLiteral("1")));
    QVERIFY(m_store->saveZip(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("/x.zip")));
}

// The file holds only an older task table, with no ziplist table and no default on isTop. Opening
// must create brel_ziplist and add the later columns while keeping row 3 with status 5.
void TestTaskStore::missingTableIsAdded()
{
    m_store.reset();
    QVERIFY(QFile::remove(CDataBase::databaseFile()));
    {
        RawDatabase raw;
        QVERIFY(raw.exec(
            QStringLiteral("create table brel_download_task (id integer primary key autoincrement, "
                           "productId text, productName text, url text, fileName text, savePath text, "
                           "totalSize text, downSize text, nowStatus text, errorMessage text, "
                           "startcmd text, installcmd text, logo text, platform text, package text, "
                           "versionNo text, versionName text, fromVersion text, updateToVersion text, "
                           "updateToVersionName text, isTop text, createTime text, updateTime text)")));
        QVERIFY(raw.exec(
            QStringLiteral("insert into brel_download_task (productId, nowStatus) values ('3', '5')")));
    }
    m_store = std::make_unique<TaskManager>();
    QVERIFY(m_store->hasTask(QStringLiteral("3")));
    QVERIFY(m_store->saveZip(QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("/x.zip")));
    RawDatabase raw;
    QCOMPARE(raw.count(QStringLiteral("brel_ziplist")), 1);
    // The columns added since are added to the old table, keeping its rows.
    const QString id = m_store->getTask(QStringLiteral("3")).value(QStringLiteral("id"));
    QCOMPARE(m_store->getTask(QStringLiteral("3")).value(QStringLiteral("segments")), QString());
    QVERIFY(m_store->setSegments(id, QStringLiteral("1;10;0-10:4"), 4));
    QCOMPARE(m_store->getTask(QStringLiteral("3")).value(QStringLiteral("segments")),
             QStringLiteral("1;10;0-10:4"));
    QCOMPARE(m_store->getTask(QStringLiteral("3")).value(QStringLiteral("nowStatus")), QStringLiteral("5"));
}

// Runs on the new database made in init. The plan for this query must use the index named
// brel_download_task_waiting and need no temporary B-tree. That shows the index serves both the
// nowStatus filter and the id order.
void TestTaskStore::waitingReadUsesAnIndex()
{
    RawDatabase raw;
    const auto plan = raw.rows(QStringLiteral(
        "explain query plan select * from brel_download_task where nowStatus = 0 order by id asc limit 5"));
    QStringList details;
    for (const StringMap &step : plan)
        details << step.value(QStringLiteral("detail"));
    QVERIFY2(details.join(' ').contains(QLatin1String("brel_download_task_waiting")),
             qPrintable(details.join(" | ")));
    QVERIFY2(!details.join(' ').contains(QLatin1String("TEMP B-TREE")), qPrintable(details.join(" | ")));
}

QTEST_GUILESS_MAIN(TestTaskStore)
#include "test_task_store.moc"
