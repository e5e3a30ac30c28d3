// What the launcher costs a player who installs a big game and leaves the launcher in the tray, printed
// side by side in one run:
//   rest   the real program with its storefront shown: CPU of every launcher process (the program and its
//          web engine processes) over 60 s, per process and in total (goal: under 0.3 % of one core), the
//          busiest threads of the program with their wake-ups, and the PSS of every process and in total
//          (goal: at most 250 MiB)
//   road   one 1 GiB package through a click in the storefront of the real main window until the game is
//          playable (status 5): the longest stall of the GUI thread meanwhile, from a 10 ms event-loop
//          probe (goal: under 50 ms) with how long the thread ran and waited for a processor during it,
//          and the time from the click to playable against "curl -o" plus "7z x" of the same package
//          back to back (goal: ratio at most 1.05), and against the same with "md5sum" between them,
//          since the launcher checks the package's MD5 and curl does not, and the least time the
//          launcher's processor time alone needs on this machine's cores; the package comes from nginx
//          (Debian's, on a loopback port, serving the demo data's files/ as the operator's file host) for
//          the launcher and for curl alike, or from the demo service when nginx cannot start
//
//   bench_footprint [rest|road]...   (both when none is named)
// BENCH_PACKAGE_BYTES overrides the package size, BENCH_IDLE_SECONDS the 60 s rest span,
// BENCH_SETTLE_SECONDS the 10 s the storefront gets for its own start-up work before the rest span and
// BENCH_ROAD_ROUNDS the 3 rounds of the road and BENCH_ROAD_SETTLE_SECONDS the 8 s before each run by hand.
#include "LauncherProcesses.h"
#include "LocalNginx.h"
#include "MainWindowTestSupport.h"

#include "Resources/ResourceInit.h"
#include "core/EventLoopProbe.h"
#include "store/TaskManager.h"
#include "tasks/ManageThread.h"
#include "ui/CWebPage.h"
#include "ui/LoginWait.h"
#include "ui/MorvuSDKKFWinApp.h"
#include "ui/RenderingBackend.h"
#include "ui/WebEngineSwitches.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

using namespace mwtest;
using namespace launcherbench;

namespace {

QTextStream out(stdout);

int secondsFromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

qint64 packageBytes()
{
    return qEnvironmentVariableIsSet("BENCH_PACKAGE_BYTES")
               ? qEnvironmentVariable("BENCH_PACKAGE_BYTES").toLongLong()
               : qint64(1) << 30;
}

QString percent(double part, double whole)
{
    return QString::number(whole > 0 ? 100.0 * part / whole : 0.0, 'f', 3);
}

QString mib(qint64 kib)
{
    return QString::number(kib / 1024.0, 'f', 1);
}

void rest(const DemoService &service)
{
    QTemporaryDir root;
    QProcess process;
    if (startLauncher(process, root.filePath(QStringLiteral("rest")), service.apiHost()) < 0) {
        out << "rest: the storefront did not show" << Qt::endl;
        stopLauncher(process);
        return;
    }
    const qint64 pid = process.processId();
    QThread::sleep(static_cast<unsigned long>(secondsFromEnvironment("BENCH_SETTLE_SECONDS", 10)));

    const QList<ProcessFigures> before = processTree(pid);
    const QMap<qint64, ThreadFigures> threadsBefore = threadsOf(pid);
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(static_cast<unsigned long>(secondsFromEnvironment("BENCH_IDLE_SECONDS", 60)));
    const QList<ProcessFigures> after = processTree(pid);
    const QMap<qint64, ThreadFigures> threadsAfter = threadsOf(pid);
    const double wall = clock.elapsed() / 1000.0;
    const double tick = double(sysconf(_SC_CLK_TCK));

    QMap<qint64, qint64> startTicks;
    for (const ProcessFigures &p : before)
        startTicks.insert(p.pid, p.ticks);
    out << QStringLiteral("rest: %1 launcher processes, CPU over %2 s and PSS at its end")
               .arg(after.size())
               .arg(wall, 0, 'f', 1)
        << Qt::endl;
    out << QStringLiteral("  %1  %2  %3  %4")
               .arg(QStringLiteral("pid"), 8)
               .arg(QStringLiteral("process"), -16)
               .arg(QStringLiteral("CPU % of a core"), 16)
               .arg(QStringLiteral("PSS MiB"), 9)
        << Qt::endl;
    double totalCpu = 0;
    qint64 totalPss = 0;
    for (const ProcessFigures &p : after) {
        const double cpu = (p.ticks - startTicks.value(p.pid, p.ticks)) / tick;
        const qint64 pss = pssKiB(p.pid);
        totalCpu += cpu;
        totalPss += qMax<qint64>(0, pss);
        out << QStringLiteral("  %1  %2  %3  %4")
                   .arg(p.pid, 8)
                   .arg(p.kind, -16)
                   .arg(percent(cpu, wall), 16)
                   .arg(mib(pss), 9)
            << Qt::endl;
    }
    out << QStringLiteral("  %1  %2  %3  %4")
               .arg(QStringLiteral("all"), 8)
               .arg(QStringLiteral("total"), -16)
               .arg(percent(totalCpu, wall), 16)
               .arg(mib(totalPss), 9)
        << Qt::endl;

    out << "rest: threads of the program that ran (CPU % of a core, wake-ups per second)" << Qt::endl;
    for (const ThreadFigures &t : threadsAfter) {
        const ThreadFigures start = threadsBefore.value(t.tid, t);
        const qint64 ticks = t.ticks - start.ticks;
        const qint64 wakeups = t.wakeups - start.wakeups;
        if (ticks <= 0 && wakeups < wall)
            continue;
        out << QStringLiteral("  %1  %2  %3  %4/s")
                   .arg(t.tid, 8)
                   .arg(t.tid == pid ? QStringLiteral("GUI thread") : t.name, -16)
                   .arg(percent(ticks / tick, wall), 8)
                   .arg(wakeups / wall, 0, 'f', 1)
            << Qt::endl;
    }
    out << QStringLiteral("rest summary: CPU %1 % of one core (goal < 0.3 %), PSS %2 MiB (goal <= 250 MiB)")
               .arg(percent(totalCpu, wall), mib(totalPss))
        << Qt::endl;
    stopLauncher(process);
}

// CPU seconds of the children this process has waited for (the archivers, curl).
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU ticks of this process and its web engine processes, without the demo service's.
qint64 launcherTicks()
{
    qint64 total = 0;
    for (const ProcessFigures &p : processTree(getpid())) {
        if (!p.kind.startsWith(QLatin1String("python")))
            total += p.ticks;
    }
    return total;
}

// Runs program with args and returns the elapsed seconds (-1 when it failed).
double timed(const QString &program, const QStringList &args)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, args);
    if (!process.waitForFinished(1800000) || process.exitCode() != 0)
        return -1;
    return clock.elapsed() / 1000.0;
}

struct LauncherRun
{
    double seconds = 0;
    double cpu = 0;
    int endStatus = -1;
    int longestStallMs = 0;
    double stallEnd = 0;
    int probeTicks = 0;
    int stallRunningMs = -1; // over the longest stall: the GUI thread on a processor
    int stallWaitingMs = -1; // and ready to run but without one
    QStringList stages;      // every change of status with its time since the click
};

// One click in the storefront of a fresh main window, in a directory of its own, until status 5.
LauncherRun launcherRoad(const QString &apiHost)
{
    QTemporaryDir dir;
    writeConfig(dir.path(), apiHost);
    useApplicationDir(dir.path());
    resources::init();

    auto *window = new MorvuSDKKFWinApp;
    window->loadMainPage(QString(), QString());
    window->show();
    (void)QTest::qWaitFor(
        [&] { return window->windowOpacity() == 1.0 && !window->waitScreenWindow()->isVisible(); }, 60000);
    waitForJs(window->mainView()->page(), QStringLiteral("document.body.dataset.ready === '1'"), 30000);
    QTest::qWait(2000);

    LauncherRun run;
    int lastStatus = -1;
    bool allBytesIn = false;
    QElapsedTimer clock;
    QObject::connect(
        window->taskManager(), &ManageThread::updateDownloadTaskStatus, window,
        [&](QString, QString id, int status, QString, QString rate, QString, bool, QString) {
            if (id != QLatin1String("1002"))
                return;
            // The last byte is in before the package is verified and the status moves on.
            if (status == 1 && rate.startsWith(QLatin1String("100")) && !allBytesIn) {
                allBytesIn = true;
                run.stages << QStringLiteral("all bytes in at %1 s").arg(clock.elapsed() / 1000.0, 0, 'f', 2);
            }
            if (status == lastStatus)
                return;
            lastStatus = status;
            run.stages << QStringLiteral("%1 at %2 s").arg(status).arg(clock.elapsed() / 1000.0, 0, 'f', 2);
        });

    EventLoopProbe probe(10);
    probe.setLogThreshold(40);
    QProcess::execute(QStringLiteral("sync"), {});
    const qint64 ticksBefore = launcherTicks();
    const double childrenBefore = childrenCpuSeconds();
    probe.start();
    clock.start();
    runJs(window->mainView()->page(),
          QStringLiteral("document.querySelector('#card-1002 .btn.main').click()"));
    // A plain event loop, as the program runs, so the probe sees the window's thread as a player's.
    QEventLoop untilDone;
    QTimer doneCheck;
    QObject::connect(&doneCheck, &QTimer::timeout, &untilDone, [&] {
        if (lastStatus == 5 || lastStatus == 9 || lastStatus == 3 || clock.elapsed() > 1800000)
            untilDone.quit();
    });
    doneCheck.start(20);
    untilDone.exec();
    run.seconds = clock.elapsed() / 1000.0;
    probe.stop();
    run.cpu = (launcherTicks() - ticksBefore) / double(sysconf(_SC_CLK_TCK)) + childrenCpuSeconds() -
              childrenBefore;
    run.endStatus = lastStatus;
    run.longestStallMs = int(probe.longestStallMs());
    run.stallEnd = probe.longestStallEndMs() / 1000.0;
    run.probeTicks = int(probe.ticks());
    run.stallRunningMs = int(probe.longestStallRunningMs());
    run.stallWaitingMs = int(probe.longestStallWaitingMs());
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return run;
}

const char resultMark[] = "road round result: ";

// Runs launcherRoad in this process and prints its figures on one line for the parent's road().
int launcherRoadHere(const QString &apiHost)
{
    const LauncherRun run = launcherRoad(apiHost);
    const QJsonObject figures{{QStringLiteral("seconds"), run.seconds},
                              {QStringLiteral("cpu"), run.cpu},
                              {QStringLiteral("endStatus"), run.endStatus},
                              {QStringLiteral("stall"), run.longestStallMs},
                              {QStringLiteral("stallEnd"), run.stallEnd},
                              {QStringLiteral("ticks"), run.probeTicks},
                              {QStringLiteral("stallRunning"), run.stallRunningMs},
                              {QStringLiteral("stallWaiting"), run.stallWaitingMs},
                              {QStringLiteral("stages"), QJsonArray::fromStringList(run.stages)}};
    out << resultMark << QJsonDocument(figures).toJson(QJsonDocument::Compact) << Qt::endl;
    return 0;
}

// Each round's launcher is a program of its own, started fresh as a player starts it: a second main
// window in one process would share the first one's state.
LauncherRun launcherRoadInChild(const QString &apiHost)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("road-round"), apiHost});
    LauncherRun run;
    if (!child.waitForFinished(1900000))
        return run;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.startsWith(resultMark))
            continue;
        const QJsonObject figures = QJsonDocument::fromJson(line.mid(int(qstrlen(resultMark)))).object();
        run.seconds = figures.value(QStringLiteral("seconds")).toDouble();
        run.cpu = figures.value(QStringLiteral("cpu")).toDouble();
        run.endStatus = figures.value(QStringLiteral("endStatus")).toInt(-1);
        run.longestStallMs = figures.value(QStringLiteral("stall")).toInt();
        run.stallEnd = figures.value(QStringLiteral("stallEnd")).toDouble();
        run.probeTicks = figures.value(QStringLiteral("ticks")).toInt();
        run.stallRunningMs = figures.value(QStringLiteral("stallRunning")).toInt(-1);
        run.stallWaitingMs = figures.value(QStringLiteral("stallWaiting")).toInt(-1);
        for (const QJsonValue &stage : figures.value(QStringLiteral("stages")).toArray())
            run.stages << stage.toString();
    }
    return run;
}

// Whether the longest stall was work on the GUI thread or the machine's load: the thread's own time
// over the stall's span (the span includes the probe's interval, in which the thread normally sleeps).
QString stallBreakdown(const LauncherRun &run)
{
    if (run.stallRunningMs < 0 || run.stallWaitingMs < 0)
        return QString();
    return QStringLiteral("; over it the thread ran %1 ms and waited %2 ms for a processor")
        .arg(run.stallRunningMs)
        .arg(run.stallWaitingMs);
}

struct ByHandRun
{
    double curl = 0;
    double md5sum = 0;
    double sevenZip = 0;
    double cpu = 0;
    double seconds() const { return curl + sevenZip; }
    double checkedSeconds() const { return curl + md5sum + sevenZip; }
};

// The same package the same way by hand, from the same host, into the same disk.
ByHandRun byHandRoad(const QString &packageHost)
{
    const QString url = packageHost + QStringLiteral("/download/games/dragon-realm-2.3.0.zip");
    QTemporaryDir byHand;
    const QString package = byHand.filePath(QStringLiteral("package.zip"));
    ByHandRun run;
    // Back to back like the launcher: the archiver starts while the download is still being written back.
    QProcess::execute(QStringLiteral("sync"), {});
    const double cpuBefore = childrenCpuSeconds();
    run.curl = timed(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), package, url});
    // The launcher checks the package's MD5 (the storefront gives it); curl does not. Timed apart, so the
    // goal's comparison stays curl plus 7z and the check's share is seen.
    run.md5sum = timed(QStringLiteral("md5sum"), {package});
    run.sevenZip =
        timed(QStringLiteral("7z"),
              {QStringLiteral("x"), package,
               QStringLiteral("-o") + byHand.filePath(QStringLiteral("install")), QStringLiteral("-aoa")});
    run.cpu = childrenCpuSeconds() - cpuBefore;
    return run;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(values.size() / 2);
}

QString ratio(double part, double whole)
{
    return QString::number(whole > 0 ? part / whole : 0.0, 'f', 3);
}

// Rounds of the launcher and of the same by hand, one after the other, since the disk's write-back makes
// single runs of either vary by a second; each round's ratio is printed, and the median of them.
void road(const DemoService &service, const QString &packageHost)
{
    const int rounds = secondsFromEnvironment("BENCH_ROAD_ROUNDS", 3);
    out << QStringLiteral("road: %1 MiB package, %2 rounds")
               .arg(packageBytes() / 1048576.0, 0, 'f', 1)
               .arg(rounds)
        << Qt::endl;
    QList<double> ratios;
    QList<double> checkedRatios;
    int worstStall = 0;
    // Not counted: every launcher round then follows a run by hand that has just freed its 2 GiB of files,
    // as the later ones do. Without it the first round alone writes into memory left untouched since the
    // package was built, which costs this virtual machine up to a second more per GiB.
    (void)byHandRoad(packageHost);
    for (int round = 1; round <= rounds; ++round) {
        const LauncherRun launcher = launcherRoadInChild(service.apiHost());
        // Memory freed a moment ago (the launcher's files went with its directory) is quicker to fill
        // again than memory long free: on a virtual machine that hands free memory back to its host, by
        // about 2 s per GiB. The by-hand run waits as long as the launcher's window takes to start before
        // its click, so both write into memory alike.
        QThread::sleep(static_cast<unsigned long>(secondsFromEnvironment("BENCH_ROAD_SETTLE_SECONDS", 8)));
        const ByHandRun byHand = byHandRoad(packageHost);
        worstStall = qMax(worstStall, launcher.longestStallMs);
        ratios << (byHand.seconds() > 0 ? launcher.seconds / byHand.seconds() : 0.0);
        checkedRatios << (byHand.checkedSeconds() > 0 ? launcher.seconds / byHand.checkedSeconds() : 0.0);
        out << QStringLiteral("round %1: end status %2").arg(round).arg(launcher.endStatus) << Qt::endl;
        out << QStringLiteral("  GUI thread: longest stall %1 ms, ending %2 s after the click, over %3 probe "
                              "ticks (goal < 50 ms)%4")
                   .arg(launcher.longestStallMs)
                   .arg(launcher.stallEnd, 0, 'f', 2)
                   .arg(launcher.probeTicks)
                   .arg(stallBreakdown(launcher))
            << Qt::endl;
        out << QStringLiteral("  statuses: ") << launcher.stages.join(QStringLiteral(", ")) << Qt::endl;
        // Even with every core busy from the click to the end, the launcher's processor time alone needs
        // this long; above 1.05 the goal cannot be met on this machine, however the work is scheduled.
        const double fewestSeconds = launcher.cpu / qMax(1, QThread::idealThreadCount());
        out << QStringLiteral(
                   "  CPU used: launcher %1 s (its processes and the archiver) | curl -o, md5sum and "
                   "7z x %2 s; on %3 cores the launcher's alone takes at least %4 s, ratio %5")
                   .arg(launcher.cpu, 0, 'f', 2)
                   .arg(byHand.cpu, 0, 'f', 2)
                   .arg(QThread::idealThreadCount())
                   .arg(fewestSeconds, 0, 'f', 2)
                   .arg(ratio(fewestSeconds, byHand.seconds()))
            << Qt::endl;
        out << QStringLiteral(
                   "  click to playable: launcher %1 s | curl -o %2 s + 7z x %3 s = %4 s | ratio %5 "
                   "(goal <= 1.05)")
                   .arg(launcher.seconds, 0, 'f', 2)
                   .arg(byHand.curl, 0, 'f', 2)
                   .arg(byHand.sevenZip, 0, 'f', 2)
                   .arg(byHand.seconds(), 0, 'f', 2)
                   .arg(ratio(launcher.seconds, byHand.seconds()))
            << Qt::endl;
        out << QStringLiteral(
                   "  with the MD5 check by hand too: curl -o + md5sum %1 s + 7z x = %2 s | ratio %3")
                   .arg(byHand.md5sum, 0, 'f', 2)
                   .arg(byHand.checkedSeconds(), 0, 'f', 2)
                   .arg(ratio(launcher.seconds, byHand.checkedSeconds()))
            << Qt::endl;
    }
    out << QStringLiteral("road summary: longest GUI stall %1 ms (goal < 50 ms); click to playable, median "
                          "ratio %2 to curl -o + 7z x (goal <= 1.05), %3 with md5sum between them")
               .arg(worstStall)
               .arg(median(ratios), 0, 'f', 3)
               .arg(median(checkedRatios), 0, 'f', 3)
        << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    // The road runs the main window in this process: its pages are drawn as the program draws them.
    webengine::applyLauncherSwitches();
    QApplication app(argc, argv);
    const bool software = webengine::chooseRenderingBackend();
    out << "pages composed " << (software ? "in software" : "through OpenGL")
        << " (QT_QUICK_BACKEND=software or =\"\" chooses)" << Qt::endl;
    QStringList which = app.arguments().mid(1);
    if (which.size() == 2 && which.first() == QLatin1String("road-round"))
        return launcherRoadHere(which.at(1));
    if (which.isEmpty())
        which = QStringList{QStringLiteral("rest"), QStringLiteral("road")};
    const qint64 bigSize = packageBytes();
    const QString dataDir =
        QStringLiteral(LAUNCHER_BINARY_DIR "/demo-bench-data-") + QString::number(bigSize);
    // The packages come from nginx, as an operator serves them from a file host: the road then compares
    // the launcher and curl against a real file server, and the service's own work stays out of it.
    testnginx::LocalNginx files;
    QString why;
    QStringList serviceArgs;
    if (files.start(QStringLiteral("location /download/ { alias %1/files/; }").arg(dataDir), &why)) {
        serviceArgs << QStringLiteral("--files-base") << files.base();
        out << "packages served by nginx at " << files.base() << Qt::endl;
    } else {
        out << "packages served by the demo service: " << why << Qt::endl;
    }
    DemoService service;
    out << "preparing a package of " << bigSize << " bytes ..." << Qt::endl;
    if (!service.start(bigSize, dataDir, serviceArgs)) {
        out << "the demo service did not start" << Qt::endl;
        return 1;
    }
    const QString packageHost = serviceArgs.isEmpty() ? service.apiHost() : files.base();
    for (const QString &name : which) {
        if (name == QLatin1String("rest"))
            rest(service);
        else if (name == QLatin1String("road"))
            road(service, packageHost);
        else
            out << "unknown part " << name << Qt::endl;
    }
    return 0;
}
