#pragma once

#include <QString>

#include <memory>

class QThread;

// Copies the task store's write-ahead log back into the database file, on a thread of its own.
//
// A checkpoint waits for the disk twice: for the log, then for the file. Left to SQLite, it runs inside
// the commit that crosses the log's limit, on whichever thread committed and under the store's lock. On a
// busy disk (a spinning one, while a game of many gigabytes is written) that wait can take seconds, and
// every thread that reads or writes a task meanwhile waits too, the window's among them. The store's
// connections therefore never checkpoint; instead, every CommitsPerCheckpoint commits a passive
// checkpoint runs here, on a connection of its own and without the store's lock. A passive checkpoint
// does not block the other connections: they read and commit beside it.
//
// Commits that land while a checkpoint copies stay in the log until the next one. The log starts over
// from its beginning once a checkpoint has copied all of it, so it stays near the size of
// CommitsPerCheckpoint commits unless the store is written without a pause for as long as it keeps
// copying.
class WalCheckpointer
{
    Q_DISABLE_COPY(WalCheckpointer)

public:
    // Near SQLite's own limit of 1000 pages: a task's commit writes one to three.
    static constexpr int CommitsPerCheckpoint = 500;

    explicit WalCheckpointer(const QString &databaseFile);
    // Waits for a checkpoint under way.
    ~WalCheckpointer();

    // Counts one commit of the store; the CommitsPerCheckpoint-th since the last checkpoint starts one.
    // While the last one still runs, each further commit tries again. Callers serialise their calls.
    void noteCommit();

private:
    static void checkpoint(const QString &connectionName, const QString &databaseFile);

    const QString m_databaseFile;
    const int m_serial;
    int m_commits = 0;
    int m_started = 0;
    std::unique_ptr<QThread> m_thread;
};
