/*
 * Maps a product to its Wine prefix under the data folder and works with that prefix. It
 * translates drive-letter paths into the prefix, decides whether Wine may run a program, builds an
 * installer's command line, and ends or discards the prefix. Each function that takes a product id
 * goes through winePrefixDir, so an id it refuses yields an empty path and the caller fails or
 * does nothing. Wine is looked up again with WineRunner::find() in each call that needs it.
 */
#include "tasks/WineGames.h"

#include "platform/ApplicationDir.h"
#include "platform/WineRunner.h"
#include "tasks/FileHelpers.h"
#include "tasks/TaskPaths.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace tasks {

QString winePrefixDir(const QString &productId)
{
    if (!isSafeProductId(productId))
        return QString();
    return platform::dataDir() + QStringLiteral("/wine/") + productId;
}

QString wineLogFile()
{
    return platform::dataDir() + QStringLiteral("/logs/wine.log");
}

bool isWindowsDrivePath(const QString &path)
{
    // A letter and then a colon, as in "C:\Games" or "d:"; the letter must be ASCII, so a
    // non-Latin letter before a colon does not count.
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).unicode() < 128 &&
           path.at(0).isLetter();
}

QString windowsPathInPrefix(const QString &prefix, const QString &windowsPath)
{
    if (prefix.isEmpty() || !isWindowsDrivePath(windowsPath))
        return QString();
    // Example: "C:\Games\..\x.exe" gives "\Games\..\x.exe", then "/Games/../x.exe", which cleans
    // to "/x.exe" and maps to prefix + "/dosdevices/c:/x.exe".
    QString rest = windowsPath.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Relative to the drive's root; ".." may not leave it.
    const QString clean = QDir::cleanPath(QLatin1Char('/') + rest);
    // A cleaned path still starting with "/.." would climb above the drive's root, and a NUL
    // character cannot name a file; both give an empty result.
    if (clean.startsWith(QLatin1String("/..")) || clean.contains(QChar(0)))
        return QString();
    const QString drive = windowsPath.left(1).toLower() + QLatin1Char(':');
    // A bare "C:" cleans to "/" and maps to the drive's entry itself, with no trailing slash.
    return prefix + QStringLiteral("/dosdevices/") + drive +
           (clean == QLatin1String("/") ? QString() : clean);
}

QString wineRefusal(const platform::WineRunner &wine, PeMachine machine)
{
    // The checks run in this order, so a missing Wine is reported before anything about the
    // program, and an X64 program needs only an installed Wine.
    if (!wine.isInstalled())
        return QString::fromLatin1(tips::WineMissing);
    if (machine == PeMachine::Other)
        return QString::fromLatin1(tips::WineUnsupported);
    if (machine == PeMachine::X86 && !wine.runs32Bit())
        return QString::fromLatin1(tips::Wine32Missing);
    return QString();
}

QString wineInstallerLine(const QString &productId, const QString &installer, const QString &arguments,
                          QString *refusal)
{
    const platform::WineRunner wine = platform::WineRunner::find();
    const PeMachine machine = peMachineOfFile(installer);
    // A refusal about Wine or the machine takes precedence over a prefix problem; only the
    // prefix's parent folder is made here.
    QString why = wineRefusal(wine, machine);
    const QString prefix = winePrefixDir(productId);
    if (why.isEmpty() && (prefix.isEmpty() || !QDir().mkpath(QFileInfo(prefix).absolutePath())))
        why = QString::fromLatin1(tips::WinePrefixFailed);
    if (!why.isEmpty()) {
        if (refusal)
            *refusal = why;
        return QString();
    }
    // The log's folder is created so the log path given to the line exists.
    const QString log = wineLogFile();
    QDir().mkpath(QFileInfo(log).absolutePath());
    // Switches that come with the package take precedence; only an empty argument string falls
    // back to the quiet switches for the installer's detected kind.
    QStringList switches = QProcess::splitCommand(arguments);
    if (switches.isEmpty())
        switches = quietInstallerArguments(installerKindOfFile(installer));
    // The last argument tells installerLine whether the prefix still needs setting up.
    return wine.installerLine(prefix, machine == PeMachine::X86, installer, switches, log,
                              !platform::WineRunner::isPrefixReady(prefix));
}

namespace {

void endPrefixAt(const QString &prefix)
{
    const platform::WineRunner wine = platform::WineRunner::find();
    // Without Wine's server nothing can run in the prefix.
    if (!QFileInfo(prefix).isDir() || wine.serverProgram().isEmpty())
        return;
    // A prefix that does not end in time is only logged; callers carry on.
    if (!wine.endPrefix(prefix))
        qDebug() << "wine prefix did not end in time:" << prefix;
}

} // namespace

void endWinePrefix(const QString &productId)
{
    const QString prefix = winePrefixDir(productId);
    if (!prefix.isEmpty())
        endPrefixAt(prefix);
}

// An id that winePrefixDir refuses counts as having no prefix.
bool hasWinePrefix(const QString &productId)
{
    const QString prefix = winePrefixDir(productId);
    return !prefix.isEmpty() && QFileInfo(prefix).isDir();
}

bool removeWinePrefix(const QString &productId)
{
    const QString prefix = winePrefixDir(productId);
    if (prefix.isEmpty())
        return false;
    // Wine finds a prefix's server by the device and inode of the prefix's folder, which the move keeps:
    // the moved folder still reaches it. A linked prefix is reached through the folder the link names.
    const QFileInfo info(prefix);
    // The link is resolved now, while it still stands at prefix, before discardPath moves
    // anything.
    const QString linkedFolder = info.isSymLink() ? info.canonicalFilePath() : QString();
    // Once the prefix is moved, whatever still runs in it is ended; a plain folder is reached
    // through its moved path.
    return discardPath(prefix, [linkedFolder](const QString &moved) {
        endPrefixAt(linkedFolder.isEmpty() ? moved : linkedFolder);
    });
}

} // namespace tasks
