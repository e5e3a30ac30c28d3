#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the launcher tells the updater at the hand-over.
struct UpdaterOptions
{
    QString program; // the launcher executable to replace
    QString waiting; // the downloaded build
    QString md5;     // its MD5, recorded when the download was verified
    QString appDir;  // the launcher's application directory (its data and logs are found from there)
    QString workDir; // the launcher is started again in this directory
    qint64 pid = 0;  // the launcher process that handed over
    int launcherEndTimeoutMs = 60000;
    // How long a new build may take to show its storefront before it counts as broken.
    int readyTimeoutMs = 120000;

    // Reads the command line (without the program name). Returns false with *error set when a value is
    // missing or unusable.
    bool parse(const QStringList &arguments, QString *error);
};

// Installs a downloaded launcher build and makes sure a launcher runs afterwards.
//
// It waits for the launcher to end, checks the build's MD5 once more, keeps the current program as
// "<program>.previous", puts the new build in the program's place in one rename (execute bit set) and
// starts it. A build that ends before its storefront is up, or does not get there in time, is replaced by
// the previous program again, which is then started. Whatever happens, one launcher is started at the end
// (unless the old one never ended), and each step writes one log line.
class LauncherUpdater
{
public:
    enum class Outcome
    {
        Updated,          // the new build runs and showed its storefront
        RolledBack,       // the new build failed: the previous program is back and was started
        Rejected,         // the waiting file no longer had its MD5: it is deleted, the old launcher started
        NotApplied,       // the program could not be replaced: the old launcher started
        LauncherStillRuns // the launcher did not end: nothing was touched
    };

    explicit LauncherUpdater(UpdaterOptions options);

    Outcome run();

    static int exitCodeOf(Outcome outcome);

private:
    bool waitForLauncherToEnd() const;
    bool putNewBuildInPlace();
    bool waitUntilReady(qint64 pid) const;
    void rollBack(qint64 failedPid);
    // Starts the program in workDir; with reportReady it asks the launcher to report its storefront.
    bool startLauncher(bool reportReady, qint64 *pid) const;
    void removeUpdateFiles() const;

    const UpdaterOptions m_options;
    const QString m_previous;
    const QString m_incoming;
};
