// The hand-over at start-up: when a verified build waits, the updater beside the program is started once
// for it with everything it needs; a build without a recorded MD5, or one handed over before, is not.
#include "platform/ApplicationDir.h"
#include "platform/UpdaterHandoff.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

const QString md5A = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString md5B = QStringLiteral("fedcba9876543210fedcba9876543210");

} // namespace

class TestUpdaterHandoff : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_runs; // one line per updater start: its working directory, then its arguments

    platform::UpdaterHandoff handoff() const
    {
        platform::UpdaterHandoff handoff;
        handoff.program = m_dir->filePath(QStringLiteral("program/morvupcbox"));
        handoff.updater = m_dir->filePath(QStringLiteral("program/morvupcbox_updater"));
        handoff.appDir = m_dir->path();
        handoff.workingDir = m_dir->filePath(QStringLiteral("work"));
        handoff.pid = 4242;
        return handoff;
    }

    void installUpdater()
    {
        const QString path = handoff().updater;
        QVERIFY(writeFile(path, "#!/bin/sh\necho \"$PWD $*\" >> '" + m_runs.toUtf8() + "'\n"));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void placeBuild(const QString &md5)
    {
        QVERIFY(writeFile(platform::waitingLauncherPath(), "a build"));
        if (!md5.isEmpty())
            QVERIFY(platform::writeMd5Record(platform::waitingLauncherMd5Path(), md5));
    }

    QStringList runs() const
    {
        QTest::qWait(0);
        return QString::fromUtf8(contentOf(m_runs)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    bool waitForRuns(int count) const
    {
        return QTest::qWaitFor([&] { return runs().size() >= count; }, 20000) && runs().size() == count;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QDir().mkpath(handoff().workingDir);
        m_runs = m_dir->filePath(QStringLiteral("runs.txt"));
        platform::setApplicationDir(m_dir->path());
        // Where an installed program keeps its data, the waiting build included.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("home-data"))));
    }

    void cleanup()
    {
        QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        platform::setApplicationDir(QString());
        qunsetenv("XDG_DATA_HOME");
    }

    void nothingWaiting()
    {
        installUpdater();
        QCOMPARE(handoff().run(), platform::UpdaterHandoff::Result::NothingWaiting);
        QTest::qWait(300);
        QVERIFY(runs().isEmpty());
    }

    // The updater gets the program, the build, its MD5, the process and both directories, and runs in the
    // launcher's working directory; the same build is handed over once, the next one again once.
    void handsOverOncePerBuild()
    {
        installUpdater();
        placeBuild(md5A);
        QCOMPARE(handoff().run(), platform::UpdaterHandoff::Result::HandedOver);
        QVERIFY(waitForRuns(1));
        const QString expected = QDir(handoff().workingDir).canonicalPath() + QLatin1Char(' ') +
                                 handoff().updaterArguments(platform::waitingLauncherPath(), md5A).join(' ');
        QCOMPARE(runs().at(0), expected);
        QVERIFY(expected.contains(QStringLiteral("--pid 4242")));
        QCOMPARE(platform::readMd5Record(platform::handedOverMd5Path()), md5A);

        // The updater could not apply it: the build still waits, and the launcher starts normally.
        QCOMPARE(handoff().run(), platform::UpdaterHandoff::Result::NotHandedOver);
        QCOMPARE(handoff().run(), platform::UpdaterHandoff::Result::NotHandedOver);
        QTest::qWait(300);
        QCOMPARE(runs().size(), 1);
        QVERIFY(QFileInfo::exists(platform::waitingLauncherPath()));

        placeBuild(md5B);
        QCOMPARE(handoff().run(), platform::UpdaterHandoff::Result::HandedOver);
        QVERIFY(waitForRuns(2));
        QVERIFY(runs().at(1).contains(QStringLiteral("--md5 ") + md5B));
    }

    // Nobody could check a build without its recorded MD5: it is removed, nothing is handed over.
    void buildWithoutRecordedMd5IsRemoved_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("no record") << QByteArray();
        QTest::newRow("not an MD5") << QByteArray("not an md5\n");
        QTest::newRow("upper case") << md5A.toUpper().toLatin1();
    }

    void buildWithoutRecordedMd5IsRemoved()
    {
        QFETCH(QByteArray, record);
        installUpdater();
        placeBuild(QString());
        if (!record.isEmpty())
            QVERIFY(writeFile(platform::waitingLauncherMd5Path(), record));
        QCOMPARE(handoff().run(), platform::UpdaterHandoff::Result::NotHandedOver);
        QVERIFY(!QFileInfo::exists(platform::waitingLauncherPath()));
        QVERIFY(!QFileInfo::exists(platform::handedOverMd5Path()));
        QTest::qWait(300);
        QVERIFY(runs().isEmpty());
    }

    // Without the updater beside the program the build waits and no attempt is recorded, so the hand-over
    // happens once the updater is there.
    void missingUpdaterRecordsNoAttempt()
    {
        placeBuild(md5A);
        QCOMPARE(handoff().run(), platform::UpdaterHandoff::Result::NotHandedOver);
        QVERIFY(!QFileInfo::exists(platform::handedOverMd5Path()));
        QVERIFY(QFileInfo::exists(platform::waitingLauncherPath()));

        installUpdater();
        QCOMPARE(handoff().run(), platform::UpdaterHandoff::Result::HandedOver);
        QVERIFY(waitForRuns(1));
    }

    // An installed program is updated by its package manager: a verified build that waits in the user's
    // data folder is not handed over, and no attempt is recorded.
    void installedLayoutHandsNothingOver_data()
    {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("marker beside the program") << true << false;
        QTest::newRow("folder that cannot be written") << false << true;
    }

    void installedLayoutHandsNothingOver()
    {
        QFETCH(bool, marker);
        QFETCH(bool, readOnly);
        if (readOnly && ::geteuid() == 0)
            QSKIP("every folder is writable for root");
        installUpdater();
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("home-data"))));
        if (marker)
            QVERIFY(writeFile(m_dir->filePath(platform::installedLayoutMarker()), QByteArray()));
        if (readOnly)
            QVERIFY(QFile::setPermissions(m_dir->path(), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(!platform::isPortableLayout());
        QVERIFY(platform::waitingLauncherPath().startsWith(m_dir->filePath(QStringLiteral("home-data/"))));
        placeBuild(md5A);

        QCOMPARE(handoff().run(), platform::UpdaterHandoff::Result::NotHandedOver);
        QCOMPARE(handoff().run(), platform::UpdaterHandoff::Result::NotHandedOver);
        QVERIFY(QFileInfo::exists(platform::waitingLauncherPath()));
        QCOMPARE(platform::readMd5Record(platform::waitingLauncherMd5Path()), md5A);
        QVERIFY(!QFileInfo::exists(platform::handedOverMd5Path()));
        QTest::qWait(300);
        QVERIFY(runs().isEmpty());
    }

    // The updater is looked up beside the program, not in the working directory.
    void updaterBesideTheProgram()
    {
        QCOMPARE(platform::UpdaterHandoff::forThisProcess().updater,
                 QCoreApplication::applicationDirPath() + QStringLiteral("/morvupcbox_updater"));
        QCOMPARE(platform::UpdaterHandoff::forThisProcess().program, QCoreApplication::applicationFilePath());
        QCOMPARE(platform::UpdaterHandoff::forThisProcess().pid, QCoreApplication::applicationPid());
    }
};

QTEST_GUILESS_MAIN(TestUpdaterHandoff)
#include "test_updater_handoff.moc"
