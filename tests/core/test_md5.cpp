// The MD5 of the crypto library against Qt's for the sizes and feeds that matter to packages: nothing at
// all, inputs around the 64-byte block, a large input fed in uneven pieces.
#include "core/Md5.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtTest>

class TestMd5 : public QObject
{
    Q_OBJECT

private slots:
    void knownDigests_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("nothing") << QByteArray() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("abc") << QByteArray("abc") << QByteArray("900150983cd24fb0d6963f7d28e17f72");
        QTest::newRow("a sentence") << QByteArray("The quick brown fox jumps over the lazy dog")
                                    << QByteArray("9e107d9d372bb6826bd81d3542a419d6");
    }

    void knownDigests()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, digest);
        Md5 hash;
        hash.addData(input.constData(), input.size());
        QCOMPARE(hash.hexResult(), digest);
    }

    void piecesGiveTheDigestOfTheWhole_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("piece");
        QTest::newRow("one block less a byte") << 63 << 7;
        QTest::newRow("one block") << 64 << 64;
        QTest::newRow("one block and a byte") << 65 << 1;
        QTest::newRow("4 MiB in uneven pieces") << (4 << 20) << 65537;
    }

    void piecesGiveTheDigestOfTheWhole()
    {
        QFETCH(int, size);
        QFETCH(int, piece);
        QByteArray data(size, Qt::Uninitialized);
        QRandomGenerator generator(size);
        for (char &byte : data)
            byte = char(generator.bounded(256));
        Md5 hash;
        for (int at = 0; at < size; at += piece)
            hash.addData(data.constData() + at, qMin(piece, size - at));
        QCOMPARE(hash.hexResult(), QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    }
};

QTEST_GUILESS_MAIN(TestMd5)
#include "test_md5.moc"
