/*
 * Checks the platform helpers that need no display: which edges of a frameless window a point
 * grabs for resizing, writing and removing a login autostart entry, and where the updater's files
 * are placed. Each `_data` method fills a table whose rows QtTest feeds, one at a time, to the
 * test of the same name through QFETCH. Tests that point XDG_CONFIG_HOME or the application
 * directory somewhere temporary set it back at their end.
 */
#include "platform/ApplicationDir.h"
#include "platform/Autostart.h"
#include "platform/UpdaterHandoff.h"
#include "platform/WindowEdges.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Qt::Edges is not a built-in metatype, and it must be one to serve as a QTest column and come
// back through QFETCH.
Q_DECLARE_METATYPE(Qt::Edges)

// The OS pieces of the frameless windows and of start-up that need no display.
class TestPlatformWindow : public QObject
{
    Q_OBJECT

private slots:
    void resizeEdges_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<Qt::Edges>("edges");

        // A true value for both axes means the window can be resized in both directions, so every
        // edge is live.
        const bool both = true;
        // With an 800x600 window and a band of 5, the left band is x 0..4 and the right band is x
        // 795..799. So x=5 and x=794 miss, while x=0 and x=795 hit; the top and bottom bands work
        // the same way.
        QTest::newRow("centre is client area") << QPoint(400, 300) << both << both << Qt::Edges();
        QTest::newRow("left band") << QPoint(0, 300) << both << both << Qt::Edges(Qt::LeftEdge);
        QTest::newRow("just past the left band") << QPoint(5, 300) << both << both << Qt::Edges();
        QTest::newRow("right band") << QPoint(795, 300) << both << both << Qt::Edges(Qt::RightEdge);
        QTest::newRow("just before the right band") << QPoint(794, 300) << both << both << Qt::Edges();
        QTest::newRow("top band") << QPoint(400, 4) << both << both << Qt::Edges(Qt::TopEdge);
        QTest::newRow("bottom band") << QPoint(400, 599) << both << both << Qt::Edges(Qt::BottomEdge);
        // At y=596 the point is inside the bottom band (595..599) and at x=796 it is inside the
        // right band, so both edges are reported. At y=594 it is above the bottom band, so only
        // the right edge remains.
        QTest::newRow("bottom-right corner square")
            << QPoint(796, 596) << both << both << (Qt::BottomEdge | Qt::RightEdge);
        QTest::newRow("right band just above the corner")
            << QPoint(796, 594) << both << both << Qt::Edges(Qt::RightEdge);
        QTest::newRow("top-left corner") << QPoint(1, 1) << both << both << (Qt::TopEdge | Qt::LeftEdge);
        QTest::newRow("fixed size never resizes") << QPoint(0, 0) << false << false << Qt::Edges();
        // With the width fixed, x=799 no longer gives the right edge, but y=599 still gives the
        // bottom one.
        QTest::newRow("fixed width keeps the bottom edge")
            << QPoint(799, 599) << false << true << Qt::Edges(Qt::BottomEdge);
        QTest::newRow("fixed height keeps the left edge")
            << QPoint(2, 599) << true << false << Qt::Edges(Qt::LeftEdge);
        // A point left of the window gets no edge even though it is next to the left band.
        QTest::newRow("outside the window") << QPoint(-1, 300) << both << both << Qt::Edges();
    }

    void resizeEdges()
    {
        QFETCH(QPoint, pos);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        QFETCH(Qt::Edges, edges);
        // The fixed window size and band width here define the numbers in every row above.
        QCOMPARE(platform::resizeEdgesAt(pos, QSize(800, 600), 5, horizontal, vertical), edges);
    }

    void autostartEntryIsWrittenAndRemoved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("execLine");
        // The expected Exec line quotes the program path. A percent sign is doubled, and a quote
        // or a dollar sign is written with two backslashes in front of it.
        QTest::newRow("plain path") << "morvupcbox"
                                    << "/opt/box/morvupcbox"
                                    << "Exec=\"/opt/box/morvupcbox\"";
        QTest::newRow("blank and percent") << "box"
                                           << "/opt/my box/100%"
                                           << "Exec=\"/opt/my box/100%%\"";
        QTest::newRow("quote and dollar are escaped") << "box"
                                                      << "/opt/a\"b$c"
                                                      << "Exec=\"/opt/a\\\\\"b\\\\$c\"";
        QTest::newRow("slash in the name stays in the directory") << "../evil"
                                                                  << "/bin/x"
                                                                  << "Exec=\"/bin/x\"";
    }

    void autostartEntryIsWrittenAndRemoved()
    {
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(QString, execLine);
        QTemporaryDir home;
        // Pointing the configuration home at a temporary directory keeps the test's entries out of
        // the user's real autostart directory.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));

        const QString path = platform::autostartEntryPath(name);
        QVERIFY2(path.startsWith(home.path() + QStringLiteral("/autostart/")), qPrintable(path));
        QVERIFY(!platform::isAutostartEnabled(name));

        QVERIFY(platform::setAutostart(name, program, true));
        QVERIFY(platform::isAutostartEnabled(name));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("[Desktop Entry]")));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        QVERIFY2(lines.contains(execLine), qPrintable(lines.join(QLatin1Char('|'))));
        file.close();

        // Writing twice keeps one entry; removing twice is fine.
        QVERIFY(platform::setAutostart(name, program, true));
        // Hidden files are counted too, so any second file left by the repeated write would show
        // up in the count.
        QCOMPARE(
            QDir(home.path() + QStringLiteral("/autostart")).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QVERIFY(platform::setAutostart(name, program, false));
        QVERIFY(!QFile::exists(path));
        QVERIFY(platform::setAutostart(name, program, false));
        qunsetenv("XDG_CONFIG_HOME");
    }

    // Started at login, the launcher gets the working directory its menu entry would give it.
    void autostartEntryKeepsTheWorkingDirectory()
    {
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        // The fourth argument becomes the Path= line, and its backslash is written doubled there.
        QVERIFY(platform::setAutostart(QStringLiteral("box"), QStringLiteral("/usr/bin/box"), true,
                                       QStringLiteral("/usr/lib/box\\x")));
        QFile file(platform::autostartEntryPath(QStringLiteral("box")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        QVERIFY2(lines.contains(QStringLiteral("Path=/usr/lib/box\\\\x")),
                 qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(lines.contains(QStringLiteral("Exec=\"/usr/bin/box\"")));
        qunsetenv("XDG_CONFIG_HOME");
    }

    void updaterFilesFollowTheDirectories()
    {
        QTemporaryDir app;
        platform::setApplicationDir(app.path());
        // The waiting launcher is placed under Data/update inside the application directory that
        // was just set.
        QCOMPARE(platform::waitingLauncherPath(), app.path() + QStringLiteral("/Data/update/launcher"));
        // The updater is found beside the program, wherever the launcher was started from.
        QCOMPARE(platform::updaterProgramPath(),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/morvupcbox_updater"));
        platform::setApplicationDir(QString());
    }
};

// The GUI-less main runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPlatformWindow)
#include "test_platform_window.moc"
