/*
 * Tests the settings store behind QApi and the systemconf helpers: loading a settings file over
 * built-in defaults, validating and saving text sent by the settings page, rewriting the file in
 * one compact form, handing the page a base64 copy, decoding install paths, reading while another
 * thread saves, and writing the window-size file. Most tests build a temporary application
 * directory with a config file and, if the row asks, a settings file, then construct QApi on that
 * directory so every case starts from files alone. Expected maps are the defaults plus a row's
 * changes, so a row lists only what differs.
 */
#include "CoreTestFiles.h"

#include "core/QApi.h"
#include "core/SystemConf.h"
#include "platform/ApplicationDir.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <unistd.h>

using coretest::readFile;
using coretest::settingsPath;
using coretest::writeFile;

namespace {

// A config with short values so the expected texts stay readable.
const QByteArray fixtureConfig = "{\"apiHost\":\"http://api.test\",\"website\":\"w\",\"productCode\":\"p\","
                                 "\"license\":\"l\"}";

// The map QApi must hold when no valid settings file is loaded and the config is fixtureConfig.
// agreement and privateUrl are built from website "w" and productCode "p", and licenseUrl copies
// license "l". Its 13 entries are also the size the reader thread checks in
// readsDuringSavesSeeWholeValues.
QMap<QString, QString> defaultConf()
{
    return {
        {QStringLiteral("useSound"), QStringLiteral("1")},
        {QStringLiteral("autoLauch"), QStringLiteral("0")},
        {QStringLiteral("showAfterCloseGame"), QStringLiteral("1")},
        {QStringLiteral("laucherAppAfter"), QStringLiteral("1")},
        {QStringLiteral("closeAction"), QStringLiteral("0")},
        {QStringLiteral("downloadPath"), QString()},
        {QStringLiteral("userSelectInstallPath"), QString()},
        {QStringLiteral("downloadLimit"), QStringLiteral("0")},
        {QStringLiteral("downloadLimitRate"), QString()},
        {QStringLiteral("downloadConnections"), QStringLiteral("4")},
        {QStringLiteral("agreement"), QStringLiteral("w/agreement/show/type/1/productCode/p.html")},
        {QStringLiteral("privateUrl"), QStringLiteral("w/agreement/show/type/2/productCode/p.html")},
        {QStringLiteral("licenseUrl"), QStringLiteral("l")},
    };
}

// Overrides default entries with a row's changes. A key that is not among the defaults would be
// added and would change the map's size. Each value goes through toString, so rows pass strings.
QMap<QString, QString> withChanges(QMap<QString, QString> conf, const QVariantMap &changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        conf[it.key()] = it.value().toString();
    return conf;
}

// The five keys a settings text must hold, then whatever the row adds.
QByteArray validSettings(const QByteArray &more = QByteArray(), const QByteArray &useSound = "1")
{
    // useSound is spliced between quotes as it stands, so callers pass a bare value. more is
    // appended after closeAction and must start with a comma.
    return "{\"useSound\":\"" + useSound +
           "\",\"showAfterCloseGame\":\"1\",\"downloadLimit\":\"0\",\"laucherAppAfter\":\"1\","
           "\"closeAction\":\"0\"" +
           more + "}";
}

// A temporary application directory that QTemporaryDir deletes with everything in it when the
// fixture goes out of scope.
struct Fixture
{
    QTemporaryDir dir;
    // The config is always written, so the derived links stay fixed across tests that use a
    // fixture.
    explicit Fixture(const QByteArray &settings = QByteArray())
    {
        writeFile(dir.path() + QStringLiteral("/config"), fixtureConfig);
        // isNull separates QByteArray(), which means no settings file, from QByteArray(""), which
        // writes an empty file. The "no file" and "empty file" rows depend on this difference.
        if (!settings.isNull())
            writeFile(settingsPath(dir.path()), settings);
    }
    // The path QApi reads and writes its settings at, under this fixture's directory.
    QString settingsFile() const { return settingsPath(dir.path()); }
};

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name without that suffix.
class TestSystemConf : public QObject
{
    Q_OBJECT

private slots:
    void loadSystemConf_data()
    {
        QTest::addColumn<QByteArray>("settings"); // a null array: no file
        QTest::addColumn<QVariantMap>("changes");

        // The encoded form the load must produce for the drive-path row. The "encoded path is
        // kept" row reuses it to show that a value already encoded is not encoded a second time.
        const QString encodedDrivePath = QStringLiteral("RDovR2FtZXMveA==");
        QTest::newRow("no file") << QByteArray() << QVariantMap();
        QTest::newRow("empty file") << QByteArray("") << QVariantMap();
        QTest::newRow("not json") << QByteArray("useSound=0") << QVariantMap();
        // All five required keys plus autoLauch, downloadLimitRate and downloadPath, each set to a
        // value that differs from its default, so a key that fails to load shows up as a mismatch.
        QTest::newRow("every loaded key")
            << QByteArray("{\"useSound\":\"0\",\"autoLauch\":\"1\",\"showAfterCloseGame\":\"0\","
                          "\"laucherAppAfter\":\"2\",\"closeAction\":\"1\",\"downloadLimit\":\"1\","
                          "\"downloadLimitRate\":\"512\",\"downloadPath\":\"D:/dl\"}")
            << QVariantMap{{QStringLiteral("useSound"), QStringLiteral("0")},
                           {QStringLiteral("autoLauch"), QStringLiteral("1")},
                           {QStringLiteral("showAfterCloseGame"), QStringLiteral("0")},
                           {QStringLiteral("laucherAppAfter"), QStringLiteral("2")},
                           {QStringLiteral("closeAction"), QStringLiteral("1")},
                           {QStringLiteral("downloadLimit"), QStringLiteral("1")},
                           {QStringLiteral("downloadLimitRate"), QStringLiteral("512")},
                           {QStringLiteral("downloadPath"), QStringLiteral("D:/dl")}};
        // One required key missing makes the whole file invalid, values it had included.
        QTest::newRow("closeAction missing")
            << QByteArray("{\"useSound\":\"0\",\"showAfterCloseGame\":\"0\",\"downloadLimit\":\"1\","
                          "\"laucherAppAfter\":\"2\",\"autoLauch\":\"1\"}")
            << QVariantMap();
        // useSound given as a JSON number rejects the whole file, the same as a missing key.
        QTest::newRow("required key not a string")
            << QByteArray("{\"useSound\":0,\"showAfterCloseGame\":\"0\",\"downloadLimit\":\"1\","
                          "\"laucherAppAfter\":\"2\",\"closeAction\":\"1\"}")
            << QVariantMap();
        // The file is still valid. The optional keys whose values are not strings keep their
        // defaults, which is why the row expects no changes.
        QTest::newRow("optional key not a string")
            << validSettings(",\"autoLauch\":1,\"downloadPath\":null") << QVariantMap();
        // agreement, privateUrl and licenseUrl are always rebuilt from the config, and unknown
        // keys are dropped, so the map keeps its 13 default keys.
        QTest::newRow("derived and unknown keys are not loaded")
            << validSettings(",\"agreement\":\"x\",\"privateUrl\":\"y\",\"licenseUrl\":\"z\",\"extra\":\"e\"")
            << QVariantMap();
        // A plain path read from the file is stored in memory in its encoded form.
        QTest::newRow("drive path is encoded")
            << validSettings(",\"userSelectInstallPath\":\"D:/Games/x\"")
            << QVariantMap{{QStringLiteral("userSelectInstallPath"), encodedDrivePath}};
        QTest::newRow("absolute path is encoded")
            << validSettings(",\"userSelectInstallPath\":\"/srv/g\"")
            << QVariantMap{{QStringLiteral("userSelectInstallPath"), QStringLiteral("L3Nydi9n")}};
        QTest::newRow("encoded path is kept")
            << validSettings(",\"userSelectInstallPath\":\"RDovR2FtZXMveA==\"")
            << QVariantMap{{QStringLiteral("userSelectInstallPath"), encodedDrivePath}};
        // An empty path is not encoded and stays an empty string.
        QTest::newRow("empty path stays empty")
            << validSettings(",\"userSelectInstallPath\":\"\"") << QVariantMap();
    }

    void loadSystemConf()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QVariantMap, changes);
        Fixture fixture(settings);
        QApi api(fixture.dir.path());
        const QMap<QString, QString> expected = withChanges(defaultConf(), changes);
        // Both the return value and the stored map are compared, which shows the load keeps
        // exactly what it returns.
        QCOMPARE(api.loadSystemConf(), expected);
        QCOMPARE(api.systemConf(), expected);
    }

    void derivedLinks_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("agreement");
        QTest::addColumn<QString>("privateUrl");
        QTest::addColumn<QString>("licenseUrl");
        // The links are joined from website and productCode. With no license in the config,
        // licenseUrl is empty.
        QTest::newRow("built from website")
            << QByteArray("{\"website\":\"https://site.test\",\"productCode\":\"abc\"}")
            << QStringLiteral("https://site.test/agreement/show/type/1/productCode/abc.html")
            << QStringLiteral("https://site.test/agreement/show/type/2/productCode/abc.html") << QString();
        // agreementUrl, privacyUrl and license, when they are full http or https addresses, are
        // used as they are.
        QTest::newRow("full addresses replace them")
            << QByteArray("{\"website\":\"https://site.test\",\"productCode\":\"abc\",\"agreementUrl\":"
                          "\"https://a.test/u\",\"privacyUrl\":\"http://a.test/p\",\"license\":\"https://"
                          "a.test/l\"}")
            << QStringLiteral("https://a.test/u") << QStringLiteral("http://a.test/p")
            << QStringLiteral("https://a.test/l");
        // "a.test/u" has no http prefix and privacyUrl is empty, so both fall back to the links
        // built from website.
        QTest::newRow("addresses without http are not used")
            << QByteArray("{\"website\":\"https://site.test\",\"productCode\":\"abc\",\"agreementUrl\":"
                          "\"a.test/u\",\"privacyUrl\":\"\"}")
            << QStringLiteral("https://site.test/agreement/show/type/1/productCode/abc.html")
            << QStringLiteral("https://site.test/agreement/show/type/2/productCode/abc.html") << QString();
    }

    void derivedLinks()
    {
        QFETCH(QByteArray, config);
        QFETCH(QString, agreement);
        QFETCH(QString, privateUrl);
        QFETCH(QString, licenseUrl);
        // A bare directory instead of Fixture, because the config text changes from row to row.
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.path() + QStringLiteral("/config"), config));
        // Stored links in the file never win over the derived ones.
        QVERIFY(writeFile(settingsPath(dir.path()),
                          validSettings(",\"agreement\":\"old\",\"licenseUrl\":\"old\"")));
        // A const QApi, which shows getSystemConf can be called on a const object.
        const QApi api(dir.path());
        QCOMPARE(api.getSystemConf(QStringLiteral("agreement")), agreement);
        QCOMPARE(api.getSystemConf(QStringLiteral("privateUrl")), privateUrl);
        QCOMPARE(api.getSystemConf(QStringLiteral("licenseUrl")), licenseUrl);
    }

    void isValidSystemConf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("five required keys") << QString::fromUtf8(validSettings()) << true;
        QTest::newRow("with other keys") << QString::fromUtf8(validSettings(",\"x\":1")) << true;
        // The " } " ending that the store itself writes is accepted, so a file written by
        // setSystemConfValue passes validation when it is read again.
        QTest::newRow("compact text as written")
            << QStringLiteral("{\"closeAction\":\"0\",\"downloadLimit\":\"0\",\"laucherAppAfter\":\"1\","
                              "\"showAfterCloseGame\":\"1\",\"useSound\":\"1\" } ")
            << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not json") << QStringLiteral("useSound") << false;
        QTest::newRow("empty object") << QStringLiteral("{}") << false;
        // A valid object wrapped in an array is rejected, because the top level must be an object.
        QTest::newRow("array") << QStringLiteral("[") + QString::fromUtf8(validSettings()) +
                                      QStringLiteral("]")
                               << false;
        QTest::newRow("closeAction missing")
            << QStringLiteral("{\"useSound\":\"1\",\"showAfterCloseGame\":\"1\",\"downloadLimit\":\"0\","
                              "\"laucherAppAfter\":\"1\"}")
            << false;
        // downloadLimit given as a number instead of a string makes the text invalid.
        QTest::newRow("downloadLimit a number")
            << QStringLiteral("{\"useSound\":\"1\",\"showAfterCloseGame\":\"1\",\"downloadLimit\":0,"
                              "\"laucherAppAfter\":\"1\",\"closeAction\":\"0\"}")
            << false;
        // chopped(1) removes the closing brace, which leaves JSON that cannot be parsed.
        QTest::newRow("cut short") << QString::fromUtf8(validSettings()).chopped(1) << false;
    }

    void isValidSystemConf()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // isValidSystemConf is static and needs no instance or files.
        QCOMPARE(QApi::isValidSystemConf(text), valid);
    }

    // saveSystemConf writes the page's text unchanged, emits systemConfHasUpate once, and reloads
    // the map from the file.
    void saveWritesReloadsAndNotifies()
    {
        Fixture fixture(validSettings());
        QApi api(fixture.dir.path());
        QSignalSpy spy(&api, &QApi::systemConfHasUpate);
        // The settings page sends its whole object; keys the store does not load stay in the file.
        const QString text = QString::fromUtf8("{\"useSound\":\"0\",\"showAfterCloseGame\":\"1\","
                                               "\"downloadLimit\":\"0\",\"laucherAppAfter\":\"1\","
                                               "\"closeAction\":\"1\",\"pageOnly\":\"\xe4\xb8\xad\"}");
        api.saveSystemConf(text);
        QCOMPARE(spy.count(), 1);
        // A byte-for-byte comparison: the text, including its non-ASCII character, reaches the
        // file as UTF-8 without being reformatted.
        QCOMPARE(readFile(fixture.settingsFile()), text.toUtf8());
        QCOMPARE(api.getSystemConf(QStringLiteral("useSound")), QStringLiteral("0"));
        QCOMPARE(api.getSystemConf(QStringLiteral("closeAction")), QStringLiteral("1"));
        // pageOnly is in the file but not among the loaded keys, so the map never holds it.
        QVERIFY(!api.systemConf().contains(QStringLiteral("pageOnly")));
    }

    void saveIgnoresInvalidText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not json") << QStringLiteral("{useSound:0");
        QTest::newRow("closeAction missing")
            << QStringLiteral("{\"useSound\":\"0\",\"showAfterCloseGame\":\"1\",\"downloadLimit\":\"0\","
                              "\"laucherAppAfter\":\"1\"}");
        QTest::newRow("empty") << QString();
    }

    void saveIgnoresInvalidText()
    {
        QFETCH(QString, text);
        // useSound "0" differs from the default, so the check on useSound below shows the old file
        // is still in effect rather than the defaults.
        const QByteArray old = validSettings(QByteArray(), "0");
        Fixture fixture(old);
        QApi api(fixture.dir.path());
        QSignalSpy spy(&api, &QApi::systemConfHasUpate);
        api.saveSystemConf(text);
        // Rejected text emits no signal and leaves the file unchanged.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(readFile(fixture.settingsFile()), old);
        QCOMPARE(api.getSystemConf(QStringLiteral("useSound")), QStringLiteral("0"));
    }

    void saveCreatesMissingDirectory()
    {
        // No settings file and no Data directory exist at the start.
        Fixture fixture;
        QApi api(fixture.dir.path());
        QVERIFY(!QFileInfo::exists(fixture.dir.path() + QStringLiteral("/Data")));
        api.setSystemConfValue(QStringLiteral("useSound"), QStringLiteral("0"));
        QVERIFY(QFileInfo::exists(fixture.settingsFile()));
        // A fresh QApi reads the value back, which shows the change was written to disk and did
        // not only change memory.
        QCOMPARE(QApi(fixture.dir.path()).getSystemConf(QStringLiteral("useSound")), QStringLiteral("0"));
    }

    // The file cannot be written (a directory stands in its place): the map is still reloaded from what is
    // there and the change is still announced, so the page shows what really holds.
    void failedWriteStillReloadsAndNotifies()
    {
        Fixture fixture;
        QApi api(fixture.dir.path());
        // A directory at the settings file's path makes every write fail and every read find
        // nothing, so loading yields the defaults.
        QVERIFY(QDir().mkpath(fixture.settingsFile()));
        QSignalSpy spy(&api, &QApi::systemConfHasUpate);
        api.saveSystemConf(QString::fromUtf8(validSettings(QByteArray(), "0")));
        QCOMPARE(spy.count(), 1);
        // The defaults, not the useSound "0" that was sent, because the reload reads what the disk
        // really holds.
        QCOMPARE(api.systemConf(), defaultConf());
        api.setSystemConfValue(QStringLiteral("closeAction"), QStringLiteral("1"));
        QCOMPARE(spy.count(), 2);
        // The requested "1" is not kept, because the map is reloaded from the unchanged disk
        // state.
        QCOMPARE(api.getSystemConf(QStringLiteral("closeAction")), QStringLiteral("0"));
    }

    void failedWriteKeepsOldValues()
    {
        // Permission bits do not stop root, so running as root would let the write succeed.
        if (::geteuid() == 0)
            QSKIP("file permissions do not stop root");
        Fixture fixture(validSettings(QByteArray(), "0"));
        QApi api(fixture.dir.path());
        const QString confDir = QFileInfo(fixture.settingsFile()).absolutePath();
        // A read-only file inside a directory that cannot be written leaves no way to replace the
        // file or write to it.
        QFile::setPermissions(fixture.settingsFile(), QFile::ReadOwner);
        QFile::setPermissions(confDir, QFile::ReadOwner | QFile::ExeOwner);
        QSignalSpy spy(&api, &QApi::systemConfHasUpate);
        api.setSystemConfValue(QStringLiteral("useSound"), QStringLiteral("1"));
        // Write permission is restored before the checks, so QTemporaryDir can still delete the
        // directory even if a QCOMPARE ends the test early.
        QFile::setPermissions(confDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(spy.count(), 1);
        // The old "0" stays in effect, because the reload finds the file that was there before.
        QCOMPARE(api.getSystemConf(QStringLiteral("useSound")), QStringLiteral("0"));
    }

    // setSystemConfValue rewrites the file from the loaded map: compact, keys in byte order, every "/"
    // escaped, the derived links along, keys only the file knew dropped. The page then receives the map
    // reloaded from that file, in the same form.
    void setSystemConfValueWritesExactText_data()
    {
        QTest::addColumn<QByteArray>("settings"); // a null array: no file
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expectedFile");
        QTest::addColumn<QByteArray>("expectedPage");

        // Builds the expected compact text: keys in byte order, every "/" written as "\/", and a
        // closing " } ". extra is inserted between downloadPath and laucherAppAfter, which is
        // where "hint" falls in byte order.
        const auto text = [](const QByteArray &useSound, const QByteArray &installPath,
                             const QByteArray &extra) -> QByteArray {
            return "{\"agreement\":\"w\\/agreement\\/show\\/type\\/1\\/productCode\\/"
                   "p.html\",\"autoLauch\":\"0\","
                   "\"closeAction\":\"0\",\"downloadConnections\":\"4\",\"downloadLimit\":\"0\","
                   "\"downloadLimitRate\":\"\","
                   "\"downloadPath\":\"\"," +
                   extra +
                   "\"laucherAppAfter\":\"1\",\"licenseUrl\":\"l\","
                   "\"privateUrl\":\"w\\/agreement\\/show\\/type\\/2\\/productCode\\/p.html\","
                   "\"showAfterCloseGame\":\"1\",\"useSound\":\"" +
                   useSound + "\",\"userSelectInstallPath\":\"" + installPath + "\" } ";
        };
        // With no file, the defaults plus the one change are written.
        QTest::newRow("defaults and one change")
            << QByteArray() << QStringLiteral("useSound") << QStringLiteral("0") << text("0", "", "")
            << text("0", "", "");
        // pageOnly, which only the file knew, is dropped, and the drive path is written back in
        // its encoded form.
        QTest::newRow("drive path written back encoded")
            << validSettings(",\"userSelectInstallPath\":\"D:/Games/x\",\"pageOnly\":\"1\"")
            << QStringLiteral("useSound") << QStringLiteral("1") << text("1", "RDovR2FtZXMveA==", "")
            << text("1", "RDovR2FtZXMveA==", "");
        // useSound "0" from the loaded file is carried into the rewritten text alongside the new
        // install path.
        QTest::newRow("file, not memory, is the base")
            << validSettings(QByteArray(), "0") << QStringLiteral("userSelectInstallPath")
            << QStringLiteral("L3Nydi9n") << text("0", "L3Nydi9n", "") << text("0", "L3Nydi9n", "");
        // A key the store does not know reaches the file but is not loaded back.
        QTest::newRow("new key with quotes and chinese")
            << validSettings() << QStringLiteral("hint") << QStringLiteral("say \"hi\" 你好")
            << text("1", "", "\"hint\":\"say \\\"hi\\\" \xe4\xbd\xa0\xe5\xa5\xbd\",") << text("1", "", "");
    }

    void setSystemConfValueWritesExactText()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, expectedFile);
        QFETCH(QByteArray, expectedPage);
        Fixture fixture(settings);
        QApi api(fixture.dir.path());
        QSignalSpy spy(&api, &QApi::systemConfHasUpate);
        api.setSystemConfValue(key, value);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(readFile(fixture.settingsFile()), expectedFile);
        // systemConfForPage returns base64 as a QString. toLatin1 followed by fromBase64 recovers
        // the compact text.
        QCOMPARE(QByteArray::fromBase64(api.systemConfForPage().toLatin1()), expectedPage);
    }

    void systemConfForPageIsBase64OfTheCompactMap()
    {
        // The plain path in the file lets the test check that the page sees it encoded.
        Fixture fixture(validSettings(",\"userSelectInstallPath\":\"/srv/g\""));
        const QApi api(fixture.dir.path());
        const QByteArray text = QByteArray::fromBase64(api.systemConfForPage().toLatin1());
        // The page text equals systemconf::serialize of the stored map. The checks that follow pin
        // its first key, its last key with the encoded path, and the absence of tabs and line
        // breaks.
        QCOMPARE(QString::fromUtf8(text), systemconf::serialize(api.systemConf()));
        QVERIFY(text.startsWith("{\"agreement\":\"w\\/agreement"));
        QVERIFY(text.endsWith("\"userSelectInstallPath\":\"L3Nydi9n\" } "));
        QVERIFY(!text.contains('\t') && !text.contains('\n'));
    }

    void getSystemConfFallback()
    {
        Fixture fixture;
        const QApi api(fixture.dir.path());
        // A known key returns its value and ignores the fallback, even when the fallback differs.
        QCOMPARE(api.getSystemConf(QStringLiteral("closeAction"), QStringLiteral("1")), QStringLiteral("0"));
        QCOMPARE(api.getSystemConf(QStringLiteral("noSuchKey"), QStringLiteral("fb")), QStringLiteral("fb"));
        // With no fallback given, an unknown key returns an empty QString.
        QCOMPARE(api.getSystemConf(QStringLiteral("noSuchKey")), QString());
    }

    // The task manager thread reads while the GUI thread saves.
    void readsDuringSavesSeeWholeValues()
    {
        Fixture fixture;
        QApi api(fixture.dir.path());
        // Set by the writing thread to end the reader's loop.
        std::atomic<bool> stop{false};
        // Counts every read that saw a partly written value or a map with the wrong size.
        std::atomic<int> torn{0};
        QThread *reader = QThread::create([&] {
            while (!stop) {
                const QString value = api.getSystemConf(QStringLiteral("downloadLimitRate"));
                // An empty value is allowed because that is the default before the first write.
                // Anything other than the two written values counts as torn.
                if (!value.isEmpty() && value != QStringLiteral("1111") && value != QStringLiteral("2222"))
                    ++torn;
                // A map read during a reload must still have all 13 keys.
                if (api.systemConf().size() != defaultConf().size())
                    ++torn;
            }
        });
        reader->start();
        // 200 alternating writes. The last pass has i = 199, which is odd and writes "1111", so
        // the final check below expects "1111".
        for (int i = 0; i < 200; ++i)
            api.setSystemConfValue(QStringLiteral("downloadLimitRate"),
                                   i % 2 ? QStringLiteral("1111") : QStringLiteral("2222"));
        stop = true;
        reader->wait();
        // QThread::create returns a thread with no parent, so it is deleted here after wait.
        delete reader;
        QCOMPARE(torn.load(), 0);
        QCOMPARE(api.getSystemConf(QStringLiteral("downloadLimitRate")), QStringLiteral("1111"));
    }

    void decodeInstallPath_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("path");
        QTest::newRow("padded") << QStringLiteral("RDovR2FtZXMveA==") << true << QStringLiteral("D:/Games/x");
        QTest::newRow("unpadded") << QStringLiteral("RDovR2FtZXMveA") << true << QStringLiteral("D:/Games/x");
        // Spaces, tabs, line breaks and dashes are stripped before decoding, so this row gives the
        // same path as the padded row.
        QTest::newRow("line breaks, spaces and dashes ignored")
            << QStringLiteral(" RDov-R2Ft\r\nZXMv\teA== \n") << true << QStringLiteral("D:/Games/x");
        // The decoded bytes are read as UTF-8, so the path can contain non-ASCII characters.
        QTest::newRow("chinese") << QStringLiteral("L+a4uOaIjw==") << true << QStringLiteral("/游戏");
        QTest::newRow("empty") << QString() << false << QString();
        // Once the ignored characters are removed nothing is left, which fails the same way an
        // empty value does.
        QTest::newRow("only ignored characters") << QStringLiteral(" - \n") << false << QString();
        QTest::newRow("character outside the alphabet") << QStringLiteral("RDov_R2Ft") << false << QString();
        // The URL-safe characters "_" and "-" are not taken as base64 digits.
        QTest::newRow("url-safe alphabet") << QStringLiteral("RDov_-8=") << false << QString();
        QTest::newRow("padding in the middle") << QStringLiteral("RD==R2Ft") << false << QString();
        QTest::newRow("too much padding") << QStringLiteral("RA===") << false << QString();
        // Five digits leave one digit after a full group of four, and one digit cannot make a
        // whole byte.
        QTest::newRow("impossible length") << QStringLiteral("RDovR") << false << QString();
        // The remaining rows decode as base64 but are rejected for their bytes: not valid UTF-8, a
        // multi-byte sequence cut short, or a zero byte.
        QTest::newRow("not UTF-8") << QStringLiteral("gICA") << false << QString();
        QTest::newRow("cut UTF-8 sequence") << QStringLiteral("L+a4") << false << QString();
        QTest::newRow("zero byte") << QStringLiteral("YQBi") << false << QString();
        // Backslashes are outside the alphabet, so a network path given as plain text is rejected.
        QTest::newRow("network path") << QStringLiteral("\\\\server\\share") << false << QString();
    }

    void decodeInstallPath()
    {
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(QString, path);
        // decoded starts opposite to the expected result, so each row proves decodeInstallPath
        // sets the flag whether decoding succeeds or fails.
        bool decoded = !ok;
        QCOMPARE(systemconf::decodeInstallPath(value, &decoded), path);
        QCOMPARE(decoded, ok);
        if (ok)
            QCOMPARE(systemconf::decodeInstallPath(systemconf::encodeInstallPath(path)), path);
    }

    void saveWindowSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("main window") << 1280 << 730 << QByteArray("1280,730");
        // The shorter text must replace the longer text entirely, so the file has to be truncated
        // rather than written over in place.
        QTest::newRow("smaller replaces longer text") << 800 << 60 << QByteArray("800,60");
    }

    void saveWindowSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        platform::setApplicationDir(dir.path());
        // The file name is fixed under Data/conf in the application directory, and windowSizeFile
        // must report exactly this path.
        const QString file = dir.path() + QStringLiteral("/Data/conf/22780358870497643540117482425477");
        QCOMPARE(windowSizeFile(), file);
        // The first call creates Data/conf and leaves a longer text, which the second call must
        // replace completely.
        QVERIFY(::saveWindowSize(99999, 99999)); // creates Data/conf, then is replaced
        QVERIFY(::saveWindowSize(width, height));
        // Clears the application directory before the checks, so no later test picks up this
        // temporary path.
        platform::setApplicationDir(QString());
        QCOMPARE(readFile(file), text);
    }
};

// Runs the tests under a QCoreApplication without a GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestSystemConf)
#include "test_system_conf.moc"
