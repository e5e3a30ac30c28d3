/*
 * Counts store commits and, every CommitsPerCheckpoint of them, runs a passive checkpoint on a new
 * thread with its own connection. noteCommit() owns that thread, and the destructor waits for it.
 */
#include "store/WalCheckpointer.h"

#include "store/CDataBase.h"

#include <QLoggingCategory>
#include <QSqlQuery>
#include <QThread>

namespace {

Q_LOGGING_CATEGORY(lcCheckpoint, "launcher.store.checkpoint")

QAtomicInt checkpointerSerial;

} // namespace

WalCheckpointer::WalCheckpointer(const QString &databaseFile)
    : m_databaseFile(databaseFile), m_serial(checkpointerSerial.fetchAndAddOrdered(1) + 1)
{}

WalCheckpointer::~WalCheckpointer()
{
    if (m_thread)
        m_thread->wait();
}

void WalCheckpointer::noteCommit()
{
    if (++m_commits < CommitsPerCheckpoint)
        return;
    // The counter is not reset here, so commits 501, 502 and so on each look again until the
    // running thread has finished.
    if (m_thread && !m_thread->isFinished())
        return; // still copying: the next commit looks again
    m_commits = 0;
    ++m_started;
    const QString connectionName = QStringLiteral("checkpoint-%1-%2").arg(m_serial).arg(m_started);
    const QString databaseFile = m_databaseFile;
    // Replacing m_thread deletes the previous thread object, which the check above found finished.
    m_thread.reset(
        QThread::create([connectionName, databaseFile] { checkpoint(connectionName, databaseFile); }));
    m_thread->start();
}

void WalCheckpointer::checkpoint(const QString &connectionName, const QString &databaseFile)
{
    // Opened for each checkpoint, so that none lingers between them.
    CDataBase db(connectionName, databaseFile);
    if (!db.isOpen())
        return;
    QSqlQuery result = db.query(QStringLiteral("pragma wal_checkpoint(passive)"));
    if (result.next()) {
        // busy, frames in the log, frames copied
        qCDebug(lcCheckpoint) << "log frames" << result.value(1).toInt() << "copied"
                              << result.value(2).toInt();
    }
    // Ends the statement before db leaves scope.
    result.finish();
}
