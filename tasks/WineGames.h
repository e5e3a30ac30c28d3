#pragma once

#include "tasks/WindowsProgram.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform {
class WineRunner;
}

// Windows games under Wine: every game has a Wine prefix of its own under the data folder,
// created at its first start (or by its installer) and removed with the game.
namespace tasks {

namespace tips {
// Second texts of a failed start or install of a Windows program: why it cannot run. Translation keys
// in the context "ManageThread", like the other tips; the marks let the translation tools and the key
// check find them.
constexpr char WineMissing[] =
    QT_TRANSLATE_NOOP("ManageThread", "wineweianzhuang"); // no Wine: how to install it
constexpr char Wine32Missing[] =
    QT_TRANSLATE_NOOP("ManageThread", "wine32weianzhuang"); // a 32-bit program without 32-bit Wine
constexpr char WineUnsupported[] =
    QT_TRANSLATE_NOOP("ManageThread", "winebuzhichijiagou"); // a PE image for another processor
constexpr char WinePrefixFailed[] =
    QT_TRANSLATE_NOOP("ManageThread", "winehuanjingshibai"); // the game's prefix could not be made
constexpr char WineStartFailed[] =
    QT_TRANSLATE_NOOP("ManageThread", "wineqidongshibai"); // Wine's loader did not start
} // namespace tips

// dataDir() + "/wine/" + productId; "" for an id that cannot name a directory.
QString winePrefixDir(const QString &productId);

// Where Wine's error output goes: the log folder's "wine.log".
QString wineLogFile();

// A Windows path with a drive ("C:\Program Files\Game\game.exe", "c:/games/x.exe") as the file it
// names in prefix, through the prefix's drive links; "" for any other text and for a path that climbs
// above its drive's root.
QString windowsPathInPrefix(const QString &prefix, const QString &windowsPath);
bool isWindowsDrivePath(const QString &path);

// Why a program of this machine cannot run with wine: one of the tips above, or "" when it can.
QString wineRefusal(const platform::WineRunner &wine, PeMachine machine);

// The installer interpreter's line that runs a Windows installer in the game's prefix (created first
// when needed) and ends once the installer and the prefix's Wine server have ended. arguments are the
// catalogue's installer switches; empty gives the quiet switch of the installer's kind. "" with *refusal
// set when the installer cannot run here.
QString wineInstallerLine(const QString &productId, const QString &installer, const QString &arguments,
                          QString *refusal);

// True when the game has a Wine prefix (it ran or installed through Wine).
bool hasWinePrefix(const QString &productId);
// Ends every process of the game's prefix and its Wine server (before its files are replaced). Waits for
// them: call it off the window's thread.
void endWinePrefix(const QString &productId);
// Removes the game's prefix without waiting: it is moved aside at once, so a new one can be made in its
// place, and its processes and Wine server are ended and its files deleted on the discard pool thread
// (waitForDiscards waits for that). True when the prefix is gone from its place or its removal has started.
bool removeWinePrefix(const QString &productId);

} // namespace tasks
