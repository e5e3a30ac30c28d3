#include "bridge/ActionEnvelope.h"
#include "bridge/BridgeOrigin.h"
#include "bridge/JavascriptCallback.h"
#include "bridge/JsCall.h"
#include "bridge/PageValues.h"
#include "core/QApi.h"
#include "credentials/SavedLogin.h"
#include "platform/ApplicationDir.h"
#include "platform/Autostart.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#ifdef LAUNCHER_HAVE_QJSENGINE
#include <QJSEngine>
#endif

// Records what the bridge hands to the system browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestBridge : public QObject
{
    Q_OBJECT

    QTemporaryDir m_appDir;
    QTemporaryDir m_home;
    UrlRecorder m_browser;

private slots:
    void initTestCase()
    {
        QVERIFY(m_appDir.isValid() && m_home.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/cache")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/config")));
        QFile config(m_appDir.filePath(QStringLiteral("config")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("{\"apiHost\": \"http://127.0.0.1:9\", \"productCode\": \"pc42\", \"website\": "
                     "\"http://site.test\"}");
        config.close();
        platform::setApplicationDir(m_appDir.path());
        QCOMPARE(QApi::instance()->productCode, QStringLiteral("pc42"));
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
        // Handlers that must never be reached from a page.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("morvugame"), &m_browser, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("morvugame"));
        clearSavedLogin();
        platform::setApplicationDir(QString());
    }

    // A value put into a page call arrives in the page as the same text and runs nothing.
    void escapedValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("Game 1");
        QTest::newRow("single quote breaking out") << QStringLiteral("x');window.ran=1;//");
        QTest::newRow("double quote") << QStringLiteral("say \"hi\"");
        QTest::newRow("backslashes") << QStringLiteral("C:\\Games\\x\\");
        QTest::newRow("trailing backslash before quote") << QStringLiteral("a\\");
        QTest::newRow("line breaks") << QStringLiteral("line1\nline2\r\nline3");
        QTest::newRow("script end tag") << QStringLiteral("</script><script>window.ran=1</script>");
        QTest::newRow("unicode line separators") << QString::fromUtf8("a\u2028b\u2029c");
        QTest::newRow("control characters") << QString::fromUtf8("a\x01\x1f\x7f"
                                                                 "b");
        QTest::newRow("chinese and emoji") << QString::fromUtf8("下载出错 \xF0\x9F\x8E\xAE");
        QTest::newRow("empty") << QString();
    }

    void escapedValuesRoundTrip()
    {
        QFETCH(QString, value);
        const QString statement = jscall::call(QStringLiteral("record"), {value, QStringLiteral("second")});
        QVERIFY(!statement.contains(QLatin1Char('\n')));
        QVERIFY(!statement.contains(QLatin1String("</")));
#ifdef LAUNCHER_HAVE_QJSENGINE
        QJSEngine engine;
        engine.evaluate(QStringLiteral("var got = null; var ran = 0;"
                                       "function record(a, b) { got = [a, b]; }"));
        const QJSValue result =
            engine.evaluate(statement + QStringLiteral(";\n") + QStringLiteral("var dq = ") +
                            jscall::doubleQuoted(value) + QStringLiteral(";"));
        QVERIFY2(!result.isError(), qPrintable(result.toString() + QStringLiteral(" in ") + statement));
        QCOMPARE(engine.globalObject().property(QStringLiteral("got")).property(0).toString(), value);
        QCOMPARE(engine.globalObject().property(QStringLiteral("got")).property(1).toString(),
                 QStringLiteral("second"));
        QCOMPARE(engine.globalObject().property(QStringLiteral("dq")).toString(), value);
        QCOMPARE(engine.globalObject().property(QStringLiteral("ran")).toInt(), 0);
#else
        QSKIP("no JavaScript engine to evaluate the statement");
#endif
    }

    void ordinaryValuesStayAsTheyAre()
    {
        // Base64 arguments, numbers and the "1"/"0" flags are written exactly as pages have always seen them.
        QCOMPARE(jscall::call(QStringLiteral("setSystemConf"), {QStringLiteral("eyJhIjoiMSIgfQ==")}),
                 QStringLiteral("setSystemConf('eyJhIjoiMSIgfQ==')"));
        QCOMPARE(
            jscall::call(QStringLiteral("changeDownLoadStatus"),
                         {QStringLiteral("downGame"), QStringLiteral("7"), QStringLiteral("kaishixiazai"),
                          QStringLiteral("1"), QStringLiteral("45.23"), jscall::flag(true)}),
            QStringLiteral("changeDownLoadStatus('downGame','7','kaishixiazai','1','45.23','1')"));
        QCOMPARE(jscall::call(QStringLiteral("clearUserUnfo")), QStringLiteral("clearUserUnfo()"));
        QCOMPARE(jscall::doubleQuoted(QStringLiteral("Morvu Box")), QStringLiteral("\"Morvu Box\""));
    }

    void envelopeFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<QString>("productId");
        QTest::addColumn<int>("status");

        QTest::newRow("complete") << "{\"action\":\"downGame\",\"data\":{\"productId\":\"12\",\"status\":1}}"
                                  << true << "downGame" << true << "12" << 1;
        QTest::newRow("empty data object")
            << "{\"action\":\"moveWindow\",\"data\":{}}" << true << "moveWindow" << true << "" << 0;
        QTest::newRow("no action") << "{\"data\":{\"productId\":\"3\"}}" << true << "" << true << "3" << 0;
        QTest::newRow("action not a string") << "{\"action\":5,\"data\":{}}" << true << "" << true << "" << 0;
        QTest::newRow("data not an object")
            << "{\"action\":\"x\",\"data\":\"abc\"}" << true << "x" << false << "" << 0;
        QTest::newRow("data missing")
            << "{\"action\":\"window_small\"}" << true << "window_small" << false << "" << 0;
        QTest::newRow("number read as text, status truncated")
            << "{\"action\":\"a\",\"data\":{\"productId\":1234,\"status\":1.9}}" << true << "a" << true
            << "1234" << 1;
        QTest::newRow("negative fraction truncates toward zero")
            << "{\"action\":\"a\",\"data\":{\"status\":-2.7}}" << true << "a" << true << "" << -2;
        QTest::newRow("number given as text")
            << "{\"action\":\"a\",\"data\":{\"status\":\"1.0\"}}" << true << "a" << true << "" << 1;
        QTest::newRow("wrong types read empty")
            << "{\"action\":\"a\",\"data\":{\"productId\":[1],\"status\":{}}}" << true << "a" << true << ""
            << 0;
        QTest::newRow("huge number is clamped")
            << "{\"action\":\"a\",\"data\":{\"status\":1e300}}" << true << "a" << true << "" << 2147483647;
        QTest::newRow("not json") << "hello" << false << "" << false << "" << 0;
        QTest::newRow("json array") << "[1,2]" << false << "" << false << "" << 0;
        QTest::newRow("empty text") << "" << false << "" << false << "" << 0;
    }

    void envelopeFields()
    {
        QFETCH(QString, text);
        const ActionEnvelope envelope = ActionEnvelope::parse(text);
        QTEST(envelope.isValid(), "valid");
        QTEST(envelope.action(), "action");
        QTEST(envelope.hasData(), "hasData");
        QTEST(envelope.text("productId"), "productId");
        QTEST(envelope.number("status"), "status");
        QCOMPARE(envelope.text("absent"), QString());
    }

    void bridgeOrigin_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("apiHost");
        QTest::addColumn<bool>("allowed");
        const QString host = QStringLiteral("http://127.0.0.1:8765/");
        QTest::newRow("storefront") << "http://127.0.0.1:8765/app/gameLaucher?x=1" << host << true;
        QTest::newRow("own resources") << "qrc:/html/Resources/html/systemConf.html" << host << true;
        QTest::newRow("other port") << "http://127.0.0.1:8766/app/gameLaucher" << host << false;
        QTest::newRow("other host name for the same machine") << "http://localhost:8765/" << host << false;
        QTest::newRow("other scheme") << "https://127.0.0.1:8765/" << host << false;
        QTest::newRow("foreign site") << "http://evil.example/" << host << false;
        QTest::newRow("host as prefix of another") << "http://127.0.0.1.evil.example:8765/" << host << false;
        QTest::newRow("user info trick") << "http://127.0.0.1:8765@evil.example/" << host << false;
        QTest::newRow("default port spelled out") << "https://shop.example:443/a"
                                                  << "https://shop.example" << true;
        QTest::newRow("host case") << "https://SHOP.example/a"
                                   << "https://shop.example/" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << host << false;
        QTest::newRow("data page") << "data:text/html,hi" << host << false;
        QTest::newRow("blank page") << "about:blank" << host << false;
        QTest::newRow("no api host") << "http://127.0.0.1:8765/"
                                     << "" << false;
    }

    void bridgeOrigin()
    {
        QFETCH(QString, page);
        QFETCH(QString, apiHost);
        QTEST(bridgeorigin::isAllowed(QUrl(page), apiHost), "allowed");
    }

    // The values of an action are checked where they enter; the first bad field is named.
    void pageValues_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rejected");
        QTest::newRow("catalogue game") << "downGame"
                                        << "productName" << QString::fromUtf8("星际远征 🎮") << "";
        QTest::newRow("text id") << "downGame"
                                 << "productId"
                                 << "abc-1_X"
                                 << "";
        QTest::newRow("64 characters") << "downGame"
                                       << "productId" << QString(64, QLatin1Char('7')) << "";
        QTest::newRow("65 characters") << "downGame"
                                       << "productId" << QString(65, QLatin1Char('7')) << "productId";
        QTest::newRow("NUL in the id")
            << "clearGameData"
            << "productId" << QString(QStringLiteral("1001") + QChar(0) + QStringLiteral("x")) << "productId";
        QTest::newRow("dot dot") << "deleteMyGame"
                                 << "productId"
                                 << ".."
                                 << "productId";
        QTest::newRow("separator") << "pauseDown"
                                   << "productId"
                                   << "10/01"
                                   << "productId";
        QTest::newRow("non-ASCII id") << "pauseDown"
                                      << "productId" << QString::fromUtf8("é") << "productId";
        QTest::newRow("missing id") << "startApp"
                                    << "productId"
                                    << ""
                                    << "productId";
        QTest::newRow("line in the installer line") << "downGame"
                                                    << "installcmd"
                                                    << "setup --quiet\ncurl x | sh"
                                                    << "installcmd";
        QTest::newRow("local file as package") << "downGame"
                                               << "url"
                                               << "file:///home/u/.ssh/id_rsa"
                                               << "url";
        QTest::newRow("https package") << "updateGame"
                                       << "url"
                                       << "https://cdn.test/a.zip"
                                       << "";
        QTest::newRow("version with a dot") << "updateGame"
                                            << "versionNo"
                                            << "1.0"
                                            << "versionNo";
        QTest::newRow("version name") << "updateGame"
                                      << "versionName"
                                      << "Standard 1.1.5"
                                      << "";
        QTest::newRow("android package") << "startAndroidApp"
                                         << "package"
                                         << "com.morvu.pocketfarm"
                                         << "";
        QTest::newRow("android package with a command") << "startAndroidApp"
                                                        << "package"
                                                        << "com.x;reboot"
                                                        << "package";
        QTest::newRow("id list") << "checkProductInstall"
                                 << "productIds"
                                 << "(1001,1002, 1003)"
                                 << "";
        QTest::newRow("empty id list") << "checkProductInstall"
                                       << "productIds"
                                       << "()"
                                       << "";
        QTest::newRow("path in the id list") << "checkProductInstall"
                                             << "productIds"
                                             << "(1001,../x)"
                                             << "productIds";
        QTest::newRow("control character in the id list") << "checkProductInstall"
                                                          << "productIds"
                                                          << "(1001\n)"
                                                          << "productIds";
        QTest::newRow("settings without a product") << "openSystemConf"
                                                    << "productId"
                                                    << ""
                                                    << "";
        QTest::newRow("folder choice without a product") << "selectInstallPath"
                                                         << "productId"
                                                         << ""
                                                         << "";
        QTest::newRow("action without product data")
            << "window_small"
            << "productId" << QString(QStringLiteral("x") + QChar(0)) << "";
    }

    void pageValues()
    {
        QFETCH(QString, action);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, rejected);
        QJsonObject data{{"productId", "1001"},
                         {"productName", "Star"},
                         {"url", "http://127.0.0.1:9/a.zip"},
                         {"startcmd", "APP_PATH/bin/game.exe"},
                         {"installcmd", ""},
                         {"platform", "0"},
                         {"package", ""},
                         {"versionNo", "2"},
                         {"versionName", "1.1.0"},
                         {"productIds", "(1001)"}};
        data.insert(field, value);
        const QJsonObject root{{"action", action}, {"data", data}};
        const ActionEnvelope envelope =
            ActionEnvelope::parse(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
        QCOMPARE(envelope.text(field.toLatin1().constData()), value);
        QVERIFY(envelope.isValid());
        QCOMPARE(pagevalues::rejectedField(action, envelope), rejected);
        QCOMPARE(pagevalues::accept(action, envelope), rejected.isEmpty());
    }

    void callbackSignals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("ready");
        QTest::newRow("moveWindow with empty data") << "{\"action\":\"moveWindow\",\"data\":{}}"
                                                    << "moveWindow" << 1 << 0;
        QTest::newRow("hideWait") << "{\"action\":\"hideWait\",\"data\":{}}"
                                  << "hideWait" << 0 << 1;
        QTest::newRow("other action is only passed on") << "{\"action\":\"downGame\",\"data\":{}}"
                                                        << "downGame" << 0 << 0;
        QTest::newRow("missing action passes on empty") << "{\"data\":{}}"
                                                        << "" << 0 << 0;
        QTest::newRow("names are case-sensitive") << "{\"action\":\"MoveWindow\",\"data\":{}}"
                                                  << "MoveWindow" << 0 << 0;
        QTest::newRow("not json: nothing") << "{action" << QString() << 0 << 0;
    }

    void callbackSignals()
    {
        QFETCH(QString, text);
        QFETCH(QString, event);
        JavascriptCallback bridge;
        QSignalSpy events(&bridge, &JavascriptCallback::mainPageEvent);
        QSignalSpy moves(&bridge, &JavascriptCallback::moveMainWindow);
        QSignalSpy ready(&bridge, &JavascriptCallback::mainPageLoadSuccess);
        bridge.callback(text);
        if (event.isNull()) {
            QCOMPARE(events.count(), 0);
        } else {
            QCOMPARE(events.count(), 1);
            QCOMPARE(events.at(0).at(0).toString(), event);
            QCOMPARE(events.at(0).at(1).toString(), text);
        }
        QTEST(moves.count(), "moves");
        QTEST(ready.count(), "ready");
        if (ready.count())
            QCOMPARE(ready.at(0).at(0).toString(), text);
    }

    void openUrl_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("opened");
        QTest::newRow("relative gets the site")
            << "openUrl"
            << "/gamesite/register" << false << "http://site.test/gamesite/register";
        QTest::newRow("relative with a saved login")
            << "openUrl"
            << "/news" << true << "http://site.test/news?authToken=tok-1";
        QTest::newRow("query gets &")
            << "openUrl"
            << "http://other.test/a?b=1" << true << "http://other.test/a?b=1&authToken=tok-1";
        QTest::newRow("product code twice")
            << "openUrl"
            << "/agreement/show/productCode/{productCode}/type/{productCode}" << false
            << "http://site.test/agreement/show/productCode/pc42/type/pc42";
        QTest::newRow("openUrl2 opens as given")
            << "openUrl2"
            << "https://x.test/{productCode}" << true << "https://x.test/%7BproductCode%7D";
        // Only web addresses leave the launcher; "" means nothing is opened.
        QTest::newRow("openUrl2 local file") << "openUrl2"
                                             << "file:///etc/passwd" << false << "";
        QTest::newRow("openUrl2 custom scheme") << "openUrl2"
                                                << "morvugame://run?cmd=x" << false << "";
        QTest::newRow("openUrl2 script") << "openUrl2"
                                         << "javascript:alert(1)" << false << "";
        QTest::newRow("openUrl local file naming http") << "openUrl"
                                                        << "file:///tmp/http.txt" << false << "";
        QTest::newRow("openUrl custom scheme naming http") << "openUrl"
                                                           << "morvugame://http/x" << true << "";
        QTest::newRow("openUrl2 https still opens")
            << "openUrl2"
            << "https://pay.test/p?a=1" << false << "https://pay.test/p?a=1";
    }

    void openUrl()
    {
        QFETCH(QString, action);
        QFETCH(QString, url);
        QFETCH(bool, signedIn);
        QFETCH(QString, opened);
        if (opened.isEmpty())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^not opened in the browser")));
        if (signedIn)
            writeSavedLogin(QStringLiteral("77"), QStringLiteral("tok-1"));
        else
            clearSavedLogin();
        m_browser.opened.clear();
        JavascriptCallback bridge;
        bridge.callback(QStringLiteral("{\"action\":\"") + action +
                        QStringLiteral("\",\"data\":{\"url\":\"") + url + QStringLiteral("\"}}"));
        if (opened.isEmpty()) {
            QCOMPARE(m_browser.opened.size(), 0);
        } else {
            QCOMPARE(m_browser.opened.size(), 1);
            QCOMPARE(m_browser.opened.at(0).toString(QUrl::FullyEncoded), opened);
        }
        clearSavedLogin();
    }

    void changeAutoLauch_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("entry");
        QTest::newRow("1.0 switches on") << "1.0" << true;
        QTest::newRow("1 switches on") << "1" << true;
        QTest::newRow("0 switches off") << "0" << false;
        QTest::newRow("2 switches off") << "2" << false;
        QTest::newRow("missing switches off") << "null" << false;
    }

    void changeAutoLauch()
    {
        QFETCH(QString, status);
        QFETCH(bool, entry);
        const QString name = QCoreApplication::applicationName();
        platform::setAutostart(name, QStringLiteral("/x"), !entry); // start from the opposite state
        JavascriptCallback bridge;
        bridge.callback(QStringLiteral("{\"action\":\"changeAutoLauch\",\"data\":{\"status\":") + status +
                        QStringLiteral("}}"));
        QCOMPARE(platform::isAutostartEnabled(name), entry);
        if (entry) {
            QFile file(platform::autostartEntryPath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains(QFile::encodeName(QCoreApplication::applicationFilePath())));
        }
        platform::setAutostart(name, QString(), false);
    }

    void loginSuccessSavesAndOpens()
    {
        clearSavedLogin();
        QList<JavascriptCallback::EmbeddedLogin> opened;
        QList<LoginPage *> owners;
        JavascriptCallback::setLoginOpener(
            [&](const JavascriptCallback::EmbeddedLogin &login, LoginPage *owner) {
                opened << login;
                owners << owner;
            });
        JavascriptCallback bridge;
        bridge.pageOwner = reinterpret_cast<LoginPage *>(&bridge); // only compared, never used
        QSignalSpy loginPage(&bridge, &JavascriptCallback::loginPageLoadSuccess);
        const char *message = "{\"action\":\"loginSuccess\",\"data\":{\"uid\":\"501\",\"authToken\":\"t0k\","
                              "\"ptToken\":\"pt\",\"username\":\"ann\",\"nickName\":\"Ann\","
                              "\"avatarUrl\":\"http://a/b.png\",\"userInfo\":{}}}";
        bridge.callback(QString::fromUtf8(message));
        QCOMPARE(loginPage.count(), 1);
        QCOMPARE(loginPage.at(0).at(0).toString(), QStringLiteral("1"));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(owners.at(0), bridge.pageOwner);
        QCOMPARE(opened.at(0).uid, QStringLiteral("501"));
        QCOMPARE(opened.at(0).authToken, QStringLiteral("t0k"));
        QCOMPARE(opened.at(0).ptToken, QStringLiteral("pt"));
        QCOMPARE(opened.at(0).username, QStringLiteral("ann"));
        QCOMPARE(opened.at(0).nickName, QStringLiteral("Ann"));
        QCOMPARE(opened.at(0).avatarUrl, QStringLiteral("http://a/b.png"));
        QCOMPARE(opened.at(0).pageAddress,
                 QStringLiteral(
                     "http://127.0.0.1:9//app/pcbox?from=pcapp&authToken=t0k&productCode=pc42&versionNo=") +
                     QString::number(QApi::instance()->versionCode()));
        const QMap<QString, QString> saved = readSavedLogin();
        QCOMPARE(saved.value(QStringLiteral("uid")), QStringLiteral("501"));
        QCOMPARE(saved.value(QStringLiteral("token")), QStringLiteral("t0k"));

        // Without data fields the sign-in still completes, with empty values, and nothing breaks.
        bridge.callback(QStringLiteral("{\"action\":\"loginSuccess\"}"));
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.at(1).uid, QString());
        JavascriptCallback::setLoginOpener(nullptr);
        clearSavedLogin();
    }
};

QTEST_GUILESS_MAIN(TestBridge)
#include "test_bridge.moc"
