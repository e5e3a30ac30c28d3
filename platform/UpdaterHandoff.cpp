/*
 * Hands a downloaded launcher build over to a separate updater program. The paths of the waiting
 * build and its side files derive from dataDir(), and the MD5 records are single lines written
 * through QSaveFile. forThisProcess() collects this process's values, updaterArguments() turns
 * them into the updater's command line, and run() checks layout, recorded MD5, earlier hand-over
 * and updater presence before starting it detached. A launcher the updater started calls
 * reportStorefrontReached() to write its pid into the file named by the environment.
 */
#include "platform/UpdaterHandoff.h"

#include "platform/ApplicationDir.h"
#include "platform/DetachedStart.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace platform {

const char launcherReadyVariable[] = "MORVUPCBOX_UPDATER_READY_FILE";

QString waitingLauncherPath()
{
    return dataDir() + QStringLiteral("/update/launcher");
}

QString waitingLauncherMd5Path(const QString &waiting)
{
    return waiting + QStringLiteral(".md5");
}

QString handedOverMd5Path(const QString &waiting)
{
    return waiting + QStringLiteral(".handover");
}

QString launcherReadyPath(const QString &waiting)
{
    return waiting + QStringLiteral(".ready");
}

QString updaterProgramPath()
{
    // This uses the executable's real folder, not applicationDir(), so LAUNCHER_APP_DIR or an
    // override does not move the updater.
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return dir + QStringLiteral("/morvupcbox_updater");
}

QString readMd5Record(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // At most 64 bytes are read and surrounding whitespace is trimmed, so a 32-digit line with its
    // line break, as writeMd5Record writes it, matches, while upper-case hex or extra text gives
    // "".
    const QString text = QString::fromLatin1(file.read(64)).trimmed();
    static const QRegularExpression md5(QStringLiteral("^[0-9a-f]{32}$"));
    return md5.match(text).hasMatch() ? text : QString();
}

bool writeMd5Record(const QString &path, const QString &md5)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray line = md5.toLatin1() + '\n';
    // A short write discards the temporary file, leaving any earlier record at path as it was.
    if (file.write(line) != line.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void reportStorefrontReached()
{
    const QString path = qEnvironmentVariable(launcherReadyVariable);
    if (path.isEmpty())
        return;
    // The variable is removed before writing, so even a failed report is not retried and programs
    // started later do not inherit it.
    qunsetenv(launcherReadyVariable);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
        if (file.commit())
            return;
    }
    qWarning() << "cannot tell the updater that the storefront is up:" << path << file.errorString();
}

UpdaterHandoff UpdaterHandoff::forThisProcess()
{
    UpdaterHandoff handoff;
    handoff.program = QCoreApplication::applicationFilePath();
    handoff.updater = updaterProgramPath();
    handoff.appDir = applicationDir();
    handoff.workingDir = QDir::currentPath();
    handoff.pid = QCoreApplication::applicationPid();
    return handoff;
}

QStringList UpdaterHandoff::updaterArguments(const QString &waiting, const QString &md5) const
{
    return {QStringLiteral("--program"), program, QStringLiteral("--waiting"), waiting,
            QStringLiteral("--md5"),     md5,     QStringLiteral("--pid"),     QString::number(pid),
            QStringLiteral("--app-dir"), appDir,  QStringLiteral("--workdir"), workingDir};
}

UpdaterHandoff::Result UpdaterHandoff::run() const
{
    const QString waiting = waitingLauncherPath();
    if (!QFileInfo(waiting).isFile())
        return Result::NothingWaiting;
    if (!isPortableLayout()) {
        qDebug() << "launcher update not applied: the package manager owns the program";
        return Result::NotHandedOver;
    }
    // The default argument is the same waiting path, so this reads waiting + ".md5".
    const QString md5 = readMd5Record(waitingLauncherMd5Path());
    if (md5.isEmpty()) {
        // Nothing says what the file should be, so nobody can check it: it goes.
        QFile::remove(waiting);
        qWarning() << "launcher update removed: the waiting build has no recorded MD5";
        return Result::NotHandedOver;
    }
    if (readMd5Record(handedOverMd5Path()) == md5) {
        qWarning() << "launcher update" << md5 << "was handed to the updater once already; not again";
        return Result::NotHandedOver;
    }
    const QFileInfo updaterFile(updater);
    if (!updaterFile.isFile() || !updaterFile.isExecutable()) {
        qWarning() << "launcher update waits: no updater at" << updater;
        return Result::NotHandedOver;
    }
    // If the attempt cannot be recorded, a later start could not tell this build was already
    // tried, so nothing is handed over.
    if (!writeMd5Record(handedOverMd5Path(), md5)) {
        qWarning() << "launcher update not handed over: cannot record the attempt in" << handedOverMd5Path();
        return Result::NotHandedOver;
    }
    if (!startDetached(updater, updaterArguments(waiting, md5), workingDir)) {
        // A failed start removes the record, so the next launcher start may try the same build
        // again.
        QFile::remove(handedOverMd5Path());
        qWarning() << "launcher update not handed over: the updater did not start" << updater;
        return Result::NotHandedOver;
    }
    qDebug() << "hand over to the updater" << updater << md5;
    return Result::HandedOver;
}

} // namespace platform
