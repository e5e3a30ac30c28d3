// Figures of the launcher with its main window and storefront, printed:
//   startup   time from starting the program to the revealed storefront against the local operator
//             service, median of 5 starts
//   idle      CPU time of the whole launcher (the program and its web engine processes) over 30 s with
//             the storefront shown, in percent of one core
//   download  one 1 GiB package downloaded through a click in the storefront of the real main window,
//             against "curl -o" to the same disk (ratio = launcher rate / curl rate), best of 3
//
//   bench_startup [startup|idle|download]...   (all three when none is named)
// BENCH_PACKAGE_BYTES overrides the package size of the download run; BENCH_IDLE_SECONDS the idle span.
#include "LauncherProcesses.h"
#include "MainWindowTestSupport.h"

#include "Resources/ResourceInit.h"
#include "core/QApi.h"
#include "store/TaskManager.h"
#include "tasks/ManageThread.h"
#include "ui/CWebPage.h"
#include "ui/LoginWait.h"
#include "ui/MorvuSDKKFWinApp.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <csignal>
#include <unistd.h>

using namespace mwtest;
using namespace launcherbench;

namespace {

// Every line ends with Qt::endl, which flushes the stream, so each round's figure shows as soon as
// it is known during runs that can take minutes.
QTextStream out(stdout);

// Each of the five starts gets its own subdirectory of one temporary directory, so every start
// sees a fresh application directory and config. A failed start (startLauncher returns -1) is
// printed but kept out of the median.
void startup(const DemoService &service)
{
    QTemporaryDir root;
    QList<qint64> times;
    for (int i = 1; i <= 5; ++i) {
        QProcess process;
        const qint64 ms =
            startLauncher(process, root.filePath(QStringLiteral("run%1").arg(i)), service.apiHost());
        // The launcher is stopped before the next start so two launchers never compete for the CPU
        // or the same files.
        stopLauncher(process);
        out << QStringLiteral("startup run %1: %2 ms to the revealed storefront").arg(i).arg(ms) << Qt::endl;
        if (ms >= 0)
            times << ms;
    }
    // The median is the element at size/2 of the sorted times: with five times that is the third,
    // and with four (one failed start) it is index 2, the upper of the middle two.
    std::sort(times.begin(), times.end());
    // When every start failed, no median line is printed at all.
    if (!times.isEmpty())
        out << QStringLiteral("startup median: %1 ms").arg(times.at(times.size() / 2)) << Qt::endl;
}

void idle(const DemoService &service)
{
    QTemporaryDir root;
    QProcess process;
    // A launcher whose storefront never showed is still stopped, because startLauncher also
    // returns -1 on its 60 s timeout while the process runs on.
    if (startLauncher(process, root.filePath(QStringLiteral("idle")), service.apiHost()) < 0) {
        out << "idle: the storefront did not show" << Qt::endl;
        stopLauncher(process);
        return;
    }
    QThread::sleep(5); // past the page's own start-up work
    // A BENCH_IDLE_SECONDS that is not a number reads as 0, which gives a measuring span of about
    // zero seconds.
    const int seconds = qEnvironmentVariableIsSet("BENCH_IDLE_SECONDS")
                            ? qEnvironmentVariableIntValue("BENCH_IDLE_SECONDS")
                            : 30;
    // treeTicks sums the user and system ticks of the launcher and every process below it, so the
    // difference of two readings is the CPU spent by the whole tree over the span.
    const qint64 before = treeTicks(process.processId());
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const qint64 used = treeTicks(process.processId()) - before;
    // Ticks become CPU seconds by dividing by the kernel's ticks per second: for example, 150
    // ticks at 100 per second is 1.50 s, and over a 30.0 s wall span that is 5.00 % of one core.
    const double cpu = double(used) / sysconf(_SC_CLK_TCK);
    // The wall span is measured rather than taken from seconds, because the sleep can last longer
    // than asked.
    const double wall = clock.elapsed() / 1000.0;
    out << QStringLiteral("idle: %1 s CPU over %2 s = %3 % of one core (program and web engine processes)")
               .arg(cpu, 0, 'f', 2)
               .arg(wall, 0, 'f', 1)
               .arg(100.0 * cpu / wall, 0, 'f', 2)
        << Qt::endl;
    stopLauncher(process);
}

void download()
{
    // The default package size is 1 << 30 = 1073741824 bytes (1 GiB); BENCH_PACKAGE_BYTES replaces
    // it as a plain byte count.
    const qint64 bigSize = qEnvironmentVariableIsSet("BENCH_PACKAGE_BYTES")
                               ? qEnvironmentVariable("BENCH_PACKAGE_BYTES").toLongLong()
                               : qint64(1) << 30;
    DemoService service;
    out << "download: preparing a package of " << bigSize << " bytes ..." << Qt::endl;
    // The data directory's name carries the size, so packages of different sizes get separate
    // directories.
    if (!service.start(bigSize,
                       QStringLiteral(LAUNCHER_BINARY_DIR "/demo-bench-data-") + QString::number(bigSize))) {
        out << "download: the service did not start" << Qt::endl;
        return;
    }
    QTemporaryDir dir;
    // The config, the application directory and the resources are set up before the main window is
    // built in this same process.
    writeConfig(dir.path(), service.apiHost());
    useApplicationDir(dir.path());
    resources::init();

    auto *window = new MorvuSDKKFWinApp;
    window->loadMainPage(QString(), QString());
    window->show();
    // The wait is up to 60 s for the window to be fully opaque with its wait screen hidden, then
    // up to 30 s for the page's ready flag, so the card that the click needs exists.
    QTest::qWaitFor(
        [&] { return window->windowOpacity() == 1.0 && !window->waitScreenWindow()->isVisible(); }, 60000);
    waitForJs(window->mainView()->page(), QStringLiteral("document.body.dataset.ready === '1'"), 30000);

    // The notices pass quickly from downloaded (2) to extracting and installed: the first 2 is kept.
    int lastStatus = -1;
    QElapsedTimer clock;
    qint64 downloadedAt = -1;
    // The window is the connection's context, so the lambda stops being called once the window is
    // deleted. Either status 2 or 3 ends the timing, whichever comes first after the click.
    QObject::connect(window->taskManager(), &ManageThread::updateDownloadTaskStatus, window,
                     [&](QString, QString id, int status, QString, QString, QString, bool, QString) {
                         if (id != QLatin1String("1002"))
                             return;
                         if (status != lastStatus && qEnvironmentVariableIsSet("BENCH_TRACE"))
                             out << "  status " << status << " at " << clock.elapsed() << " ms" << Qt::endl;
                         lastStatus = status;
                         if ((status == 2 || status == 3) && downloadedAt < 0)
                             downloadedAt = clock.elapsed();
                     });
    QTemporaryDir curlDir;
    const QString url = service.apiHost() + QStringLiteral("/download/games/dragon-realm-2.3.0.zip");
    double best = 0, bestCurl = 0;
    for (int round = 1; round <= 3; ++round) {
        // sync writes out earlier dirty pages so they are not flushed during the timed download.
        QProcess::execute(QStringLiteral("sync"), {});
        // Both markers are reset so the lambda's first-seen check works again in this round, and
        // the clock restarts so downloadedAt counts from the click.
        lastStatus = -1;
        downloadedAt = -1;
        clock.start();
        runJs(window->mainView()->page(),
              QStringLiteral("document.querySelector('#card-1002 .btn.main').click()"));
        QTest::qWaitFor([&] { return downloadedAt >= 0; }, 900000);
        const double seconds = downloadedAt / 1000.0;
        // The rate comes from the size of the saved file: for example, 1073741824 bytes in 8.00 s
        // is 1024.0 MiB / 8 = 128.0 MiB/s.
        const QString savePath =
            TaskManager::instance()->getTask(QStringLiteral("1002")).value(QStringLiteral("savePath"));
        const qint64 bytes = QFileInfo(savePath).size();
        const double rate = bytes / seconds / 1048576.0;
        out << QStringLiteral("download round %1: launcher %2 MiB in %3 s = %4 MiB/s")
                   .arg(round)
                   .arg(bytes / 1048576.0, 0, 'f', 1)
                   .arg(seconds, 0, 'f', 2)
                   .arg(rate, 0, 'f', 1)
            << Qt::endl;
        // Let the installation finish, then forget the game for the next round.
        QTest::qWaitFor([&] { return lastStatus == 5 || lastStatus == 9 || lastStatus == 3; }, 900000);
        // The game is removed from the launcher, from disk and from the page's card, then 1200 ms
        // pass, so the next round's click starts a new download.
        emit window->deleteMyGame(QStringLiteral("1002"));
        QDir(dir.filePath(QStringLiteral("Data/download/games/1002"))).removeRecursively();
        runJs(window->mainView()->page(), QStringLiteral("resetGameDownload('1002')"));
        QTest::qWait(1200);

        const QString curlFile = curlDir.filePath(QStringLiteral("curl-package.zip"));
        QProcess::execute(QStringLiteral("sync"), {});
        QElapsedTimer curlClock;
        curlClock.start();
        // The curl time includes starting the process, and the rate uses the size of the written
        // file.
        QProcess::execute(QStringLiteral("curl"),
                          {QStringLiteral("-s"), QStringLiteral("-o"), curlFile, url});
        const double curlSeconds = curlClock.elapsed() / 1000.0;
        const double curlRate = QFileInfo(curlFile).size() / curlSeconds / 1048576.0;
        QFile::remove(curlFile);
        out << QStringLiteral("download round %1: curl -o  %2 MiB/s   ratio %3")
                   .arg(round)
                   .arg(curlRate, 0, 'f', 1)
                   .arg(rate / curlRate, 0, 'f', 2)
            << Qt::endl;
        // The launcher's best and curl's best are kept separately, so the final ratio can pair
        // rates from different rounds.
        best = qMax(best, rate);
        bestCurl = qMax(bestCurl, curlRate);
    }
    out << QStringLiteral("download best: launcher %1 MiB/s, curl %2 MiB/s, ratio %3 (target >= 0.85)")
               .arg(best, 0, 'f', 1)
               .arg(bestCurl, 0, 'f', 1)
               .arg(best / bestCurl, 0, 'f', 2)
        << Qt::endl;
    // The window is deleted while the service, declared earlier in this function, is still
    // running.
    delete window;
}

} // namespace

// Startup and idle share one service started with its defaults and stopped when that block ends;
// download starts its own service with the large package. Only a failure of the shared service
// returns 1.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList which = app.arguments().mid(1);
    if (which.isEmpty())
        which = QStringList{QStringLiteral("startup"), QStringLiteral("idle"), QStringLiteral("download")};
    if (which.contains(QStringLiteral("startup")) || which.contains(QStringLiteral("idle"))) {
        DemoService service;
        if (!service.start()) {
            out << "the demo service did not start" << Qt::endl;
            return 1;
        }
        if (which.contains(QStringLiteral("startup")))
            startup(service);
        if (which.contains(QStringLiteral("idle")))
            idle(service);
    }
    if (which.contains(QStringLiteral("download")))
        download();
    return 0;
}
