#pragma once

#include <QString>

namespace platform {

// The directory the launcher keeps its files in: "config", "channel_id.txt", "Data/..." and the tools
// installed beside it. Normally the executable's directory; the environment variable LAUNCHER_APP_DIR
// or setApplicationDir() (tests) point it elsewhere.
QString applicationDir();

// Overrides applicationDir() for this process; an empty path restores the default.
void setApplicationDir(const QString &dir);

// Whether the launcher keeps its data beside the program (a writable application directory: the portable
// layout of a build tree, the demo and the tests); false for an installed program, whose folder belongs
// to the package manager.
bool isPortableLayout();

// The folder of everything the launcher writes: conf/, logs/, db/, download/, update/. Every path of a
// file the launcher keeps is built from it, never from applicationDir() + "/Data".
// Portable layout: applicationDir() + "/Data"; installed: $XDG_DATA_HOME/morvupcbox.
QString dataDir();

} // namespace platform
