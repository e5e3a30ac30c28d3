// The message box and the login page against the local operator service: the pages make their real
// requests, and the service's state afterwards shows what reached it.

#include "Resources/tools/PageHarness.h"
#include "tests/pipeline/DemoService.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

// The two pages under test, loaded from the compiled-in resources.
const QString boxUrl = QStringLiteral("qrc:/html/Resources/html/messageBox.html");
const QString loginUrl = QStringLiteral("qrc:/html/Resources/html/loginPage.html");

// Returns jQuery source, not an element. item(3) gives $('.msgItem[msgId="3"]'), which callers
// extend with method calls before evaluating it in the page.
QString item(int id)
{
    return QStringLiteral("$('.msgItem[msgId=\"%1\"]')").arg(id);
}

} // namespace

class PagesLiveTest : public QObject
{
    Q_OBJECT

private:
    // Made once the application exists.
    std::unique_ptr<DemoService> m_serviceOwner;
    // Parented to the test object, so it is deleted along with it.
    QNetworkAccessManager *m_network = nullptr;
    // Made anew in init() and deleted in cleanup(), so each test starts with a fresh page and an
    // empty bridge action list.
    PageHarness *m_page = nullptr;

    // Only valid between initTestCase and cleanupTestCase, while the owner holds the service.
    DemoService &service() { return *m_serviceOwner; }

    QString text(const QString &script) { return m_page->eval(script).toString(); }

    // A JSON answer of the service, asked for outside the page.
    QJsonObject serviceGet(const QString &path, const QUrlQuery &query = QUrlQuery())
    {
        // The request goes straight to the service, not through the page, so it reads the state
        // the service kept.
        QUrl url(service().base() + path);
        url.setQuery(query);
        QNetworkReply *reply = m_network->get(QNetworkRequest(url));
        QEventLoop loop;
        // The timer ends the wait after 10 seconds even if the reply never finishes. Whatever body
        // has arrived is then parsed, and a body that is not JSON yields an empty object.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished would never emit finished again, so the loop is
        // entered only while the reply is still pending.
        if (!reply->isFinished())
            loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return QJsonDocument::fromJson(body).object();
    }

    // The service's inbox entry with this id.
    QJsonObject storedMessage(int id)
    {
        // Fetches the whole inbox and scans it for the id. An id the service does not hold gives
        // an empty object.
        const QJsonArray list =
            serviceGet(QStringLiteral("/app/getPcBoxMessage")).value(QStringLiteral("data")).toArray();
        for (const QJsonValue &value : list) {
            if (value.toObject().value(QStringLiteral("id")).toInt() == id)
                return value.toObject();
        }
        return QJsonObject();
    }

    bool openMessageBox()
    {
        // Opens the box as the demo token's user, against the service's address.
        PageContext context;
        context.authToken = QStringLiteral("demotoken10001");
        context.apiHost = service().base();
        if (!m_page->open(boxUrl, context))
            return false;
        // The list load is started explicitly, and the wait allows up to 10 seconds for the first
        // item from the live service.
        m_page->run(QStringLiteral("loadMessageList()"));
        return m_page->waitFor(QStringLiteral("$('.msgItem').length > 0"), 10000);
    }

    QString ids(const QString &selector)
    {
        // The msgId attributes of the matching elements, comma-joined in document order, for
        // example "6,1,2,3,4,5". When nothing matches the result is an empty string.
        return text(QStringLiteral("$('") + selector +
                    QStringLiteral("').map(function(){return $(this).attr('msgId');}).get().join(',')"));
    }

    bool openLogin(int mode)
    {
        // No token is set, since the page is there to obtain one.
        PageContext context;
        context.apiHost = service().base();
        if (!m_page->open(loginUrl, context, PageHarness::Bootstrap::Login))
            return false;
        // The mode is switched without waiting for anything; callers wait for their own
        // conditions.
        m_page->run(QStringLiteral("switchMode(%1)").arg(mode));
        return true;
    }

    // The "loginSuccess" the page sent, or an empty object.
    QJsonObject sentLogin()
    {
        // The first loginSuccess the bridge stub recorded; verifySignedIn checks separately that
        // there was only one.
        for (const PageBridgeStub::Action &action : m_page->bridge()->actions()) {
            if (action.name == QLatin1String("loginSuccess"))
                return action.data;
        }
        return QJsonObject();
    }

    // The sign-in the page reported is a session the service knows, for the expected user.
    void verifySignedIn(const QString &uid, const QString &username)
    {
        const QJsonObject login = sentLogin();
        QCOMPARE(login.value(QStringLiteral("uid")).toString(), uid);
        QCOMPARE(login.value(QStringLiteral("username")).toString(), username);
        const QString token = login.value(QStringLiteral("authToken")).toString();
        QVERIFY(!token.isEmpty());
        QVERIFY(!login.value(QStringLiteral("ptToken")).toString().isEmpty());
        // The avatar must be an absolute address on the service, built from the uid: uid 10001
        // gives <base>/static/avatar/10001.png.
        QCOMPARE(login.value(QStringLiteral("avatarUrl")).toString(),
                 service().base() + QStringLiteral("/static/avatar/") + uid + QStringLiteral(".png"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("authToken"), token);
        // The token must be one the service accepts as a session, not just a non-empty string.
        const QJsonObject check = serviceGet(QStringLiteral("/app/checkLogin"), query);
        QVERIFY2(check.value(QStringLiteral("status")).toBool(), qPrintable(token));
        // The service's uid is a number, so it is turned into text before the comparison.
        QCOMPARE(QString::number(
                     check.value(QStringLiteral("data")).toObject().value(QStringLiteral("uid")).toInt()),
                 uid);
        // Exactly one loginSuccess may be sent.
        QCOMPARE(m_page->bridge()->actionNames().count(QStringLiteral("loginSuccess")), 1);
    }

private slots:
    void initTestCase()
    {
        m_serviceOwner = std::make_unique<DemoService>();
        m_network = new QNetworkAccessManager(this);
        // Keeps the service's data in a directory under the build tree.
        service().setDataDir(QStringLiteral(LAUNCHER_BINARY_DIR "/pages-demo-data"));
        QString why;
        // On failure the service's reason becomes the failure message.
        QVERIFY2(service().start(1024 * 1024, &why), qPrintable(why));
    }

    void cleanupTestCase() { m_serviceOwner.reset(); }

    void init()
    {
        // Every test starts from the service's reset state; a failed reset stops the test.
        QVERIFY(service().reset());
        m_page = new PageHarness(QSize(1200, 650));
    }

    void cleanup()
    {
        // Removes the stored loginType so the next page starts without it. The call sits in a try
        // block so a throwing storage call cannot break cleanup.
        m_page->run(QStringLiteral("try { localStorage.removeItem('loginType'); } catch (e) {}"));
        delete m_page;
        m_page = nullptr;
    }

    // The inbox as the service holds it, with a system message pushed before the box opens.
    void inboxFilesIntoTabs_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("visible");
        // The pushed system message gets id 6 and is listed first in "all", ahead of the service's
        // five messages.
        QTest::newRow("all") << QStringLiteral("0") << QStringLiteral("6,1,2,3,4,5");
        QTest::newRow("new fans") << QStringLiteral("1") << QStringLiteral("4");
        QTest::newRow("replies") << QStringLiteral("2") << QStringLiteral("3");
        QTest::newRow("likes") << QStringLiteral("3") << QStringLiteral("5");
        QTest::newRow("group requests") << QStringLiteral("4") << QStringLiteral("2");
        QTest::newRow("system notices, the pushed one first") << QStringLiteral("5") << QStringLiteral("6,1");
    }

    void inboxFilesIntoTabs()
    {
        QFETCH(QString, category);
        QFETCH(QString, visible);
        // The pushed message carries HTML markup in both its title and its description.
        QVERIFY(service().control(QJsonObject{
            {QStringLiteral("message"),
             QJsonObject{{QStringLiteral("title"), QStringLiteral("停服维护 <b>今晚</b>")},
                         {QStringLiteral("desc"), QStringLiteral("<p>维护 <i>两小时</i></p>")}}}}));
        QVERIFY(openMessageBox());
        QCOMPARE(ids(QStringLiteral(".msgItem")), QStringLiteral("6,1,2,3,4,5"));
        QCOMPARE(ids(QStringLiteral(".msgItem.unread")), QStringLiteral("6,1,2,3"));
        // The title's markup is shown as literal text, while the description's tags are removed,
        // leaving "维护 两小时".
        QCOMPARE(text(item(6) + QStringLiteral(".find('.msgTitle').text() + '|' + ") + item(6) +
                      QStringLiteral(".find('.msgDesc').text()")),
                 QStringLiteral("停服维护 <b>今晚</b>|维护 两小时"));
        // The service's avatars are absolute addresses on it, and they load.
        QVERIFY(m_page->waitFor(item(3) + QStringLiteral(".find('.msgAvatar')[0].naturalWidth > 0"), 5000));
        QCOMPARE(text(item(3) + QStringLiteral(".find('.msgAvatar').attr('src')")),
                 service().base() + QStringLiteral("/static/avatar/20002.png"));

        m_page->run(QStringLiteral("$('#tabs .tab[category=\"") + category + QStringLiteral("\"]').click()"));
        QCOMPARE(ids(QStringLiteral(".msgItem:visible")), visible);
        // Every tab in the data holds at least one message, so the empty notice stays hidden.
        QVERIFY(!m_page->eval(QStringLiteral("$('#emptyNotice').is(':visible')")).toBool());
        // Fans and likes hold only read messages; every other tab has an unread one.
        QCOMPARE(text(QStringLiteral("$('#tabs .tab.hasUnread').map(function(){return "
                                     "$(this).attr('category');}).get().join(',')")),
                 QStringLiteral("0,2,4,5"));
    }

    // Reading marks the message read at the service; the last unread one tells the launcher once.
    void readingReachesTheService()
    {
        // No message is pushed here, so messages 1, 2 and 3 start unread.
        QVERIFY(openMessageBox());
        m_page->run(item(1) + QStringLiteral(".click()"));
        QVERIFY(m_page->waitFor(QStringLiteral("!") + item(1) + QStringLiteral(".hasClass('unread')"), 5000));
        QCOMPARE(storedMessage(1).value(QStringLiteral("isRead")).toInt(), 1);
        QCOMPARE(storedMessage(2).value(QStringLiteral("isRead")).toInt(), 0);
        // The short wait gives a premature clearUnReadMessage time to arrive; none may come while
        // messages 2 and 3 are still unread.
        QTest::qWait(100);
        QCOMPARE(m_page->bridge()->actions().size(), 0);

        // The group request is read by clicking its text, not its buttons.
        m_page->run(item(2) + QStringLiteral(".click()"));
        m_page->run(item(3) + QStringLiteral(".click()"));
        // Reading message 3, the last unread one, sends exactly this one action, with an empty
        // data object.
        QVERIFY(m_page->waitForActions(1, 5000));
        QCOMPARE(m_page->bridge()->actions().at(0).text,
                 QStringLiteral("{\"action\":\"clearUnReadMessage\",\"data\":{}}"));
        QCOMPARE(serviceGet(QStringLiteral("/app/getPcBoxMessage")).value(QStringLiteral("unread")).toInt(),
                 0);
        // Reading the group request must not answer it.
        QVERIFY(!storedMessage(2).contains(QStringLiteral("answer")));

        // Reading a read message again says nothing more, and a reload shows the state the service kept.
        m_page->run(item(4) + QStringLiteral(".click()"));
        // Message 4 was already read, so after the wait there is still only the single action.
        QTest::qWait(300);
        QCOMPARE(m_page->bridge()->actions().size(), 1);
        m_page->run(QStringLiteral("loadMessageList()"));
        // The reload shows five messages, since nothing was pushed, and neither a message nor a
        // tab may be marked unread.
        QVERIFY(m_page->waitFor(QStringLiteral("$('.msgItem').length === 5"), 5000));
        QCOMPARE(ids(QStringLiteral(".msgItem.unread")), QString());
        QCOMPARE(text(QStringLiteral("String($('#tabs .tab.hasUnread').length)")), QStringLiteral("0"));
    }

    void groupRequestReachesTheService_data()
    {
        // The row's number is both the button's applyType and the answer the service must store: 0
        // refuses and 1 allows.
        QTest::addColumn<int>("button");
        QTest::newRow("refuse") << 0;
        QTest::newRow("allow") << 1;
    }

    void groupRequestReachesTheService()
    {
        QFETCH(int, button);
        QVERIFY(openMessageBox());
        m_page->run(item(2) + QStringLiteral(".find('.applyBtn[applyType=\"%1\"]').click()").arg(button));
        QVERIFY(m_page->waitFor(QStringLiteral("$('.layui-layer-msg').text() === '操作成功'"), 5000));
        const QJsonObject stored = storedMessage(2);
        // The default of -1 keeps a missing answer from reading as 0 and passing the "refuse" row.
        QCOMPARE(stored.value(QStringLiteral("answer")).toInt(-1), button);
        // Answered requests cannot be answered twice; the buttons did not read any other message.
        QCOMPARE(
            text(QStringLiteral("String(") + item(2) + QStringLiteral(".find('.applyBtn:enabled').length)")),
            QStringLiteral("0"));
        // Answering request 2 must leave the unread state of messages 1 and 3 unchanged.
        QCOMPARE(storedMessage(1).value(QStringLiteral("isRead")).toInt(), 0);
        QCOMPARE(storedMessage(3).value(QStringLiteral("isRead")).toInt(), 0);
    }

    void passwordSignIn_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("uid"); // empty: refused
        QTest::newRow("demo account")
            << QStringLiteral("demo") << QStringLiteral("demo123") << QStringLiteral("10001");
        // The space, ampersand and CJK characters must survive the page's request as well as the
        // JavaScript string quoting done by jsString.
        QTest::newRow("name with a space, ampersand and CJK")
            << QStringLiteral("星辰 旅人&Co") << QStringLiteral("star123") << QStringLiteral("10002");
        QTest::newRow("wrong password") << QStringLiteral("demo") << QStringLiteral("demo124") << QString();
    }

    void passwordSignIn()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, uid);
        QVERIFY(openLogin(1));
        m_page->run(
            QStringLiteral("$('#username').val(%1); $('#password').val(%2); $('#agree').prop('checked', "
                           "true); $('#loginForm').submit()")
                .arg(PageHarness::jsString(username), PageHarness::jsString(password)));
        // On refusal the password field is marked, a toast has text, the submit button is enabled
        // again, and after 200 ms no action has reached the launcher.
        if (uid.isEmpty()) {
            QVERIFY(m_page->waitFor(QStringLiteral("$('.field.error #password').length === 1"), 5000));
            QVERIFY(!text(QStringLiteral("$('#boxToast').text()")).isEmpty());
            QVERIFY(!m_page->eval(QStringLiteral("$('#submitBtn').prop('disabled')")).toBool());
            QTest::qWait(200);
            QCOMPARE(m_page->bridge()->actions().size(), 0);
            return;
        }
        // On success one action must arrive within 5 seconds, and it must be a session the service
        // knows.
        QVERIFY(m_page->waitForActions(1, 5000));
        verifySignedIn(uid, username);
    }

    void phoneSignIn_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("uid"); // empty: refused
        QTest::addColumn<QString>("username");
        QTest::newRow("demo phone") << QStringLiteral("13800138000") << QStringLiteral("123456")
                                    << QStringLiteral("10001") << QStringLiteral("demo");
        QTest::newRow("second account") << QStringLiteral("13900139000") << QStringLiteral("123456")
                                        << QStringLiteral("10002") << QStringLiteral("星辰 旅人&Co");
        QTest::newRow("wrong code") << QStringLiteral("13800138000") << QStringLiteral("654321") << QString()
                                    << QString();
    }

    void phoneSignIn()
    {
        QFETCH(QString, phone);
        QFETCH(QString, code);
        QFETCH(QString, uid);
        QFETCH(QString, username);
        QVERIFY(openLogin(3));
        m_page->run(QStringLiteral("$('#phone').val(%1).trigger('input'); $('#sendCode').click()")
                        .arg(PageHarness::jsString(phone)));
        // The countdown text appears as soon as the click is handled, before any tick.
        QCOMPARE(text(QStringLiteral("$('#sendCode').text()")), QStringLiteral("还剩60秒"));
        // The countdown runs, the button stays disabled, and the service took the number without complaint.
        QVERIFY(m_page->waitFor(QStringLiteral("$('#sendCode').text() === '还剩59秒'"), 3000));
        QVERIFY(m_page->eval(QStringLiteral("$('#sendCode').prop('disabled')")).toBool());
        QVERIFY(!m_page->eval(QStringLiteral("$('#boxToast').hasClass('show')")).toBool());

        m_page->run(
            QStringLiteral("$('#code').val(%1); $('#agree').prop('checked', true); $('#loginForm').submit()")
                .arg(PageHarness::jsString(code)));
        // A wrong code marks the code field, re-enables submit and sends no action.
        if (uid.isEmpty()) {
            QVERIFY(m_page->waitFor(QStringLiteral("$('.field.error #code').length === 1"), 5000));
            QVERIFY(!m_page->eval(QStringLiteral("$('#submitBtn').prop('disabled')")).toBool());
            QTest::qWait(200);
            QCOMPARE(m_page->bridge()->actions().size(), 0);
            return;
        }
        QVERIFY(m_page->waitForActions(1, 5000));
        verifySignedIn(uid, username);
    }

    void qrSignIn_data()
    {
        QTest::addColumn<int>("confirmAfterPolls"); // the service's own confirmation, 0: never
        QTest::addColumn<bool>("phoneScans");
        QTest::addColumn<bool>("signsIn");
        QTest::newRow("service confirms at the third poll") << 3 << false << true;
        QTest::newRow("phone scans the code") << 0 << true << true;
        QTest::newRow("nobody scans") << 0 << false << false;
    }

    void qrSignIn()
    {
        QFETCH(int, confirmAfterPolls);
        QFETCH(bool, phoneScans);
        QFETCH(bool, signsIn);
        // Sets how many polls pass before the service confirms the code itself; 0 means it never
        // does.
        QVERIFY(service().control(QJsonObject{{QStringLiteral("qrConfirmAfterPolls"), confirmAfterPolls}}));
        QVERIFY(openLogin(1));
        m_page->run(QStringLiteral("$('#cornerSwitch').click()"));
        // The code image is the service's picture of the address the phone opens.
        QVERIFY(m_page->waitFor(QStringLiteral("qrToken !== '' && $('#qrImage')[0].complete && "
                                               "$('#qrImage')[0].naturalWidth > 0"),
                                5000));
        const QString token = text(QStringLiteral("qrToken"));
        // The image is qrImgCreate with a percent-encoded data parameter: for token T, data is the
        // encoding of <base>/open/qrScan?token=T.
        QCOMPARE(text(QStringLiteral("$('#qrImage').attr('src')")),
                 service().base() + QStringLiteral("/open/qrImgCreate?data=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(
                         service().base() + QStringLiteral("/open/qrScan?token=") + token)));
        // The mask stays hidden while the code is still in use.
        QVERIFY(!m_page->eval(QStringLiteral("$('#qrMask').is(':visible')")).toBool());

        if (phoneScans) {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("token"), token);
            // The test plays the phone by opening the scan address on the service itself.
            serviceGet(QStringLiteral("/open/qrScan"), query);
        }
        if (!signsIn) {
            // After 3.5 seconds without a confirmation there is still no action, and the mask is
            // still hidden.
            QTest::qWait(3500);
            QCOMPARE(m_page->bridge()->actions().size(), 0);
            QVERIFY(!m_page->eval(QStringLiteral("$('#qrMask').is(':visible')")).toBool());
            return;
        }
        QVERIFY(m_page->waitFor(QStringLiteral("$('#qrMessage').text() === '登录成功'"), 6000));
        QVERIFY(m_page->waitForActions(1, 3000));
        // Both confirmation paths sign in as the demo user 10001.
        verifySignedIn(QStringLiteral("10001"), QStringLiteral("demo"));
    }
};

int main(int argc, char **argv)
{
    // The test object is built before runPageTest, so members that need the application are
    // created in initTestCase rather than in the constructor.
    PagesLiveTest test;
    return runPageTest(&test, argc, argv);
}

#include "test_pages_live.moc"
