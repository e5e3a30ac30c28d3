// The launcher's own pages in both languages, in the real web engine: with "us" no Han character is left
// in anything a page shows (texts, titles, tooltips, placeholders, popups), in every state the tests
// drive it to; with "zh" the pages show their Chinese texts. Dates follow the language too.

#include "FakeTransport.h"
#include "Resources/tools/PageHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {

// Every text of the document a user can come to see: text nodes outside scripts and styles (hidden ones
// too, since a click shows them), the title, tooltips, placeholders and button values.
const char shownTextScript[] = R"(
(function () {
    var parts = [document.title];
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null, false);
    while (walker.nextNode()) {
        var parent = walker.currentNode.parentNode;
        if (parent && parent.nodeName !== 'SCRIPT' && parent.nodeName !== 'STYLE') {
            parts.push(walker.currentNode.nodeValue);
        }
    }
    var attributed = document.querySelectorAll('[title], [placeholder], [alt], input[value]');
    for (var i = 0; i < attributed.length; i++) {
        ['title', 'placeholder', 'alt'].forEach(function (name) {
            parts.push(attributed[i].getAttribute(name) || '');
        });
    }
    return parts.join('\n');
})()
)";

// Returns the first run of Han characters with up to 12 characters of context on each side, or an
// empty string when there is none. The context puts the offending text in the failure message, so
// "Open 设置 now" comes back whole. The dot does not match a line break, so the context stays on the
// line where the match was found.
QString hanIn(const QString &text)
{
    // Static, so the pattern is compiled once and reused for every check.
    static const QRegularExpression han(QStringLiteral(".{0,12}\\p{Han}+.{0,12}"));
    const QRegularExpressionMatch match = han.match(text);
    return match.hasMatch() ? match.captured() : QString();
}

// Builds one download task in the shape updateLocalProductStatus reads. The id, name, status and
// rate are taken from the arguments; size rate, logo and start command are empty strings, and the
// platform is always "0".
QJsonObject task(const QString &id, const QString &name, int status, const QString &rate)
{
    return QJsonObject{
        {QStringLiteral("productId"), id},       {QStringLiteral("productName"), name},
        {QStringLiteral("nowStatus"), status},   {QStringLiteral("rate"), rate},
        {QStringLiteral("sizeRate"), QString()}, {QStringLiteral("logo"), QString()},
        {QStringLiteral("startcmd"), QString()}, {QStringLiteral("platform"), QStringLiteral("0")}};
}

} // namespace

class PageLanguagesTest : public QObject
{
    Q_OBJECT

    PageHarness *m_page = nullptr;
    QStringList m_seen; // the shown text of every state, for the checks at the end of each test

    // Each page opens from the qrc html directory with the row's language and a fixed token.
    // m_seen is cleared first so a test row never inherits text from the previous row. The wait
    // for lang.locale keeps every look() until the page has its language loaded. A false return
    // from either step fails the caller's QVERIFY.
    bool open(const QString &page, const QString &lang,
              PageHarness::Bootstrap bootstrap = PageHarness::Bootstrap::Dialog)
    {
        PageContext context;
        context.lang = lang;
        context.authToken = QStringLiteral("tok");
        m_seen.clear();
        return m_page->open(QStringLiteral("qrc:/html/Resources/html/") + page, context, bootstrap) &&
               m_page->waitFor(QStringLiteral("lang && lang.locale"));
    }

    // Appends a snapshot of everything the current state could show, so later checks cover every
    // state the test passed through.
    void look() { m_seen << m_page->eval(QString::fromLatin1(shownTextScript)).toString(); }

    // us: nothing Chinese anywhere; zh: each expected text was shown.
    void checkSeen(const QString &lang, const QStringList &chinese)
    {
        // The states are joined, so a Han character in any single state fails "us", and a "zh"
        // text only needs to appear in one state.
        const QString all = m_seen.join(QLatin1Char('\n'));
        // An empty page would pass the "us" check without proving anything, so some text must have
        // been seen.
        QVERIFY(!all.trimmed().isEmpty());
        if (lang == QLatin1String("us")) {
            // On failure the message is the matched snippet with its context, not the whole page.
            QVERIFY2(hanIn(all).isEmpty(), qPrintable(hanIn(all)));
        } else {
            for (const QString &text : chinese)
                QVERIFY2(all.contains(text), qPrintable(text));
        }
    }

    // Shared data function: every per-page test runs once with "us" and once with "zh".
    static void languages()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("us") << QStringLiteral("us");
        QTest::newRow("zh") << QStringLiteral("zh");
    }

private slots:
    // One harness serves every test in the class; each open() loads a new page into it.
    void initTestCase() { m_page = new PageHarness(QSize(900, 650)); }
    void cleanupTestCase() { delete m_page; }

    void settingsPage_data() { languages(); }
    // Three states are looked at: the settings page as it opens, the message layer after the
    // clear-cache click, and the text set by calling clearLocalDataSuccess directly.
    void settingsPage()
    {
        QFETCH(QString, lang);
        QVERIFY(open(QStringLiteral("systemConf.html"), lang));
        look();
        m_page->run(QStringLiteral("$('#clearCacheBtn').click()"));
        QVERIFY(m_page->waitFor(QStringLiteral("$('.layui-layer-msg').length > 0")));
        look();
        m_page->run(QStringLiteral("clearLocalDataSuccess()"));
        look();
        checkSeen(lang, {QString::fromUtf8("系统设置"), QString::fromUtf8("开机自动启动"),
                         QString::fromUtf8("缓存已清理"), QString::fromUtf8("本地数据已清除")});
        // Beyond the Han scan, the title must match the expected text exactly in each language.
        QCOMPARE(m_page->eval(QStringLiteral("document.title")).toString(),
                 lang == QLatin1String("us") ? QStringLiteral("Settings") : QString::fromUtf8("系统设置"));
    }

    void downloadBox_data() { languages(); }
    void downloadBox()
    {
        QFETCH(QString, lang);
        QVERIFY(open(QStringLiteral("downloadBox.html"), lang));
        look(); // empty
        // Thirteen tasks, one per status 0 to 12, with ids 100 to 112 and names "Game 0" to "Game
        // 12", each at rate "40". This puts every status's text on the page.
        QJsonArray tasks;
        for (int status : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
            tasks.append(task(QString::number(100 + status),
                              QStringLiteral("Game ") + QString::number(status), status,
                              QStringLiteral("40")));
        // The tasks go in as base64 JSON inside a JavaScript string literal, followed by a second
        // argument of '0'.
        m_page->run(QStringLiteral("updateLocalProductStatus(") +
                    PageHarness::jsString(PageHarness::base64Json(tasks)) + QStringLiteral(",'0')"));
        // currentTab becomes non-null once the page has taken in the list, so the tab clicks below
        // have items to show.
        QVERIFY(m_page->waitFor(QStringLiteral("currentTab !== null")));
        // Sends a status change for task 107 with a '64%' value, so a task in progress is among
        // the states looked at.
        m_page->run(
            QStringLiteral("changeDownLoadStatus('downGame','107','keep','7','100','1','64%','','')"));
        // Each tab group and "all" is clicked and looked at separately, since a group may show
        // texts the others do not.
        for (const char *group : {"0", "1", "2", "3", "all"}) {
            m_page->run(QStringLiteral("$('#tabs .tab[group=%1]').click()").arg(QLatin1String(group)));
            look();
        }
        // A click on an empty list's tab, the empty texts of the groups, and a confirmation.
        m_page->run(QStringLiteral("$('.downItem[productId=103] .btnAbort').click()"));
        // Waits for the dialog to open, so the deletion confirmation text is in the next snapshot.
        QVERIFY(m_page->waitFor(QStringLiteral("$('.layui-layer-dialog').length > 0")));
        look();
        // Closes the layers, empties the list and opens group 2, which brings up that group's
        // empty-list text.
        m_page->run(
            QStringLiteral("layer.closeAll(); $('#downList').empty(); $('#tabs .tab[group=2]').click()"));
        look();
        // Loads a list holding a single status-3 task, so some of groups 0 to 2 show items and the
        // rest show their empty texts.
        m_page->run(QStringLiteral("updateLocalProductStatus(") +
                    PageHarness::jsString(PageHarness::base64Json(QJsonArray{task("1", "Game", 3, "0")})) +
                    QStringLiteral(",'0')"));
        for (const char *group : {"0", "1", "2"}) {
            m_page->run(QStringLiteral("$('#tabs .tab[group=%1]').click()").arg(QLatin1String(group)));
            look();
        }
        checkSeen(lang,
                  {QString::fromUtf8("下载管理"), QString::fromUtf8("正在下载"),
                   QString::fromUtf8("等待下载"), QString::fromUtf8("下载完成"),
                   QString::fromUtf8("下载失败"), QString::fromUtf8("下载速度"),
                   QString::fromUtf8("确认要删除该下载进度吗？"), QString::fromUtf8("暂无下载完成的任务")});
    }

    void messageBox_data() { languages(); }
    void messageBox()
    {
        QFETCH(QString, lang);
        QVERIFY(open(QStringLiteral("messageBox.html"), lang));
        // This first look comes before the transport script is installed.
        look(); // loading
        // Installs the page-side transport. Answers are keyed by request path in window.__answers,
        // and each request is recorded in window.__requests, as the checks below use them.
        m_page->run(fakeTransportScript());
        // One type 1 message and one type 3 message. The type 3 message carries the apply buttons,
        // which bring "新的入群申请" and "允许" onto the page.
        m_page->run(
            QStringLiteral("window.__answers['/app/getPcBoxMessage'] = { body: { status: true, data: ["
                           "{ id: 1, type: 1, title: 'Notice', showDesc: 'x', timeSay: 't', isRead: 0 },"
                           "{ id: 2, type: 3, title: 'Join', showDesc: 'y', timeSay: 't', isRead: 0 }] } };"
                           "loadMessageList()"));
        QVERIFY(m_page->waitFor(QStringLiteral("$('.msgItem').length === 2")));
        look();
        m_page->run(QStringLiteral("$('.applyBtn').first().click()")); // no answer: the request fails
        QVERIFY(m_page->waitFor(QStringLiteral("$('.layui-layer-msg').length > 0")));
        look();
        // With no answers left the list load fails, and the page offers its retry link.
        m_page->run(QStringLiteral("window.__answers = {}; loadMessageList()"));
        QVERIFY(m_page->waitFor(QStringLiteral("$('.retryLink').length > 0")));
        look();
        // An answer with an empty list brings up the empty notice.
        m_page->run(
            QStringLiteral("window.__answers['/app/getPcBoxMessage'] = { body: { status: true, data: [] } };"
                           "loadMessageList()"));
        QVERIFY(m_page->waitFor(QStringLiteral("$('#emptyNotice').is(':visible')")));
        look();
        checkSeen(lang, {QString::fromUtf8("消息盒子"), QString::fromUtf8("全部消息"),
                         QString::fromUtf8("新粉丝"), QString::fromUtf8("新的入群申请"),
                         QString::fromUtf8("允许"), QString::fromUtf8("请求失败，请重试"),
                         QString::fromUtf8("重新加载"), QString::fromUtf8("没有需要关注的消息哦")});
        // The list asks the service for the user's language.
        QCOMPARE(m_page->eval(QStringLiteral("window.__requests[0].data.lang")).toString(), lang);
    }

    void loginPage_data() { languages(); }
    void loginPage()
    {
        QFETCH(QString, lang);
        // The login page needs the Login bootstrap instead of the default Dialog one.
        QVERIFY(open(QStringLiteral("loginPage.html"), lang, PageHarness::Bootstrap::Login));
        m_page->run(fakeTransportScript());
        // Modes 1, 3 and 2 are each switched to and looked at, so every mode's texts are covered.
        for (const char *mode : {"1", "3", "2"}) {
            m_page->run(QStringLiteral("switchMode(%1)").arg(QLatin1String(mode)));
            look();
        }
        // The input event is triggered so the page registers the number before the send-code
        // click; the button turning disabled marks the start of the countdown that shows "还剩".
        m_page->run(QStringLiteral("switchMode(3); $('#phone').val('13800138000').trigger('input');"
                                   "$('#sendCode').click()"));
        QVERIFY(m_page->waitFor(QStringLiteral("$('#sendCode').prop('disabled')")));
        look();
        // Submitting mode 1 with empty fields produces the validation text "请输入账号".
        m_page->run(QStringLiteral("switchMode(1); $('#submitBtn').click()"));
        look();
        // With the fields filled and the agreement ticked, the request gets no answer from the
        // transport and fails, and the toast shows the network error text.
        m_page->run(QStringLiteral(
            "$('#username').val('a'); $('#password').val('b'); $('#agree').prop('checked', true);"
            "$('#submitBtn').click()"));
        QVERIFY(m_page->waitFor(QStringLiteral("$('#boxToast').hasClass('show')")));
        look();
        checkSeen(lang,
                  {QString::fromUtf8("请登录"), QString::fromUtf8("密码登录"), QString::fromUtf8("扫码登录"),
                   QString::fromUtf8("发送验证码"), QString::fromUtf8("还剩"),
                   QString::fromUtf8("请输入账号"), QString::fromUtf8("网络失败，请重试或联系客服"),
                   QString::fromUtf8("我已阅读并同意")});
    }

    // A message's time is written the way the user's language writes it.
    void messageTimesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("when"); // a JavaScript Date
        QTest::addColumn<QString>("expected");
        // The dates are JavaScript source evaluated in the page against its own `now`. On the 1st
        // of a month, getDate() - 1 is day 0, which Date rolls back to the last day of the
        // previous month, so the date is still yesterday.
        const QString yesterday =
            QStringLiteral("new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1, 9, 12)");
        const QString fourDays =
            QStringLiteral("new Date(now.getFullYear(), now.getMonth(), now.getDate() - 4, 20, 0)");
        const QString today =
            QStringLiteral("new Date(now.getFullYear(), now.getMonth(), now.getDate(), 0, 5)");
        // JavaScript months start at 0, so month 2 is March; that gives "Mar 5, 2024" and
        // "2024年3月5日".
        const QString longAgo = QStringLiteral("new Date(2024, 2, 5, 8, 0)");
        QTest::newRow("us yesterday") << "us" << yesterday << "Yesterday 09:12";
        QTest::newRow("zh yesterday") << "zh" << yesterday << QString::fromUtf8("昨天 09:12");
        QTest::newRow("us days ago") << "us" << fourDays << "4 days ago";
        QTest::newRow("zh days ago") << "zh" << fourDays << QString::fromUtf8("4天前");
        QTest::newRow("us today") << "us" << today << "00:05";
        QTest::newRow("us long ago") << "us" << longAgo << "Mar 5, 2024";
        QTest::newRow("zh long ago") << "zh" << longAgo << QString::fromUtf8("2024年3月5日");
    }

    void messageTimesFollowTheLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, when);
        QFETCH(QString, expected);
        QVERIFY(open(QStringLiteral("messageBox.html"), lang));
        m_page->run(fakeTransportScript());
        // Message 1 gets createTime in whole seconds: getTime() is in milliseconds, so it is
        // divided by 1000 and floored. Message 2 has no createTime, so only its service text
        // exists.
        m_page->run(
            QStringLiteral("var now = new Date(); window.__answers['/app/getPcBoxMessage'] = { body: {"
                           " status: true, data: [{ id: 1, type: 1, title: 'T', showDesc: 'D',"
                           " timeSay: 'service text', isRead: 1, createTime: Math.floor((") +
            when +
            QStringLiteral(").getTime() / 1000) }, { id: 2, type: 1, title: 'T', showDesc: 'D',"
                           " timeSay: 'service text', isRead: 1 }] } }; loadMessageList()"));
        QVERIFY(m_page->waitFor(QStringLiteral("$('.msgItem').length === 2")));
        // The page must turn message 1's seconds into the expected text for the row's language.
        QCOMPARE(m_page->eval(QStringLiteral("$('.msgItem[msgId=1] .msgTime').text()")).toString(), expected);
        // Without a time of its own the service's text stays.
        QCOMPARE(m_page->eval(QStringLiteral("$('.msgItem[msgId=2] .msgTime').text()")).toString(),
                 QStringLiteral("service text"));
    }
};

LAUNCHER_PAGE_TEST_MAIN(PageLanguagesTest)
#include "test_page_languages.moc"
