// The launcher's windows in the configured language (LAUNCHER_TEST_LANG, "us" or "zh"; CTest runs this
// test once per language): with "us" no Han character is left in any title, label, button, tooltip or
// menu entry of a launcher window, nor in the pages they host; with "zh" they show their Chinese texts.
#include "WindowsTestSupport.h"

#include "Resources/ResourceInit.h"
#include "core/QApi.h"
#include "ui/AboutMe.h"
#include "ui/CWebPage.h"
#include "ui/DialogPage.h"
#include "ui/LoginDialog.h"
#include "ui/LoginPage.h"
#include "ui/LoginWait.h"
#include "ui/MorvuSDKKFWinApp.h"
#include "ui/PlayGame.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTranslator>
#include <QWebEngineView>

#include <memory>

using namespace mwtest;

namespace {

QString lang()
{
    const QString value = qEnvironmentVariable("LAUNCHER_TEST_LANG");
    return value.isEmpty() ? QStringLiteral("us") : value;
}

// Every text a window shows: its title, and the texts and tooltips of its labels, buttons and actions.
QStringList shownTexts(QWidget *window)
{
    QStringList texts{window->windowTitle(), window->toolTip()};
    for (QWidget *child : window->findChildren<QWidget *>()) {
        texts << child->toolTip() << child->windowTitle();
        if (auto *label = qobject_cast<QLabel *>(child))
            texts << label->text();
        if (auto *button = qobject_cast<QAbstractButton *>(child))
            texts << button->text();
    }
    for (QAction *action : window->findChildren<QAction *>())
        texts << action->text() << action->toolTip();
    return texts;
}

// Runs script and waits for its value; a late answer after the time-out goes nowhere.
QVariant evaluate(QWebEnginePage *page, const QString &script, int timeoutMs = 5000)
{
    auto state = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, [state](const QVariant &value) { *state = {true, value}; });
    QTest::qWaitFor([&] { return state->first; }, timeoutMs);
    return state->second;
}

bool waitForPage(QWebEnginePage *page, const QString &condition)
{
    return QTest::qWaitFor(
        [&] { return evaluate(page, QStringLiteral("!!(") + condition + QLatin1Char(')'), 2000).toBool(); },
        30000);
}

// The text of a page as the user can come to see it (hidden parts too), with titles and placeholders.
QString pageText(QWebEnginePage *page)
{
    return evaluate(page,
                    QStringLiteral(
                        "(function(){var p=[document.title];"
                        "var w=document.createTreeWalker(document.body,NodeFilter.SHOW_TEXT,null,false);"
                        "while(w.nextNode()){var n=w.currentNode.parentNode.nodeName;"
                        "if(n!=='SCRIPT'&&n!=='STYLE')p.push(w.currentNode.nodeValue);}"
                        "document.querySelectorAll('[title],[placeholder]').forEach(function(e){"
                        "p.push(e.getAttribute('title')||'');p.push(e.getAttribute('placeholder')||'');});"
                        "return p.join('\\n');})()"))
        .toString();
}

QString hanIn(const QStringList &texts)
{
    static const QRegularExpression han(QStringLiteral(".{0,10}\\p{Han}+.{0,10}"));
    for (const QString &text : texts) {
        const QRegularExpressionMatch match = han.match(text);
        if (match.hasMatch())
            return match.captured();
    }
    return QString();
}

} // namespace

class TestWindowLanguages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QTranslator m_english;
    QTranslator m_chinese;

    bool english() const { return lang() != QLatin1String("zh"); }

    // us: nothing Chinese; zh: every expected text is there.
    void check(const QStringList &texts, const QStringList &chinese)
    {
        if (english()) {
            QVERIFY2(hanIn(texts).isEmpty(), qPrintable(hanIn(texts)));
            return;
        }
        const QString all = texts.join(QLatin1Char('\n'));
        for (const QString &text : chinese)
            QVERIFY2(all.contains(text), qPrintable(text));
    }

private slots:
    void initTestCase()
    {
        resources::init();
        QVERIFY(m_dir.isValid());
        // The translations as the launcher installs them: the language over English.
        QVERIFY(m_english.load(QStringLiteral(LAUNCHER_BINARY_DIR "/app/Translation_us.qm")));
        QCoreApplication::installTranslator(&m_english);
        if (!english()) {
            QVERIFY(m_chinese.load(QStringLiteral(LAUNCHER_BINARY_DIR "/app/Translation_zh.qm")));
            QCoreApplication::installTranslator(&m_chinese);
        }
        QVERIFY(writeConfig(m_dir.path(), QStringLiteral("http://127.0.0.1:9"),
                            QStringLiteral("\"productCode\": \"pc42\", \"lang\": \"") + lang() +
                                QStringLiteral("\"")));
        useApplicationDir(m_dir.path());
        QCOMPARE(QApi::instance()->lang, lang());
    }

    void cleanupTestCase()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::setApplicationDir(QString());
    }

    void aboutWindow()
    {
        AboutMe about;
        about.show();
        // The check asks the operator; until it answers the window says it is checking.
        about.checkVersion();
        check(shownTexts(&about), {QString::fromUtf8("关于我们"), QString::fromUtf8("检查更新"),
                                   QString::fromUtf8("正在检查更新…"), QString::fromUtf8("用户协议")});
    }

    void gameWindow()
    {
        PlayGame game;
        game.setGameInfo(QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("n"), QString(), QString(),
                         QStringLiteral("7"), QStringLiteral("Game"), QStringLiteral("pc42"), QString(),
                         QString());
        QStringList texts = shownTexts(&game);
        game.findChild<QAbstractButton *>(QStringLiteral("soundSwitch"))->click();
        texts << shownTexts(&game);
        check(texts,
              {QString::fromUtf8("返回"), QString::fromUtf8("全屏模式"), QString::fromUtf8("点击恢复声音")});
    }

    void waitScreenAndLoginDialog()
    {
        LoginWait wait;
        wait.waitPageUpdateProgress(100);
        LoginDialog dialog;
        check(shownTexts(&wait) + shownTexts(&dialog),
              {QString::fromUtf8("正在登录"), QString::fromUtf8("登录游戏")});
    }

    void loginPageWindow()
    {
        LoginPage login;
        QVERIFY(waitForPage(login.webView()->page(), QStringLiteral("window.lang && lang.locale")));
        check(shownTexts(&login) << pageText(login.webView()->page()),
              {QString::fromUtf8("请登录"), QString::fromUtf8("密码登录"), QString::fromUtf8("快速注册")});
        login.hide();
    }

    // The main window's settings, download and message windows and its tray menu.
    void mainWindowAndItsPages()
    {
        MorvuSDKKFWinApp window;
        window.loadPage(QStringLiteral("about:blank"), QString());
        window.JS_mainPageLoadSuccess(QString());
        QStringList texts = shownTexts(&window);
        auto *tray = window.findChild<QSystemTrayIcon *>();
        QVERIFY(tray && tray->contextMenu());
        texts << shownTexts(tray->contextMenu());
        for (DialogPage *page :
             {window.ensureSettingsPage(), window.ensureDownloadBox(), window.ensureMessageBox()}) {
            QVERIFY(page);
            page->show();
            QVERIFY(waitForPage(page->webView()->page(), QStringLiteral("window.lang && lang.locale")));
            texts << shownTexts(page) << pageText(page->webView()->page());
            page->hide();
        }
        check(texts, {QString::fromUtf8("系统设置"), QString::fromUtf8("退出"), QString::fromUtf8("下载管理"),
                      QString::fromUtf8("消息盒子")});
        window.hide();
    }
};

QTEST_MAIN(TestWindowLanguages)
#include "test_window_languages.moc"
