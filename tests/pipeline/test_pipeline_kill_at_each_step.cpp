// A launcher process killed with SIGKILL while it extracts, patches or runs an installer comes back at the
// next start in a state from which one click ends with the game installed and its files as packed.
// Stand-ins for the archiver, the patch tool and the installer line do the real work, then leave a file
// half written, mark that they got there and wait: the test kills the launcher at that mark, and the
// stand-in must die with it.
#include "DemoService.h"

#include "platform/ApplicationDir.h"
#include "store/TaskManager.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

namespace {

const QString starV1 = QStringLiteral("games/star-expedition-1.0.0.zip");
const QString starV2 = QStringLiteral("games/star-expedition-1.1.0.zip");
const QString starPatch = QStringLiteral("games/star-expedition-1.0.0-1.1.0.patch");
const QString dragon = QStringLiteral("games/dragon-realm-2.3.0.zip");
const QString kart = QStringLiteral("games/pixel-kart-setup-1.2.0.exe");

bool writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// True once pid has ended: no such process, or only its zombie waiting for whoever adopted it.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')');
    return end < 0 || end + 2 >= text.size() || text.at(end + 2) == 'Z' || text.at(end + 2) == 'X';
}

} // namespace

class TestPipelineKillAtEachStep : public QObject
{
    Q_OBJECT

private:
    DemoService demo;
    QTemporaryDir scratch;

    struct Launcher
    {
        QTemporaryDir dir;
        QString path(const QString &relative) const { return dir.filePath(relative); }
    };

    void prepare(Launcher &launcher)
    {
        QVERIFY(launcher.dir.isValid());
        QFile config(launcher.path(QStringLiteral("config")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("{\"apiHost\":\"http://127.0.0.1:1\",\"useHidiffz\":\"1\"}");
        config.close();
        QVERIFY(QFile::copy(QStringLiteral(LAUNCHER_HPATCHZ), launcher.path(QStringLiteral("hpatchz"))));
        QVERIFY(QFile(launcher.path(QStringLiteral("hpatchz")))
                    .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    // Runs the launcher until it reports the end; answers its last line.
    QByteArray runToEnd(const QStringList &args,
                        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        QProcess launcher;
        launcher.setProcessEnvironment(env);
        launcher.start(QStringLiteral(LAUNCHER_DOWNLOAD_HELPER), args);
        if (!launcher.waitForFinished(120000))
            launcher.kill();
        launcher.waitForFinished(5000);
        const QList<QByteArray> lines = launcher.readAllStandardOutput().trimmed().split('\n');
        return lines.last() + ' ' + launcher.readAllStandardError().right(2000);
    }

    // Runs the launcher until marker exists, then kills it with SIGKILL.
    void runAndKillAt(const QStringList &args, const QProcessEnvironment &env, const QString &marker)
    {
        QProcess launcher;
        launcher.setProcessEnvironment(env);
        launcher.start(QStringLiteral(LAUNCHER_DOWNLOAD_HELPER), args);
        QVERIFY(launcher.waitForStarted(10000));
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(marker) || launcher.state() == QProcess::NotRunning,
                                  "the stand-in was not reached", 60000);
        QVERIFY2(QFileInfo::exists(marker), launcher.readAllStandardOutput().constData());
        ::kill(pid_t(launcher.processId()), SIGKILL);
        QVERIFY(launcher.waitForFinished(10000));
        QCOMPARE(launcher.exitStatus(), QProcess::CrashExit);
        // The program the launcher was waiting for dies with it: nothing keeps writing into the game.
        QFile pidFile(marker + QStringLiteral(".pid"));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 child = pidFile.readAll().trimmed().toLongLong();
        QVERIFY(child > 1);
        QTRY_VERIFY2_WITH_TIMEOUT(processGone(child), "the launcher's child outlived it", 10000);
    }

    QString storedStatus(const Launcher &launcher, const QString &productId)
    {
        platform::setApplicationDir(launcher.dir.path());
        QString status;
        {
            TaskManager store;
            status = store.getTask(productId).value(QStringLiteral("nowStatus"));
        }
        platform::setApplicationDir(QString());
        return status;
    }

    // The files of package as the archiver unpacks them.
    QMap<QString, QByteArray> packedFiles(const QString &package)
    {
        const QString out = scratch.filePath(QFileInfo(package).completeBaseName());
        if (!QFileInfo::exists(out)) {
            QProcess archiver;
            archiver.start(QStringLiteral("7z"), {QStringLiteral("x"), package, QStringLiteral("-o") + out});
            archiver.waitForFinished(60000);
        }
        return DemoService::filesBelow(out);
    }

    QString installDir(const Launcher &launcher, const QString &productId) const
    {
        return launcher.path(QStringLiteral("Data/download/games/") + productId + QStringLiteral("/install"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QString why;
        QVERIFY2(demo.start(4 * 1024 * 1024, &why), qPrintable(why));
    }

    void init() { QVERIFY(demo.reset()); }

    void killedDuringExtraction()
    {
        Launcher launcher;
        prepare(launcher);
        const QString standins = scratch.filePath(QStringLiteral("archiver"));
        QVERIFY(QDir().mkpath(standins));
        QVERIFY(writeScript(standins + QStringLiteral("/7z"),
                            "#!/bin/sh\n"
                            "for a in \"$@\"; do case \"$a\" in -o*) dir=\"${a#-o}\";; esac; done\n"
                            "/usr/bin/7z \"$@\" > /dev/null\n"
                            "printf half > \"$dir/bin/game.exe\"\n"
                            "echo $$ > \"$MARKER.pid\"\n"
                            "touch \"$MARKER\"\n"
                            "exec sleep 60\n"));
        const QString marker = launcher.path(QStringLiteral("archiver-reached"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), standins + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("MARKER"), marker);
        const QStringList args = {launcher.dir.path(), QStringLiteral("1002"), demo.url(dragon),
                                  QStringLiteral("23"), QStringLiteral("2.3.0")};
        runAndKillAt(args, env, marker);
        QCOMPARE(storedStatus(launcher, QStringLiteral("1002")), QStringLiteral("2"));

        QVERIFY2(runToEnd(args).startsWith("INSTALLED"), "the next click did not install the game");
        QCOMPARE(DemoService::filesBelow(installDir(launcher, QStringLiteral("1002"))),
                 packedFiles(demo.filePath(dragon)));
        QCOMPARE(storedStatus(launcher, QStringLiteral("1002")), QStringLiteral("5"));
    }

    void killedDuringPatch()
    {
        Launcher launcher;
        prepare(launcher);
        const QStringList installV1 = {launcher.dir.path(), QStringLiteral("1001"), demo.url(starV1)};
        QVERIFY2(runToEnd(installV1).startsWith("INSTALLED"), "version 1 did not install");

        const QString tool = launcher.path(QStringLiteral("hpatchz"));
        QVERIFY(QFile::rename(tool, tool + QStringLiteral(".real")));
        QVERIFY(writeScript(tool, "#!/bin/sh\n"
                                  "\"$0.real\" \"$@\" > /dev/null\n"
                                  "head -c 1000 \"$4\" > \"$4.part\" && mv \"$4.part\" \"$4\"\n"
                                  "echo $$ > \"$MARKER.pid\"\n"
                                  "touch \"$MARKER\"\n"
                                  "exec sleep 60\n"));
        const QString marker = launcher.path(QStringLiteral("patch-reached"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MARKER"), marker);
        runAndKillAt({launcher.dir.path(), QStringLiteral("1001"), demo.url(starPatch), QStringLiteral("2"),
                      QStringLiteral("1.1.0"), QStringLiteral("update")},
                     env, marker);
        QCOMPARE(storedStatus(launcher, QStringLiteral("1001")), QStringLiteral("2"));

        QVERIFY(QFile::remove(tool));
        QVERIFY(QFile::rename(tool + QStringLiteral(".real"), tool));
        const QByteArray end = runToEnd({launcher.dir.path(), QStringLiteral("1001"), demo.url(starPatch),
                                         QStringLiteral("2"), QStringLiteral("1.1.0")});
        QVERIFY2(end.startsWith("INSTALLED"), end.constData());
        QCOMPARE(DemoService::filesBelow(installDir(launcher, QStringLiteral("1001"))),
                 packedFiles(demo.filePath(starV2)));
        QFile version(launcher.path(QStringLiteral("Data/download/games/1001/version.data")));
        QVERIFY(version.open(QIODevice::ReadOnly));
        QVERIFY(version.readAll().contains("\"versionNo\":\"2\""));
    }

    void killedDuringInstaller()
    {
        Launcher launcher;
        prepare(launcher);
        const QString marker = launcher.path(QStringLiteral("installer-reached"));
        const QString record = launcher.path(QStringLiteral("installer.jsonl"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEMO_INSTALLER_RECORD"), record);
        env.insert(
            QStringLiteral("HELPER_INSTALLCMD"),
            QStringLiteral("if [ -n \"$HOLD_INSTALL\" ]; then echo $$ > \"$HOLD_INSTALL.pid\"; "
                           "touch \"$HOLD_INSTALL\"; exec sleep 60; fi; "
                           "for p in '") +
                launcher.path(QStringLiteral("Data/download/games/1003")) +
                QStringLiteral("'/*_pixel-kart-setup-1.2.0.exe; do chmod +x \"$p\" && \"$p\" --quiet; done"));
        const QStringList args = {launcher.dir.path(), QStringLiteral("1003"), demo.url(kart),
                                  QStringLiteral("12"), QStringLiteral("1.2.0")};
        QProcessEnvironment holding = env;
        holding.insert(QStringLiteral("HOLD_INSTALL"), marker);
        runAndKillAt(args, holding, marker);
        QCOMPARE(storedStatus(launcher, QStringLiteral("1003")), QStringLiteral("2"));
        QVERIFY(!QFileInfo::exists(record));

        const QByteArray end = runToEnd(args, env);
        QVERIFY2(end.startsWith("INSTALLED"), end.constData());
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count('\n'), 1);
        QCOMPARE(storedStatus(launcher, QStringLiteral("1003")), QStringLiteral("5"));
    }
};

QTEST_GUILESS_MAIN(TestPipelineKillAtEachStep)
#include "test_pipeline_kill_at_each_step.moc"
