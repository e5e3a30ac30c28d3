/*
 * Starts a program as a detached process once it is known to be an executable regular file, and
 * gives a program file that lacks it an owner execute bit so it can then be started.
 */
#include "platform/DetachedStart.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace platform {

bool startDetached(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                   qint64 *pid)
{
    // A file without the execute bit cannot start; say so instead of trusting the fork.
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    // The detached program reads its input from the null device, not from the launcher's standard
    // input.
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached(pid);
}

bool makeOwnerExecutable(const QString &program)
{
    QFile file(program);
    const QFileDevice::Permissions permissions = file.permissions();
    if (permissions & QFileDevice::ExeOwner)
        return true;
    // An already owner-executable path returns true at once; otherwise only a regular file gets
    // the bit added to its existing permissions.
    return QFileInfo(program).isFile() && file.setPermissions(permissions | QFileDevice::ExeOwner);
}

} // namespace platform
