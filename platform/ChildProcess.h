#pragma once

#include <QProcess>

namespace platform {

// A process for a program the launcher runs on a game's files (archiver, patch tool, installer
// shell): it is ended by the system when the launcher ends, even when the launcher is killed, so no
// orphan goes on writing into a game folder that the next start works on again.
class ChildProcess : public QProcess
{
    Q_OBJECT

public:
    explicit ChildProcess(QObject *parent = nullptr);

protected:
    void setupChildProcess() override;

private:
    const qint64 m_launcherPid;
};

} // namespace platform
