// The running hash of a package: it follows a file while it is written (appended, resumed, grown out of
// order, emptied) on a thread of its own and reports the MD5 of what was written, once.
#include "tasks/PackageHash.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray pattern(qint64 size, char seed)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(seed + i * 7 + i / 4099);
    return bytes;
}

QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

class TestPackageHash : public QObject
{
    Q_OBJECT

private slots:
    void followsTheFile_data()
    {
        QTest::addColumn<qint64>("before"); // bytes in the file when hashing starts (a resume)
        QTest::addColumn<qint64>("chunk");  // bytes appended per step
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("outOfOrder"); // reported by grownTo in jumps instead of appended

        QTest::newRow("nothing written") << qint64(0) << qint64(0) << 0 << false;
        QTest::newRow("fresh download") << qint64(0) << qint64(256 * 1024) << 40 << false;
        QTest::newRow("resumed download") << qint64(9 * 1024 * 1024 + 3) << qint64(100000) << 30 << false;
        QTest::newRow("only kept bytes") << qint64(5 * 1024 * 1024) << qint64(0) << 0 << false;
        QTest::newRow("several connections") << qint64(0) << qint64(3 * 1024 * 1024 + 11) << 5 << true;
    }

    void followsTheFile()
    {
        QFETCH(qint64, before);
        QFETCH(qint64, chunk);
        QFETCH(int, steps);
        QFETCH(bool, outOfOrder);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("package.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QByteArray written = pattern(before, 'k');
        QCOMPARE(file.write(written), before);

        PackageHash hash;
        QSignalSpy finished(&hash, &PackageHash::finished);
        hash.start(path, before);
        for (int i = 0; i < steps; ++i) {
            const QByteArray bytes = pattern(chunk, char('a' + i));
            QCOMPARE(file.write(bytes), chunk);
            written += bytes;
            if (outOfOrder)
                hash.grownTo(written.size());
            else
                hash.appended(chunk);
        }
        hash.finish();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.takeFirst().at(0).toString(), md5Of(written));
        QTest::qWait(50);
        QCOMPARE(finished.count(), 0);
    }

    // The file emptied mid-way (the server sent other content): only the new bytes count.
    void restartsWhenTheFileIsEmptied()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("package.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        PackageHash hash;
        QSignalSpy finished(&hash, &PackageHash::finished);
        hash.start(path, 0);
        QCOMPARE(file.write(pattern(2 * 1024 * 1024, 'o')), qint64(2 * 1024 * 1024));
        hash.appended(2 * 1024 * 1024);
        QVERIFY(file.resize(0));
        hash.restart();
        const QByteArray fresh = pattern(1024 * 1024 + 5, 'n');
        file.write(fresh);
        hash.appended(fresh.size());
        hash.finish();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toString(), md5Of(fresh));
    }

    // Bytes the file does not hold (it was cut short or is gone) give no MD5 rather than a wrong one.
    void unreadableBytesGiveNoHash()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("package.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pattern(1000, 's'));
        file.close();
        PackageHash hash;
        QSignalSpy finished(&hash, &PackageHash::finished);
        hash.start(path, 5000);
        hash.finish();
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.at(0).at(0).toString(), QString());

        PackageHash missing;
        QSignalSpy missingFinished(&missing, &PackageHash::finished);
        missing.start(dir.filePath(QStringLiteral("missing.zip")), 10);
        missing.finish();
        QVERIFY(missingFinished.wait(10000));
        QCOMPARE(missingFinished.at(0).at(0).toString(), QString());
    }

    // A cancelled hash, or one whose owner goes while it reads, reports nothing and holds nobody up.
    void cancelAndDestroyWhileReading()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("package.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pattern(32 * 1024 * 1024, 'c'));
        file.close();

        PackageHash cancelled;
        QSignalSpy finished(&cancelled, &PackageHash::finished);
        cancelled.start(path, 32 * 1024 * 1024);
        cancelled.finish();
        cancelled.cancel();
        QTest::qWait(200);
        QCOMPARE(finished.count(), 0);

        for (int i = 0; i < 20; ++i) {
            auto *owned = new PackageHash;
            owned->start(path, 32 * 1024 * 1024);
            if (i % 2)
                owned->finish();
            delete owned;
        }
        QTest::qWait(50); // results posted by a hash that ended just before its owner must not arrive
    }
};

QTEST_GUILESS_MAIN(TestPackageHash)
#include "test_package_hash.moc"
