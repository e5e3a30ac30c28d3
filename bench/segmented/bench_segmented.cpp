// Download time of one package over several connections, printed side by side with aria2c and curl in the
// same run:
//   limited    nginx from Debian on a loopback port with "limit_rate 25m" (each connection capped, as many
//              package servers do): the launcher with 4 connections, "aria2c -x4 -s4 -k1M", "curl -o";
//              goal: the launcher within 1.1 x aria2c's time
//   unlimited  the same file without a limit: the launcher with 4 connections against the launcher with one;
//              goal: 4 connections at least 0.95 x the rate of one
//
//   bench_segmented [limited|unlimited]...   (both when none is named)
// BENCH_PACKAGE_BYTES overrides the 512 MiB package; BENCH_ROUNDS the number of rounds (best one counts).
// nginx runs on its own configuration in a temporary directory and is stopped at the end.
#include "LocalNginx.h"

#include "core/QApi.h"
#include "platform/ApplicationDir.h"
#include "store/TaskManager.h"
#include "tasks/ManageThread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <memory>
#include <random>

#include <unistd.h>

namespace {

QTextStream out(stdout);
// An Android package: once downloaded it waits for a phone, so nothing else loads the machine.
const QString packageName = QStringLiteral("package-512.apk");

void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

QByteArray md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&file);
    return hash.result().toHex();
}

// Incompressible bytes, so nothing on the way can shrink the transfer.
bool writePackage(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::mt19937_64 random(15);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    for (qint64 written = 0; written < size;) {
        auto *words = reinterpret_cast<quint64 *>(block.data());
        for (int i = 0; i < block.size() / 8; ++i)
            words[i] = random();
        const qint64 n = qMin<qint64>(block.size(), size - written);
        if (file.write(block.constData(), n) != n)
            return false;
        written += n;
    }
    return true;
}

QString packageUrl(const testnginx::LocalNginx &nginx, const QString &location)
{
    return nginx.base() + QLatin1Char('/') + location + QLatin1Char('/') + packageName;
}

// A launcher installation in a temporary directory with a running task manager.
struct Launcher
{
    explicit Launcher(int connections)
    {
        platform::setApplicationDir(dir.path());
        QFile config(dir.filePath(QStringLiteral("config")));
        config.open(QIODevice::WriteOnly);
        config.write("{\"apiHost\":\"http://127.0.0.1:1\"}");
        config.close();
        QDir().mkpath(dir.filePath(QStringLiteral("Data/conf")));
        api = std::make_unique<QApi>(dir.path());
        api->setSystemConfValue(QStringLiteral("downloadConnections"), QString::number(connections));
        store = std::make_unique<TaskManager>();
        thread = std::make_unique<ManageThread>(api.get(), store.get());
        QObject::connect(thread.get(), &ManageThread::updateDownloadTaskStatus,
                         [this](QString, QString, int status, QString, QString, QString, bool, QString) {
                             if (status == 2 && !downloaded.isValid())
                                 downloaded.start();
                             if (status == 3)
                                 failed = true;
                         });
        thread->start();
    }
    ~Launcher()
    {
        thread->wantManageThreadQuit();
        QElapsedTimer clock;
        clock.start();
        while (!thread->isFinished() && clock.elapsed() < 60000)
            spin(20);
        thread.reset();
        store.reset();
        api.reset();
        platform::setApplicationDir(QString());
    }

    // Seconds until the package is downloaded (before it is unpacked); -1 when it failed.
    double download(const QString &url, QString *savePath)
    {
        QElapsedTimer clock;
        clock.start();
        // An Android package: after the download nothing else runs in this process.
        thread->createTask(QStringLiteral("2001"), QStringLiteral("Bench"), url, QString(), QString(),
                           QString(), QStringLiteral("1"), QStringLiteral("bench.package"),
                           QStringLiteral("1"), QStringLiteral("1.0"));
        while (!downloaded.isValid() && !failed && clock.elapsed() < 900000)
            spin(2);
        *savePath = store->getTask(QStringLiteral("2001")).value(QStringLiteral("savePath"));
        if (!downloaded.isValid())
            return -1;
        return (clock.elapsed() - downloaded.elapsed()) / 1000.0;
    }

    QTemporaryDir dir;
    std::unique_ptr<QApi> api;
    std::unique_ptr<TaskManager> store;
    std::unique_ptr<ManageThread> thread;
    QElapsedTimer downloaded;
    bool failed = false;
};

struct Context
{
    QString root;
    QByteArray md5;
    qint64 size = 0;
    int rounds = 2;
    testnginx::LocalNginx *nginx = nullptr;
};

// Writes to a fresh file on the same disk as the launcher's; each run starts with the previous file's
// pages written back, so none pays for another.
double runLauncher(const Context &c, const QString &url, int connections)
{
    QProcess::execute(QStringLiteral("sync"), {});
    Launcher launcher(connections);
    QString savePath;
    const double seconds = launcher.download(url, &savePath);
    if (seconds < 0 || md5Of(savePath) != c.md5) {
        out << "  the launcher's package is wrong or missing (" << savePath << ")" << Qt::endl;
        return -1;
    }
    return seconds;
}

double runTool(const Context &c, const QString &program, const QStringList &arguments, const QString &file)
{
    QFile::remove(file);
    QProcess::execute(QStringLiteral("sync"), {});
    QElapsedTimer clock;
    clock.start();
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(900000) || tool.exitCode() != 0) {
        out << "  " << program << " failed: " << tool.readAllStandardError() << Qt::endl;
        return -1;
    }
    const double seconds = clock.elapsed() / 1000.0;
    const bool same = md5Of(file) == c.md5;
    QFile::remove(file);
    if (!same) {
        out << "  " << program << "'s file differs" << Qt::endl;
        return -1;
    }
    return seconds;
}

double best(double a, double b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return qMin(a, b);
}

QString figure(double seconds)
{
    return seconds < 0 ? QStringLiteral("failed") : QString::number(seconds, 'f', 2) + QStringLiteral(" s");
}

QString ratio(double a, double b)
{
    return a > 0 && b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-");
}

void limited(const Context &c)
{
    QTemporaryDir toolDir;
    const QString file = toolDir.filePath(QStringLiteral("tool-package.zip"));
    const QString url = packageUrl(*c.nginx, QStringLiteral("limited"));
    double launcher = -1, aria = -1, curl = -1;
    for (int round = 1; round <= c.rounds; ++round) {
        const double l = runLauncher(c, url, 4);
        const double a =
            runTool(c, QStringLiteral("aria2c"),
                    {QStringLiteral("-x4"), QStringLiteral("-s4"), QStringLiteral("-k1M"),
                     QStringLiteral("-q"), QStringLiteral("--allow-overwrite=true"), QStringLiteral("-d"),
                     toolDir.path(), QStringLiteral("-o"), QFileInfo(file).fileName(), url},
                    file);
        const double k =
            runTool(c, QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), file, url}, file);
        out << QStringLiteral(
                   "limited round %1: launcher (4 connections) %2, aria2c -x4 -s4 -k1M %3, curl -o %4")
                   .arg(round)
                   .arg(figure(l), figure(a), figure(k))
            << Qt::endl;
        launcher = best(launcher, l);
        aria = best(aria, a);
        curl = best(curl, k);
    }
    out << QStringLiteral(
               "limited best: launcher %1, aria2c %2, curl %3; launcher/aria2c time %4 (goal <= 1.10), "
               "curl/aria2c %5, curl/launcher %6")
               .arg(figure(launcher), figure(aria), figure(curl), ratio(launcher, aria), ratio(curl, aria),
                    ratio(curl, launcher))
        << Qt::endl;
}

void unlimited(const Context &c)
{
    QTemporaryDir toolDir;
    const QString file = toolDir.filePath(QStringLiteral("tool-package.zip"));
    const QString url = packageUrl(*c.nginx, QStringLiteral("open"));
    double four = -1, one = -1, curl = -1;
    for (int round = 1; round <= c.rounds; ++round) {
        const double f = runLauncher(c, url, 4);
        const double o = runLauncher(c, url, 1);
        const double k =
            runTool(c, QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), file, url}, file);
        out << QStringLiteral(
                   "unlimited round %1: launcher 4 connections %2, launcher 1 connection %3, curl -o %4")
                   .arg(round)
                   .arg(figure(f), figure(o), figure(k))
            << Qt::endl;
        four = best(four, f);
        one = best(one, o);
        curl = best(curl, k);
    }
    out << QStringLiteral(
               "unlimited best: 4 connections %1, 1 connection %2, curl %3; rate of 4 / rate of 1 %4 "
               "(goal >= 0.95), rate of 4 / curl %5")
               .arg(figure(four), figure(one), figure(curl), ratio(one, four), ratio(curl, four))
        << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList runs = app.arguments().mid(1);
    if (runs.isEmpty())
        runs = QStringList{QStringLiteral("limited"), QStringLiteral("unlimited")};

    Context c;
    c.size = qEnvironmentVariableIsSet("BENCH_PACKAGE_BYTES")
                 ? qEnvironmentVariable("BENCH_PACKAGE_BYTES").toLongLong()
                 : qint64(512) * 1024 * 1024;
    c.rounds = qMax(
        1, qEnvironmentVariableIntValue("BENCH_ROUNDS") ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 2);
    QTemporaryDir root;
    c.root = root.path();
    out << "preparing a package of " << c.size << " bytes ..." << Qt::endl;
    if (!writePackage(c.root + QLatin1Char('/') + packageName, c.size)) {
        out << "cannot write the package" << Qt::endl;
        return 1;
    }
    c.md5 = md5Of(c.root + QLatin1Char('/') + packageName);
    // /limited/ with "limit_rate 25m" per connection, /open/ without.
    testnginx::LocalNginx nginx;
    QString why;
    if (!nginx.start(QStringLiteral("location /limited/ { alias %1/; limit_rate 25m; }\n"
                                    "        location /open/ { alias %1/; }")
                         .arg(c.root),
                     &why)) {
        out << why << Qt::endl;
        return 1;
    }
    c.nginx = &nginx;
    for (const QString &run : qAsConst(runs)) {
        if (run == QLatin1String("limited"))
            limited(c);
        else if (run == QLatin1String("unlimited"))
            unlimited(c);
        else
            out << "unknown run " << run << " (limited, unlimited)" << Qt::endl;
    }
    return 0;
}
