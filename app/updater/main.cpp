// morvupcbox_updater: started by the launcher when a downloaded build waits; installs it and starts the
// launcher again (see LauncherUpdater).
#include "LauncherUpdater.h"

#include "core/Logging.h"
#include "platform/ApplicationDir.h"

#include <QCoreApplication>
#include <QDebug>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    UpdaterOptions options;
    QString error;
    const bool parsed = options.parse(QCoreApplication::arguments().mid(1), &error);
    // The log goes where the launcher's goes: its data folder is found from its application directory.
    if (!options.appDir.isEmpty())
        platform::setApplicationDir(options.appDir);
    installLogHandler();
    if (!parsed) {
        qWarning().noquote() << "updater: not started by the launcher:" << error;
        return 2;
    }
    return LauncherUpdater::exitCodeOf(LauncherUpdater(options).run());
}
