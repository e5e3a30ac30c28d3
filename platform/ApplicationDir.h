#pragma once

#include <QString>

namespace platform {

// The directory the launcher keeps its files in: "config", "channel_id.txt", "Data/..." and the tools
// installed beside it. Normally the executable's directory; the environment variable LAUNCHER_APP_DIR
// or setApplicationDir() (tests) point it elsewhere.
QString applicationDir();

// Overrides applicationDir() for this process; an empty path restores the default.
void setApplicationDir(const QString &dir);

// The file the install rules put beside an installed program. Its presence means the installed layout
// even where the folder is writable (root, an unpacked package).
QString installedLayoutMarker();

// Whether the launcher keeps its data beside the program: true for the portable layout of a build tree,
// the demo and the tests (no marker, writable application directory); false for an installed program,
// whose folder belongs to the package manager.
bool isPortableLayout();

// The command that starts this launcher as the desktop's menu does: in the installed layout the command
// in the "bin" folder of the install prefix when it is there (applicationDir() is <prefix>/lib/<name>),
// otherwise the executable itself.
QString launcherCommand();

// The folder of everything the launcher writes: conf/, logs/, db/, download/, update/. Every path of a
// file the launcher keeps is built from it, never from applicationDir() + "/Data".
// Portable layout: applicationDir() + "/Data"; installed: $XDG_DATA_HOME/morvupcbox.
QString dataDir();

} // namespace platform
