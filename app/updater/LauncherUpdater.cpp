/*
 * Installs a downloaded launcher build in place of the running one, driven by options parsed from
 * the updater's command line. run() first waits for the old launcher process to end and checks the
 * waiting file's MD5. It then copies that file to "<program>.new", keeps the current program as
 * "<program>.previous" and renames the new file over the program. Next it starts the program with
 * an environment variable that names a ready file, and polls that file for the new process id. If
 * the new build fails, that process is ended and the previous copy is renamed back. The ready file
 * and the MD5 records all derive from the waiting path through platform helpers.
 */
#include "LauncherUpdater.h"

#include "platform/AtomicReplace.h"
#include "platform/DetachedStart.h"
#include "platform/ProcessLife.h"
#include "platform/UpdaterHandoff.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <functional>

namespace {

// Pause between checks in waitFor; the default 60000 ms launcher-end timeout gives about 600
// checks.
constexpr int PollMs = 100;
// How long a new build that did not come up gets to end by itself before it is killed.
constexpr int EndGraceMs = 10000;

// An unreadable file yields an empty string, which can never equal a validated 32-digit MD5, so
// callers treat it as a mismatch. toHex produces lowercase digits, matching the lowercased option.
QString md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

// The condition is tested before any sleep, so one that already holds returns at once. The
// deadline is only checked between sleeps, so a wait can overrun by up to one PollMs plus the time
// the condition takes.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(PollMs);
    }
    return true;
}

// Reads at most 64 bytes; a missing file gives an empty string, which never equals a process id.
QString readTrimmed(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(64)).trimmed() : QString();
}

} // namespace

bool UpdaterOptions::parse(const QStringList &arguments, QString *error)
{
    QCommandLineParser parser;
    const QCommandLineOption programOption(QStringLiteral("program"), QString(), QStringLiteral("path"));
    const QCommandLineOption waitingOption(QStringLiteral("waiting"), QString(), QStringLiteral("path"));
    const QCommandLineOption md5Option(QStringLiteral("md5"), QString(), QStringLiteral("hex"));
    const QCommandLineOption pidOption(QStringLiteral("pid"), QString(), QStringLiteral("id"));
    const QCommandLineOption appDirOption(QStringLiteral("app-dir"), QString(), QStringLiteral("path"));
    const QCommandLineOption workDirOption(QStringLiteral("workdir"), QString(), QStringLiteral("path"));
    const QCommandLineOption readyOption(QStringLiteral("ready-timeout"), QString(), QStringLiteral("ms"));
    parser.addOptions(
        {programOption, waitingOption, md5Option, pidOption, appDirOption, workDirOption, readyOption});
    // The values are read even from a command line with faults, so the complaint reaches the right log.
    const bool parsed = parser.parse(QStringList{QStringLiteral("morvupcbox_updater")} + arguments);
    program = parser.value(programOption);
    waiting = parser.value(waitingOption);
    // Lowercased so that an uppercase digest passes the lowercase-only pattern below and compares
    // equal to md5Of's output.
    md5 = parser.value(md5Option).toLower();
    appDir = parser.value(appDirOption);
    workDir = parser.value(workDirOption);
    bool pidOk = false;
    pid = parser.value(pidOption).toLongLong(&pidOk);
    // This is checked before the parse result, so a bad --ready-timeout message wins over the
    // parser's own error.
    if (parser.isSet(readyOption)) {
        bool ok = false;
        readyTimeoutMs = parser.value(readyOption).toInt(&ok);
        if (!ok || readyTimeoutMs <= 0) {
            *error = QStringLiteral("--ready-timeout must be a positive number of milliseconds");
            return false;
        }
    }
    if (!parsed) {
        *error = parser.errorText();
        return false;
    }
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    // Only the first failing check's message is reported, e.g. a missing --program hides a bad
    // --md5.
    if (program.isEmpty() || waiting.isEmpty() || appDir.isEmpty() || workDir.isEmpty())
        *error = QStringLiteral("--program, --waiting, --app-dir and --workdir are all needed");
    else if (!hex.match(md5).hasMatch())
        *error = QStringLiteral("--md5 must be 32 hexadecimal digits");
    else if (!pidOk || pid <= 0)
        *error = QStringLiteral("--pid must be a process id");
    else
        return true;
    return false;
}

// The two paths read m_options.program, which works because m_options is declared before them and
// so is initialised first.
LauncherUpdater::LauncherUpdater(UpdaterOptions options)
    : m_options(std::move(options)), m_previous(m_options.program + QStringLiteral(".previous")),
      m_incoming(m_options.program + QStringLiteral(".new"))
{}

// Only Updated counts as success; a rollback or rejection also exits with 1.
int LauncherUpdater::exitCodeOf(Outcome outcome)
{
    return outcome == Outcome::Updated ? 0 : 1;
}

LauncherUpdater::Outcome LauncherUpdater::run()
{
    qDebug().noquote() << "updater: installing" << m_options.waiting << "as" << m_options.program
                       << "once process" << m_options.pid << "has ended";
    // The launcher may still hold the program file, so nothing is touched and no launcher is
    // started.
    if (!waitForLauncherToEnd()) {
        qWarning() << "updater: the launcher is still running; nothing changed";
        return Outcome::LauncherStillRuns;
    }

    const QString actual = md5Of(m_options.waiting);
    if (actual != m_options.md5) {
        // A damaged or foreign file: it goes, with its records, so a good copy can be fetched again.
        QFile::remove(m_options.waiting);
        QFile::remove(platform::waitingLauncherMd5Path(m_options.waiting));
        QFile::remove(platform::handedOverMd5Path(m_options.waiting));
        qWarning().noquote() << "updater: the waiting build has MD5"
                             << (actual.isEmpty() ? "(unreadable)" : actual) << "instead of" << m_options.md5
                             << "- deleted, the launcher starts unchanged";
        startLauncher(false, nullptr);
        return Outcome::Rejected;
    }

    if (!putNewBuildInPlace()) {
        startLauncher(false, nullptr);
        return Outcome::NotApplied;
    }

    qint64 pid = 0;
    // waitUntilReady runs only for a started process. If the start fails, pid stays 0 and rollBack
    // skips ending a process.
    if (startLauncher(true, &pid) && waitUntilReady(pid)) {
        removeUpdateFiles();
        qDebug() << "updater: the new build is up, process" << pid;
        return Outcome::Updated;
    }
    rollBack(pid);
    return Outcome::RolledBack;
}

bool LauncherUpdater::waitForLauncherToEnd() const
{
    return waitFor([this] { return !platform::isProcessAlive(m_options.pid); },
                   m_options.launcherEndTimeoutMs);
}

bool LauncherUpdater::putNewBuildInPlace()
{
    // The new build is copied next to the program first, so that the last step is a rename on one file
    // system; until then the program is untouched.
    QFile::remove(m_incoming);
    // QFile::copy will not overwrite, hence the removal just before. The copy is hashed again to
    // catch a short or damaged copy, then made executable for everyone (rwxr-xr-x).
    if (!QFile::copy(m_options.waiting, m_incoming) || md5Of(m_incoming) != m_options.md5 ||
        !QFile::setPermissions(m_incoming, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::ExeOther)) {
        QFile::remove(m_incoming);
        qWarning().noquote() << "updater: cannot place the new build beside" << m_options.program
                             << "- the launcher starts unchanged";
        return false;
    }
    QFile::remove(m_previous);
    // The same non-overwriting rule applies here. This is the copy rollBack renames back, so
    // without it the update stops before the program is touched.
    if (!QFile::copy(m_options.program, m_previous)) {
        QFile::remove(m_incoming);
        qWarning().noquote() << "updater: cannot keep the current program as" << m_previous
                             << "- the launcher starts unchanged";
        return false;
    }
    // On failure the program is unchanged, and only the ".new" file is cleaned up.
    if (!platform::replaceFileAtomically(m_incoming, m_options.program)) {
        QFile::remove(m_incoming);
        qWarning().noquote() << "updater: cannot replace" << m_options.program
                             << "- the launcher starts unchanged";
        return false;
    }
    // The handed-over record is deliberately left; it goes only in removeUpdateFiles after a
    // successful start.
    QFile::remove(m_options.waiting);
    QFile::remove(platform::waitingLauncherMd5Path(m_options.waiting));
    qDebug().noquote() << "updater: new build in place, the previous one kept as" << m_previous;
    return true;
}

bool LauncherUpdater::startLauncher(bool reportReady, qint64 *pid) const
{
    const QString readyFile = platform::launcherReadyPath(m_options.waiting);
    // A ready file left by an earlier attempt is removed so it cannot be read as this start's
    // report.
    QFile::remove(readyFile);
    // The variable is set in this process so the detached child inherits it. It is cleared right
    // after the start so later starts without reportReady do not pass it on.
    if (reportReady)
        qputenv(platform::launcherReadyVariable, QFile::encodeName(readyFile));
    else
        qunsetenv(platform::launcherReadyVariable);
    qint64 startedPid = 0;
    const bool started =
        platform::startDetached(m_options.program, QStringList(), m_options.workDir, &startedPid);
    qunsetenv(platform::launcherReadyVariable);
    if (pid)
        *pid = startedPid;
    if (started)
        qDebug().noquote() << "updater: started" << m_options.program << "in" << m_options.workDir
                           << "as process" << startedPid;
    else
        qWarning().noquote() << "updater: cannot start" << m_options.program;
    return started;
}

bool LauncherUpdater::waitUntilReady(qint64 pid) const
{
    const QString readyFile = platform::launcherReadyPath(m_options.waiting);
    const QString expected = QString::number(pid);
    bool ended = false;
    const bool ready = waitFor(
        [&] {
            // Success needs the file to hold exactly this pid. Otherwise a dead process stops the
            // wait early with ended set.
            if (readTrimmed(readyFile) == expected)
                return true;
            ended = !platform::isProcessAlive(pid);
            return ended;
        },
        m_options.readyTimeoutMs);
    // ready alone is not enough: it is also true when the process ended, so !ended singles out a
    // real report.
    if (ready && !ended)
        return true;
    if (ended)
        qWarning() << "updater: the new build ended before its storefront came up";
    else
        qWarning() << "updater: the new build did not show its storefront within" << m_options.readyTimeoutMs
                   << "ms";
    return false;
}

void LauncherUpdater::rollBack(qint64 failedPid)
{
    // A pid of 0 means nothing was started, so there is nothing to end. A process that outlives
    // the grace period is logged, and the restore goes ahead anyway.
    if (failedPid > 0 && !platform::endProcess(failedPid, EndGraceMs))
        qWarning() << "updater: the new build, process" << failedPid << "does not end";
    QFile::remove(platform::launcherReadyPath(m_options.waiting));
    // The ".previous" file is moved back over the program; if that fails, the method returns
    // without starting a launcher.
    if (!platform::replaceFileAtomically(m_previous, m_options.program)) {
        qWarning().noquote() << "updater: cannot put the previous build back from" << m_previous;
        return;
    }
    qDebug().noquote() << "updater: the previous build is back in" << m_options.program;
    // The record of the hand-over stays, so the launcher does not fetch and try this build again.
    startLauncher(false, nullptr);
}

void LauncherUpdater::removeUpdateFiles() const
{
    // Runs only after a confirmed start, clearing the ready report and the handed-over MD5 record.
    QFile::remove(platform::launcherReadyPath(m_options.waiting));
    QFile::remove(platform::handedOverMd5Path(m_options.waiting));
    // Only an empty folder goes.
    QDir().rmdir(QFileInfo(m_options.waiting).absolutePath());
}
