#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QProcess;

// The external programs the pipeline runs for a game (the archiver, the patch tool, the installer
// shell): the one place that keeps them and ends them, when their game is cleared or repaired and
// when the launcher exits. One program per product at a time.
class ChildProcesses : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ChildProcesses)

public:
    explicit ChildProcesses(QObject *parent = nullptr);
    // Kills and reaps every program still running; nothing is reported any more.
    ~ChildProcesses() override;

    // Takes process for productId (it becomes a child of this object); it is released once it has finished.
    void track(const QString &productId, QProcess *process);
    // The product's program ended on its own: released later.
    void release(QProcess *process);
    QProcess *processOf(const QString &productId) const;

    // Ends the product's program and everything it started. Its end is no longer reported (every
    // connection from it is cut); afterEnd runs once it has gone. False when none runs.
    bool end(const QString &productId, std::function<void()> afterEnd = {});
    // At exit: kills every program and everything it started, without waiting; their ends are still
    // reported (a killed archiver is a failed extraction, a killed installer is no install).
    void endAll();

private:
    QMap<QString, QProcess *> m_running;
};
