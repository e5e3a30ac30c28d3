/*
 * Checks the task path and file helpers against a fresh temporary application directory for every
 * test: where product, install and package paths resolve, how start commands expand, how trees are
 * removed or discarded without following links, and small hash, text, digit and URL helpers.
 * initTestCase points the application directory at m_apiDir before QApi::instance() is first
 * built. After that, init makes a new application directory and a separate outside directory for
 * each test, and cleanup clears the setting and deletes both. Data rows write expected paths with
 * "<app>", which withApp swaps for the current test's directory.
 */
#include "core/QApi.h"
#include "core/SystemConf.h"
#include "platform/ApplicationDir.h"
#include "tasks/FileHelpers.h"
#include "tasks/TaskPaths.h"
#include "tasks/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tasks;

using StringMap = QMap<QString, QString>;

namespace {

// Makes the parent directories first, so a test can write a file deep in a tree it has not built.
// A failed open fails the test with the path as the message. The QFile closes when it leaves
// scope, which puts the content on disk before the caller checks anything.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

// Replaces every "<app>" in the text. Text without the marker, such as the empty expectation of a
// refused id, comes back unchanged, so "" rows stay "".
QString withApp(QString text, const QString &appDir)
{
    return text.replace(QLatin1String("<app>"), appDir);
}

} // namespace

class TestTaskPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void installDir_data();
    void installDir();
    void installDirFollowsTheSetting();
    void savePath();
    void savePathKeepsPackagesInTheProductDir_data();
    void savePathKeepsPackagesInTheProductDir();
    void startCommand_data();
    void startCommand();
    void gameInstalled();

    void removeDirRemovesTreeAndEmptyParents();
    void removeDirNeverFollowsLinks();
    void removeDirKeepsParentsInUse();
    void removeDirRefuses_data();
    void removeDirRefuses();
    void discardGoesAtOnceAndIsDeletedLater_data();
    void discardGoesAtOnceAndIsDeletedLater();
    void discardRefuses_data();
    void discardRefuses();
    void discardLeftoversOfAnEarlierRun();
    void dirSizeCountsHiddenFilesOnce();
    void md5_data();
    void md5();
    void textFiles();

    void allDigits_data();
    void allDigits();
    void urlQuery_data();
    void urlQuery();

private:
    // Plain join under the current test's application directory, with no normalising. m_app must
    // be set, and init sets it before every test.
    QString path(const QString &relative) const { return m_app->path() + QLatin1Char('/') + relative; }

    // Lives for the whole run because the configuration built in initTestCase was given this
    // directory, unlike the per-test directories.
    QTemporaryDir m_apiDir;
    // Held by pointer so init can replace it and cleanup can delete it; each test therefore starts
    // from an empty application directory.
    std::unique_ptr<QTemporaryDir> m_app;
    // A directory outside the application directory. It serves as a link target and as a
    // user-chosen location, to show that removal never reaches past the application tree.
    std::unique_ptr<QTemporaryDir> m_outside;
};

void TestTaskPaths::initTestCase()
{
    // Stops the run before an invalid directory could be handed to the configuration.
    QVERIFY(m_apiDir.isValid());
    // The configuration object is created once per process, from the directory set first.
    platform::setApplicationDir(m_apiDir.path());
    QVERIFY(QApi::instance());
}

void TestTaskPaths::init()
{
    // A new pair for each test; the directories of the previous test were deleted in cleanup,
    // along with everything that test wrote.
    m_app = std::make_unique<QTemporaryDir>();
    m_outside = std::make_unique<QTemporaryDir>();
    QVERIFY(m_app->isValid() && m_outside->isValid());
    // Every helper under test and every path() call now resolve inside this test's directory.
    platform::setApplicationDir(m_app->path());
}

void TestTaskPaths::cleanup()
{
    // Cleared before the directories are deleted, so no helper is left pointing at a deleted
    // directory between tests.
    platform::setApplicationDir(QString());
    m_app.reset();
    m_outside.reset();
}

void TestTaskPaths::cleanupTestCase()
{
    // The install setting is kept in the shared configuration, which outlives every per-test
    // directory, so it is reset to empty once at the end.
    QApi::instance()->setSystemConfValue(QStringLiteral("userSelectInstallPath"), QString());
}

void TestTaskPaths::installDir_data()
{
    // An empty expectation means the id is refused: both helpers then return "", whether or not a
    // user directory is given.
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QString>("userSelected");
    QTest::addColumn<QString>("expectedProductDir");
    QTest::addColumn<QString>("expectedInstallDir");

    QTest::newRow("default place") << "1001"
                                   << ""
                                   << "<app>/Data/download/games/1001"
                                   << "<app>/Data/download/games/1001/install";
    // A non-empty user directory becomes the install directory as given. The product directory
    // keeps its default place.
    QTest::newRow("user-selected directory replaces it") << "1001"
                                                         << "/srv/Games/X"
                                                         << "<app>/Data/download/games/1001"
                                                         << "/srv/Games/X";
    QTest::newRow("catalogue text id") << "abc-1"
                                       << ""
                                       << "<app>/Data/download/games/abc-1"
                                       << "<app>/Data/download/games/abc-1/install";
    // Empty, ".", ".." and ids holding a separator of either kind would point outside the games
    // directory, so each of them is refused.
    QTest::newRow("empty id") << ""
                              << ""
                              << ""
                              << "";
    QTest::newRow("parent directory") << ".."
                                      << ""
                                      << ""
                                      << "";
    QTest::newRow("current directory") << "."
                                       << ""
                                       << ""
                                       << "";
    QTest::newRow("nested path") << "12/../../x"
                                 << ""
                                 << ""
                                 << "";
    QTest::newRow("backslash path") << "..\\x"
                                    << ""
                                    << ""
                                    << "";
}

void TestTaskPaths::installDir()
{
    QFETCH(QString, productId);
    QFETCH(QString, userSelected);
    QFETCH(QString, expectedProductDir);
    QFETCH(QString, expectedInstallDir);
    QCOMPARE(productDir(productId), withApp(expectedProductDir, m_app->path()));
    // The same row checks both helpers. In the default place the install directory is the product
    // directory plus /install.
    QCOMPARE(resolveInstallDir(productId, userSelected), withApp(expectedInstallDir, m_app->path()));
}

void TestTaskPaths::installDirFollowsTheSetting()
{
    const QString key = QStringLiteral("userSelectInstallPath");
    // The value is stored in its encoded form. The one-argument resolveInstallDir reads it back
    // and applies it to any product id, as ids 7 and 8 both show.
    QApi::instance()->setSystemConfValue(key, systemconf::encodeInstallPath(QStringLiteral("/srv/Games/X")));
    QCOMPARE(resolveInstallDir(QStringLiteral("7")), QStringLiteral("/srv/Games/X"));
    QCOMPARE(resolveInstallDir(QStringLiteral("8")), QStringLiteral("/srv/Games/X"));

    // With the setting empty, the one-argument form falls back to the per-product default place.
    QApi::instance()->setSystemConfValue(key, QString());
    QCOMPARE(resolveInstallDir(QStringLiteral("7")), path(QStringLiteral("Data/download/games/7/install")));
}

void TestTaskPaths::savePath()
{
    // With a fixed time the name is predictable: the time as yyyyMMddhhmmss, an underscore, then
    // the package name.
    const QDateTime at(QDate(2024, 5, 1), QTime(8, 9, 10));
    QCOMPARE(makeSavePath(QStringLiteral("123"), QStringLiteral("pkg.zip"), at),
             path(QStringLiteral("Data/download/games/123/20240501080910_pkg.zip")));
    // makeSavePath also creates the product directory, so the returned path can be opened for
    // writing at once.
    QVERIFY(QFileInfo(path(QStringLiteral("Data/download/games/123"))).isDir());

    // The clock form names the file after the current second.
    const QString now = makeSavePath(QStringLiteral("123"), QStringLiteral("pkg.zip"));
    // The part before the first underscore is the stamp. Parsing it with the same format checks
    // its shape without depending on the exact second.
    const QString stamp = QFileInfo(now).fileName().section(QLatin1Char('_'), 0, 0);
    QVERIFY2(QDateTime::fromString(stamp, QStringLiteral("yyyyMMddhhmmss")).isValid(), qPrintable(now));
}

void TestTaskPaths::savePathKeepsPackagesInTheProductDir_data()
{
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain name") << "5"
                                << "game.7z"
                                << "<app>/Data/download/games/5/20240501080910_game.7z";
    // Only the last component of the name is kept, whichever separator it uses, so
    // "../../evil.zip" lands in the product directory as evil.zip.
    QTest::newRow("name with a path") << "5"
                                      << "../../evil.zip"
                                      << "<app>/Data/download/games/5/20240501080910_evil.zip";
    QTest::newRow("name with backslashes") << "5"
                                           << "..\\..\\evil.zip"
                                           << "<app>/Data/download/games/5/20240501080910_evil.zip";
    // An unsafe id gives an empty path instead of one outside the games directory.
    QTest::newRow("unsafe product id") << ".."
                                       << "game.7z"
                                       << "";
}

void TestTaskPaths::savePathKeepsPackagesInTheProductDir()
{
    QFETCH(QString, productId);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    const QDateTime at(QDate(2024, 5, 1), QTime(8, 9, 10));
    QCOMPARE(makeSavePath(productId, fileName, at), withApp(expected, m_app->path()));
    // A refused id must also leave no Data directory behind, so a refusal creates nothing on disk.
    if (expected.isEmpty())
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("Data"))));
}

void TestTaskPaths::startCommand_data()
{
    QTest::addColumn<QString>("startcmd");
    QTest::addColumn<QString>("expected");

    QTest::newRow("install directory") << "APP_PATH/bin/game.exe"
                                       << "/games/7/install/bin/game.exe";
    // APP_PATH is replaced wherever it occurs, with no separator added or removed, which is where
    // the doubled slash comes from.
    QTest::newRow("every occurrence") << "APP_PATH/APP_PATH.exe"
                                      << "/games/7/install//games/7/install.exe";
    // Only the exact text FILENAME.exe is replaced, and it is replaced by the whole package path.
    QTest::newRow("package file") << "FILENAME.exe"
                                  << "/games/7/pkg.exe";
    QTest::newRow("both placeholders") << "APP_PATH/FILENAME.exe"
                                       << "/games/7/install//games/7/pkg.exe";
    QTest::newRow("placeholders are case-sensitive") << "app_path/filename.exe"
                                                     << "app_path/filename.exe";
    // The match is case-sensitive, so FILENAME.EXE is left as it is while APP_PATH before it is
    // still expanded.
    QTest::newRow("FILENAME without .exe stays") << "APP_PATH/FILENAME.EXE"
                                                 << "/games/7/install/FILENAME.EXE";
    // A command with neither placeholder comes back unchanged.
    QTest::newRow("absolute command") << "/opt/game/run"
                                      << "/opt/game/run";
}

void TestTaskPaths::startCommand()
{
    QFETCH(QString, startcmd);
    QFETCH(QString, expected);
    QCOMPARE(
        expandStartCommand(startcmd, QStringLiteral("/games/7/install"), QStringLiteral("/games/7/pkg.exe")),
        expected);
}

void TestTaskPaths::gameInstalled()
{
    // A game counts as installed when its expanded start command names an existing file. APP_PATH
    // expands to the product's default install directory.
    writeFile(path(QStringLiteral("Data/download/games/7/install/bin/game.exe")), "x");
    writeFile(path(QStringLiteral("Data/download/games/7/setup.exe")), "x");

    QVERIFY(isGameInstalled(QStringLiteral("7"), QStringLiteral("APP_PATH/bin/game.exe"), QString()));
    QVERIFY(!isGameInstalled(QStringLiteral("8"), QStringLiteral("APP_PATH/bin/game.exe"), QString()));
    QVERIFY(!isGameInstalled(QStringLiteral("7"), QStringLiteral("APP_PATH/bin/other.exe"), QString()));
    // With FILENAME.exe it is the package path passed as the third argument that must exist.
    QVERIFY(isGameInstalled(QStringLiteral("7"), QStringLiteral("FILENAME.exe"),
                            path(QStringLiteral("Data/download/games/7/setup.exe"))));
    // An empty command, or an unsafe id, counts as not installed even though the files exist.
    QVERIFY(!isGameInstalled(QStringLiteral("7"), QString(), QString()));
    QVERIFY(!isGameInstalled(QStringLiteral(".."), QStringLiteral("APP_PATH/bin/game.exe"), QString()));
}

void TestTaskPaths::removeDirRemovesTreeAndEmptyParents()
{
    // The tree holds a hidden file, a hidden directory and an empty directory. The whole install
    // directory must still vanish.
    const QString install = path(QStringLiteral("Data/download/games/12/install"));
    writeFile(install + QStringLiteral("/game.exe"), "exe");
    writeFile(install + QStringLiteral("/.hidden"), "dot");
    writeFile(install + QStringLiteral("/data/.cache/level.bin"), "level");
    QDir().mkpath(install + QStringLiteral("/empty"));
    // A file directly in the application directory also checks that nothing beside the removed
    // branch is touched.
    writeFile(path(QStringLiteral("config")), "{}");

    QVERIFY(removeDirRecursively(install));
    QVERIFY(!QFileInfo::exists(install));
    // The product directory and the folders above it held nothing else; the application directory stays.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Data/download/games/12"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("Data"))));
    QVERIFY(QFileInfo(m_app->path()).isDir());
    QVERIFY(QFileInfo::exists(path(QStringLiteral("config"))));
}

void TestTaskPaths::removeDirNeverFollowsLinks()
{
    const QString outside = m_outside->path();
    writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    writeFile(outside + QStringLiteral("/sub/deep.txt"), "deep");

    const QString install = path(QStringLiteral("Data/download/games/12/install"));
    writeFile(install + QStringLiteral("/game.exe"), "exe");
    // Links to a directory, to a file, to nothing, and one inside a subdirectory. Each must be
    // deleted as a link and never entered, so the targets under outside survive.
    QVERIFY(QFile::link(outside, install + QStringLiteral("/linkToDir")));
    QVERIFY(QFile::link(outside + QStringLiteral("/keep.txt"), install + QStringLiteral("/linkToFile")));
    QVERIFY(QFile::link(outside + QStringLiteral("/missing"), install + QStringLiteral("/brokenLink")));
    QDir().mkpath(install + QStringLiteral("/nested"));
    QVERIFY(QFile::link(outside + QStringLiteral("/sub"), install + QStringLiteral("/nested/linkToSub")));
    // A link standing for the whole directory is removed as a link.
    const QString linkedInstall = path(QStringLiteral("Data/download/games/13/install"));
    QDir().mkpath(path(QStringLiteral("Data/download/games/13")));
    // Here the install path is itself a link to the outside directory.
    QVERIFY(QFile::link(outside, linkedInstall));

    QVERIFY(removeDirRecursively(install));
    QVERIFY(!QFileInfo::exists(install));
    QVERIFY(removeDirRecursively(linkedInstall));
    // exists() follows a link to its target, which still exists, so the link itself is checked
    // with isSymLink.
    QVERIFY(!QFileInfo(linkedInstall).isSymLink());

    // Listing the outside tree shows that neither its file nor its subdirectory was removed
    // through a link.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("keep.txt"), QStringLiteral("sub")}));
    QVERIFY(QFileInfo::exists(outside + QStringLiteral("/sub/deep.txt")));
}

void TestTaskPaths::removeDirKeepsParentsInUse()
{
    const QString product = path(QStringLiteral("Data/download/games/12"));
    writeFile(product + QStringLiteral("/install/game.exe"), "exe");
    writeFile(product + QStringLiteral("/version.data"), "{}");

    // version.data keeps the product directory non-empty, so the climb through the empty parents
    // stops there.
    QVERIFY(removeDirRecursively(product + QStringLiteral("/install")));
    QVERIFY(!QFileInfo::exists(product + QStringLiteral("/install")));
    QVERIFY(QFileInfo::exists(product + QStringLiteral("/version.data")));

    // A directory outside the application directory goes alone; its empty parents are not ours.
    const QString selected = m_outside->path() + QStringLiteral("/Games/X");
    writeFile(selected + QStringLiteral("/game.exe"), "exe");
    QVERIFY(removeDirRecursively(selected));
    QVERIFY(!QFileInfo::exists(selected));
    // Games is now empty, but it is outside the application directory, so it is left in place.
    QVERIFY(QFileInfo(m_outside->path() + QStringLiteral("/Games")).isDir());
}

void TestTaskPaths::removeDirRefuses_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("expected");

    // Every row except the last returns false and deletes nothing. "<app>/Data/.." names the
    // application directory by a detour and must be recognised as such.
    QTest::newRow("empty path") << "" << false;
    QTest::newRow("filesystem root") << "/" << false;
    QTest::newRow("application directory") << "<app>" << false;
    QTest::newRow("application directory, other spelling") << "<app>/Data/.." << false;
    QTest::newRow("parent of the application directory") << "<app>/.." << false;
    // A regular file is refused instead of deleted.
    QTest::newRow("a file") << "<app>/Data/file.txt" << false;
    // A directory that is already missing counts as success.
    QTest::newRow("missing directory is already gone") << "<app>/Data/missing" << true;
}

void TestTaskPaths::removeDirRefuses()
{
    QFETCH(QString, target);
    QFETCH(bool, expected);
    // These files are written before every row, so each refusal can be checked for having deleted
    // nothing.
    writeFile(path(QStringLiteral("Data/file.txt")), "data");
    writeFile(path(QStringLiteral("config")), "{}");

    QCOMPARE(removeDirRecursively(withApp(target, m_app->path())), expected);
    QVERIFY(QFileInfo::exists(path(QStringLiteral("Data/file.txt"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("config"))));
}

void TestTaskPaths::discardGoesAtOnceAndIsDeletedLater_data()
{
    // Each row names one thing under the product directory. productDirStays says whether the
    // product directory itself remains afterwards.
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("productDirStays");

    QTest::newRow("install directory with links out") << "Data/download/games/12/install" << true;
    QTest::newRow("whole product directory") << "Data/download/games/12" << false;
    QTest::newRow("package file") << "Data/download/games/12/20261212_game.zip" << true;
    QTest::newRow("link standing for the install") << "Data/download/games/12/linked" << true;
}

void TestTaskPaths::discardGoesAtOnceAndIsDeletedLater()
{
    QFETCH(QString, target);
    QFETCH(bool, productDirStays);
    const QString outside = m_outside->path();
    writeFile(outside + QStringLiteral("/keep.txt"), "keep");
    const QString product = path(QStringLiteral("Data/download/games/12"));
    writeFile(product + QStringLiteral("/install/game.exe"), "exe");
    writeFile(product + QStringLiteral("/install/.hidden/level.bin"), "level");
    // Both links point out of the tree, so following either one during deletion would empty the
    // outside directory.
    QVERIFY(QFile::link(outside, product + QStringLiteral("/install/linkOut")));
    QVERIFY(QFile::link(outside, product + QStringLiteral("/linked")));
    writeFile(product + QStringLiteral("/20261212_game.zip"), QByteArray(4096, 'z'));
    writeFile(product + QStringLiteral("/version.data"), "{}");

    QVERIFY(discardPath(path(target)));
    // Gone from where it was before the call returns; the deletion itself ends later.
    QVERIFY(!QFileInfo::exists(path(target)) && !QFileInfo(path(target)).isSymLink());
    QCOMPARE(QFileInfo::exists(product), productDirStays);
    // Blocks until the background deletion ends; only after that is the discarded folder expected
    // to be empty.
    waitForDiscards();
    // Discarded items wait in the discarded folder of the data directory. Hidden entries are
    // listed too, so nothing may remain there at all.
    const QString discarded = platform::dataDir() + QStringLiteral("/discarded");
    QCOMPARE(QDir(discarded).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    // Links were removed as links: what they point to stays.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("keep.txt")});
    if (productDirStays)
        QVERIFY(QFileInfo::exists(product + QStringLiteral("/version.data")));
}

void TestTaskPaths::discardRefuses_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("expected");

    // These are the same refusals that removeDirRecursively makes, and a missing target is again a
    // success.
    QTest::newRow("empty path") << "" << false;
    QTest::newRow("filesystem root") << "/" << false;
    QTest::newRow("application directory") << "<app>" << false;
    QTest::newRow("parent of the application directory") << "<app>/.." << false;
    QTest::newRow("missing path is already gone") << "<app>/Data/missing" << true;
}

void TestTaskPaths::discardRefuses()
{
    QFETCH(QString, target);
    QFETCH(bool, expected);
    writeFile(path(QStringLiteral("Data/file.txt")), "data");
    writeFile(path(QStringLiteral("config")), "{}");

    QCOMPARE(discardPath(withApp(target, m_app->path())), expected);
    // Waiting ensures that no deletion still running could remove the checked files after the
    // assertions pass.
    waitForDiscards();
    QVERIFY(QFileInfo::exists(path(QStringLiteral("Data/file.txt"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("config"))));
}

void TestTaskPaths::discardLeftoversOfAnEarlierRun()
{
    const QString discarded = platform::dataDir() + QStringLiteral("/discarded");
    // A directory tree and a plain file stand for what an earlier run left behind; both kinds must
    // be removed.
    writeFile(discarded + QStringLiteral("/1-1/install/game.exe"), "exe");
    writeFile(discarded + QStringLiteral("/1-2"), "package");
    emptyDiscardFolderLater();
    waitForDiscards();
    QCOMPARE(QDir(discarded).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

void TestTaskPaths::dirSizeCountsHiddenFilesOnce()
{
    const QString dir = path(QStringLiteral("tree"));
    writeFile(dir + QStringLiteral("/a.bin"), QByteArray(10, 'a'));
    writeFile(dir + QStringLiteral("/.hidden"), QByteArray(5, 'h'));
    writeFile(dir + QStringLiteral("/sub/b.bin"), QByteArray(20, 'b'));
    writeFile(dir + QStringLiteral("/sub/.deeper/c.bin"), QByteArray(7, 'c'));
    // A link back up would loop forever if it were entered.
    QVERIFY(QFile::link(dir, dir + QStringLiteral("/sub/loop")));

    // 10 + 5 + 20 + 7 = 42. Hidden files and hidden directories count, each file once, and the
    // loop link adds nothing.
    QCOMPARE(dirSize(dir), qint64(42));
    // A missing directory has size 0 rather than being an error.
    QCOMPARE(dirSize(path(QStringLiteral("missing"))), qint64(0));
}

void TestTaskPaths::md5_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    // Digests are upper-case hex; the row without a name reads a file that does not exist and
    // expects "".
    QTest::newRow("abc") << "file.bin" << QByteArray("abc") << "900150983CD24FB0D6963F7D28E17F72";
    QTest::newRow("empty file") << "file.bin" << QByteArray() << "D41D8CD98F00B204E9800998ECF8427E";
    QTest::newRow("missing file") << "" << QByteArray() << "";
}

void TestTaskPaths::md5()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    if (!name.isEmpty())
        writeFile(path(name), content);
    QCOMPARE(fileMd5Hex(path(name.isEmpty() ? QStringLiteral("missing.bin") : name)), expected);
    // A directory is not a readable file, so its digest is empty as well.
    QCOMPARE(fileMd5Hex(m_app->path()), QString());
}

void TestTaskPaths::textFiles()
{
    const QString file = path(QStringLiteral("version.data"));
    // Han text and a newline check that saving and loading keep UTF-8 and line breaks unchanged.
    const QString text = QStringLiteral("{\"versionName\":\"版本 1.0.4\"}\nsecond line");
    // Saving longer content first shows that a later save replaces the whole file, with no
    // leftover tail.
    QVERIFY(saveTextFile(file, QStringLiteral("a much longer previous content that must not survive")));
    QVERIFY(saveTextFile(file, text));
    QCOMPARE(loadTextFile(file), text);
    QFile raw(file);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    // The raw bytes must equal the plain UTF-8 encoding, with nothing added before or after it.
    QCOMPARE(raw.readAll(), text.toUtf8());

    // A missing file loads as "". A save into a missing folder, or onto a directory, fails.
    QCOMPARE(loadTextFile(path(QStringLiteral("missing.txt"))), QString());
    QVERIFY(!saveTextFile(path(QStringLiteral("no/such/dir/file.txt")), text));
    QVERIFY(!saveTextFile(m_app->path(), text));
}

void TestTaskPaths::allDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    // The empty string counts as all digits.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("every digit") << "0123456789" << true;
    QTest::newRow("letter") << "12a" << false;
    QTest::newRow("sign") << "-1" << false;
    QTest::newRow("space") << " 12" << false;
    // Only ASCII 0-9 count; digits from other scripts are refused.
    QTest::newRow("fullwidth digits") << QStringLiteral("１２") << false;
    QTest::newRow("arabic-indic digits") << QStringLiteral("١٢") << false;
}

void TestTaskPaths::allDigits()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(isAllDigits(text), expected);
}

void TestTaskPaths::urlQuery_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<StringMap>("expected");

    QTest::newRow("two items") << "http://host/p?a=1&b=2" << StringMap{{"a", "1"}, {"b", "2"}};
    QTest::newRow("repeated key keeps the last") << "http://host/p?a=1&a=2" << StringMap{{"a", "2"}};
    // Keys and values are percent-decoded, including multi-byte UTF-8 text.
    QTest::newRow("decoded text") << "http://host/p?name=%E6%B8%B8%E6%88%8F&s=a%20b"
                                  << StringMap{{"name", QStringLiteral("游戏")}, {"s", "a b"}};
    // Only the first "=" separates key from value.
    QTest::newRow("value holding =") << "http://host/p?k=a=b" << StringMap{{"k", "a=b"}};
    // A key without "=" maps to an empty value.
    QTest::newRow("key without value") << "http://host/p?flag" << StringMap{{"flag", ""}};
    QTest::newRow("no query") << "http://host/p" << StringMap();
    // A URL that cannot be parsed gives an empty map.
    QTest::newRow("invalid url") << "http://[::1/p?a=1" << StringMap();
}

void TestTaskPaths::urlQuery()
{
    QFETCH(QString, url);
    QFETCH(StringMap, expected);
    QCOMPARE(urlQueryToMap(url), expected);
}

QTEST_GUILESS_MAIN(TestTaskPaths)
#include "test_task_paths.moc"
