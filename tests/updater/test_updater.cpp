// The updater as the launcher starts it: it installs a waiting build and starts it, refuses a file whose
// MD5 changed, rolls back a build that does not come up, and leaves the program alone when it cannot
// replace it. The launchers are small scripts that record how they were started.
#include "platform/ProcessLife.h"
#include "platform/UpdaterHandoff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString updaterProgram = QStringLiteral(UPDATER_PROGRAM);

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    return file.setPermissions(permissions);
}

QString md5Hex(const QByteArray &content)
{
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
}

// A stand-in launcher named name: appends "name <working directory> <pid>" to record, reports its
// storefront when the updater asks, then behaves as told: "ready" ends, "exit" ends at once without
// reporting, "hang" never reports and never ends.
QByteArray launcherScript(const QString &name, const QString &record, const QString &behaviour)
{
    QByteArray script = "#!/bin/sh\necho \"" + name.toUtf8() + " $PWD $$\" >> '" + record.toUtf8() + "'\n";
    if (behaviour == QLatin1String("exit"))
        return script + "exit 3\n";
    if (behaviour == QLatin1String("hang"))
        return script + "exec sleep 300\n";
    const QByteArray variable(platform::launcherReadyVariable);
    return script + "if [ -n \"$" + variable + "\" ]; then echo $$ > \"$" + variable + "\"; fi\n";
}

// The id of a process that has ended: the launcher that handed over.
qint64 endedProcessId()
{
    QProcess process;
    process.start(QStringLiteral("/bin/true"), QStringList());
    if (!process.waitForStarted(10000))
        return 0;
    const qint64 pid = process.processId();
    process.waitForFinished(10000);
    return pid;
}

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    int m_count = 0;

    struct Layout
    {
        QString appDir, program, waiting, work, record;
    };

    Layout newLayout()
    {
        Layout layout;
        layout.appDir = m_root.filePath(QStringLiteral("app%1").arg(++m_count));
        layout.program = layout.appDir + QStringLiteral("/morvupcbox");
        layout.waiting = layout.appDir + QStringLiteral("/Data/update/launcher");
        layout.work = m_root.filePath(QStringLiteral("work%1").arg(m_count));
        layout.record = layout.work + QStringLiteral("/starts.txt");
        QDir().mkpath(layout.work);
        return layout;
    }

    static QStringList arguments(const Layout &layout, const QString &md5, qint64 pid)
    {
        return {QStringLiteral("--program"), layout.program,
                QStringLiteral("--waiting"), layout.waiting,
                QStringLiteral("--md5"),     md5,
                QStringLiteral("--pid"),     QString::number(pid),
                QStringLiteral("--app-dir"), layout.appDir,
                QStringLiteral("--workdir"), layout.work};
    }

    static int runUpdater(const QStringList &arguments, int timeoutMs = 120000)
    {
        QProcess updater;
        updater.setProcessChannelMode(QProcess::ForwardedChannels);
        // Started from elsewhere, as the launcher may be.
        updater.setWorkingDirectory(QDir::rootPath());
        updater.start(updaterProgram, arguments);
        if (!updater.waitForFinished(timeoutMs)) {
            updater.kill();
            updater.waitForFinished(5000);
            return -1000;
        }
        return updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -2000;
    }

    static QString log(const QString &appDir)
    {
        QString text;
        QDirIterator it(appDir + QStringLiteral("/Data/logs"), {QStringLiteral("*.log")}, QDir::Files);
        while (it.hasNext())
            text += QString::fromUtf8(contentOf(it.next()));
        return text;
    }

    // The launchers started so far, as "name <working directory>", once each has written its line.
    static QStringList starts(const Layout &layout, int expected)
    {
        // A shorter list than expected shows in the comparison that follows.
        (void)QTest::qWaitFor([&] { return contentOf(layout.record).count('\n') >= expected; }, 20000);
        QStringList lines;
        for (const QByteArray &line : contentOf(layout.record).split('\n')) {
            if (!line.isEmpty())
                lines << QString::fromUtf8(line).section(QLatin1Char(' '), 0, 1);
        }
        return lines;
    }

    static qint64 startedPid(const Layout &layout, const QString &name)
    {
        for (const QByteArray &line : contentOf(layout.record).split('\n')) {
            if (line.startsWith(name.toUtf8() + ' '))
                return line.split(' ').value(2).toLongLong();
        }
        return 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(updaterProgram).isExecutable(), qPrintable(updaterProgram));
        QVERIFY(m_root.isValid());
    }

    // Each way an update can end; in every one a launcher runs afterwards, in the launcher's own working
    // directory, and the updater does not try again by itself.
    void outcome_data()
    {
        QTest::addColumn<QString>("behaviour"); // of the new build
        QTest::addColumn<bool>("md5Matches");
        QTest::addColumn<bool>("blocked"); // the program's folder refuses the new file
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QStringList>("started");
        QTest::addColumn<bool>("waitingLeft");
        QTest::addColumn<bool>("handoverLeft");
        QTest::addColumn<QString>("logLine");

        QTest::newRow("installed and started") << "ready" << true << false << 0 << true << QStringList{"new"}
                                               << false << false << "updater: the new build is up";
        QTest::newRow("MD5 no longer matches")
            << "ready" << false << false << 1 << false << QStringList{"old"} << false << false
            << "- deleted, the launcher starts unchanged";
        QTest::newRow("new build ends at once")
            << "exit" << true << false << 1 << false << QStringList{"new", "old"} << false << true
            << "updater: the new build ended before its storefront came up";
        QTest::newRow("new build never shows its storefront")
            << "hang" << true << false << 1 << false << QStringList{"new", "old"} << false << true
            << "updater: the new build did not show its storefront within 3000 ms";
        QTest::newRow("program cannot be replaced")
            << "ready" << true << true << 1 << false << QStringList{"old"} << true << true
            << "updater: cannot place the new build beside";
    }

    void outcome()
    {
        QFETCH(QString, behaviour);
        QFETCH(bool, md5Matches);
        QFETCH(bool, blocked);
        QFETCH(int, exitCode);
        QFETCH(bool, installed);
        QFETCH(QStringList, started);
        QFETCH(bool, waitingLeft);
        QFETCH(bool, handoverLeft);
        QFETCH(QString, logLine);

        const Layout layout = newLayout();
        const QByteArray oldBuild =
            launcherScript(QStringLiteral("old"), layout.record, QStringLiteral("ready"));
        const QByteArray newBuild = launcherScript(QStringLiteral("new"), layout.record, behaviour);
        QVERIFY(writeFile(layout.program, oldBuild, true));
        // As downloaded: the updater sets the execute bit itself.
        QVERIFY(writeFile(layout.waiting, newBuild, false));
        const QString md5 = md5Matches ? md5Hex(newBuild) : md5Hex("another build");
        QVERIFY(platform::writeMd5Record(platform::waitingLauncherMd5Path(layout.waiting), md5));
        QVERIFY(platform::writeMd5Record(platform::handedOverMd5Path(layout.waiting), md5));
        if (blocked)
            QVERIFY(QDir().mkpath(layout.program + QStringLiteral(".new/in-the-way")));

        QStringList args = arguments(layout, md5, endedProcessId());
        if (behaviour == QLatin1String("hang"))
            args << QStringLiteral("--ready-timeout") << QStringLiteral("3000");
        QCOMPARE(runUpdater(args), exitCode);

        QStringList expectedStarts;
        for (const QString &name : started)
            expectedStarts << name + QLatin1Char(' ') + QDir(layout.work).canonicalPath();
        QCOMPARE(starts(layout, started.size()), expectedStarts);

        QCOMPARE(contentOf(layout.program), installed ? newBuild : oldBuild);
        QVERIFY(QFileInfo(layout.program).isExecutable());
        // The previous build is kept after an update; a roll-back has put it back in place.
        QCOMPARE(contentOf(layout.program + QStringLiteral(".previous")), installed ? oldBuild : QByteArray());
        QCOMPARE(QFileInfo::exists(layout.waiting), waitingLeft);
        QCOMPARE(QFileInfo::exists(platform::waitingLauncherMd5Path(layout.waiting)), waitingLeft);
        QCOMPARE(QFileInfo::exists(platform::handedOverMd5Path(layout.waiting)), handoverLeft);
        QVERIFY(!QFileInfo::exists(platform::launcherReadyPath(layout.waiting)));
        if (installed)
            QVERIFY(!QFileInfo::exists(QFileInfo(layout.waiting).absolutePath()));
        // A new build that never came up does not outlive the roll-back.
        const qint64 newPid = startedPid(layout, QStringLiteral("new"));
        if (newPid > 0 && !installed)
            QVERIFY(!platform::isProcessAlive(newPid));
        QVERIFY2(log(layout.appDir).contains(logLine), qPrintable(log(layout.appDir)));
    }

    // Without everything it needs the updater touches nothing, says why in the log and ends.
    void refusesIncompleteCommandLines_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("with");
        QTest::newRow("no MD5") << "--md5" << QString() << QString();
        QTest::newRow("no program") << "--program" << QString() << QString();
        QTest::newRow("no process id") << "--pid" << QString() << QString();
        QTest::newRow("MD5 not hexadecimal") << QString() << "--md5" << QString(32, QLatin1Char('z'));
        QTest::newRow("process id not a number") << QString() << "--pid"
                                                 << "12ab";
        QTest::newRow("unknown option") << QString() << "--surprise"
                                        << "1";
    }

    void refusesIncompleteCommandLines()
    {
        QFETCH(QString, drop);
        QFETCH(QString, replace);
        QFETCH(QString, with);
        const Layout layout = newLayout();
        const QByteArray oldBuild =
            launcherScript(QStringLiteral("old"), layout.record, QStringLiteral("ready"));
        const QByteArray newBuild =
            launcherScript(QStringLiteral("new"), layout.record, QStringLiteral("ready"));
        QVERIFY(writeFile(layout.program, oldBuild, true));
        QVERIFY(writeFile(layout.waiting, newBuild, false));

        QStringList args = arguments(layout, md5Hex(newBuild), endedProcessId());
        if (!drop.isEmpty())
            args.erase(args.begin() + args.indexOf(drop), args.begin() + args.indexOf(drop) + 2);
        if (!replace.isEmpty()) {
            const int at = args.indexOf(replace);
            if (at >= 0)
                args[at + 1] = with;
            else
                args << replace << with;
        }
        QCOMPARE(runUpdater(args), 2);
        QVERIFY2(log(layout.appDir).contains(QStringLiteral("updater: not started by the launcher")),
                 qPrintable(log(layout.appDir)));
        QCOMPARE(contentOf(layout.program), oldBuild);
        QCOMPARE(contentOf(layout.waiting), newBuild);
        QVERIFY(!QFileInfo::exists(layout.record));
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "test_updater.moc"
