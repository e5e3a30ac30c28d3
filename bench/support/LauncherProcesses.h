#pragma once

// The real launcher program started by a benchmark, and what /proc tells about it and the web engine
// processes below it: CPU ticks per process and per thread, proportional set size (PSS).

#include "MainWindowTestSupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <algorithm>

namespace launcherbench {

inline QString launcherProgram()
{
    return QStringLiteral(LAUNCHER_BINARY_DIR "/app/morvupcbox");
}

// Every monthly log of the application directory, concatenated.
inline QString logText(const QString &appDir)
{
    QString text;
    QDirIterator it(appDir + QStringLiteral("/Data/logs"), {QStringLiteral("*.log")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// Starts the program in a fresh application directory with env added to the environment; returns once
// the storefront is revealed (elapsed milliseconds) or -1.
inline qint64 startLauncher(QProcess &process, const QString &appDir, const QString &apiHost,
                            const QMap<QString, QString> &env = {})
{
    QDir().mkpath(appDir);
    mwtest::writeConfig(appDir, apiHost);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LAUNCHER_APP_DIR"), appDir);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), appDir + QStringLiteral("/home-cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), appDir + QStringLiteral("/home-config"));
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(appDir);
    QElapsedTimer clock;
    clock.start();
    process.start(launcherProgram(), QStringList());
    while (clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        if (logText(appDir).contains(QStringLiteral("storefront revealed")))
            return clock.elapsed();
        QThread::msleep(5);
    }
    return -1;
}

inline void stopLauncher(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// The fields of /proc/<path>/stat after the command name (field 3 of the manual is index 0).
inline QList<QByteArray> statFields(const QString &statPath)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}

// User plus system CPU ticks from a stat file; -1 when it cannot be read.
inline qint64 ticksOf(const QString &statPath)
{
    const QList<QByteArray> fields = statFields(statPath);
    return fields.size() < 13 ? -1 : fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

struct ProcessFigures
{
    qint64 pid = 0;
    QString kind; // the program name, or the web engine process type
    qint64 ticks = 0;
};

// What a process of the launcher is: "morvupcbox", or the web engine's "--type=" (renderer, gpu-process,
// zygote, utility ...).
inline QString processKind(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> args = file.readAll().split('\0');
    for (const QByteArray &arg : args) {
        if (arg.startsWith("--type="))
            return QString::fromUtf8(arg.mid(7));
    }
    return args.isEmpty() ? QStringLiteral("?") : QFileInfo(QString::fromUtf8(args.first())).fileName();
}

// root and every process below it, root first, then by pid.
inline QList<ProcessFigures> processTree(qint64 root)
{
    QMap<qint64, qint64> parentOf;
    QMap<qint64, qint64> ticks;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        bool ok = false;
        const qint64 pid = QFileInfo(dir).fileName().toLongLong(&ok);
        if (!ok)
            continue;
        const QList<QByteArray> fields = statFields(dir + QStringLiteral("/stat"));
        if (fields.size() < 13)
            continue;
        parentOf.insert(pid, fields.at(1).toLongLong());
        ticks.insert(pid, fields.at(11).toLongLong() + fields.at(12).toLongLong());
    }
    QList<ProcessFigures> tree;
    for (auto it = ticks.cbegin(); it != ticks.cend(); ++it) {
        for (qint64 pid = it.key(); pid > 1; pid = parentOf.value(pid, 0)) {
            if (pid != root)
                continue;
            QString kind = processKind(it.key());
            // The zygote forks the renderers, which keep its command line.
            const qint64 parent = parentOf.value(it.key(), 0);
            if (kind == QLatin1String("zygote") && parent != root && processKind(parent) == kind)
                kind = QStringLiteral("renderer");
            tree << ProcessFigures{it.key(), kind, it.value()};
            break;
        }
    }
    std::stable_sort(tree.begin(), tree.end(), [root](const ProcessFigures &a, const ProcessFigures &b) {
        return (a.pid == root) > (b.pid == root);
    });
    return tree;
}

// CPU ticks of root and every process below it.
inline qint64 treeTicks(qint64 root)
{
    qint64 total = 0;
    for (const ProcessFigures &process : processTree(root))
        total += process.ticks;
    return total;
}

// Proportional set size in KiB from /proc/<pid>/smaps_rollup; -1 when unreadable.
inline qint64 pssKiB(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

struct ThreadFigures
{
    qint64 tid = 0;
    QString name;
    qint64 ticks = 0;
    qint64 wakeups = 0; // voluntary context switches: how often the thread went to sleep and woke again
};

// Every thread of pid by id.
inline QMap<qint64, ThreadFigures> threadsOf(qint64 pid)
{
    QMap<qint64, ThreadFigures> threads;
    QDirIterator it(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        ThreadFigures thread;
        thread.tid = QFileInfo(dir).fileName().toLongLong();
        thread.ticks = ticksOf(dir + QStringLiteral("/stat"));
        QFile comm(dir + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            thread.name = QString::fromUtf8(comm.readAll().trimmed());
        QFile status(dir + QStringLiteral("/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("voluntary_ctxt_switches:"))
                    thread.wakeups = line.mid(24).trimmed().toLongLong();
            }
        }
        threads.insert(thread.tid, thread);
    }
    return threads;
}

} // namespace launcherbench
