// The store opens what an earlier version or a crash left behind: an older table is given its new
// columns in place, and a file that is not a database (or is damaged) is moved aside for a new one that
// holds the games installed on disk.
#include "StoreTestSupport.h"

#include "platform/ApplicationDir.h"
#include "store/TaskManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates any missing parent folders, then writes the content over whatever the file held. A
// failed open records a test failure and returns from this helper only, so the calling test goes
// on to its own checks.
void writeFileAt(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

class TestStoreRecovery : public QObject
{
    Q_OBJECT

private:
    // One temporary directory serves every test; init empties and recreates it, so each test
    // starts with no Data folder and no database.
    QTemporaryDir m_dir;

    QString dbDir() const { return m_dir.filePath(QStringLiteral("Data/db")); }
    // Sorted by name, the moved database file comes before its companions, because each
    // companion's name is that file's name followed by '-' and a suffix.
    // brokenFileIsMovedAsideWithItsCompanions relies on this order.
    QStringList asideFiles() const
    {
        return QDir(dbDir()).entryList({QStringLiteral("download.db.broken-*")}, QDir::Files, QDir::Name);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // QTemporaryDir keeps its folder for as long as the object lives, so files from an earlier
        // test are removed here. The empty folder is then made again before the store is pointed
        // at it.
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
        platform::setApplicationDir(m_dir.path());
    }
    void cleanup() { platform::setApplicationDir(QString()); }

    // Builds the task table with the older column set, without validator, md5 or segments, and one
    // row whose totalSize is 100, before any TaskManager opens the file. Opening must add the
    // missing columns and keep the row.
    void olderTableGetsItsNewColumns()
    {
        QVERIFY(QDir().mkpath(dbDir()));
        {
            RawDatabase raw;
            QVERIFY(raw.exec(QStringLiteral(
                "create table brel_download_task (id integer primary key autoincrement, productId text, "
                "productName text, url text, fileName text, savePath text, totalSize text, downSize text, "
                "nowStatus text, errorMessage text, startcmd text, installcmd text, logo text, platform "
                "text, "
                "package text, versionNo text, versionName text, fromVersion text, updateToVersion text, "
                "updateToVersionName text, isTop text default '0', createTime text, updateTime text)")));
            QVERIFY(
                raw.exec(QStringLiteral("insert into brel_download_task (productId, nowStatus, totalSize) "
                                        "values ('7', '4', '100')")));
        }
        // The inner scope has already ended the RawDatabase, so the store is the only object in
        // the test holding the file when it opens it.
        TaskManager store;
        QCOMPARE(store.getTask(QStringLiteral("7")).value(QStringLiteral("nowStatus")), QStringLiteral("4"));
        // The added column reads empty for the row that existed before it.
        QCOMPARE(store.packageCheck(QStringLiteral("7")).validator, QString());
        const QString id = store.getTask(QStringLiteral("7")).value(QStringLiteral("id"));
        // setTransferValidator takes the row id, not the product id. Its size argument of 200
        // replaces the stored totalSize of 100, as the check below shows.
        QVERIFY(store.setTransferValidator(id, QStringLiteral("\"abc\""), 200));
        QVERIFY(store.setPackageMd5(QStringLiteral("7"), QStringLiteral("0123")));
        QCOMPARE(store.packageCheck(QStringLiteral("7")).validator, QStringLiteral("\"abc\""));
        QCOMPARE(store.packageCheck(QStringLiteral("7")).md5, QStringLiteral("0123"));
        QCOMPARE(store.getTask(QStringLiteral("7")).value(QStringLiteral("totalSize")),
                 QStringLiteral("200"));
        // An older table is brought up to date in place, so nothing is moved aside.
        QVERIFY(asideFiles().isEmpty());
    }

    // A queued update starts a new package: what proved the old one goes.
    void queuedUpdateForgetsTheOldPackagesChecks()
    {
        TaskManager store;
        QVERIFY(store.insertWaitingTask(
            QStringLiteral("8"), QStringLiteral("x"), QStringLiteral("http://h/a.zip"), QString(), QString(),
            QString(), QStringLiteral("0"), QString(), QStringLiteral("1"), QStringLiteral("1.0")));
        const QString id = store.getTask(QStringLiteral("8")).value(QStringLiteral("id"));
        QVERIFY(store.setTransferValidator(id, QStringLiteral("\"v\""), 10));
        QVERIFY(store.setPackageMd5(QStringLiteral("8"), QStringLiteral("ff")));
        // Status 0 with a new url drops the validator and md5 that were set just before for the
        // previous package.
        QVERIFY(store.setUpdateFields(QStringLiteral("8"), 0, QStringLiteral("http://h/b.zip"),
                                      QStringLiteral("2"), QString(), QString(), QString()));
        QCOMPARE(store.packageCheck(QStringLiteral("8")).validator, QString());
        QCOMPARE(store.packageCheck(QStringLiteral("8")).md5, QString());
    }

    void brokenFileIsMovedAsideWithItsCompanions_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Eight kilobytes of one repeated letter, with no database header at all.
        QTest::newRow("not a database") << QByteArray(8192, 'z');
        QByteArray damaged;
        {
            // A real database with its page of rows overwritten.
            QTemporaryDir scratch;
            // The damaged file is made by a real store in a scratch directory. The application
            // directory is switched there for the build and set back to m_dir afterwards.
            platform::setApplicationDir(scratch.path());
            {
                TaskManager store;
                // Fifty rows with 200-character names make the file longer than 8192 bytes, as the
                // size check below requires.
                for (int i = 1; i <= 50; ++i)
                    store.insertLibraryTask(QString::number(i), QString(200, QLatin1Char('n')), QString(),
                                            QString(), QString(), QString(), QString(), QString());
            }
            {
                RawDatabase raw;
                // A truncating checkpoint copies everything from the write-ahead log into the main
                // file, so the bytes read next hold the rows.
                raw.exec(QStringLiteral("pragma wal_checkpoint(truncate)"));
            }
            QFile file(CDataBase::databaseFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            damaged = file.readAll();
            platform::setApplicationDir(m_dir.path());
        }
        QVERIFY(damaged.size() > 8192);
        // Leaves the first 4096 bytes intact, where SQLite keeps its header at the default page
        // size. It then overwrites every seventh byte from 100 bytes into the second page onward
        // (4196, 4203, 4210 and so on to the end), so the file still looks like a database but its
        // later pages are damaged.
        for (int i = 4096 + 100; i < damaged.size(); i += 7)
            damaged[i] = char(0xA5);
        QTest::newRow("damaged pages") << damaged;
    }

    // Each row puts its content where the database belongs, next to an all-zero -shm file, and
    // lays out a games folder. In it, 12 is installed with a version file, 13 has only a package,
    // and 'not a game' has a name that is no product id.
    void brokenFileIsMovedAsideWithItsCompanions()
    {
        QFETCH(QByteArray, content);
        const QString db = CDataBase::databaseFile();
        writeFileAt(db, content);
        writeFileAt(db + QStringLiteral("-shm"), QByteArray(32768, '\0'));
        writeFileAt(m_dir.filePath(QStringLiteral("Data/download/games/12/install/bin/game.exe")), "x");
        writeFileAt(m_dir.filePath(QStringLiteral("Data/download/games/12/version.data")),
                    "{\"versionNo\":\"3\",\"versionName\":\"1.3\",\"baseVersionNo\":\"3\"}");
        writeFileAt(m_dir.filePath(QStringLiteral("Data/download/games/13/20240101000000_a.zip")), "partial");
        // Product ids are not only numbers; a folder whose name is no product id is not a game.
        writeFileAt(m_dir.filePath(QStringLiteral("Data/download/games/star-2/install/game")), "x");
        writeFileAt(m_dir.filePath(QStringLiteral("Data/download/games/star-2/version.data")),
                    "{\"versionNo\":\"7\",\"versionName\":\"0.7\",\"baseVersionNo\":\"7\"}");
        writeFileAt(m_dir.filePath(QStringLiteral("Data/download/games/not a game/install/game")), "x");
        writeFileAt(m_dir.filePath(QStringLiteral("Data/download/games/not a game/version.data")),
                    "{\"versionNo\":\"1\"}");

        TaskManager store;
        // The companions go with the file, unless SQLite removed them itself when it let go of the file.
        const QStringList aside = asideFiles();
        QVERIFY(!aside.isEmpty());
        // Every other aside file must be named after the moved database plus '-' and a suffix,
        // which the name sort puts after it.
        for (const QString &companion : aside.mid(1))
            QVERIFY(companion.startsWith(aside.first() + QLatin1Char('-')));
        QFile moved(dbDir() + QLatin1Char('/') + aside.first());
        QVERIFY(moved.open(QIODevice::ReadOnly));
        // The moved file keeps exactly the bytes that were written.
        QCOMPARE(moved.readAll(), content);

        const tasks::TaskRecord game = store.getTask(QStringLiteral("12"));
        // Folder 12 becomes a task with status 5, carrying the version number and name from its
        // version.data.
        QCOMPARE(game.value(QStringLiteral("nowStatus")), QStringLiteral("5"));
        QCOMPARE(game.value(QStringLiteral("versionNo")), QStringLiteral("3"));
        QCOMPARE(game.value(QStringLiteral("versionName")), QStringLiteral("1.3"));
        QVERIFY(!store.hasTask(QStringLiteral("13"))); // a package alone is not an installed game
        QCOMPARE(store.getTask(QStringLiteral("star-2")).value(QStringLiteral("nowStatus")),
                 QStringLiteral("5"));
        QCOMPARE(store.getTask(QStringLiteral("star-2")).value(QStringLiteral("versionNo")),
                 QStringLiteral("7"));
        QVERIFY(!store.hasTask(QStringLiteral("not a game")));
        // A new row can be added, so the database made in place of the broken one accepts writes.
        QVERIFY(store.insertLibraryTask(QStringLiteral("14"), QString(), QString(), QString(), QString(),
                                        QString(), QString(), QString()));
        QVERIFY(store.hasTask(QStringLiteral("14")));
    }

    // The first store is destroyed at the end of its scope before the second opens the same file,
    // so the row must have been written to disk and found again. A readable database is left where
    // it is.
    void healthyFileStaysInPlace()
    {
        {
            TaskManager store;
            QVERIFY(store.insertLibraryTask(QStringLiteral("5"), QString(), QString(), QString(), QString(),
                                            QString(), QString(), QString()));
        }
        TaskManager again;
        QVERIFY(again.hasTask(QStringLiteral("5")));
        QVERIFY(asideFiles().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStoreRecovery)
#include "test_store_recovery.moc"
