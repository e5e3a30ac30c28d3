// Windows games from the local operator service under Debian's Wine: the PE game downloads, extracts
// and starts in a prefix of its own with today's arguments and working directory; a later start keeps
// the prefix; a repair ends the running game with its prefix's Wine server; the NSIS installer installs
// silently into its prefix and its program starts; clearing a game removes its prefix and ends what runs
// in it; a prefix that cannot be made fails the start with a reason.
//
// One launcher installation serves the whole run, so every game's prefix is made once.
#include "DemoService.h"
#include "PeFixture.h"
#include "PipelineFixture.h"

#include "platform/Processes.h"
#include "platform/WineRunner.h"
#include "tasks/FileHelpers.h"
#include "tasks/WineGames.h"

#include <QElapsedTimer>

namespace {

const QString windowsGame = QStringLiteral("games/dune-walker-1.0.0.zip");
const QString windowsSetup = QStringLiteral("games/lighthouse-keeper-setup-1.0.0.exe");
const QString setupStartcmd = QStringLiteral("C:/Program Files/Lighthouse Keeper/lighthouse.exe");

// Generous: creating a prefix takes about ten seconds on an idle machine and a minute on a loaded one.
constexpr int prefixTimeoutMs = 300000;

QStringList messages;
QtMessageHandler previousHandler = nullptr;

void keepMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    messages << text;
    if (previousHandler)
        previousHandler(type, context, text);
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

QByteArray readProcFile(qint64 pid, const char *name)
{
    QFile file(QStringLiteral("/proc/%1/").arg(pid) + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "wineserver -k" or "wineserver -w": the launcher asking the prefix's server to end, or waiting for it.
bool isServerRequest(qint64 pid)
{
    const QList<QByteArray> arguments = readProcFile(pid, "cmdline").split('\0');
    return arguments.value(0).contains("wineserver") &&
           (arguments.contains(QByteArrayLiteral("-k")) || arguments.contains(QByteArrayLiteral("-w")));
}

// Live processes running in prefix (Wine's own and the game's). The launcher's own requests to the
// server are left out: between its "-k" and its "-w" the prefix is empty for a moment, and a check that
// counted them would see it empty and then not.
QList<qint64> prefixProcesses(const QString &prefix)
{
    const QByteArray wanted = "WINEPREFIX=" + QFile::encodeName(prefix);
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || readProcFile(pid, "stat").contains(") Z "))
            continue;
        if (readProcFile(pid, "environ").split('\0').contains(wanted) && !isServerRequest(pid))
            found << pid;
    }
    return found;
}

qint64 gameProcess(const QString &prefix, const QString &name = QStringLiteral("game.exe"))
{
    for (const qint64 pid : prefixProcesses(prefix)) {
        const QByteArray program = readProcFile(pid, "cmdline").split('\0').value(0);
        if (program.endsWith(QByteArray("/" + name.toUtf8())) ||
            program.endsWith(QByteArray("\\" + name.toUtf8())))
            return pid;
    }
    return 0;
}

} // namespace

class TestWineGames : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    DemoService m_demo;
    std::unique_ptr<PipelineFixture> m_launcher;
    QString m_record;

    PipelineFixture &f() { return *m_launcher; }

    QList<QJsonObject> records() const
    {
        QList<QJsonObject> out;
        QFile file(m_record);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                out << QJsonDocument::fromJson(line).object();
        }
        return out;
    }

    static QStringList arguments(const QJsonObject &record)
    {
        QStringList out;
        for (const QJsonValue &value : record.value(QStringLiteral("args")).toArray())
            out << value.toString();
        return out;
    }

    // Starts the game and waits until its program has recorded the start; returns that record.
    QJsonObject startAndWait(const QString &id, const QString &startcmd, int timeoutMs,
                             qint64 *elapsedMs = nullptr)
    {
        const int before = records().size();
        QElapsedTimer clock;
        clock.start();
        f().thread->manageThreadStartApp(id, startcmd, QStringLiteral("0"));
        const int errorsBefore = f().errors->count();
        const auto failed = [&] { return f().errors->count() > errorsBefore; };
        if (!QTest::qWaitFor([&] { return records().size() > before || failed(); }, timeoutMs) || failed())
            return QJsonObject();
        if (elapsedMs)
            *elapsedMs = clock.elapsed();
        return records().last();
    }

    QString prefix(const QString &id) const
    {
        return m_launcher->appDir + QStringLiteral("/Data/wine/") + id;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Wine links a prefix's user folders to the home folder: a home of the test's own.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        m_record = m_home.filePath(QStringLiteral("launches.jsonl"));
        qputenv("DEMO_GAME_RECORD", QFile::encodeName(m_record));
        qunsetenv("DEMO_GAME_LINGER_MS");
        previousHandler = qInstallMessageHandler(keepMessages);

        if (!platform::WineRunner::find().isInstalled())
            QSKIP("Debian's wine64 is not installed (scripts/setup installs it)");
        m_demo.setDataDir(QStringLiteral(LAUNCHER_BINARY_DIR "/wine-demo-data"));
        QString why;
        QVERIFY2(m_demo.start(4 * 1024 * 1024, &why), qPrintable(why));
        m_launcher = std::make_unique<PipelineFixture>();
    }

    void cleanupTestCase()
    {
        if (m_launcher) {
            for (const QString &id : {QStringLiteral("1007"), QStringLiteral("1008"), QStringLiteral("3001")})
                tasks::endWinePrefix(id);
            m_launcher.reset();
        }
        qInstallMessageHandler(previousHandler);
    }

    void init() { QVERIFY(m_demo.reset()); }

    void windowsGameStartsThroughWine()
    {
        const QString id = QStringLiteral("1007");
        f().createTask(id, m_demo.url(windowsGame));
        QTRY_COMPARE_WITH_TIMEOUT(f().status(id), QStringLiteral("5"), 60000);
        const QString bin = f().installDir(id) + QStringLiteral("/bin");
        QVERIFY(tasks::isWindowsProgram(bin + QStringLiteral("/game.exe")));
        QVERIFY(!QFileInfo::exists(prefix(id)));

        f().notices.clear();
        f().thread->manageThreadStartApp(id, QStringLiteral("APP_PATH/bin/game.exe"), QStringLiteral("0"));
        // The page hears "starting" at once; "started" only once Wine has set the prefix up and runs it.
        QCOMPARE(f().notices.size(), 1);
        QCOMPARE(f().notices.first().tips, QStringLiteral("zhengzaiqidong__"));
        QVERIFY(f().notices.first().showDisable);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            records().size() == 1 || f().hasNotice(id, 5, QStringLiteral("qidongshibai")), prefixTimeoutMs);
        QCOMPARE(f().errors->count(), 0);
        QTRY_COMPARE(records().size(), 1);
        qInfo() << "first start with a new prefix:" << clock.elapsed() << "ms";
        QTRY_VERIFY(f().hasNotice(id, 5, QStringLiteral("qidongyouxi")));
        QCOMPARE(f().notices.last().tips, QStringLiteral("qidongyouxi"));
        QCOMPARE(f().errors->count(), 0);

        const QJsonObject record = records().first();
        QCOMPARE(record.value(QStringLiteral("system")).toString(), QStringLiteral("windows"));
        QCOMPARE(record.value(QStringLiteral("productId")).toString(), id);
        QCOMPARE(arguments(record),
                 QStringList({QStringLiteral("channelCode=test-channel"), QStringLiteral("lang=zh"),
                              QStringLiteral("oversea=0"), QStringLiteral("productCode=c0ffee")}));
        QCOMPARE(canonical(record.value(QStringLiteral("cwd")).toString()), canonical(bin));
        QCOMPARE(canonical(record.value(QStringLiteral("program")).toString()),
                 canonical(bin + QStringLiteral("/game.exe")));
        QVERIFY(platform::WineRunner::isPrefixReady(prefix(id)));
    }

    void laterStartKeepsThePrefix()
    {
        const QString id = QStringLiteral("1007");
        QVERIFY(platform::WineRunner::isPrefixReady(prefix(id)));
        f().writeFile(QStringLiteral("Data/wine/1007/drive_c/saved-game.txt"), "level 3");
        f().login = {{QStringLiteral("uid"), QStringLiteral("10001")},
                     {QStringLiteral("token"), QStringLiteral("demotoken10001")}};
        messages.clear();
        qint64 elapsed = 0;
        const QJsonObject record =
            startAndWait(id, QStringLiteral("APP_PATH/bin/game.exe"), 120000, &elapsed);
        f().login.clear();
        qInfo() << "later start:" << elapsed << "ms";
        QCOMPARE(arguments(record),
                 QStringList({QStringLiteral("channelCode=test-channel"), QStringLiteral("lang=zh"),
                              QStringLiteral("oversea=0"), QStringLiteral("productCode=c0ffee"),
                              QStringLiteral("authToken=demotoken10001"), QStringLiteral("uid=10001"),
                              QStringLiteral("username=")}));
        QVERIFY(QFileInfo::exists(prefix(id) + QStringLiteral("/drive_c/saved-game.txt")));
        QVERIFY2(!messages.join(QLatin1Char('\n')).contains(QStringLiteral("creating wine prefix")),
                 qPrintable(messages.join(QLatin1Char('\n'))));
    }

    // Before a repair re-extracts the game, its running program and its prefix's Wine server end.
    void repairEndsTheRunningGameAndItsWineServer()
    {
        const QString id = QStringLiteral("1007");
        qputenv("DEMO_GAME_LINGER_MS", "600000");
        const QJsonObject record = startAndWait(id, QStringLiteral("APP_PATH/bin/game.exe"), 120000);
        qunsetenv("DEMO_GAME_LINGER_MS");
        QVERIFY(!record.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(gameProcess(prefix(id)) != 0, 30000);

        f().notices.clear();
        f().thread->checkLocalGameResource(id, QStringLiteral("Game 1007"), m_demo.url(windowsGame),
                                           QStringLiteral("APP_PATH/bin/game.exe"), QString(),
                                           QStringLiteral("logo.png"), QStringLiteral("0"), QString(),
                                           QStringLiteral("1"), QStringLiteral("1.0.0"));
        QVERIFY(f().hasNotice(id, 7, QString()));
        QTRY_COMPARE_WITH_TIMEOUT(gameProcess(prefix(id)), qint64(0), 15000);
        // The server ends within a second here; on a loaded machine its processes can take longer to die,
        // and "wineserver -k" only turns to SIGKILL after 10.5 s.
        QTRY_COMPARE_WITH_TIMEOUT(prefixProcesses(prefix(id)), QList<qint64>(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(f().hasNotice(id, 5, QStringLiteral("qidongyouxi")), 60000);
        QVERIFY(QFileInfo::exists(f().installDir(id) + QStringLiteral("/bin/game.exe")));
    }

    // The configuration's "gameProcess" names end a game that runs under Wine as well.
    void gameProcessNameEndsAWindowsGame()
    {
        const QString id = QStringLiteral("1007");
        // A name no other program on this machine has.
        const QString name = QStringLiteral("dune-walker-%1.exe").arg(QCoreApplication::applicationPid());
        const QString bin = f().installDir(id) + QStringLiteral("/bin/");
        QVERIFY(QFile::copy(bin + QStringLiteral("game.exe"), bin + name));
        qputenv("DEMO_GAME_LINGER_MS", "600000");
        const QJsonObject record = startAndWait(id, QStringLiteral("APP_PATH/bin/") + name, 120000);
        qunsetenv("DEMO_GAME_LINGER_MS");
        QVERIFY(!record.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(gameProcess(prefix(id), name) != 0, 30000);
        QVERIFY(platform::killProcessesByName(name));
        QTRY_COMPARE_WITH_TIMEOUT(gameProcess(prefix(id), name), qint64(0), 15000);
    }

    void installerInstallsSilentlyAndItsProgramStarts()
    {
        const QString id = QStringLiteral("1008");
        f().notices.clear();
        f().createTask(id, m_demo.url(windowsSetup), QStringLiteral("1"), QStringLiteral("1.0.0"),
                       setupStartcmd);
        QTRY_VERIFY_WITH_TIMEOUT(f().hasNotice(id, 2, QStringLiteral("zhengzaianzhuang")), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(f().status(id), QStringLiteral("5"), prefixTimeoutMs);
        // Installed means the installer and everything it left running in the prefix have ended.
        QCOMPARE(prefixProcesses(prefix(id)), QList<qint64>());
        const QString installed = prefix(id) + QStringLiteral("/drive_c/Program Files/Lighthouse Keeper");
        QVERIFY(tasks::isWindowsProgram(installed + QStringLiteral("/lighthouse.exe")));

        const QJsonObject record = startAndWait(id, setupStartcmd, 120000);
        QCOMPARE(record.value(QStringLiteral("productId")).toString(), id);
        QCOMPARE(arguments(record).size(), 4);
        QCOMPARE(canonical(record.value(QStringLiteral("cwd")).toString()), canonical(installed));
        QTRY_VERIFY(f().hasNotice(id, 5, QStringLiteral("qidongyouxi")));
    }

    // The catalogue's installcmd holds the installer's own switches.
    void installerTakesTheCataloguesSwitches()
    {
        const QString id = QStringLiteral("1008");
        const QString savePath = f().task(id).value(QStringLiteral("savePath"));
        QVERIFY(QFileInfo::exists(savePath));
        const int before = f().countNotices(id, 5, QStringLiteral("qidongyouxi"));
        f().thread->doInstallDownloadFile(id, savePath, QStringLiteral("/S /D=C:\\Games\\Lighthouse"),
                                          setupStartcmd);
        QTRY_VERIFY_WITH_TIMEOUT(f().countNotices(id, 5, QStringLiteral("qidongyouxi")) > before,
                                 prefixTimeoutMs);
        QVERIFY(
            tasks::isWindowsProgram(prefix(id) + QStringLiteral("/drive_c/Games/Lighthouse/lighthouse.exe")));
    }

    // The prefix leaves its place at once; a game still running in it ends with its Wine server, reached
    // through the moved prefix, and the prefix's files are deleted after that, off the window's thread.
    void clearingAGameRemovesItsPrefix()
    {
        QVERIFY(QFileInfo(prefix(QStringLiteral("1007"))).isDir());
        f().thread->clearGameData(QStringLiteral("1007"), false);
        QVERIFY(!QFileInfo::exists(prefix(QStringLiteral("1007"))));

        const QString id = QStringLiteral("1008");
        const QString name = QStringLiteral("lighthouse.exe");
        qputenv("DEMO_GAME_LINGER_MS", "600000");
        const QJsonObject record = startAndWait(id, setupStartcmd, 120000);
        qunsetenv("DEMO_GAME_LINGER_MS");
        QVERIFY(!record.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(gameProcess(prefix(id), name) != 0, 30000);
        QElapsedTimer clock;
        clock.start();
        f().thread->clearGameData(id, false);
        qInfo() << "clearing a running Windows game:" << clock.elapsed() << "ms";
        QVERIFY(!QFileInfo::exists(prefix(id)));

        tasks::waitForDiscards();
        QTRY_COMPARE_WITH_TIMEOUT(gameProcess(prefix(id), name), qint64(0), 15000);
        // The server ends within a second here; on a loaded machine its processes can take longer to die,
        // and "wineserver -k" only turns to SIGKILL after 10.5 s.
        QTRY_COMPARE_WITH_TIMEOUT(prefixProcesses(prefix(id)), QList<qint64>(), 30000);
        QCOMPARE(QDir(f().appDir + QStringLiteral("/Data/discarded"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void prefixThatCannotBeMadeFailsTheStart()
    {
        const QString id = QStringLiteral("3001");
        f().writeFile(QStringLiteral("Data/wine/3001"), "not a folder");
        QVERIFY(QDir().mkpath(f().installDir(id) + QStringLiteral("/bin")));
        QVERIFY(pefixture::write(f().installDir(id) + QStringLiteral("/bin/game.exe"),
                                 pefixture::image(pefixture::amd64)));
        f().notices.clear();
        f().thread->manageThreadStartApp(id, QStringLiteral("APP_PATH/bin/game.exe"), QStringLiteral("0"));
        QTRY_VERIFY_WITH_TIMEOUT(f().hasNotice(id, 5, QStringLiteral("qidongshibai")), 120000);
        QCOMPARE(f().notices.last().downSizeRate, QString::fromLatin1(tasks::tips::WinePrefixFailed));
        QVERIFY(!f().hasNotice(id, 5, QStringLiteral("qidongyouxi")));
    }
};

QTEST_GUILESS_MAIN(TestWineGames)
#include "test_wine_games.moc"
