/*
 * Reads /proc to find and kill processes of the current user, either by program name or as a whole
 * process tree. killProcessesByName() checks the name with isSafeProcessName() and walks
 * processIds(). It keeps processes that pass ownedByCurrentUser() and isNamed(), which compares
 * the exe link, argv[0] and a script argument, sends each SIGKILL, and then waitUntilGone() polls
 * their exe links. killProcessTree() builds a parent map from every /proc/<pid>/stat through
 * descendantsOf() before it signals anything.
 */
#include "platform/Processes.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMultiMap>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {
namespace {

const QString procDir = QStringLiteral("/proc/");

QString baseName(const QByteArray &path)
{
    // A Windows program run under a loader shows a path with backslashes in argv[0].
    const int slash = qMax(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    // lastIndexOf gives -1 when there is no separator, so mid(0) keeps the whole string.
    return QFile::decodeName(path.mid(slash + 1));
}

QByteArray readLink(const QByteArray &link)
{
    QByteArray target(4096, '\0');
    // readlink writes no terminating zero; the length it returns is what truncate keeps.
    const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (length <= 0)
        return QByteArray();
    target.truncate(int(length));
    // The kernel appends " (deleted)" to the exe link of a program whose file was replaced or
    // removed; chopping it keeps the name comparable.
    const QByteArray deleted = QByteArrayLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

QByteArray processPath(qint64 pid, const char *entry)
{
    return QFile::encodeName(procDir + QString::number(pid)) + '/' + entry;
}

bool ownedByCurrentUser(qint64 pid)
{
    struct stat info;
    // The owner of the /proc/<pid> directory is compared with the effective uid, so processes of
    // other users are never selected.
    return ::stat(QFile::encodeName(procDir + QString::number(pid)).constData(), &info) == 0 &&
           info.st_uid == ::geteuid();
}

// The program file is what the kernel started; empty once the process has ended (or is a zombie).
QByteArray executableOf(qint64 pid)
{
    return readLink(processPath(pid, "exe"));
}

QList<QByteArray> argumentsOf(qint64 pid)
{
    QFile file(QFile::decodeName(processPath(pid, "cmdline")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray content = file.readAll();
    if (content.endsWith('\0'))
        content.chop(1);
    // cmdline separates arguments with zero bytes and ends with one; dropping that one avoids an
    // empty last element, and empty content yields no arguments.
    return content.isEmpty() ? QList<QByteArray>() : content.split('\0');
}

bool isScript(qint64 pid, const QByteArray &path)
{
    // A relative script path is resolved against the process's own working directory, read from
    // its cwd link.
    const QByteArray fullPath = path.startsWith('/') ? path : readLink(processPath(pid, "cwd")) + '/' + path;
    QFile file(QFile::decodeName(fullPath));
    return file.open(QIODevice::ReadOnly) && file.read(2) == "#!";
}

bool isNamed(qint64 pid, const QString &name)
{
    const QByteArray executable = executableOf(pid);
    if (executable.isEmpty())
        return false;
    if (baseName(executable) == name)
        return true;
    const QList<QByteArray> arguments = argumentsOf(pid);
    if (arguments.isEmpty())
        return false;
    if (baseName(arguments.first()) == name)
        return true;
    // A script started through its "#!" line runs as: interpreter [one option] script [arguments].
    for (int i = 1; i < qMin(arguments.size(), 3); ++i) {
        const QByteArray &argument = arguments.at(i);
        if (argument.startsWith('-'))
            continue;
        return baseName(argument) == name && isScript(pid, argument);
    }
    return false;
}

QList<qint64> processIds()
{
    QList<qint64> ids;
    const QStringList entries = QDir(procDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (isNumber && pid > 0)
            ids << pid;
    }
    return ids;
}

qint64 parentOf(qint64 pid)
{
    QFile file(QFile::decodeName(processPath(pid, "stat")));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // "pid (name) state ppid ...": the name may hold spaces and parentheses, so read after the last ")".
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 1).trimmed().split(' ');
    // After the name, field 0 is the state and field 1 the parent pid; an unreadable or short stat
    // gives -1, which files the process under key -1.
    return fields.size() > 1 ? fields.at(1).toLongLong() : -1;
}

QList<qint64> descendantsOf(qint64 root)
{
    QMultiMap<qint64, qint64> children;
    for (const qint64 pid : processIds())
        children.insert(parentOf(pid), pid);
    QList<qint64> found;
    QList<qint64> pending{root};
    while (!pending.isEmpty()) {
        // The search is breadth-first, and the contains check keeps any pid from being recorded or
        // queued twice.
        const QList<qint64> direct = children.values(pending.takeFirst());
        for (const qint64 child : direct) {
            if (!found.contains(child)) {
                found << child;
                pending << child;
            }
        }
    }
    return found;
}

void waitUntilGone(const QList<qint64> &ids)
{
    // One 2 s deadline covers all ids together, not 2 s each; a process whose exe link is already
    // empty, as with a zombie, ends the wait for it.
    QDeadlineTimer deadline(2000);
    for (const qint64 pid : ids) {
        while (!executableOf(pid).isEmpty() && !deadline.hasExpired())
            QThread::msleep(10);
    }
}

} // namespace

bool isSafeProcessName(const QString &executableName)
{
    if (executableName.isEmpty() || executableName == QLatin1String(".") ||
        executableName == QLatin1String(".."))
        return false;
    const QString forbidden = QStringLiteral("/\\;&|<>$`'\"*?[](){}!#%^");
    for (const QChar c : executableName) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            forbidden.contains(c))
            return false;
    }
    return true;
}

bool killProcessesByName(const QString &executableName)
{
    if (!isSafeProcessName(executableName))
        return false;
    const qint64 self = ::getpid();
    QList<qint64> ended;
    for (const qint64 pid : processIds()) {
        if (pid == self || !ownedByCurrentUser(pid) || !isNamed(pid, executableName))
            continue;
        // Only pids the kill succeeded on are waited for and counted in the result.
        if (::kill(pid_t(pid), SIGKILL) == 0)
            ended << pid;
    }
    waitUntilGone(ended);
    return !ended.isEmpty();
}

bool killProcessTree(qint64 pid)
{
    if (pid <= 0 || pid == ::getpid())
        return false;
    // The tree is read first: once the parent is gone its children are handed to another parent.
    const QList<qint64> below = descendantsOf(pid);
    const bool signalled = ::kill(pid_t(pid), SIGKILL) == 0;
    for (const qint64 child : below)
        ::kill(pid_t(child), SIGKILL);
    return signalled;
}

} // namespace platform
