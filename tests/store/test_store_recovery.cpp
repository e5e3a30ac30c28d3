// The store opens what an earlier version left behind: an older table is given its new columns in place.
#include "StoreTestSupport.h"

#include "platform/ApplicationDir.h"
#include "store/TaskManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestStoreRecovery : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString dbDir() const { return m_dir.filePath(QStringLiteral("Data/db")); }
    QStringList asideFiles() const
    {
        return QDir(dbDir()).entryList({QStringLiteral("download.db.broken-*")}, QDir::Files, QDir::Name);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
        platform::setApplicationDir(m_dir.path());
    }
    void cleanup() { platform::setApplicationDir(QString()); }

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
        TaskManager store;
        QCOMPARE(store.getTask(QStringLiteral("7")).value(QStringLiteral("nowStatus")), QStringLiteral("4"));
        QCOMPARE(store.packageCheck(QStringLiteral("7")).validator, QString());
        const QString id = store.getTask(QStringLiteral("7")).value(QStringLiteral("id"));
        QVERIFY(store.setTransferValidator(id, QStringLiteral("\"abc\""), 200));
        QVERIFY(store.setPackageMd5(QStringLiteral("7"), QStringLiteral("0123")));
        QCOMPARE(store.packageCheck(QStringLiteral("7")).validator, QStringLiteral("\"abc\""));
        QCOMPARE(store.packageCheck(QStringLiteral("7")).md5, QStringLiteral("0123"));
        QCOMPARE(store.getTask(QStringLiteral("7")).value(QStringLiteral("totalSize")),
                 QStringLiteral("200"));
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
        QVERIFY(store.setUpdateFields(QStringLiteral("8"), 0, QStringLiteral("http://h/b.zip"),
                                      QStringLiteral("2"), QString(), QString(), QString()));
        QCOMPARE(store.packageCheck(QStringLiteral("8")).validator, QString());
        QCOMPARE(store.packageCheck(QStringLiteral("8")).md5, QString());
    }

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
