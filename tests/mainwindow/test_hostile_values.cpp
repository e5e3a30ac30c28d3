// Hostile values from a page through every action that takes a product id, in the storefront's and in a
// dialog page's dispatcher: each is refused where it enters, with one log line, and nothing of an installed
// game changes, nothing appears in the store and nothing is created outside the launcher's folders.
#include "MainWindowTestSupport.h"

#include "Resources/ResourceInit.h"
#include "core/QApi.h"
#include "store/TaskManager.h"
#include "ui/DialogPage.h"
#include "ui/LoginWait.h"
#include "ui/MorvuSDKKFWinApp.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QMutex>

using namespace mwtest;

namespace {

QMutex logMutex;
int refusals = 0;
QtMessageHandler previousHandler = nullptr;

void countRefusals(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("page action refused:"))) {
        QMutexLocker lock(&logMutex);
        ++refusals;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

int refusalCount()
{
    QMutexLocker lock(&logMutex);
    return refusals;
}

// Every file below root with its size, except what the launcher rewrites on its own (logs, the store's
// files, settings).
QStringList tree(const QString &root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (relative.startsWith(QLatin1String("Data/logs")) ||
            relative.startsWith(QLatin1String("Data/db")) ||
            relative.startsWith(QLatin1String("Data/conf")) || relative.startsWith(QLatin1String("home-")))
            continue;
        entries << relative + QLatin1Char(' ') + QString::number(it.fileInfo().size());
    }
    entries.sort();
    return entries;
}

} // namespace

class TestHostileValues : public QObject
{
    Q_OBJECT

    DemoService m_service;
    QTemporaryDir m_dir;
    QTemporaryDir m_outside; // a folder of the user's the launcher has no business with
    MorvuSDKKFWinApp *m_window = nullptr;

    static QString envelope(const QString &action, const QString &productId)
    {
        QJsonObject data{
            {QStringLiteral("productId"), productId},
            {QStringLiteral("productName"), QStringLiteral("Star")},
            {QStringLiteral("url"), QStringLiteral("http://127.0.0.1:9/none.zip")},
            {QStringLiteral("startcmd"), QStringLiteral("APP_PATH/bin/game.exe")},
            {QStringLiteral("installcmd"), QString()},
            {QStringLiteral("logo"), QString()},
            {QStringLiteral("platform"), QStringLiteral("0")},
            {QStringLiteral("package"), QString()},
            {QStringLiteral("versionNo"), QStringLiteral("1")},
            {QStringLiteral("versionName"), QStringLiteral("1.0.0")},
            {QStringLiteral("keyword"), QString()},
            {QStringLiteral("productIds"), QString(QStringLiteral("(") + productId + QLatin1Char(')'))}};
        const QJsonObject root{{QStringLiteral("action"), action}, {QStringLiteral("data"), data}};
        return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
    }

    QString gameDir() const { return m_dir.filePath(QStringLiteral("Data/download/games/1001")); }

private slots:
    void initTestCase()
    {
        resources::init();
        previousHandler = qInstallMessageHandler(countRefusals);
        QVERIFY(m_dir.isValid() && m_outside.isValid());
        QVERIFY2(m_service.start(), "the demo service did not start");
        QVERIFY(writeConfig(m_dir.path(), m_service.apiHost()));
        useApplicationDir(m_dir.path());
        useStandinAdb();

        // Game 1001 is installed: its program, its version file, its kept package and its row.
        QVERIFY(QDir().mkpath(gameDir() + QStringLiteral("/install/bin")));
        for (const QString &file : {QStringLiteral("/install/bin/game.exe"), QStringLiteral("/version.data"),
                                    QStringLiteral("/20240101000000_star.zip")}) {
            QFile out(gameDir() + file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write("kept");
        }
        m_window = new MorvuSDKKFWinApp;
        QVERIFY(TaskManager::instance()->insertInstalledTask(
            QStringLiteral("1001"), QStringLiteral("Star"), QStringLiteral("http://x/star.zip"),
            QStringLiteral("APP_PATH/bin/game.exe"), QString(), QString(), QStringLiteral("0"), QString(),
            QStringLiteral("1"), QStringLiteral("1.0.0"),
            gameDir() + QStringLiteral("/20240101000000_star.zip")));
        m_window->loadMainPage(QString(), QString());
        m_window->show();
        QTRY_VERIFY_WITH_TIMEOUT(
            m_window->windowOpacity() == 1.0 && !m_window->waitScreenWindow()->isVisible(), 30000);
        QVERIFY(m_window->ensureDownloadBox());
    }

    void cleanupTestCase()
    {
        delete m_window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInstallMessageHandler(previousHandler);
        platform::setApplicationDir(QString());
    }

    void refusedWhereTheyEnter_data()
    {
        QTest::addColumn<QString>("productId");
        QTest::newRow("NUL inside") << QString(QStringLiteral("1001") + QChar(0) + QStringLiteral("x"));
        QTest::newRow("NUL at the end") << QString(QStringLiteral("1001") + QChar(0));
        QTest::newRow("line break") << QStringLiteral("1001\n");
        QTest::newRow("other control character") << QStringLiteral("10\x01"
                                                                   "01");
        QTest::newRow("parent directory") << QStringLiteral("..");
        QTest::newRow("relative path") << QStringLiteral("../1001");
        QTest::newRow("path through the product") << QStringLiteral("1001/../../..");
        QTest::newRow("backslash path") << QStringLiteral("..\\..\\x");
        QTest::newRow("absolute path") << m_outside.filePath(QStringLiteral("made"));
        QTest::newRow("quotes") << QStringLiteral("1001'\");");
        QTest::newRow("SQL") << QStringLiteral("1001' OR '1'='1");
        QTest::newRow("SQL statement") << QStringLiteral("1; DROP TABLE brel_download_task");
        QTest::newRow("space inside") << QStringLiteral("10 01");
        QTest::newRow("very long") << QString(100000, QLatin1Char('1'));
    }

    void refusedWhereTheyEnter()
    {
        QFETCH(QString, productId);
        const QStringList mainActions = {
            "clearGameData",  "clearHistoryData", "checkLocalGame", "downGame",        "recheckInstall",
            "pauseDown",      "updateGame",       "startApp",       "startAndroidApp", "checkProductInstall",
            "deleteDownTask", "addGameToMy",      "setProductTop",  "deleteMyGame",    "openH5Game"};
        const QStringList dialogActions = {"downGame",       "pauseDown",       "clearGameData",
                                           "startApp",       "startAndroidApp", "checkProductInstall",
                                           "deleteDownTask", "openFilePath",    "deleteDownloadFile"};
        TaskManager *store = TaskManager::instance();
        const QString storeBefore = store->allProductsJson({}, false);
        const QStringList appBefore = tree(m_dir.path());

        for (const QString &action : mainActions) {
            const int before = refusalCount();
            m_window->JS_mainPageEvent(action, envelope(action, productId));
            QVERIFY2(refusalCount() == before + 1, qPrintable(action));
        }
        DialogPage *dialog = m_window->downloadBox();
        for (const QString &action : dialogActions) {
            const int before = refusalCount();
            dialog->JS_mainPageEvent(action, envelope(action, productId));
            QVERIFY2(refusalCount() == before + 1, qPrintable(QStringLiteral("dialog ") + action));
        }
        QTest::qWait(300); // anything queued would have run by now

        QCOMPARE(store->allProductsJson({}, false), storeBefore);
        QCOMPARE(store->getTask(QStringLiteral("1001")).value(QStringLiteral("nowStatus")),
                 QStringLiteral("5"));
        QCOMPARE(tree(m_dir.path()), appBefore);
        QVERIFY(QFileInfo(gameDir() + QStringLiteral("/install/bin/game.exe")).isFile());
        QCOMPARE(QDir(m_outside.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(m_window->gameWindow(productId) == nullptr);
    }

    // Ordinary values still pass: the same table's actions with the catalogue's id reach the task manager.
    void ordinaryValuesPass()
    {
        const int before = refusalCount();
        m_window->JS_mainPageEvent(QStringLiteral("setProductTop"),
                                   envelope(QStringLiteral("setProductTop"), QStringLiteral("1001")));
        m_window->JS_mainPageEvent(QStringLiteral("checkProductInstall"),
                                   envelope(QStringLiteral("checkProductInstall"), QStringLiteral("1001")));
        QCOMPARE(refusalCount(), before);
    }
};

QTEST_MAIN(TestHostileValues)
#include "test_hostile_values.moc"
