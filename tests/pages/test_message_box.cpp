// The message box "messageBox.html" with the service's answers played by a fake transport: the requests
// it makes, how it lists and files messages, reading and group requests.

#include "FakeTransport.h"
#include "Resources/tools/PageHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// A qrc: URL, so the page comes from the Qt resource system; it is opened only through
// openWithMessages.
const QString boxUrl = QStringLiteral("qrc:/html/Resources/html/messageBox.html");

// isRead defaults to 1, so a message is read unless 0 is passed. showDesc is HTML that includes
// the id, and timeSay is the same for every message.
QJsonObject message(int id, int type, const QString &title, int isRead = 1)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("showDesc"), QStringLiteral("<p>内容 <b>%1</b></p>").arg(id)},
                       {QStringLiteral("timeSay"), QStringLiteral("10分钟前")},
                       {QStringLiteral("isRead"), isRead}};
}

QJsonArray sampleMessages()
{
    // Id 5 is the only unread message that carries replyUserInfo with an avatar. itemsShowTextOnly
    // expects that avatar to be shown, while message 1, which has none, gets the default app
    // image.
    QJsonObject withAvatar = message(5, 2, QStringLiteral("有人回复了你"), 0);
    withAvatar.insert(QStringLiteral("replyUserInfo"),
                      QJsonObject{{QStringLiteral("avatarUrl"),
                                   QStringLiteral("qrc:/images/Resources/images/defaultAvatar.png")}});
    // There are seven messages: types 1 and 3 for ids 1, 2 and 7, and type 2 for the rest. Ids 1,
    // 2 and 5 are unread. Id 7 is type 1 but its title shares words with id 3's, and
    // tabsFileMessages expects it only under the system tab, so the type decides before the title.
    return QJsonArray{message(1, 1, QStringLiteral("系统维护通知"), 0),
                      message(2, 3, QStringLiteral("入群申请"), 0),
                      message(3, 2, QStringLiteral("你有新粉丝")),
                      message(4, 2, QStringLiteral("收到点赞")),
                      withAvatar,
                      message(6, 2, QStringLiteral("活动提醒")),
                      message(7, 1, QStringLiteral("新粉丝的系统通知"))};
}

QString answer(const QString &path, const QJsonValue &body)
{
    // Same trick as in the login test: the body is written inside a one-element array and read
    // back with [0], so any QJsonValue can be stored for the path.
    return QStringLiteral("window.__answers[") + PageHarness::jsString(path) +
           QStringLiteral("] = { body: ") +
           QString::fromUtf8(QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact)) +
           QStringLiteral("[0] };");
}

QString item(int id)
{
    // Returns the selector as script text that callers extend with .click(), .find() and so on. Id
    // 0 selects the item whose msgId attribute is "0".
    return QStringLiteral("$('.msgItem[msgId=\"%1\"]')").arg(id);
}

} // namespace

// A new harness per case, so requests, answers and bridge actions never carry over.
class MessageBoxTest : public QObject
{
    Q_OBJECT

private:
    PageHarness *m_page = nullptr;

    QString text(const QString &script) { return m_page->eval(script).toString(); }

    // The authToken "tok" shows up in every request the tests check. An undefined listAnswer
    // registers nothing, so the list request fails; failedListOffersARetry depends on that. The
    // list is loaded explicitly, after the fake transport is installed.
    bool openWithMessages(const QJsonValue &listAnswer)
    {
        PageContext context;
        context.authToken = QStringLiteral("tok");
        if (!m_page->open(boxUrl, context))
            return false;
        m_page->run(fakeTransportScript());
        if (!listAnswer.isUndefined())
            m_page->run(answer(QStringLiteral("/app/getPcBoxMessage"), listAnswer));
        m_page->run(QStringLiteral("loadMessageList()"));
        // The wait ends on either outcome: loading finished, or a retry link shown after a
        // failure. The result is waitFor's outcome.
        return m_page->waitFor(
            QStringLiteral("!$('#loadingNotice').is(':visible') || $('.retryLink').length > 0"));
    }

    QString visibleIds()
    {
        // Ids of the items that are not hidden, in document order, so the tab tests can compare
        // them as one string.
        return text(QStringLiteral(
            "$('.msgItem:visible').map(function(){return $(this).attr('msgId');}).get().join(',')"));
    }

private slots:
    void init() { m_page = new PageHarness(QSize(780, 520)); }
    void cleanup()
    {
        delete m_page;
        m_page = nullptr;
    }

    void listRequestCarriesTheSessionValues()
    {
        QVERIFY(openWithMessages(
            QJsonObject{{QStringLiteral("status"), true}, {QStringLiteral("data"), QJsonArray()}}));
        // The first list request asks for page 1 of list_myInfo, with whereType 0 and an empty
        // defaultAvatar.
        QCOMPARE(
            text(requestShapeScript(0)),
            QStringLiteral(
                "GET /app/getPcBoxMessage: authToken=tok&channelCode=pcbox&defaultAvatar=&deviceId=pcbox&"
                "format=json&lang=zh&page=1&platform=0&productCode=demo&type=list_myInfo&whereType=0"));
        // An empty data array must show the empty notice with its text.
        QCOMPARE(text(QStringLiteral(
                     "$('#emptyNotice').is(':visible') + '|' + $('#emptyNotice .emptyText').text()")),
                 QStringLiteral("true|没有需要关注的消息哦"));
    }

    void tabsFileMessages_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("visible");
        // Category 0 shows everything. Categories 1 to 3 pick by title, category 4 picks type 3,
        // and category 5 picks type 1, which includes id 7 despite its title.
        QTest::newRow("all") << QStringLiteral("0") << QStringLiteral("1,2,3,4,5,6,7");
        QTest::newRow("new fans by title") << QStringLiteral("1") << QStringLiteral("3");
        QTest::newRow("replies by title") << QStringLiteral("2") << QStringLiteral("5");
        QTest::newRow("likes by title") << QStringLiteral("3") << QStringLiteral("4");
        QTest::newRow("group requests by type") << QStringLiteral("4") << QStringLiteral("2");
        QTest::newRow("system notices by type, before the title")
            << QStringLiteral("5") << QStringLiteral("1,7");
    }

    void tabsFileMessages()
    {
        QFETCH(QString, category);
        QFETCH(QString, visible);
        QVERIFY(openWithMessages(
            QJsonObject{{QStringLiteral("status"), true}, {QStringLiteral("data"), sampleMessages()}}));
        m_page->run(QStringLiteral("$('#tabs .tab[category=\"") + category + QStringLiteral("\"]').click()"));
        QCOMPARE(visibleIds(), visible);
    }

    void itemsShowTextOnly()
    {
        // Markup in the title and description must reach the page only as text. Neither string may
        // run script, and that is checked through window.__ran.
        QJsonObject hostile = message(9, 2, QStringLiteral("<img src=x onerror=\"window.__ran=1\">标题"), 0);
        hostile.insert(QStringLiteral("showDesc"),
                       QStringLiteral("<script>window.__ran=2</script><i>斜体</i>描述"));
        QJsonArray list = sampleMessages();
        list.append(hostile);
        QVERIFY(
            openWithMessages(QJsonObject{{QStringLiteral("status"), true}, {QStringLiteral("data"), list}}));
        // This pause gives an image error handler time to fire before window.__ran is read.
        QTest::qWait(100);
        QCOMPARE(text(item(9) + QStringLiteral(".find('.msgTitle').text()")),
                 QStringLiteral("<img src=x onerror=\"window.__ran=1\">标题"));
        QCOMPARE(text(item(9) + QStringLiteral(".find('.msgDesc').text()")),
                 QStringLiteral("window.__ran=2斜体描述"));
        QCOMPARE(text(QStringLiteral("String(window.__ran)")), QStringLiteral("undefined"));
        // A group request has its own title and two buttons; others have none.
        QCOMPARE(text(item(2) + QStringLiteral(".find('.msgTitle').text() + '|' + ") + item(2) +
                      QStringLiteral(
                          ".find('.applyBtn').map(function(){return $(this).text();}).get().join(',')")),
                 QStringLiteral("新的入群申请|拒绝,允许"));
        // Only group requests get the two apply buttons; the system message has none.
        QCOMPARE(text(item(1) + QStringLiteral(".find('.applyBtn').length")), QStringLiteral("0"));
        QCOMPARE(text(item(5) + QStringLiteral(".find('.msgAvatar').attr('src') + '|' + ") + item(1) +
                      QStringLiteral(".find('.msgAvatar').attr('src')")),
                 QStringLiteral("qrc:/images/Resources/images/defaultAvatar.png|qrc:/images/Resources/images/"
                                "defaultApp.png"));
        // The unread class marks exactly the messages sent with isRead 0, including the added id
        // 9.
        QCOMPARE(text(QStringLiteral(
                     "$('.msgItem.unread').map(function(){return $(this).attr('msgId');}).get().join(',')")),
                 QStringLiteral("1,2,5,9"));
    }

    // Reading the last unread message tells the launcher once; reading a message sends its id.
    void readingMessages()
    {
        // Ids 1 and 2 are unread, 3 is read, and 0 has no positive id. Request 0 is always the
        // list, so read requests start at index 1.
        QJsonArray list{
            message(1, 1, QStringLiteral("通知一"), 0), message(2, 1, QStringLiteral("通知二"), 0),
            message(3, 1, QStringLiteral("通知三"), 1), message(0, 1, QStringLiteral("无编号"), 1)};
        QVERIFY(
            openWithMessages(QJsonObject{{QStringLiteral("status"), true}, {QStringLiteral("data"), list}}));
        m_page->run(
            answer(QStringLiteral("/app/readMessage"), QJsonObject{{QStringLiteral("status"), true}}));

        m_page->run(item(1) + QStringLiteral(".click()"));
        QVERIFY(m_page->waitFor(QStringLiteral("!") + item(1) + QStringLiteral(".hasClass('unread')")));
        QCOMPARE(text(requestShapeScript(1)),
                 QStringLiteral(
                     "GET /app/readMessage: authToken=tok&channelCode=pcbox&deviceId=pcbox&format=json&id=1&"
                     "lang=zh&platform=0&productCode=demo"));
        QTest::qWait(100);
        // Message 2 is still unread, so reading message 1 must not tell the launcher anything yet.
        QCOMPARE(m_page->bridge()->actions().size(), 0);

        // An item without a positive id sends nothing.
        m_page->run(item(0) + QStringLiteral(".click()"));
        QTest::qWait(100);
        // The count is still the list plus one read, so clicking id 0 sent no request.
        QCOMPARE(text(QStringLiteral("String(window.__requests.length)")), QStringLiteral("2"));

        m_page->run(item(2) + QStringLiteral(".click()"));
        QVERIFY(m_page->waitForActions(1));
        // Reading message 2 leaves no unread message, so the launcher gets the clear action.
        QCOMPARE(m_page->bridge()->actions().at(0).text,
                 QStringLiteral("{\"action\":\"clearUnReadMessage\",\"data\":{}}"));

        // Reading an already read message again does not repeat it.
        m_page->run(item(3) + QStringLiteral(".click()"));
        // Four requests in all: the list plus reads of ids 1, 2 and 3. The already-read message is
        // still sent, but it must not add a second action.
        QVERIFY(m_page->waitFor(QStringLiteral("window.__requests.length === 4")));
        QTest::qWait(150);
        QCOMPARE(m_page->bridge()->actions().size(), 1);
    }

    // Two last unread messages read at once, answered together: the launcher is told once.
    void readsAnsweredTogetherTellOnce()
    {
        QVERIFY(openWithMessages(QJsonObject{
            {QStringLiteral("status"), true},
            {QStringLiteral("data"), QJsonArray{message(1, 1, QStringLiteral("通知一"), 0),
                                                message(2, 1, QStringLiteral("通知二"), 0)}}}));
        m_page->run(
            answer(QStringLiteral("/app/readMessage"), QJsonObject{{QStringLiteral("status"), true}}));
        // Both clicks run in one script, so both read requests are in flight together, and the
        // unread count reaches zero only through their replies.
        m_page->run(item(1) + QStringLiteral(".click(); ") + item(2) + QStringLiteral(".click();"));
        QVERIFY(m_page->waitForActions(1));
        QTest::qWait(150);
        QCOMPARE(m_page->bridge()->actions().size(), 1);
        QCOMPARE(text(QStringLiteral("String($('.msgItem.unread').length)")), QStringLiteral("0"));
    }

    void failedReadChangesNothing()
    {
        QVERIFY(openWithMessages(
            QJsonObject{{QStringLiteral("status"), true},
                        {QStringLiteral("data"), QJsonArray{message(1, 1, QStringLiteral("通知"), 0)}}}));
        // A read answered with status false must leave the item unread and send no action.
        m_page->run(
            answer(QStringLiteral("/app/readMessage"), QJsonObject{{QStringLiteral("status"), false}}));
        m_page->run(item(1) + QStringLiteral(".click()"));
        QVERIFY(m_page->waitFor(QStringLiteral("window.__requests.length === 2")));
        QTest::qWait(150);
        QVERIFY(m_page->eval(item(1) + QStringLiteral(".hasClass('unread')")).toBool());
        QCOMPARE(m_page->bridge()->actions().size(), 0);
    }

    void groupRequestAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("answerScript");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("buttonsEnabled");
        QTest::addColumn<QString>("type");
        // Each row gives the applyType of the clicked button and the type it must send, the answer
        // (empty means none, so the request fails), the expected toast, and whether both buttons
        // stay enabled. Only a success disables them.
        QTest::newRow("allowed") << QStringLiteral("1")
                                 << answer(QStringLiteral("/app/applyGroupDo"),
                                           QJsonObject{{QStringLiteral("status"), true}})
                                 << QStringLiteral("操作成功") << false << QStringLiteral("1");
        QTest::newRow("refused, service says no")
            << QStringLiteral("0")
            << answer(QStringLiteral("/app/applyGroupDo"), QJsonObject{{QStringLiteral("status"), false}})
            << QStringLiteral("请求失败，请重试") << true << QStringLiteral("0");
        QTest::newRow("network error") << QStringLiteral("1") << QString()
                                       << QStringLiteral("请求失败，请重试") << true << QStringLiteral("1");
    }

    void groupRequestAnswers()
    {
        QFETCH(QString, button);
        QFETCH(QString, answerScript);
        QFETCH(QString, toast);
        QFETCH(bool, buttonsEnabled);
        QFETCH(QString, type);
        QVERIFY(openWithMessages(
            QJsonObject{{QStringLiteral("status"), true}, {QStringLiteral("data"), sampleMessages()}}));
        if (!answerScript.isEmpty())
            m_page->run(answerScript);
        m_page->run(item(2) + QStringLiteral(".find('.applyBtn[applyType=\"") + button +
                    QStringLiteral("\"]').click()"));
        // The toast is read from the page's .layui-layer-msg element and compared with the row's
        // text.
        QVERIFY(m_page->waitFor(QStringLiteral("$('.layui-layer-msg').text() === ") +
                                PageHarness::jsString(toast)));
        // Request 1 carries the message id as nid and the button's applyType as type.
        QCOMPARE(
            text(requestShapeScript(1)),
            QStringLiteral(
                "GET /app/applyGroupDo: authToken=tok&channelCode=pcbox&deviceId=pcbox&format=json&lang=zh&"
                "nid=2&platform=0&productCode=demo&type=") +
                type);
        // Like the phone-code request in the login test, this request must use a 5000 timeout.
        QCOMPARE(text(QStringLiteral("String(window.__requests[1].timeout)")), QStringLiteral("5000"));
        QCOMPARE(m_page->eval(item(2) + QStringLiteral(".find('.applyBtn:enabled').length === 2")).toBool(),
                 buttonsEnabled);
        // The buttons do not read the message as well.
        QCOMPARE(text(QStringLiteral("String(window.__requests.length)")), QStringLiteral("2"));
    }

    void failedListOffersARetry()
    {
        // No list answer is registered, so loading fails and the loading notice turns into the
        // failure text with a retry link.
        QVERIFY(openWithMessages(QJsonValue::Undefined));
        QCOMPARE(text(QStringLiteral("$('#loadingNotice').text()")),
                 QStringLiteral("消息加载失败，重新加载"));
        m_page->run(answer(
            QStringLiteral("/app/getPcBoxMessage"),
            QJsonObject{{QStringLiteral("status"), true}, {QStringLiteral("data"), sampleMessages()}}));
        // The answer is registered before the retry is clicked, so the second load succeeds with
        // all seven sample messages.
        m_page->run(QStringLiteral("$('.retryLink').click()"));
        QVERIFY(m_page->waitFor(QStringLiteral("$('.msgItem').length === 7")));
        QVERIFY(!m_page->eval(QStringLiteral("$('#loadingNotice').is(':visible')")).toBool());
    }
};

LAUNCHER_PAGE_TEST_MAIN(MessageBoxTest)
#include "test_message_box.moc"
