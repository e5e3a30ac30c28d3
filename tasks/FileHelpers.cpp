/*
 * Removes files and directory trees, refusing the filesystem root, the application directory and
 * its ancestors. discardPath renames its target into a discard folder under the data directory and
 * deletes it later on a dedicated thread pool. When the rename is not possible, it removes the
 * target in place instead. Directories are resolved to canonical paths before the guards are
 * checked, while links are removed as links and never entered. After a removal, parents left empty
 * are removed up to the application directory. The file also holds helpers for directory sizes,
 * file MD5 sums and UTF-8 text files.
 */
#include "tasks/FileHelpers.h"

#include "core/Md5.h"
#include "platform/ApplicationDir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThreadPool>

#include <atomic>
#include <vector>

namespace tasks {
namespace {

// Every entry of a directory as this OS has them: hidden names and broken links included.
constexpr QDir::Filters everyEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

// The canonical path resolves links, so comparisons use the real location; it is empty when the
// directory does not exist, and then the cleaned absolute path is used.
QString canonicalAppDir()
{
    const QString appDir = platform::applicationDir();
    const QString canonical = QFileInfo(appDir).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(appDir).absoluteFilePath()) : canonical;
}

// The separator matters: "/a/bc" is not inside "/a/b", because the prefix tested is "/a/b/".
bool isSameOrInside(const QString &path, const QString &dir)
{
    return path == dir || path.startsWith(dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'));
}

// Removing path would remove the filesystem root or the application directory along with it.
bool isProtected(const QString &canonicalPath)
{
    // Protected when the application directory equals canonicalPath or lies below it: with the
    // application directory at "/opt/app", both "/opt/app" and "/opt" are refused.
    return QDir(canonicalPath).isRoot() || isSameOrInside(canonicalAppDir(), canonicalPath);
}

// Keeps going after a failure and returns false if any entry remained; a subdirectory's rmdir is
// skipped once its contents could not all be removed.
bool removeContents(const QString &dirPath)
{
    QDir dir(dirPath);
    bool removedAll = true;
    const QFileInfoList entries = dir.entryInfoList(everyEntry);
    for (const QFileInfo &entry : entries) {
        // A link is removed as a link: whatever it points to stays where it is.
        if (entry.isSymLink() || !entry.isDir()) {
            // The removal comes first in the &&, so it still runs after an earlier failure has
            // made removedAll false.
            removedAll = dir.remove(entry.fileName()) && removedAll;
            continue;
        }
        removedAll = removeContents(entry.filePath()) && dir.rmdir(entry.fileName()) && removedAll;
    }
    return removedAll;
}

// Removes the parents of path that are now empty, staying strictly inside the application directory.
void removeEmptyParents(const QString &path)
{
    // Example: with the application directory at /app and path /app/games/x/pkg, it tries
    // /app/games/x, then /app/games, and stops before /app; a path outside /app removes nothing.
    const QString appDir = canonicalAppDir();
    QString parent = QFileInfo(path).absolutePath();
    while (parent != appDir && isSameOrInside(parent, appDir)) {
        // rmdir fails on a directory that still has entries, which ends the walk at the first
        // parent in use.
        if (!QDir().rmdir(parent))
            return;
        parent = QFileInfo(parent).absolutePath();
    }
}

QString discardFolder()
{
    return platform::dataDir() + QStringLiteral("/discarded");
}

// Deletes an entry of the discard folder; its parents are not touched.
void removeDiscarded(const QString &path)
{
    const QFileInfo info(path);
    // A link to a directory is removed as a file, so its target is not emptied.
    if (info.isDir() && !info.isSymLink()) {
        removeContents(path);
        QDir().rmdir(path);
    } else {
        QFile::remove(path);
    }
}

// Deletions run on their own pool, so waiting for them never waits for unrelated work.
QThreadPool &discardPool()
{
    // Created on first use; shared by discardPath, emptyDiscardFolderLater and waitForDiscards.
    static QThreadPool pool;
    return pool;
}

} // namespace

bool discardPath(const QString &path)
{
    return discardPath(path, nullptr);
}

bool discardPath(const QString &path, const std::function<void(const QString &)> &beforeDeleting)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // exists() is false for a broken link, so isSymLink keeps such a link from counting as already
    // gone.
    if (!info.exists() && !info.isSymLink())
        return true;
    const bool isDir = info.isDir() && !info.isSymLink();
    // Directories are checked at their real location; files and links keep their own path, so a
    // link is moved rather than what it points to.
    const QString source = isDir ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    if (source.isEmpty() || (isDir && isProtected(source)))
        return false;
    // The fallback when no move is possible; path and source are captured by value because the
    // lambda may run on the pool.
    const auto removeInPlace = [isDir, path, source, beforeDeleting] {
        // Without a callback the removal runs here and its result is returned.
        if (!beforeDeleting)
            return isDir ? removeDirRecursively(path) : QFile::remove(source);
        // With a callback both steps run on the pool, and the true below only means the deletion
        // has started.
        discardPool().start([isDir, path, source, beforeDeleting] {
            beforeDeleting(source);
            if (isDir)
                removeDirRecursively(path);
            else
                QFile::remove(source);
        });
        return true;
    };
    const QString folder = discardFolder();
    // If the folder cannot be created, its canonical path is empty and the removal happens in
    // place.
    QDir().mkpath(folder);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // A source that contains the discard folder, such as the data directory, cannot be moved into
    // it.
    if (canonicalFolder.isEmpty() || isSameOrInside(canonicalFolder, source))
        return removeInPlace();

    // The counter keeps names distinct within one millisecond: two discards then get "-1" and "-2"
    // after the same time.
    static std::atomic<unsigned> counter{0};
    const QString target = canonicalFolder + QLatin1Char('/') +
                           QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('-') +
                           QString::number(++counter);
    // rename fails across filesystems, among other cases, and then the removal happens in place.
    if (!QDir().rename(source, target))
        return removeInPlace();
    // The parents of the old location may now be empty.
    removeEmptyParents(source);
    // The callback sees the entry under its new name inside the discard folder.
    discardPool().start([target, beforeDeleting] {
        if (beforeDeleting)
            beforeDeleting(target);
        removeDiscarded(target);
    });
    return true;
}

void emptyDiscardFolderLater()
{
    const QString folder = discardFolder();
    if (!QFileInfo(folder).isDir())
        return;
    // Only what is there now: entries discarded from here on have their own deletion.
    const QFileInfoList leftovers = QDir(folder).entryInfoList(everyEntry);
    if (leftovers.isEmpty())
        return;
    discardPool().start([leftovers] {
        for (const QFileInfo &entry : leftovers)
            removeDiscarded(entry.absoluteFilePath());
    });
}

void waitForDiscards()
{
    discardPool().waitForDone();
}

bool removeDirRecursively(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString absolute = QDir::cleanPath(info.absoluteFilePath());
    // A link is removed itself, even one to a directory, and never checked against the protected
    // paths.
    if (info.isSymLink()) {
        if (!QFile::remove(absolute))
            return false;
        removeEmptyParents(absolute);
        return true;
    }
    // A plain file is refused here; discardPath handles files itself.
    if (!info.isDir())
        return false;
    const QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty() || isProtected(canonical))
        return false;
    // Its result is ignored: the rmdir below fails if anything remained.
    removeContents(canonical);
    if (!QDir().rmdir(canonical))
        return false;
    removeEmptyParents(canonical);
    return true;
}

qint64 dirSize(const QString &path)
{
    qint64 total = 0;
    // NoSymLinks also leaves out links to files, so their targets' sizes are not counted.
    const QFileInfoList entries = QDir(path).entryInfoList(everyEntry | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries)
        total += entry.isDir() ? dirSize(entry.filePath()) : entry.size();
    return total;
}

QString fileMd5Hex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    Md5 hash;
    // Reads in 1 MiB (1 << 20 bytes) steps, so large packages are never held in memory whole.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const qint64 got = file.read(buffer.data(), qint64(buffer.size()));
        // A read error partway through gives "" rather than a digest of part of the file.
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        hash.addData(buffer.data(), got);
    }
    return QString::fromLatin1(hash.hexResult().toUpper());
}

QString loadTextFile(const QString &path)
{
    QFile file(path);
    // Text mode turns "\r\n" into "\n" on reading.
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.readAll();
}

bool emptyOpenFile(QFile &file)
{
    // The short-circuit skips resize(0) for a file that is already empty.
    return file.size() == 0 || file.resize(0);
}

bool saveTextFile(const QString &path, const QString &text)
{
    QFile file(path);
    // Text mode writes "\n" as the platform's line ending.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream << text;
    stream.flush();
    // The stream status is read after flush, so a failed write of buffered text is seen.
    const bool written = stream.status() == QTextStream::Ok;
    file.close();
    // close() writes what the file still buffers, so its error is checked only afterwards.
    return written && file.error() == QFileDevice::NoError;
}

} // namespace tasks
