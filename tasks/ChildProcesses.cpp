#include "tasks/ChildProcesses.h"

#include "platform/Processes.h"

#include <QDebug>
#include <QProcess>
#include <QSocketNotifier>

#include <memory>

ChildProcesses::ChildProcesses(QObject *parent) : QObject(parent) {}

ChildProcesses::~ChildProcesses()
{
    // The programs are children of this object and go with it; each is killed and reaped first.
    const QList<QProcess *> processes = findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes) {
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            platform::killProcessTree(process->processId());
            process->waitForFinished(2000);
        }
    }
}

void ChildProcesses::track(const QString &productId, QProcess *process)
{
    if (QProcess *previous = m_running.value(productId))
        release(previous);
    process->setParent(this);
    m_running.insert(productId, process);
}

void ChildProcesses::release(QProcess *process)
{
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (it.value() == process) {
            m_running.erase(it);
            break;
        }
    }
    process->deleteLater();
}

QProcess *ChildProcesses::processOf(const QString &productId) const
{
    return m_running.value(productId);
}

bool ChildProcesses::end(const QString &productId, std::function<void()> afterEnd)
{
    QProcess *process = m_running.take(productId);
    if (!process)
        return false;
    qDebug() << "ending" << process->program() << "of" << productId;
    // Nothing of its end may reach the pipeline any more: its watcher and the task manager stop hearing it.
    process->disconnect();
    for (QObject *watcher : process->children()) {
        // QProcess's own notifiers are its children too: through them it learns that the program ended.
        if (!qobject_cast<QSocketNotifier *>(watcher))
            watcher->disconnect();
    }
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        if (afterEnd)
            afterEnd();
        return true;
    }
    // Whatever it started goes with it, then the object goes once the kernel reports the end; no one waits.
    const auto done = std::make_shared<bool>(false);
    const auto gone = [process, afterEnd, done] {
        if (*done)
            return;
        *done = true;
        if (afterEnd)
            afterEnd();
        process->deleteLater();
    };
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process, gone);
    // Killed before its program was running, it never finishes: Qt reports that it failed to start.
    connect(process, &QProcess::errorOccurred, process, [gone](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            gone();
    });
    platform::killProcessTree(process->processId());
    return true;
}

void ChildProcesses::endAll()
{
    // Their ends are reported as usual: an archiver killed here is a failed extraction, an installer
    // shell killed here never records the game as installed.
    for (QProcess *process : qAsConst(m_running)) {
        if (process->state() != QProcess::NotRunning)
            platform::killProcessTree(process->processId());
    }
}
