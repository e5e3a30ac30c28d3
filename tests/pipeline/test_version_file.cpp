/*
 * Checks the text of a game's version file, that every kind of version name reads back unchanged,
 * and where the file lies for a given install directory. tasks::versionFileText builds the text,
 * tasks::versionFilePath chooses the file, and QApi::readVersionData, given only the install
 * directory, must find and parse what was written there.
 */
#include "core/QApi.h"
#include "tasks/VersionFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestVersionFile : public QObject
{
    Q_OBJECT

private slots:
    // Plain values appear verbatim, in the order versionNo, versionName, baseVersionNo, with no
    // spaces or added escaping.
    void plainVersionsKeepTheirExactText()
    {
        QCOMPARE(tasks::versionFileText(QStringLiteral("4"), QStringLiteral("1.0.4"), QStringLiteral("4")),
                 QStringLiteral(R"({"versionNo":"4","versionName":"1.0.4","baseVersionNo":"4"})"));
    }

    // Each row holds a name that needs escaping or careful encoding to survive the round trip
    // through the file.
    void anyVersionNameReadsBack_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "2.3.0";
        QTest::newRow("double quote") << "1.0 \"beta\"";
        QTest::newRow("backslash") << "C:\\builds\\7";
        QTest::newRow("control characters") << "line\nbreak\ttab\x01";
        QTest::newRow("non-ASCII") << QStringLiteral("正式版 1.2 🎮");
        QTest::newRow("empty") << "";
    }

    void anyVersionNameReadsBack()
    {
        QFETCH(QString, name);
        QTemporaryDir dir;
        // The API is rooted in the temporary directory, so nothing outside it is read.
        QApi api(dir.path());
        const QString installDir = dir.filePath(QStringLiteral("Data/download/games/9/install"));
        const QString path = tasks::versionFilePath(installDir);
        // In the default layout the file sits beside the install folder, not inside it:
        // games/9/install gives games/9/version.data.
        QCOMPARE(path, dir.filePath(QStringLiteral("Data/download/games/9/version.data")));
        // A fresh temporary directory has no games/9 folder, so it is created before the file can
        // be opened.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(tasks::versionFileText(QStringLiteral("7"), name, QStringLiteral("7")).toUtf8());
        file.close();

        // The read is asked for the install directory, not the path, so it only succeeds if writer
        // and reader agree on where the file lies.
        const QMap<QString, QString> read = api.readVersionData(installDir);
        QCOMPARE(read.value(QStringLiteral("versionNo")), QStringLiteral("7"));
        QCOMPARE(read.value(QStringLiteral("versionName")), name);
        QCOMPARE(read.value(QStringLiteral("baseVersionNo")), QStringLiteral("7"));
    }

    void fileLivesWhereItIsRead_data()
    {
        QTest::addColumn<QString>("installDir");
        QTest::addColumn<QString>("expected");
        // Only a path ending in Data/download/games/<id>/install moves the file to the parent;
        // every other directory keeps it inside.
        QTest::newRow("default install directory") << "/a/Data/download/games/7/install"
                                                   << "/a/Data/download/games/7/version.data";
        QTest::newRow("with the trailing slash") << "/a/Data/download/games/7/install/"
                                                 << "/a/Data/download/games/7/version.data";
        // An "install" elsewhere in the path, even as part of a longer name, does not change the
        // rule.
        QTest::newRow("launcher under a folder named install")
            << "/opt/installed-apps/box/Data/download/games/7/install"
            << "/opt/installed-apps/box/Data/download/games/7/version.data";
        QTest::newRow("user-selected directory") << "/mnt/My Games"
                                                 << "/mnt/My Games/version.data";
        QTest::newRow("user-selected directory under an install folder") << "/srv/install/games"
                                                                         << "/srv/install/games/version.data";
        QTest::newRow("user-selected directory named install") << "/mnt/install"
                                                               << "/mnt/install/version.data";
    }

    void fileLivesWhereItIsRead()
    {
        QFETCH(QString, installDir);
        QFETCH(QString, expected);
        QCOMPARE(tasks::versionFilePath(installDir), expected);
    }
};

QTEST_GUILESS_MAIN(TestVersionFile)
#include "test_version_file.moc"
