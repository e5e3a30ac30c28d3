#pragma once

#include <QString>

#include <functional>

class QFile;

// Small file helpers shared by the task pipeline and the windows. None of them reports more than its result.
namespace tasks {

// Removes path and everything in it, hidden entries included, then every parent directory that became
// empty, up to but not including the application directory. Symbolic links are removed as links and never
// followed. Refuses (false) an empty path, the filesystem root, and the application directory or any of
// its parents. A path that does not exist is already removed (true).
bool removeDirRecursively(const QString &path);

// Removes path as removeDirRecursively does (or as a file, when it is one), without waiting for it: the
// path is moved at once into the launcher's discard folder and deleted there on a pool thread, because
// deleting a game or package of many gigabytes takes seconds that no window or task may wait. Where it
// cannot be moved (another filesystem), it is removed in place. True when path is gone.
bool discardPath(const QString &path);

// As discardPath, and beforeDeleting runs first on the pool thread with the path the entry then has: for
// work on what is inside that may wait, such as ending the programs still running from it. Where path
// cannot be moved, both run on the pool thread in place, and path is free only once they have ended. True
// when path is gone or its deletion has started.
bool discardPath(const QString &path, const std::function<void(const QString &)> &beforeDeleting);

// Deletes, on a pool thread, whatever an earlier run left in the discard folder (it was ended while
// deleting).
void emptyDiscardFolderLater();

// Waits until every deletion started by discardPath has ended (tests, and the end of the program).
void waitForDiscards();

// Total size in bytes of the files below path, hidden ones included; 0 for a missing directory. Linked
// directories are not entered, so a link loop cannot recurse forever.
qint64 dirSize(const QString &path);

// MD5 of the file's whole content as 32 upper-case hex digits, or "" when it cannot be read.
QString fileMd5Hex(const QString &path);

// The whole file as UTF-8 text, or "" when it does not exist or cannot be opened.
QString loadTextFile(const QString &path);

// Empties an open file. One that is empty already is left as it is: on ext4 a truncation marks the file
// for write-back at its close (a guard for files replaced by truncating them), which holds the close of a
// freshly downloaded package for about a third of a second per GiB and queues all of it for the disk
// while it is being extracted. False when the truncation fails.
bool emptyOpenFile(QFile &file);

// Replaces the file's content with text as UTF-8. False when the file cannot be opened or written.
bool saveTextFile(const QString &path, const QString &text);

} // namespace tasks
