/*
 * Finds one Wine installation among the search directories and turns a request to run a Windows
 * program in a prefix into a configured QProcess or a shell line. find() fills three paths once:
 * the 64-bit loader, an optional 32-bit loader, and the server, which it looks for first beside
 * that loader. environment() is the common base: prepare, prepareInit, startDetached and endPrefix
 * set it on a process, and installerLine writes its Wine variables out as an export.
 */
#include "platform/WineRunner.h"

#include "platform/InstallerShell.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

namespace platform {
namespace {

QMutex searchDirsMutex;
QStringList searchDirsOverride;

const QString debianWineDir = QStringLiteral("/usr/lib/wine");

// Wine would otherwise put menu entries and file associations for every installed program into the
// user's desktop; a game's prefix keeps to itself.
const QString noMenuBuilder = QStringLiteral("winemenubuilder.exe=d");
// While a prefix is created, Wine offers to download its .NET and HTML engines; games do not need them
// and the offer would wait for a click.
const QString noEngineDownloads = QStringLiteral("mscoree,mshtml=");

enum class ElfClass
{
    None,
    Bits32,
    Bits64
};

// The first four bytes must be the ELF magic; the fifth is the class byte, 1 for 32-bit and 2 for
// 64-bit. A file that cannot be opened, a shorter one, a script or any other class byte gives
// None.
ElfClass elfClassOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ElfClass::None;
    const QByteArray head = file.read(5);
    if (head.size() < 5 || !head.startsWith("\x7f"
                                            "ELF"))
        return ElfClass::None;
    return head.at(4) == 1 ? ElfClass::Bits32 : head.at(4) == 2 ? ElfClass::Bits64 : ElfClass::None;
}

// A directory, or a file without execute permission, yields an empty string, which find() reads as
// not found.
QString executableIn(const QString &dir, const QString &name)
{
    const QFileInfo info(dir + QLatin1Char('/') + name);
    return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
}

} // namespace

void setWineSearchDirs(const QStringList &dirs)
{
    QMutexLocker lock(&searchDirsMutex);
    searchDirsOverride = dirs;
}

// An override replaces the whole list, the Debian directory included. Otherwise PATH keeps its
// order and /usr/lib/wine comes last, so a PATH entry wins: PATH "/usr/bin::/opt/bin" gives
// /usr/bin, /opt/bin, /usr/lib/wine, and the empty entry is skipped.
QStringList wineSearchDirs()
{
    {
        QMutexLocker lock(&searchDirsMutex);
        if (!searchDirsOverride.isEmpty())
            return searchDirsOverride;
    }
    QStringList dirs = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    dirs << debianWineDir;
    return dirs;
}

WineRunner WineRunner::find()
{
    WineRunner wine;
    const QStringList dirs = wineSearchDirs();
    // "wine64" is the 64-bit loader; "wine" is the 32-bit one when it is a 32-bit program, and otherwise
    // (a 64-bit build or a wrapper script) stands in for "wine64" where that is missing.
    QString fallback64;
    // The first directory holding each kind wins. Because wine64 and the fallback are kept apart,
    // a wine64 anywhere in the list beats a 64-bit "wine" found earlier: a 64-bit /usr/bin/wine
    // together with /usr/lib/wine/wine64 gives the latter.
    for (const QString &dir : dirs) {
        if (wine.m_loader64.isEmpty())
            wine.m_loader64 = executableIn(dir, QStringLiteral("wine64"));
        const QString wine32 = executableIn(dir, QStringLiteral("wine"));
        if (wine32.isEmpty())
            continue;
        if (elfClassOf(wine32) == ElfClass::Bits32) {
            if (wine.m_loader32.isEmpty())
                wine.m_loader32 = wine32;
        } else if (fallback64.isEmpty()) {
            fallback64 = wine32;
        }
    }
    if (wine.m_loader64.isEmpty())
        wine.m_loader64 = fallback64;
    // Without a 64-bit loader the whole result is dropped, including any 32-bit loader already
    // found, so isInstalled() and runs32Bit() both answer false.
    if (wine.m_loader64.isEmpty())
        return WineRunner();

    // The server of the same installation first.
    const QString loaderDir = QFileInfo(wine.m_loader64).absolutePath();
    QStringList serverDirs = dirs;
    serverDirs.prepend(loaderDir);
    for (const QString &dir : qAsConst(serverDirs)) {
        for (const char *name : {"wineserver", "wineserver64"}) {
            wine.m_server = executableIn(dir, QString::fromLatin1(name));
            if (!wine.m_server.isEmpty())
                return wine;
        }
    }
    // Reached only when no server was found: m_server stays empty, so environment() sets no
    // WINESERVER, installerLine() adds no wait and endPrefix() returns false.
    return wine;
}

QProcessEnvironment WineRunner::environment(const QString &prefix) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), prefix);
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // An override the user already set is kept and the menu builder is appended: "d3d9=n" becomes
    // "d3d9=n;winemenubuilder.exe=d".
    QString overrides = env.value(QStringLiteral("WINEDLLOVERRIDES"));
    overrides = overrides.isEmpty() ? noMenuBuilder : overrides + QLatin1Char(';') + noMenuBuilder;
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), overrides);
    if (!m_server.isEmpty())
        env.insert(QStringLiteral("WINESERVER"), m_server);
    return env;
}

void WineRunner::prepare(QProcess &process, const QString &prefix, bool bits32, const QString &program,
                         const QStringList &arguments) const
{
    process.setProgram(loader(bits32));
    process.setArguments(QStringList{program} + arguments);
    process.setProcessEnvironment(environment(prefix));
}

void WineRunner::prepareInit(QProcess &process, const QString &prefix) const
{
    // Always uses the 64-bit loader. The engine override is appended after the menu builder's,
    // giving "winemenubuilder.exe=d;mscoree,mshtml=" when the user set none.
    prepare(process, prefix, false, QStringLiteral("wineboot"), {QStringLiteral("--init")});
    QProcessEnvironment env = process.processEnvironment();
    env.insert(QStringLiteral("WINEDLLOVERRIDES"),
               env.value(QStringLiteral("WINEDLLOVERRIDES")) + QLatin1Char(';') + noEngineDownloads);
    process.setProcessEnvironment(env);
}

bool WineRunner::startDetached(const QString &prefix, bool bits32, const QString &program,
                               const QStringList &arguments, const QString &workingDirectory,
                               const QString &errorLog, qint64 *pid) const
{
    if (loader(bits32).isEmpty())
        return false;
    QProcess process;
    prepare(process, prefix, bits32, program, arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!errorLog.isEmpty() && QDir().mkpath(QFileInfo(errorLog).absolutePath()))
        process.setStandardErrorFile(errorLog, QIODevice::Append);
    return process.startDetached(pid);
}

QString WineRunner::installerLine(const QString &prefix, bool bits32, const QString &program,
                                  const QStringList &arguments, const QString &errorLog, bool initFirst) const
{
    const QProcessEnvironment env = environment(prefix);
    QString line = QStringLiteral("export");
    // Only these four variables are written, each value through shellQuote(); WINESERVER appears
    // only when a server was found.
    for (const char *name : {"WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES", "WINESERVER"}) {
        const QString key = QString::fromLatin1(name);
        if (env.contains(key))
            line += QLatin1Char(' ') + key + QLatin1Char('=') + shellQuote(env.value(key));
    }
    line += QStringLiteral("; ");
    const QString errors = QStringLiteral(" 2>>") + shellQuote(errorLog);
    // Commands are joined by "; ", so each runs after the one before it, whatever its exit status.
    // The init step sets the engine override for that one command only, through a leading
    // assignment, and always uses the 64-bit loader.
    if (initFirst) {
        line +=
            QStringLiteral("WINEDLLOVERRIDES=") +
            shellQuote(env.value(QStringLiteral("WINEDLLOVERRIDES")) + QLatin1Char(';') + noEngineDownloads) +
            QLatin1Char(' ') + shellQuote(m_loader64) + QStringLiteral(" wineboot --init") + errors +
            QStringLiteral("; ");
    }
    line += shellQuote(loader(bits32)) + QLatin1Char(' ') + shellQuote(program);
    for (const QString &argument : arguments)
        line += QLatin1Char(' ') + shellQuote(argument);
    line += errors;
    // wineserver -w blocks until the prefix's server has exited, which keeps the line running
    // until every process the installer started has ended.
    if (!m_server.isEmpty())
        line += QStringLiteral("; ") + shellQuote(m_server) + QStringLiteral(" -w");
    return line;
}

bool WineRunner::endPrefix(const QString &prefix, int timeoutMs) const
{
    // A missing or empty prefix has nothing running and counts as ended; without a server program
    // nothing can be stopped.
    if (prefix.isEmpty() || !QFileInfo(prefix).isDir())
        return true;
    if (m_server.isEmpty())
        return false;
    // One deadline covers both steps, so time spent on -k is taken from -w; qMax turns an expired
    // deadline's 0 into a 1 ms wait.
    QDeadlineTimer deadline(timeoutMs);
    // "-k" ends the server and with it every process of the prefix; "-w" returns once it is gone.
    for (const char *option : {"-k", "-w"}) {
        QProcess server;
        server.setProgram(m_server);
        server.setArguments({QString::fromLatin1(option)});
        server.setProcessEnvironment(environment(prefix));
        server.setStandardInputFile(QProcess::nullDevice());
        server.start();
        // A step that outlasts the deadline is killed and given up to one more second to exit, and
        // the prefix then counts as not ended.
        if (!server.waitForFinished(int(qMax<qint64>(1, deadline.remainingTime())))) {
            server.kill();
            server.waitForFinished(1000);
            return false;
        }
    }
    return true;
}

void WineRunner::prepareVersionQuery(QProcess &process) const
{
    process.setProgram(m_loader64);
    process.setArguments({QStringLiteral("--version")});
}

bool WineRunner::isPrefixReady(const QString &prefix)
{
    // Wine writes the time stamp once the set-up has completed; the registry files follow only when its
    // server next saves them.
    const QDir dir(prefix);
    // The empty check comes first: a QDir of an empty path would point at the current directory.
    return !prefix.isEmpty() && QFileInfo(dir.filePath(QStringLiteral(".update-timestamp"))).isFile() &&
           QFileInfo(dir.filePath(QStringLiteral("drive_c"))).isDir();
}

} // namespace platform
