// The settings page "systemConf.html": what setSystemConf shows, what every control saves, and the
// calls and actions it shares with the settings window.

#include "Resources/tools/PageHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Every test loads this one page from the Qt resource system; nothing is fetched over the network.
const QString settingsUrl = QStringLiteral("qrc:/html/Resources/html/systemConf.html");

QString b64(const QString &text)
{
    // The text is Base64-encoded from its UTF-8 bytes, so non-ASCII folders such as "D:/游戏/星辰"
    // survive. Base64 output is pure ASCII, so reading it back as Latin-1 loses nothing. The tests
    // use this to build the Base64 folder values stored in the settings.
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// The settings as the launcher hands them to the page when nothing was changed yet.
QJsonObject storedDefaults()
{
    // Every value is a string, flags included. The rate, the folder, the download path and the
    // license address are empty strings. The tests build their variants from this object with
    // insert() or with(), so each case differs from these defaults only in the keys it names.
    return QJsonObject{{QStringLiteral("useSound"), QStringLiteral("1")},
                       {QStringLiteral("autoLauch"), QStringLiteral("0")},
                       {QStringLiteral("showAfterCloseGame"), QStringLiteral("1")},
                       {QStringLiteral("laucherAppAfter"), QStringLiteral("1")},
                       {QStringLiteral("closeAction"), QStringLiteral("0")},
                       {QStringLiteral("downloadPath"), QString()},
                       {QStringLiteral("userSelectInstallPath"), QString()},
                       {QStringLiteral("downloadLimit"), QStringLiteral("0")},
                       {QStringLiteral("downloadLimitRate"), QString()},
                       {QStringLiteral("downloadConnections"), QStringLiteral("4")},
                       {QStringLiteral("agreement"),
                        QStringLiteral("http://site/agreement/show/type/1/productCode/demo.html")},
                       {QStringLiteral("privateUrl"),
                        QStringLiteral("http://site/agreement/show/type/2/productCode/demo.html")},
                       {QStringLiteral("licenseUrl"), QString()}};
}

// What a save sends right after the page showed storedDefaults().
QJsonObject savedDefaults()
{
    // This differs from storedDefaults() in ways the page itself causes. closeAction comes back as
    // "2" although "0" was stored, because any value but "1" selects choice 2. useCache appears as
    // "1" although nothing stored it. The links and downloadPath are not sent. usePreload,
    // useScrollAmta and deviceJiasu stay out until their checkbox is clicked.
    return QJsonObject{{QStringLiteral("autoLauch"), QStringLiteral("0")},
                       {QStringLiteral("showAfterCloseGame"), QStringLiteral("1")},
                       {QStringLiteral("useSound"), QStringLiteral("1")},
                       {QStringLiteral("useCache"), QStringLiteral("1")},
                       {QStringLiteral("downloadLimitRate"), QString()},
                       {QStringLiteral("downloadConnections"), QStringLiteral("4")},
                       {QStringLiteral("userSelectInstallPath"), QString()},
                       {QStringLiteral("closeAction"), QStringLiteral("2")},
                       {QStringLiteral("laucherAppAfter"), QStringLiteral("1")},
                       {QStringLiteral("downloadLimit"), QStringLiteral("0")}};
}

// This returns a changed copy and leaves the caller's object untouched, because the object is
// taken by value. For example, with(base, "closeAction", QJsonValue::Undefined) gives base without
// closeAction, which is what a deselected radio must save.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    // Undefined is the only value that removes the key. A null QJsonValue would be inserted as a
    // JSON null instead.
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// One line describing every control, in a fixed order.
const char stateScript[] =
    "(function(){function c(n){var b=$('.checkbox[name=\"'+n+'\"]');return "
    "(b.hasClass('checked')?'on':'off')+':'+b.attr('value');}"
    "function r(n){return $('.radio.checked[name=\"'+n+'\"]').attr('value')||'none';}"
    "return "
    "[c('autoLauch'),c('showAfterCloseGame'),c('useSound'),r('laucherAppAfter'),r('"
    "closeAction'),r('downloadLimit'),"
    "$('.rateField').val(),$('.countField').val(),$('.pathField').val(),$('.privacyAgreement').attr('url'),$("
    "'.privacyStatement').attr('url'),"
    "$('.privacyLicense').attr('url')].join('|');})()";

} // namespace

// Each test function, and each of its data rows, opens the settings page in a fresh harness. It
// then drives the page with JavaScript through run() and eval(). Finally it checks either the
// one-line control state from stateScript or the actions recorded by the bridge stub.
class SettingsPageTest : public QObject
{
    Q_OBJECT

private:
    // Created in init() and deleted in cleanup(). Qt Test calls these around every test function
    // and every data row, so recorded actions and page variables never carry over from one case to
    // the next.
    PageHarness *m_page = nullptr;

    // The settings reach the page through PageContext::systemConf as Base64 JSON. The result of
    // open() is returned so that every caller can QVERIFY that the page loaded before it inspects
    // anything.
    bool openWith(const QJsonObject &conf)
    {
        PageContext context;
        // An empty object is not encoded, so the page opens as if the launcher had sent no
        // settings.
        if (!conf.isEmpty())
            context.systemConf = PageHarness::base64Json(conf);
        return m_page->open(settingsUrl, context);
    }

    // The script joins twelve fields with '|'. The three checkboxes appear as "on" or "off" (from
    // the checked class) plus their value attribute. The three radios give the checked value, or
    // "none". Then come the rate, connection and folder fields, then the three link addresses.
    // With storedDefaults() the result is "off:0|on:1|on:1|1|2|0||4||<agreement>|<private>|",
    // where the last field is empty because no license address was given.
    QString state() { return m_page->eval(QString::fromLatin1(stateScript)).toString(); }

    // The confString of the last "saveSystemConf" the page sent, waiting for it when needed.
    QJsonObject lastSave()
    {
        // This polls for up to 2000 ms until any saveSystemConf action has been recorded. On
        // timeout it returns an empty object, so the following QCOMPARE fails instead of the test
        // waiting forever.
        if (!QTest::qWaitFor(
                [&] { return m_page->bridge()->actionNames().contains(QStringLiteral("saveSystemConf")); },
                2000))
            return QJsonObject();
        // The search runs from the newest action back, so the latest of several saves wins.
        // confString is itself JSON text and is parsed into an object here. Text that is not a
        // JSON object yields an empty object.
        const QList<PageBridgeStub::Action> actions = m_page->bridge()->actions();
        for (int i = actions.size() - 1; i >= 0; --i) {
            if (actions.at(i).name == QLatin1String("saveSystemConf"))
                return QJsonDocument::fromJson(
                           actions.at(i).data.value(QLatin1String("confString")).toString().toUtf8())
                    .object();
        }
        return QJsonObject();
    }

private slots:
    // The page is laid out in a 650×450 view for every case.
    void init() { m_page = new PageHarness(QSize(650, 450)); }
    void cleanup()
    {
        // Nulling the pointer after the delete means no dangling harness outlives its test.
        delete m_page;
        m_page = nullptr;
    }

    void setSystemConfShowsEveryControl_data()
    {
        QTest::addColumn<QJsonObject>("conf");
        QTest::addColumn<QString>("expected");
        // This row changes every stored value away from its default, so a control that ignores its
        // key would still show the default and fail the comparison.
        QJsonObject stored = storedDefaults();
        stored.insert(QStringLiteral("useSound"), QStringLiteral("0"));
        stored.insert(QStringLiteral("autoLauch"), QStringLiteral("1"));
        stored.insert(QStringLiteral("showAfterCloseGame"), QStringLiteral("0"));
        stored.insert(QStringLiteral("laucherAppAfter"), QStringLiteral("2"));
        stored.insert(QStringLiteral("closeAction"), QStringLiteral("1"));
        stored.insert(QStringLiteral("downloadLimit"), QStringLiteral("1"));
        stored.insert(QStringLiteral("downloadLimitRate"), QStringLiteral("300"));
        stored.insert(QStringLiteral("downloadConnections"), QStringLiteral("2"));
        stored.insert(QStringLiteral("userSelectInstallPath"), b64(QStringLiteral("D:/游戏/星辰")));
        stored.insert(QStringLiteral("licenseUrl"), QStringLiteral("http://site/license"));
        // autoLauch "1" shows as "on:1", while showAfterCloseGame and useSound "0" show as
        // "off:0". The radios show the stored values 2, 1 and 1. The folder field shows the
        // decoded text, not its Base64. The license address fills the last field.
        QTest::newRow("every value changed")
            << stored
            << QStringLiteral("on:1|off:0|off:0|2|1|1|300|2|D:/游戏/星辰|"
                              "http://site/agreement/show/type/1/productCode/demo.html|"
                              "http://site/agreement/show/type/2/productCode/demo.html|"
                              "http://site/license");
        // closeAction "0" shows as choice 2 here, and the empty rate, folder and license address
        // leave their fields empty.
        QTest::newRow("defaults") << storedDefaults()
                                  << QStringLiteral(
                                         "off:0|on:1|on:1|1|2|0||4||"
                                         "http://site/agreement/show/type/1/productCode/demo.html|"
                                         "http://site/agreement/show/type/2/productCode/demo.html|");
        // Only the exact string "1" turns a checkbox on or selects a radio's first choice.
        // useSound "yes" is off; laucherAppAfter "3" and closeAction "2" both show 2. For
        // downloadLimit the other choice is 0, so "2" shows 0.
        QJsonObject odd = storedDefaults();
        odd.insert(QStringLiteral("useSound"), QStringLiteral("yes"));
        odd.insert(QStringLiteral("laucherAppAfter"), QStringLiteral("3"));
        odd.insert(QStringLiteral("closeAction"), QStringLiteral("2"));
        odd.insert(QStringLiteral("downloadLimit"), QStringLiteral("2"));
        QTest::newRow("anything but 1 is the other choice")
            << odd
            << QStringLiteral("off:0|on:1|off:0|2|2|0||4||"
                              "http://site/agreement/show/type/1/productCode/demo.html|"
                              "http://site/agreement/show/type/2/productCode/demo.html|");
    }

    void setSystemConfShowsEveryControl()
    {
        QFETCH(QJsonObject, conf);
        QFETCH(QString, expected);
        QVERIFY(openWith(conf));
        QCOMPARE(state(), expected);
    }

    // There are four ways setSystemConf's argument can fail to yield a settings object: it is not
    // Base64, it is Base64 of broken JSON, or it decodes to an array or to a bare string.
    void malformedSettingsKeepThePage_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("not Base64") << QStringLiteral("not base64!");
        QTest::newRow("Base64 of no JSON") << b64(QStringLiteral("{useSound:"));
        QTest::newRow("JSON array") << b64(QStringLiteral("[\"1\"]"));
        QTest::newRow("JSON text") << b64(QStringLiteral("\"1\""));
    }

    void malformedSettingsKeepThePage()
    {
        QFETCH(QString, argument);
        QJsonObject conf = storedDefaults();
        // useSound is stored as "0" rather than the default "1", so a page that fell back to
        // defaults on bad input would show the difference.
        conf.insert(QStringLiteral("useSound"), QStringLiteral("0"));
        QVERIFY(openWith(conf));
        const QString before = state();
        // The argument goes in as a JavaScript string literal via jsString. The test then checks
        // both the controls and the page's systemConf variable, since either could have been
        // overwritten.
        m_page->run(QStringLiteral("setSystemConf(") + PageHarness::jsString(argument) + QLatin1Char(')'));
        QCOMPARE(state(), before);
        QCOMPARE(m_page->eval(QStringLiteral("systemConf.useSound")).toString(), QStringLiteral("0"));
    }

    void eachControlSavesItsValue_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QJsonObject>("expected");
        // Each expected save is savedDefaults() with the clicked control's key changed. A checkbox
        // that was on saves "0". usePreload, useScrollAmta and deviceJiasu were never set, so they
        // appear only once clicked, with "1".
        const QJsonObject base = savedDefaults();
        QTest::newRow("game closed: show the launcher")
            << QStringLiteral(".checkbox[name=showAfterCloseGame]")
            << with(base, QStringLiteral("showAfterCloseGame"), QStringLiteral("0"));
        QTest::newRow("sound") << QStringLiteral(".checkbox[name=useSound]")
                               << with(base, QStringLiteral("useSound"), QStringLiteral("0"));
        QTest::newRow("cache") << QStringLiteral(".checkbox[name=useCache]")
                               << with(base, QStringLiteral("useCache"), QStringLiteral("0"));
        QTest::newRow("preload, never set before")
            << QStringLiteral(".checkbox[name=usePreload]")
            << with(base, QStringLiteral("usePreload"), QStringLiteral("1"));
        QTest::newRow("smooth scrolling") << QStringLiteral(".checkbox[name=useScrollAmta]")
                                          << with(base, QStringLiteral("useScrollAmta"), QStringLiteral("1"));
        QTest::newRow("acceleration") << QStringLiteral(".checkbox[name=deviceJiasu]")
                                      << with(base, QStringLiteral("deviceJiasu"), QStringLiteral("1"));
        QTest::newRow("keep the window after a start")
            << QStringLiteral(".radio[name=laucherAppAfter][value=2]")
            << with(base, QStringLiteral("laucherAppAfter"), QStringLiteral("2"));
        QTest::newRow("close hides to the tray")
            << QStringLiteral(".radio[name=closeAction][value=1]")
            << with(base, QStringLiteral("closeAction"), QStringLiteral("1"));
        QTest::newRow("limit the rate") << QStringLiteral(".radio[name=downloadLimit][value=1]")
                                        << with(base, QStringLiteral("downloadLimit"), QStringLiteral("1"));
        // closeAction shows choice 2 after loading the defaults, so clicking that radio again
        // clears the choice, and the save then leaves closeAction out entirely.
        QTest::newRow("selected radio deselects, its key is left out")
            << QStringLiteral(".radio[name=closeAction][value=2]")
            << with(base, QStringLiteral("closeAction"), QJsonValue::Undefined);
    }

    void eachControlSavesItsValue()
    {
        QFETCH(QString, control);
        QFETCH(QJsonObject, expected);
        QVERIFY(openWith(storedDefaults()));
        m_page->run(QStringLiteral("$(") + PageHarness::jsString(control) + QStringLiteral(").click()"));
        // The comparison is exact, so an extra key, such as a link address or downloadPath, fails
        // it just like a wrong value would.
        QCOMPARE(lastSave(), expected);
        // One click must send exactly one action. A second save or any other action breaks this.
        QCOMPARE(m_page->bridge()->actionNames(), QStringList{QStringLiteral("saveSystemConf")});
        // The page keeps what it saved, and the links it did not send.
        QCOMPARE(m_page->eval(QStringLiteral("systemConf.agreement")).toString(),
                 storedDefaults().value(QLatin1String("agreement")).toString());
    }

    void deselectedRadioCanBeSelectedAgain()
    {
        QVERIFY(openWith(storedDefaults()));
        const QString quit = QStringLiteral("$('.radio[name=closeAction][value=2]').click()");
        // After the first click the radio is deselected. The save lacks closeAction and no
        // closeAction radio has the checked class.
        m_page->run(quit);
        QVERIFY(!lastSave().contains(QLatin1String("closeAction")));
        QCOMPARE(m_page->eval(QStringLiteral("$('.radio.checked[name=closeAction]').length")).toInt(), 0);
        // Without clearing, lastSave() would find the first save at once and return it, instead of
        // waiting for the second one.
        m_page->bridge()->clear();
        m_page->run(quit);
        // Clicking the deselected radio selects it again and saves "2", so deselecting does not
        // disable the control.
        QCOMPARE(lastSave().value(QLatin1String("closeAction")).toString(), QStringLiteral("2"));
    }

    void selfStartSendsChangeAutoLauchThenSaves_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("status");
        // Each row stores the opposite of the status it expects, so the click always toggles. A
        // stored "0" sends status 1, and a stored "1" sends status 0.
        QTest::newRow("switch on") << QStringLiteral("0") << 1;
        QTest::newRow("switch off") << QStringLiteral("1") << 0;
    }

    void selfStartSendsChangeAutoLauchThenSaves()
    {
        QFETCH(QString, stored);
        QFETCH(int, status);
        QVERIFY(openWith(with(storedDefaults(), QStringLiteral("autoLauch"), stored)));
        m_page->run(QStringLiteral("$('.selfStart').click()"));
        // Waiting for two actions makes the at(0) and at(1) lookups below valid.
        QVERIFY(m_page->waitForActions(2));
        const QList<PageBridgeStub::Action> actions = m_page->bridge()->actions();
        QCOMPARE(actions.at(0).name, QStringLiteral("changeAutoLauch"));
        // The status travels as a JSON number, so it is compared as a QJsonValue built from the
        // int rather than as text.
        QCOMPARE(actions.at(0).data.value(QLatin1String("status")), QJsonValue(status));
        QCOMPARE(actions.at(1).name, QStringLiteral("saveSystemConf"));
        // The save that follows carries the same status, but as a string, like every other saved
        // flag.
        QCOMPARE(lastSave().value(QLatin1String("autoLauch")).toString(), QString::number(status));
    }

    // Without settings from the launcher, fields nobody filled in stay out of the save.
    void untouchedFieldsAreLeftOut()
    {
        // This opens the page without a PageContext, so it runs only on its own initial values.
        QVERIFY(m_page->open(settingsUrl));
        m_page->run(QStringLiteral("$('.checkbox[name=useSound]').click()"));
        const QJsonObject saved = lastSave();
        // The click saves "0", so sound starts switched on when no settings were given.
        QCOMPARE(saved.value(QLatin1String("useSound")).toString(), QStringLiteral("0"));
        QVERIFY(!saved.contains(QLatin1String("downloadLimitRate")));
        QVERIFY(!saved.contains(QLatin1String("userSelectInstallPath")));
        QVERIFY(!saved.contains(QLatin1String("usePreload")));
        // Without settings, closeAction starts at "1", not at the "2" seen after loading
        // storedDefaults().
        QCOMPARE(saved.value(QLatin1String("closeAction")).toString(), QStringLiteral("1"));
    }

    // A save sends the stored rate and folder back, so changing the sound does not forget them; the
    // folder travels as the Base64 of its text, as the launcher keeps it, whatever it looks like.
    void storedFieldsSurviveASave_data()
    {
        QTest::addColumn<QString>("storedRate");
        QTest::addColumn<QString>("storedFolder"); // Base64, as the launcher stores it
        QTest::addColumn<QString>("chosenFolder"); // setUserSelect after the load, or empty
        QTest::addColumn<QString>("savedFolder");  // the folder text the save must carry
        // The first row stores a rate and a folder with non-ASCII text, both of which must come
        // back unchanged.
        QTest::newRow("stored values") << QStringLiteral("300") << b64(QStringLiteral("D:/游戏/星辰"))
                                       << QString() << QStringLiteral("D:/游戏/星辰");
        // An empty rate must stay empty, and a folder with no drive letter must decode like any
        // other.
        QTest::newRow("folder without a drive") << QStringLiteral("") << b64(QStringLiteral("/home/u/Games"))
                                                << QString() << QStringLiteral("/home/u/Games");
        // No folder is stored here. setUserSelect then supplies plain folder text, not Base64, and
        // the save must carry that text Base64-encoded.
        QTest::newRow("folder chosen in the dialog")
            << QStringLiteral("64") << QString() << QStringLiteral("/home/u/我的游戏")
            << QStringLiteral("/home/u/我的游戏");
    }

    void storedFieldsSurviveASave()
    {
        QFETCH(QString, storedRate);
        QFETCH(QString, storedFolder);
        QFETCH(QString, chosenFolder);
        QFETCH(QString, savedFolder);
        // with() swaps in the row's rate, and insert() then replaces the stored folder, even with
        // an empty string in the dialog row.
        QJsonObject conf = with(storedDefaults(), QStringLiteral("downloadLimitRate"), storedRate);
        conf.insert(QStringLiteral("userSelectInstallPath"), storedFolder);
        QVERIFY(openWith(conf));
        if (!chosenFolder.isEmpty())
            m_page->run(QStringLiteral("setUserSelect(\"") + chosenFolder + QStringLiteral("\")"));
        // The folder field must show the decoded text before the save, whether the folder was
        // stored or chosen in the dialog.
        QCOMPARE(m_page->eval(QStringLiteral("$('.pathField').val()")).toString(), savedFolder);
        m_page->run(QStringLiteral("$('.checkbox[name=useSound]').click()"));
        const QJsonObject saved = lastSave();
        QCOMPARE(saved.value(QLatin1String("downloadLimitRate")).toString(), storedRate);
        // The saved folder must equal b64() of the text, so the page must encode UTF-8 then Base64
        // exactly as b64() does.
        QCOMPARE(saved.value(QLatin1String("userSelectInstallPath")).toString(), b64(savedFolder));
    }

    void typedRateIsSavedWhenTheFieldIsLeft()
    {
        QVERIFY(openWith(storedDefaults()));
        // Setting val() fires no events by itself, so the test fires input and then change. A
        // browser fires change when an edited field loses focus, and the expected save follows
        // that event.
        m_page->run(QStringLiteral("$('.rateField').val('512').trigger('input').trigger('change')"));
        // The typed rate is saved as the string "512", like the stored rates.
        QCOMPARE(lastSave().value(QLatin1String("downloadLimitRate")).toString(), QStringLiteral("512"));
    }

    void setUseSoundSwitchesAndSaves_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("off") << QStringLiteral("1") << QStringLiteral("0") << QStringLiteral("0");
        QTest::newRow("on") << QStringLiteral("0") << QStringLiteral("1") << QStringLiteral("1");
        // Calling with the value already shown still sends a save, and the checkbox stays on.
        QTest::newRow("on again is still on")
            << QStringLiteral("1") << QStringLiteral("1") << QStringLiteral("1");
    }

    void setUseSoundSwitchesAndSaves()
    {
        QFETCH(QString, stored);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QVERIFY(openWith(with(storedDefaults(), QStringLiteral("useSound"), stored)));
        // The argument is inserted as a bare number literal, not a string.
        m_page->run(QStringLiteral("setUseSound(") + argument + QStringLiteral(");"));
        QCOMPARE(lastSave().value(QLatin1String("useSound")).toString(), expected);
        // The checkbox must have the checked class exactly when the saved value is "1", so the
        // control and the save agree.
        QCOMPARE(m_page->eval(QStringLiteral("$('.checkbox[name=useSound]').hasClass('checked')")).toBool(),
                 expected == QLatin1String("1"));
    }

    void setLanguageFillsTheTexts_data()
    {
        QTest::addColumn<QJsonObject>("table");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("expected");
        QTest::newRow("translated") << QJsonObject{{QStringLiteral("selfStart"),
                                                    QStringLiteral("Start with the system")}}
                                    << QStringLiteral(".lang_selfStart")
                                    << QStringLiteral("Start with the system");
        // A translation equal to its own key leaves the built-in text of the element in place.
        QTest::newRow("a key mapped to itself keeps the page's words")
            << QJsonObject{{QStringLiteral("selfStart"), QStringLiteral("selfStart")}}
            << QStringLiteral(".lang_selfStart") << QStringLiteral("开机自动启动");
        // The translation is set as text, so the tags come back verbatim from .text() and create
        // no child elements.
        QTest::newRow("markup in a text stays text")
            << QJsonObject{{QStringLiteral("general"), QStringLiteral("<b>常规</b>")}}
            << QStringLiteral(".blockTitle.lang_general") << QStringLiteral("<b>常规</b>");
        // Two elements carry lang_download, and jQuery's .text() joins the text of every matched
        // element. "下载下载" therefore shows that both were filled.
        QTest::newRow("every element of the key")
            << QJsonObject{{QStringLiteral("download"), QStringLiteral("下载")}}
            << QStringLiteral(".lang_download") << QStringLiteral("下载下载");
    }

    void setLanguageFillsTheTexts()
    {
        QFETCH(QJsonObject, table);
        QFETCH(QString, element);
        QFETCH(QString, expected);
        QVERIFY(openWith(storedDefaults()));
        // The table reaches setLanguage as Base64 JSON, passed as a JavaScript string.
        m_page->run(QStringLiteral("setLanguage(") + PageHarness::jsString(PageHarness::base64Json(table)) +
                    QLatin1Char(')'));
        QCOMPARE(
            m_page->eval(QStringLiteral("$(") + PageHarness::jsString(element) + QStringLiteral(").text()"))
                .toString(),
            expected);
        // No children means the translated text was not parsed as HTML. This matters for the
        // markup row.
        QCOMPARE(m_page
                     ->eval(QStringLiteral("$(") + PageHarness::jsString(element) +
                            QStringLiteral(").children().length"))
                     .toInt(),
                 0);
    }

    // Buttons and links of the page and the actions they send.
    void pageActions_data()
    {
        // The setup script runs before the gesture, or nothing runs when it is empty.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("gesture");
        // Lines starting with '{' are compared with the whole envelope text. Other lines name an
        // action whose data is not compared, such as a save whose contents vary.
        QTest::addColumn<QString>("expected"); // envelope texts, one per line
        // A mousedown on the title strip alone sends moveDialogWindow with id 1.
        QTest::newRow("drag the title strip")
            << QString() << QStringLiteral("$('#titleStrip').trigger('mousedown')")
            << QStringLiteral("{\"action\":\"moveDialogWindow\",\"data\":{\"id\":1}}");
        // The close button gets a mousedown too, so this row shows that pressing it sends only
        // hideWindow and no window move.
        QTest::newRow("close does not drag")
            << QString() << QStringLiteral("$('#closeBtn').trigger('mousedown').click()")
            << QStringLiteral("{\"action\":\"hideWindow\",\"data\":{}}");
        QTest::newRow("clear the cache") << QString() << QStringLiteral("$('#clearCacheBtn').click()")
                                         << QStringLiteral("{\"action\":\"clearCache\",\"data\":{}}");
        // The product id comes from the first argument of setProductId and is sent as a string.
        QTest::newRow("clear the game data")
            << QStringLiteral("setProductId('1001',\"APP_PATH/game.exe\")")
            << QStringLiteral("$('#clearGameDataBtn').click()")
            << QStringLiteral("{\"action\":\"clearGameData\",\"data\":{\"productId\":\"1001\"}}");
        // The folder dialog request carries the start command from setProductId's second argument.
        QTest::newRow("choose a folder for a game")
            << QStringLiteral("setProductId('1001',\"APP_PATH/game.exe\")")
            << QStringLiteral("$('#reselectBtn').click()")
            << QStringLiteral(
                   "{\"action\":\"selectInstallPath\",\"data\":{\"startcmd\":\"APP_PATH/game.exe\"}}");
        // Without setProductId, the folder request carries empty data rather than an empty
        // startcmd.
        QTest::newRow("choose a folder without a game")
            << QString() << QStringLiteral("$('#reselectBtn').click()")
            << QStringLiteral("{\"action\":\"selectInstallPath\",\"data\":{}}");
        QTest::newRow("agreement link")
            << QString() << QStringLiteral("$('.privacyAgreement').click()")
            << QStringLiteral("{\"action\":\"openUrl2\",\"data\":{\"url\":\"http://site/agreement/show/type/"
                              "1/productCode/demo.html\"}}");
        // With a product and a chosen folder, clearing sends clearGameData for that product first
        // and then a save.
        QTest::newRow("clear the chosen folder")
            << QStringLiteral("setProductId('7',\"\");setUserSelect(\"/games/x\")")
            << QStringLiteral("$('#clearSelected').click()")
            << QStringLiteral(
                   "{\"action\":\"clearGameData\",\"data\":{\"productId\":\"7\"}}\nsaveSystemConf");
        // With no folder chosen and no product set, clearing sends only the save.
        QTest::newRow("clear when no folder was chosen")
            << QString() << QStringLiteral("$('#clearSelected').click()") << QStringLiteral("saveSystemConf");
    }

    void pageActions()
    {
        QFETCH(QString, setup);
        QFETCH(QString, gesture);
        QFETCH(QString, expected);
        QVERIFY(openWith(storedDefaults()));
        if (!setup.isEmpty())
            m_page->run(setup);
        m_page->run(gesture);
        const QStringList lines = expected.split(QLatin1Char('\n'));
        // This waits until at least as many actions as expected lines have arrived.
        QVERIFY(m_page->waitForActions(lines.size()));
        QTest::qWait(100); // nothing more may follow
        const QList<PageBridgeStub::Action> actions = m_page->bridge()->actions();
        // The 100 ms pause lets any late extra action arrive, so an exact count proves nothing
        // else was sent.
        QCOMPARE(actions.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            // Actions are matched to lines by position, so the order of the expected lines is the
            // order in which they must be sent.
            if (lines.at(i).startsWith(QLatin1Char('{')))
                QCOMPARE(actions.at(i).text, lines.at(i));
            else
                QCOMPARE(actions.at(i).name, lines.at(i));
        }
    }

    void clearingTheFolderSavesItEmpty()
    {
        // A Base64 folder is stored so that the clear has a folder to empty.
        QVERIFY(openWith(with(storedDefaults(), QStringLiteral("userSelectInstallPath"),
                              b64(QStringLiteral("/games/x")))));
        m_page->run(QStringLiteral("$('#clearSelected').click()"));
        // The save carries an empty userSelectInstallPath, not a missing key.
        QCOMPARE(lastSave().value(QLatin1String("userSelectInstallPath")).toString(), QString());
        // Exactly one loading layer must be open while the page waits for the launcher's reply.
        QCOMPARE(m_page->eval(QStringLiteral("$('.layui-layer-loading').length")).toInt(), 1);
        // clearLocalDataSuccess is what closes the loading layer and shows the message. The test
        // calls it in the launcher's place.
        m_page->run(QStringLiteral("clearLocalDataSuccess()"));
        QVERIFY(m_page->waitFor(QStringLiteral("$('.layui-layer-loading').length === 0")));
        QVERIFY(m_page->waitFor(QStringLiteral("$('.layui-layer-msg').text() === '本地数据已清除'")));
    }

    void navigationFollowsTheScrolledSection_data()
    {
        QTest::addColumn<int>("scrollTop");
        QTest::addColumn<int>("activeType");
        // The thresholds are inclusive. scrollTop 0 to 344 marks item 0, 345 to 550 marks item 1,
        // and 551 or more marks item 2. Each boundary is tested from both sides.
        QTest::newRow("top") << 0 << 0;
        QTest::newRow("just before the download block") << 344 << 0;
        QTest::newRow("download block") << 345 << 1;
        QTest::newRow("last pixel of download") << 550 << 1;
        QTest::newRow("privacy") << 551 << 2;
    }

    void navigationFollowsTheScrolledSection()
    {
        QFETCH(int, scrollTop);
        QFETCH(int, activeType);
        QVERIFY(openWith(storedDefaults()));
        m_page->run(QStringLiteral("$('#confPane').scrollTop(%1)").arg(scrollTop));
        // Waiting for the pane to reach the exact offset first means a pane that cannot scroll
        // that far fails here, not on the active-item check.
        QVERIFY(m_page->waitFor(QStringLiteral("$('#confPane').scrollTop() === %1").arg(scrollTop)));
        // The active item is set from the scroll position, so the test waits for it instead of
        // reading it once.
        QVERIFY(
            m_page->waitFor(QStringLiteral("$('.navItem.active').attr('type') === '%1'").arg(activeType)));
    }

    void navigationScrollsToTheSection_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("scrollTop");
        // The download target 350 lies in the 345–550 range above, so the active-item rule and the
        // scroll target agree.
        QTest::newRow("download") << 1 << 350;
        QTest::newRow("privacy") << 2 << 950;
        QTest::newRow("back to general") << 0 << 0;
    }

    void navigationScrollsToTheSection()
    {
        QFETCH(int, type);
        QFETCH(int, scrollTop);
        QVERIFY(openWith(storedDefaults()));
        // Starting at 500 means every row, including the one back to general at 0, needs the pane
        // to move.
        m_page->run(QStringLiteral("$('#confPane').scrollTop(500)"));
        m_page->run(QStringLiteral("$('.navItem[type=%1]').click()").arg(type));
        // The longer 2000 ms wait allows for a gradual scroll toward the target.
        QVERIFY(m_page->waitFor(QStringLiteral("$('#confPane').scrollTop() === %1").arg(scrollTop), 2000));
        QVERIFY(m_page->waitFor(QStringLiteral("$('.navItem.active').attr('type') === '%1'").arg(type)));
    }

    void licenseLinkShowsOnlyWithAnAddress_data()
    {
        QTest::addColumn<QString>("licenseUrl");
        QTest::addColumn<bool>("visible");
        QTest::newRow("no address") << QString() << false;
        QTest::newRow("address") << QStringLiteral("http://site/license") << true;
    }

    void licenseLinkShowsOnlyWithAnAddress()
    {
        QFETCH(QString, licenseUrl);
        QFETCH(bool, visible);
        QVERIFY(openWith(with(storedDefaults(), QStringLiteral("licenseUrl"), licenseUrl)));
        m_page->run(QStringLiteral("setProductId('1001',\"\")"));
        // Visibility is read after setProductId, from the display style of the license link.
        QCOMPARE(m_page->eval(QStringLiteral("$('.privacyLicense').css('display') !== 'none'")).toBool(),
                 visible);
        // An empty second argument must leave startcmd as the empty string. An undefined value
        // would print "undefined" after the '|'.
        QCOMPARE(m_page->eval(QStringLiteral("String(productId) + '|' + startcmd")).toString(),
                 QStringLiteral("1001|"));
    }
};

LAUNCHER_PAGE_TEST_MAIN(SettingsPageTest)
#include "test_settings_page.moc"
