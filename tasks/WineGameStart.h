#pragma once

#include "platform/WineRunner.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

class QTimer;

// One start of a Windows game through Wine, created per start. The game's prefix is created first when
// it is missing (Wine's set-up takes seconds, so it runs as a process of its own and this object only
// listens); then the program starts as an independent process, the way a native game starts. Reports
// exactly once: started() once the program runs, or failed() with a tip key that says why.
class WineGameStart : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(WineGameStart)

public:
    explicit WineGameStart(const QString &productId, QObject *parent = nullptr);
    // A prefix still being set up is stopped.
    ~WineGameStart() override;

    // Runs program (a PE file) with arguments in workingDirectory.
    void start(const QString &program, const QStringList &arguments, const QString &workingDirectory);

    QString productId() const { return m_productId; }
    bool hasEnded() const { return m_ended; }

    // How long prefix creation may take before the start counts as failed.
    static constexpr int prefixSetupTimeoutMs = 5 * 60 * 1000;

signals:
    void started(QString productId);
    void failed(QString productId, QString reasonKey);

private:
    void setUpPrefix();
    void prefixSetUpEnded(int exitCode, QProcess::ExitStatus status);
    void launch();
    void fail(const QString &reasonKey);

    const QString m_productId;
    platform::WineRunner m_wine;
    QString m_prefix;
    QString m_program;
    QStringList m_arguments;
    QString m_workingDirectory;
    bool m_bits32 = false;
    bool m_ended = false;
    QProcess *m_setUp = nullptr;
    QTimer *m_setUpTimeout = nullptr;
};
