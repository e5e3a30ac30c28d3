/*
 * Runs one game start under Wine. start() checks Wine against the program's PE machine. When the
 * product's prefix is ready it launches at once. Otherwise it first runs Wine's prefix set-up as a
 * child process under a prefixSetupTimeoutMs timer. The set-up's end, its failure to start and the
 * timer each lead to launch() or fail(), and m_ended lets only the first outcome be reported. The
 * destructor kills a set-up that is still running and ends what it started in the prefix.
 */
#include "tasks/WineGameStart.h"

#include "tasks/WindowsProgram.h"
#include "tasks/WineGames.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

WineGameStart::WineGameStart(const QString &productId, QObject *parent)
    : QObject(parent), m_productId(productId)
{}

WineGameStart::~WineGameStart()
{
    // Disconnecting before the kill keeps the set-up's finished signal from reaching
    // prefixSetUpEnded while this object is being destroyed.
    if (m_setUp && m_setUp->state() != QProcess::NotRunning) {
        m_setUp->disconnect(this);
        m_setUp->kill();
        m_setUp->waitForFinished(3000);
        // What the set-up started in the prefix ends with it; the next start sets the prefix up again.
        m_wine.endPrefix(m_prefix, 5000);
    }
}

void WineGameStart::start(const QString &program, const QStringList &arguments,
                          const QString &workingDirectory)
{
    m_program = program;
    m_arguments = arguments;
    m_workingDirectory = workingDirectory;
    m_wine = platform::WineRunner::find();
    // The machine decides whether Wine may run the program at all, and below it chooses the 32-bit
    // path passed to startDetached.
    const tasks::PeMachine machine = tasks::peMachineOfFile(program);
    const QString refusal = tasks::wineRefusal(m_wine, machine);
    if (!refusal.isEmpty()) {
        fail(refusal);
        return;
    }
    m_bits32 = machine == tasks::PeMachine::X86;
    // Empty when winePrefixDir refuses the product id, and that ends the start.
    m_prefix = tasks::winePrefixDir(m_productId);
    if (m_prefix.isEmpty()) {
        fail(QString::fromLatin1(tasks::tips::WinePrefixFailed));
        return;
    }
    if (platform::WineRunner::isPrefixReady(m_prefix))
        launch();
    else
        setUpPrefix();
}

void WineGameStart::setUpPrefix()
{
    qDebug() << "creating wine prefix" << m_prefix;
    // The prefix's parent folder must exist before Wine can create the prefix inside it.
    QDir().mkpath(QFileInfo(m_prefix).absolutePath());
    m_setUp = new QProcess(this);
    m_wine.prepareInit(*m_setUp, m_prefix);
    m_setUp->setProcessChannelMode(QProcess::MergedChannels);
    // Input comes from the null device, so a set-up that asks for input reads end of input instead
    // of waiting.
    m_setUp->setStandardInputFile(QProcess::nullDevice());
    connect(m_setUp, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &WineGameStart::prefixSetUpEnded);
    connect(m_setUp, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a failure to start is handled here; a crash or a nonzero exit arrives through
        // finished and is judged in prefixSetUpEnded.
        if (error == QProcess::FailedToStart) {
            qDebug() << "wine did not start:" << m_setUp->errorString();
            fail(QString::fromLatin1(tasks::tips::WineStartFailed));
        }
    });
    m_setUpTimeout = new QTimer(this);
    m_setUpTimeout->setSingleShot(true);
    // Disconnecting before the kill stops finished from calling prefixSetUpEnded, and the
    // half-made prefix's processes are ended before the failure is reported.
    connect(m_setUpTimeout, &QTimer::timeout, this, [this] {
        qDebug() << "wine prefix set-up took too long:" << m_prefix;
        m_setUp->disconnect(this);
        m_setUp->kill();
        m_setUp->waitForFinished(3000);
        m_wine.endPrefix(m_prefix, 5000);
        fail(QString::fromLatin1(tasks::tips::WinePrefixFailed));
    });
    m_setUpTimeout->start(prefixSetupTimeoutMs);
    m_setUp->start();
}

void WineGameStart::prefixSetUpEnded(int exitCode, QProcess::ExitStatus status)
{
    m_setUpTimeout->stop();
    // The merged output is read only now, all at once, because nothing reads it while the set-up
    // runs.
    const QString output = QString::fromLocal8Bit(m_setUp->readAll()).trimmed();
    if (!output.isEmpty())
        qDebug().noquote() << "wine prefix set-up:" << output;
    // A zero exit is not enough: the prefix must also pass the same readiness test that start()
    // uses to skip set-up.
    if (status != QProcess::NormalExit || exitCode != 0 || !platform::WineRunner::isPrefixReady(m_prefix)) {
        qDebug() << "wine prefix set-up failed:" << m_prefix << "exit code" << exitCode << status;
        fail(QString::fromLatin1(tasks::tips::WinePrefixFailed));
        return;
    }
    launch();
}

void WineGameStart::launch()
{
    // fail() may already have reported this start.
    if (m_ended)
        return;
    qint64 pid = 0;
    if (!m_wine.startDetached(m_prefix, m_bits32, m_program, m_arguments, m_workingDirectory,
                              tasks::wineLogFile(), &pid)) {
        qDebug() << "wine did not start the game:" << m_program;
        fail(QString::fromLatin1(tasks::tips::WineStartFailed));
        return;
    }
    qDebug() << "game started under wine:" << m_program << "pid" << pid;
    // Set only after a successful detached start, so any later fail() stays silent; the game's
    // process is not followed further.
    m_ended = true;
    emit started(m_productId);
}

void WineGameStart::fail(const QString &reasonKey)
{
    if (m_ended)
        return;
    // Set before emitting, so a handler reacting to failed cannot cause a second report.
    m_ended = true;
    emit failed(m_productId, reasonKey);
}
