/*
 * Checks the platform helpers that depend on where the program runs. The program folder comes from
 * setApplicationDir, then LAUNCHER_APP_DIR, then the executable's folder. The layout, data folder,
 * launcher command and tool programs all follow from it. The override is process-wide, so each
 * test clears it with an empty string before it ends. The last two tests check that lowering
 * priority and reading scheduling times touch only the calling thread.
 */
#include "platform/ApplicationDir.h"
#include "platform/ThreadPriority.h"
#include "platform/ThreadTimes.h"
#include "platform/ToolNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void applicationDirDefaultsToExecutableDir()
    {
        // Clears both overrides first, so the executable's folder is the only source left.
        platform::setApplicationDir(QString());
        qunsetenv("LAUNCHER_APP_DIR");
        QCOMPARE(platform::applicationDir(), QCoreApplication::applicationDirPath());
    }

    void applicationDirOverrides()
    {
        QTemporaryDir dir;
        // The trailing slash is dropped: ".../env/" reads back as ".../env".
        qputenv("LAUNCHER_APP_DIR", QFile::encodeName(dir.path() + QStringLiteral("/env/")));
        QCOMPARE(platform::applicationDir(), dir.path() + QStringLiteral("/env"));

        // The test override wins over the environment.
        platform::setApplicationDir(dir.path() + QStringLiteral("/set//"));
        // Repeated trailing slashes go too: ".../set//" becomes ".../set".
        QCOMPARE(platform::applicationDir(), dir.path() + QStringLiteral("/set"));

        // An empty string removes the override, so the environment and then the executable's
        // folder apply again.
        platform::setApplicationDir(QString());
        qunsetenv("LAUNCHER_APP_DIR");
        QCOMPARE(platform::applicationDir(), QCoreApplication::applicationDirPath());
    }

    // The data folder: beside the program in the portable layout, in the user's data folder once the install
    // rules' marker lies beside the program (even where the folder is writable, as for root).
    void dataFolderFollowsTheLayout_data()
    {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("portable");
        QTest::newRow("writable build tree") << false << false << true;
        QTest::newRow("installed, marker beside the program") << true << false << false;
        QTest::newRow("folder that cannot be written") << false << true << false;
    }

    void dataFolderFollowsTheLayout()
    {
        QFETCH(bool, marker);
        QFETCH(bool, readOnly);
        QFETCH(bool, portable);
        // Root ignores permission bits, so the read-only row would still see a writable folder and
        // report the portable layout.
        if (readOnly && ::geteuid() == 0)
            QSKIP("every folder is writable for root");
        QTemporaryDir root;
        const QString app = root.path() + QStringLiteral("/usr/lib/morvupcbox");
        QVERIFY(QDir().mkpath(app));
        if (marker) {
            QFile file(app + QLatin1Char('/') + platform::installedLayoutMarker());
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Removing the owner's write bit makes the program folder unwritable, which counts as
        // installed without any marker.
        if (readOnly)
            QFile(app).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // Redirects the user's data folder into the temporary tree, so the installed case expects
        // root/home/data/morvupcbox.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + QStringLiteral("/home/data")));
        platform::setApplicationDir(app);

        QCOMPARE(platform::isPortableLayout(), portable);
        QCOMPARE(platform::dataDir(), portable ? app + QStringLiteral("/Data")
                                               : root.path() + QStringLiteral("/home/data/morvupcbox"));

        platform::setApplicationDir(QString());
        qunsetenv("XDG_DATA_HOME");
        // Write permission is restored so the temporary directory can be removed.
        QFile(app).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The autostart entry starts the command the menu does: the one in the prefix's bin folder.
    void launcherCommandOfTheInstalledLayout()
    {
        QTemporaryDir root;
        const QString app = root.path() + QStringLiteral("/usr/lib/morvupcbox");
        QVERIFY(QDir().mkpath(app));
        QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/usr/bin")));
        platform::setApplicationDir(app);
        // Without the marker the layout is portable and the command is the running executable
        // itself.
        QCOMPARE(platform::launcherCommand(), QCoreApplication::applicationFilePath()); // portable

        QFile markerFile(app + QLatin1Char('/') + platform::installedLayoutMarker());
        QVERIFY(markerFile.open(QIODevice::WriteOnly));
        markerFile.close();
        // With the marker but no command in the prefix's bin folder, it falls back to the running
        // executable.
        QCOMPARE(platform::launcherCommand(), QCoreApplication::applicationFilePath()); // no command there

        // The prefix's bin folder is two levels above usr/lib/morvupcbox, and the command keeps
        // the executable's file name.
        const QString command = root.path() + QStringLiteral("/usr/bin/") +
                                QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        // A symbolic link is enough for the command to be found.
        QVERIFY(QFile::link(QCoreApplication::applicationFilePath(), command));
        QCOMPARE(platform::launcherCommand(), command);
        platform::setApplicationDir(QString());
    }

    void toolProgram_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedEnd");
        QTest::newRow("archiver") << "7z.exe"
                                  << "/7z";
        // Matching ignores case: "7Z.EXE" resolves like "7z.exe".
        QTest::newRow("archiver upper case") << "7Z.EXE"
                                             << "/7z";
        QTest::newRow("interpreter") << "cmd"
                                     << "/bin/sh";
        // The patch adapter resolves inside the program folder set below, here "/appdir".
        QTest::newRow("patch adapter beside the launcher") << "hpatchz.exe"
                                                           << "/appdir/hpatchz";
        QTest::newRow("unknown stays") << "game.exe"
                                       << "game.exe";
    }

    void toolProgram()
    {
        QFETCH(QString, name);
        QFETCH(QString, expectedEnd);
        // A fixed program folder makes the patch adapter's path predictable.
        platform::setApplicationDir(QStringLiteral("/appdir"));
        const QString program = platform::toolProgram(name);
        platform::setApplicationDir(QString());
        // Only the end is compared, since where the archiver is found depends on the system.
        QVERIFY2(program.endsWith(expectedEnd), qPrintable(program));
    }

    // A background job lowers its own thread only: the window's thread and the rest of the program keep
    // their priority.
    void backgroundThreadLowersOnlyItself()
    {
        // Linux keeps a nice value per thread, so the kernel thread id is passed instead of the
        // process id.
        const int before = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
        bool lowered = false;
        int inside = 0;
        std::thread job([&] {
            lowered = platform::runThisThreadInTheBackground();
            inside = ::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)));
        });
        job.join();
        QVERIFY(lowered);
        // The job's nice value must reach at least 10 and never fall below the starting value.
        QVERIFY(inside >= 10 && inside >= before);
        QCOMPARE(::getpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid))), before);
        // Who 0 asks for the calling thread, so this also confirms the main thread kept its value.
        QCOMPARE(::getpriority(PRIO_PROCESS, 0), before);
    }

    void threadTimesAreTheCallingThreads()
    {
        const platform::ThreadTimes before = platform::currentThreadTimes();
        // Some systems give no per-thread figures; the test then has nothing to check.
        if (!before.isKnown())
            QSKIP("this system keeps no per-thread scheduling figures");
        constexpr qint64 spinMs = 120;
        qint64 spunNs = -1;
        std::thread spinner([&] {
            const platform::ThreadTimes start = platform::currentThreadTimes();
            QElapsedTimer spin;
            spin.start();
            while (spin.elapsed() < spinMs) {
            }
            const platform::ThreadTimes end = platform::currentThreadTimes();
            // Running and waiting time are summed, so spinning counts even while the thread waits
            // to be scheduled.
            spunNs = (end.runningNs - start.runningNs) + (end.waitingNs - start.waitingNs);
        });
        spinner.join();
        const platform::ThreadTimes after = platform::currentThreadTimes();
        // The spinner's time is its own; this thread only waited in join.
        QVERIFY2(spunNs >= (spinMs - 20) * 1000000, qPrintable(QString::number(spunNs)));
        QVERIFY(after.runningNs >= before.runningNs && after.waitingNs >= before.waitingNs);
        // The main thread blocked in join, so its running time must grow by less than half the
        // spin, 60 ms.
        QVERIFY2(after.runningNs - before.runningNs < spinMs / 2 * 1000000,
                 qPrintable(QString::number(after.runningNs - before.runningNs)));
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
