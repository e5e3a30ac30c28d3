// Start times of the demo's Windows game (product 1007) under Wine, printed side by side with the same
// Wine commands run by hand in the same process run:
//   first start   the launcher's start with no prefix yet (it creates the prefix, then runs the game),
//                 against "wineboot --init" followed by running the game, by hand
//   later start   the launcher's start with the prefix kept and its Wine server ended (a start on another
//                 day), against running the game by hand in the same state; median of BENCH_RUNS (3) runs
// A start counts as done when the game's program has recorded its command line.
//
//   bench_wine          (needs Debian's wine64; an X display avoids Wine's complaints but is not needed)
#include "DemoService.h"

#include "core/QApi.h"
#include "platform/ApplicationDir.h"
#include "platform/WineRunner.h"
#include "store/TaskManager.h"
#include "tasks/FileHelpers.h"
#include "tasks/ManageThread.h"
#include "tasks/WineGames.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <functional>

namespace {

QTextStream out(stdout);

int recordCount(const QString &record)
{
    QFile file(record);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

// Runs the event loop until done() holds; false after timeoutMs.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

struct Launcher
{
    explicit Launcher(const QString &dir)
    {
        platform::setApplicationDir(dir);
        QFile config(dir + QStringLiteral("/config"));
        config.open(QIODevice::WriteOnly);
        config.write("{\"apiHost\":\"http://127.0.0.1:1\",\"productCode\":\"bench\",\"useHidiffz\":\"1\"}");
        config.close();
        QDir().mkpath(dir + QStringLiteral("/Data/conf"));
        api = std::make_unique<QApi>(dir);
        store = std::make_unique<TaskManager>();
        thread = std::make_unique<ManageThread>(api.get(), store.get());
        thread->setLoginReader([] { return QMap<QString, QString>(); });
        thread->start();
    }
    ~Launcher()
    {
        thread->wantManageThreadQuit();
        waitFor([this] { return thread->isFinished(); }, 60000);
        thread.reset();
        store.reset();
        api.reset();
        platform::setApplicationDir(QString());
    }
    std::unique_ptr<QApi> api;
    std::unique_ptr<TaskManager> store;
    std::unique_ptr<ManageThread> thread;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const platform::WineRunner wine = platform::WineRunner::find();
    if (!wine.isInstalled()) {
        out << "Wine is not installed (scripts/setup installs wine64)\n";
        return 1;
    }
    int runs = qEnvironmentVariableIntValue("BENCH_RUNS");
    if (runs < 1)
        runs = 3;
    QTemporaryDir home;
    QTemporaryDir appDir;
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString record = home.filePath(QStringLiteral("launches.jsonl"));
    qputenv("DEMO_GAME_RECORD", QFile::encodeName(record));

    DemoService demo;
    demo.setDataDir(QStringLiteral(LAUNCHER_BINARY_DIR "/wine-demo-data"));
    QString why;
    if (!demo.start(4 * 1024 * 1024, &why)) {
        out << "demo service did not start: " << why << "\n";
        return 1;
    }

    const QString id = QStringLiteral("1007");
    const QString startcmd = QStringLiteral("APP_PATH/bin/game.exe");
    double launcherFirst = 0;
    QList<double> launcherLater;
    QString program;
    {
        Launcher launcher(appDir.path());
        launcher.thread->createTask(id, QStringLiteral("Dune Walker"),
                                    demo.url(QStringLiteral("games/dune-walker-1.0.0.zip")), startcmd,
                                    QString(), QString(), QStringLiteral("0"), QString(), QStringLiteral("1"),
                                    QStringLiteral("1.0.0"));
        if (!waitFor(
                [&] {
                    return launcher.store->getTask(id).value(QStringLiteral("nowStatus")) ==
                           QLatin1String("5");
                },
                120000)) {
            out << "the game did not install\n";
            return 1;
        }
        program = appDir.path() + QStringLiteral("/Data/download/games/1007/install/bin/game.exe");
        const auto launcherStart = [&]() -> double {
            const int before = recordCount(record);
            QElapsedTimer clock;
            clock.start();
            launcher.thread->manageThreadStartApp(id, startcmd, QStringLiteral("0"));
            if (!waitFor([&] { return recordCount(record) > before; }, 600000))
                return -1;
            return clock.nsecsElapsed() / 1e9;
        };
        launcherFirst = launcherStart();
        for (int i = 0; i < runs; ++i) {
            tasks::endWinePrefix(id);
            launcherLater << launcherStart();
        }
        tasks::removeWinePrefix(id);
        // The prefix is deleted on a pool thread: done before its folder goes.
        tasks::waitForDiscards();
    }

    // The same Wine commands by hand, in a prefix of their own.
    const QString prefix = appDir.filePath(QStringLiteral("by-hand-prefix"));
    const auto byHand = [&](bool createPrefix) -> double {
        const int before = recordCount(record);
        QElapsedTimer clock;
        clock.start();
        if (createPrefix) {
            QProcess init;
            wine.prepareInit(init, prefix);
            init.start();
            init.waitForFinished(600000);
        }
        QProcess game;
        wine.prepare(game, prefix, false, program, {QStringLiteral("by-hand")});
        game.setWorkingDirectory(QFileInfo(program).absolutePath());
        game.start();
        if (!waitFor([&] { return recordCount(record) > before; }, 600000))
            return -1;
        const double seconds = clock.nsecsElapsed() / 1e9;
        game.waitForFinished(60000);
        return seconds;
    };
    const double handFirst = byHand(true);
    QList<double> handLater;
    for (int i = 0; i < runs; ++i) {
        wine.endPrefix(prefix);
        handLater << byHand(false);
    }
    wine.endPrefix(prefix);

    const auto row = [](const char *name, double launcher, double hand) {
        out << QString::fromLatin1(name).leftJustified(34)
            << QString::number(launcher, 'f', 2).rightJustified(10)
            << QString::number(hand, 'f', 2).rightJustified(10)
            << QString::number(hand > 0 ? launcher / hand : 0, 'f', 2).rightJustified(8) << "\n";
    };
    out << QStringLiteral("Windows game start under %1, seconds\n").arg(wine.loader(false));
    out << QString().leftJustified(34) << QStringLiteral("launcher").rightJustified(10)
        << QStringLiteral("by hand").rightJustified(10) << QStringLiteral("ratio").rightJustified(8) << "\n";
    row("first start (new prefix)", launcherFirst, handFirst);
    row(qPrintable(QStringLiteral("later start (median of %1)").arg(runs)), median(launcherLater),
        median(handLater));
    return 0;
}
