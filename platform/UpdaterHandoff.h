#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace platform {

// A launcher build downloaded by the self-update, waiting to be installed by the updater:
// dataDir() + "/update/launcher".
QString waitingLauncherPath();
// The files kept beside the waiting build (the updater is given its path and finds them from there):
// The MD5 the build had when its download was verified (one line of lower-case hex): waiting + ".md5".
// The updater checks the file against it once more.
QString waitingLauncherMd5Path(const QString &waiting = waitingLauncherPath());
// The MD5 of the build last handed to the updater: waiting + ".handover". A build is handed over once; if
// it is still waiting afterwards (or was rolled back) it is not handed over again.
QString handedOverMd5Path(const QString &waiting = waitingLauncherPath());
// Where a launcher started by the updater reports that its storefront came up (its process id):
// waiting + ".ready".
QString launcherReadyPath(const QString &waiting = waitingLauncherPath());

// The updater program beside the launcher executable: "morvupcbox_updater".
QString updaterProgramPath();

// The MD5 recorded in path: 32 lower-case hexadecimal digits, or "" when the file is missing or holds
// anything else.
QString readMd5Record(const QString &path);
// Replaces path with md5 and a line break; returns whether the whole file was written.
bool writeMd5Record(const QString &path, const QString &md5);

// The environment variable through which the updater asks a launcher it started to report its storefront.
extern const char launcherReadyVariable[];
// Called once the storefront is shown: when the updater started this launcher, writes this process's id
// into the file it named (and forgets the request, so programs the launcher starts do not inherit it).
void reportStorefrontReached();

// Everything the hand-over needs to know about the launcher that hands over.
struct UpdaterHandoff
{
    QString program;    // the launcher executable the updater replaces
    QString updater;    // the updater program
    QString appDir;     // the launcher's application directory, so both keep their files in one place
    QString workingDir; // the launcher is started again there
    qint64 pid = 0;     // the launcher process the updater waits for

    // The values of this process.
    static UpdaterHandoff forThisProcess();

    // The updater's command line for waiting and md5.
    QStringList updaterArguments(const QString &waiting, const QString &md5) const;

    enum class Result
    {
        NothingWaiting, // no build waits: start normally
        HandedOver,     // the updater runs: this launcher ends now
        NotHandedOver   // a build waits but is not handed over (one log line says why): start normally
    };
    // Starts the updater for the waiting build when it may: in the portable layout, with a recorded MD5,
    // not handed over before, and with an updater present. The attempt is recorded before the updater
    // starts, so a build that cannot be applied never makes the launcher hand over at every start.
    Result run() const;
};

} // namespace platform
