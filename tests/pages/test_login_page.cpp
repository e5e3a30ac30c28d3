// The login page "loginPage.html" with the service's answers played by a fake transport: checks before a
// request, the requests of the three modes, and the "loginSuccess" it sends.

#include "FakeTransport.h"
#include "Resources/tools/PageHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebEngineView>

namespace {

// A qrc: URL, so the page comes from the Qt resource system; openInMode is the only place that
// opens it, with a default PageContext and the Login bootstrap.
const QString loginUrl = QStringLiteral("qrc:/html/Resources/html/loginPage.html");

// A sign-in answer's data; the QR check answers with the same shape.
QJsonObject loginData()
{
    // The values are picked so that expectedLogin can be compared exactly: uid is a number here
    // but must arrive as the string "12345", and extData's avatar must arrive under the key
    // avatarUrl. sentLogin also requires the whole object back, unchanged, as the action's
    // userInfo.
    return QJsonObject{
        {QStringLiteral("authToken"), QStringLiteral("T0K")},
        {QStringLiteral("userData"), QJsonObject{{QStringLiteral("uid"), 12345},
                                                 {QStringLiteral("ptToken"), QStringLiteral("PT")},
                                                 {QStringLiteral("username"), QStringLiteral("player1")}}},
        {QStringLiteral("extData"),
         QJsonObject{{QStringLiteral("nickName"), QStringLiteral("小鹿")},
                     {QStringLiteral("avatar"), QStringLiteral("http://h/a.png")}}}};
}

QJsonObject success()
{
    // The answer shape every successful sign-in row registers; qrLogin copies it and adds code 200
    // for the scanned row.
    return QJsonObject{{QStringLiteral("status"), true}, {QStringLiteral("data"), loginData()}};
}

QString answer(const QString &path, const QJsonValue &body)
{
    // Builds a script that stores a canned reply for one path in window.__answers, with the path
    // quoted by PageHarness::jsString. The body is written inside a one-element array and read
    // back with [0] because QJsonDocument only serialises objects and arrays; wrapping lets any
    // QJsonValue be used. For example, a body of true gives "{ body: [true][0] }".
    return QStringLiteral("window.__answers[") + PageHarness::jsString(path) +
           QStringLiteral("] = { body: ") +
           QString::fromUtf8(QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact)) +
           QStringLiteral("[0] };");
}

// Compact JSON with keys in alphabetical order, which is the order in which QJsonObject
// serialises, so it matches sentLogin's output byte for byte. There is no userInfo key, because
// sentLogin checks that key separately and then removes it.
const char expectedLogin[] =
    "{\"authToken\":\"T0K\",\"avatarUrl\":\"http://h/a.png\",\"nickName\":\"小鹿\",\"ptToken\":\"PT\","
    "\"uid\":\"12345\",\"username\":\"player1\"}";

} // namespace

// QtTest runs init before every test function and every data row, and cleanup after it. Each case
// therefore gets a new harness with an empty list of bridge actions and no requests left from an
// earlier case.
class LoginPageTest : public QObject
{
    Q_OBJECT

private:
    // Owned by the test; it is created in init and deleted and reset to null in cleanup.
    PageHarness *m_page = nullptr;

    // Most checks compare strings, so scripts whose result is a number or boolean wrap it in
    // String(...) or join(...) before it reaches this helper.
    QString text(const QString &script) { return m_page->eval(script).toString(); }

    // Mode numbers as these tests use them: 1 is the password form, 2 is the QR code (switching to
    // it sends the QR requests) and 3 is the phone code. It returns false only when open fails, so
    // callers wrap it in QVERIFY.
    bool openInMode(int mode)
    {
        if (!m_page->open(loginUrl, PageContext(), PageHarness::Bootstrap::Login))
            return false;
        // The fake transport is installed after the page is open and before switchMode, so
        // requests caused by the mode switch are already recorded and answered by the fake.
        m_page->run(fakeTransportScript());
        // Clearing the request list right after this switch makes index 0 of window.__requests the
        // first request the test itself causes, which requestShapeScript(0) and the QR checks rely
        // on.
        m_page->run(QStringLiteral("switchMode(%1)").arg(mode));
        // The fake transport may already have seen the QR request of a page that started in QR mode.
        m_page->run(QStringLiteral("window.__requests = []"));
        return true;
    }

    // The data of the "loginSuccess" action without userInfo, keys sorted.
    QString sentLogin()
    {
        // Scans the recorded bridge actions in order and uses only the first loginSuccess. With no
        // such action it returns an empty string, which fails the comparison with expectedLogin.
        for (const PageBridgeStub::Action &action : m_page->bridge()->actions()) {
            if (action.name == QLatin1String("loginSuccess")) {
                QJsonObject data = action.data;
                // toObject yields an empty object for a missing or non-object value, so a missing
                // userInfo also produces the "userInfo differs" marker, whose text can never equal
                // expectedLogin.
                if (data.value(QLatin1String("userInfo")).toObject() != loginData())
                    return QStringLiteral("userInfo differs");
                data.remove(QStringLiteral("userInfo"));
                return QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
            }
        }
        return QString();
    }

    QString errorFields()
    {
        // Gives the ids of the inputs inside .field elements that carry the error class, in
        // document order and joined by commas. When nothing is marked it gives an empty string;
        // with both boxes blank it gives "username,password".
        return text(
            QStringLiteral("$('.field.error input').map(function(){return this.id;}).get().join(',')"));
    }

private slots:
    // A new view per case, with the same size for every login test.
    void init() { m_page = new PageHarness(QSize(1200, 650)); }
    void cleanup()
    {
        // This has to run before the harness is deleted, because it needs the page. The try/catch
        // keeps cleanup from failing if storage access throws. Removing loginType stops a mode
        // stored by resetPageClearsTheForm from reaching the next case.
        m_page->run(QStringLiteral("try { localStorage.removeItem('loginType'); } catch (e) {}"));
        delete m_page;
        m_page = nullptr;
    }

    // In each row, errors is the expected errorFields result, toast is the visible toast text or
    // empty, and requests is how many requests the fake transport saw. The first three rows expect
    // no request, so the page has to reject them before asking the service.
    void passwordChecksBeforeAsking_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("agree");
        QTest::addColumn<QString>("errors");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("requests");
        QTest::newRow("nothing typed")
            << QString() << QString() << true << QStringLiteral("username,password") << QString() << 0;
        QTest::newRow("no password") << QStringLiteral("player1") << QString() << true
                                     << QStringLiteral("password") << QString() << 0;
        // Both fields are valid here, so no field is marked; the unticked agreement box only
        // raises a toast.
        QTest::newRow("agreement not ticked") << QStringLiteral("player1") << QStringLiteral("pw") << false
                                              << QString() << QStringLiteral("请阅读并同意用户协议") << 0;
        // No answer is registered for this row, and the toast expected is the same network-failure
        // text that qrLogin expects when nothing answers.
        QTest::newRow("ready, the service does not answer")
            << QStringLiteral("player1") << QStringLiteral("pw") << true << QString()
            << QStringLiteral("网络失败，请重试或联系客服") << 1;
    }

    void passwordChecksBeforeAsking()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(bool, agree);
        QFETCH(QString, errors);
        QFETCH(QString, toast);
        QFETCH(int, requests);
        QVERIFY(openInMode(1));
        m_page->run(
            QStringLiteral("$('#username').val(%1); $('#password').val(%2); $('#agree').prop('checked', %3);"
                           "$('#loginForm').submit()")
                .arg(PageHarness::jsString(username), PageHarness::jsString(password),
                     agree ? QStringLiteral("true") : QStringLiteral("false")));
        // The checks that follow are mostly negative (nothing sent, no mark), so there is nothing
        // to wait for; a fixed pause gives the submit handler and any fake reply time to run.
        QTest::qWait(100);
        QCOMPARE(errorFields(), errors);
        // The text counts only while the toast has the show class, so leftover text in a hidden
        // toast reads as empty.
        QCOMPARE(text(QStringLiteral("$('#boxToast').hasClass('show') ? $('#boxToast').text() : ''")), toast);
        QCOMPARE(m_page->eval(QStringLiteral("window.__requests.length")).toInt(), requests);
    }

    // Enter in the password field signs in; the answer's user becomes the "loginSuccess" data, all text.
    void passwordLoginByEnter()
    {
        QVERIFY(openInMode(1));
        m_page->run(answer(QStringLiteral("/app/loginApp"), success()));
        m_page->run(QStringLiteral(
            "$('#username').val('player1'); $('#password').val('p&w=1'); $('#agree').prop('checked', true);"
            "$('#password').focus()"));
        // The key press goes to the view's focus proxy, the child widget that receives keyboard
        // input, after the page has focused #password. Enter therefore reaches the field as a real
        // key event instead of a scripted submit.
        QWidget *target = m_page->view()->focusProxy();
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(m_page->waitForActions(1));
        // In the request shape the parameters appear in alphabetical order, and the password
        // 'p&w=1' is shown exactly as typed.
        QCOMPARE(
            text(requestShapeScript(0)),
            QStringLiteral("GET /app/loginApp: "
                           "deviceId=pcbox&format=json&lang=zh&password=p&w=1&productCode=demo&username=player1"));
        QCOMPARE(sentLogin(), QString::fromUtf8(expectedLogin));
        // After a successful sign-in the page also shows the success notice, besides sending the
        // action.
        QVERIFY(m_page->eval(QStringLiteral("$('#successNotice').is(':visible')")).toBool());
    }

    void rejectedLoginMarksTheSecret_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("markedField");
        // Each row gives the mode, a script that fills that mode's fields, the path that answers
        // with a rejection, and the only field expected to be marked. A rejected password marks
        // password and not username; a rejected phone code marks code and not phone.
        QTest::newRow("password") << 1
                                  << QStringLiteral(
                                         "$('#username').val('player1'); $('#password').val('bad')")
                                  << QStringLiteral("/app/loginApp") << QStringLiteral("password");
        QTest::newRow("phone code") << 3
                                    << QStringLiteral(
                                           "$('#phone').val('13800138000'); $('#code').val('000000')")
                                    << QStringLiteral("/app/loginByPhone") << QStringLiteral("code");
    }

    void rejectedLoginMarksTheSecret()
    {
        QFETCH(int, mode);
        QFETCH(QString, fill);
        QFETCH(QString, path);
        QFETCH(QString, markedField);
        QVERIFY(openInMode(mode));
        // The test expects the service's msg as the toast text word for word, and the same msg is
        // used for both modes.
        m_page->run(answer(path, QJsonObject{{QStringLiteral("status"), false},
                                             {QStringLiteral("msg"), QStringLiteral("密码错误")}}));
        m_page->run(fill + QStringLiteral("; $('#agree').prop('checked', true); $('#loginForm').submit()"));
        // Marking happens only after the asynchronous reply, so the test polls for it instead of
        // sleeping for a fixed time.
        QVERIFY(m_page->waitFor(QStringLiteral("$('.field.error').length > 0")));
        QCOMPARE(errorFields(), markedField);
        // After a rejection the submit button must be enabled again, and no loginSuccess or other
        // action may have been sent.
        QVERIFY(!m_page->eval(QStringLiteral("$('#submitBtn').prop('disabled')")).toBool());
        QCOMPARE(text(QStringLiteral("$('#boxToast').text()")), QStringLiteral("密码错误"));
        QCOMPARE(m_page->bridge()->actions().size(), 0);
    }

    void sendCodeNeedsElevenDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("enabled");
        // Each row gives what is typed, what the field must hold after the input handler, and
        // whether the send-code button is enabled. Ten digits leave it disabled. In the last row
        // the dashes are removed, leaving eleven digits, which enables it.
        QTest::newRow("ten digits") << QStringLiteral("1380013800") << QStringLiteral("1380013800") << false;
        QTest::newRow("eleven digits")
            << QStringLiteral("13800138000") << QStringLiteral("13800138000") << true;
        QTest::newRow("letters are dropped")
            << QStringLiteral("138-0013-8000") << QStringLiteral("13800138000") << true;
    }

    void sendCodeNeedsElevenDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, enabled);
        QVERIFY(openInMode(3));
        // The input event is triggered explicitly because setting .val() through jQuery fires no
        // event, and without it the page's filter and button logic would not run.
        m_page->run(QStringLiteral("$('#phone').val(%1).trigger('input')").arg(PageHarness::jsString(typed)));
        QCOMPARE(text(QStringLiteral("$('#phone').val()")), kept);
        // The check is negated so that it compares "not disabled" with the row's enabled flag.
        QCOMPARE(!m_page->eval(QStringLiteral("$('#sendCode').prop('disabled')")).toBool(), enabled);
    }

    void sendingACode_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        // Eleven digits that begin with 2 pass the length gate that enables the button, but they
        // are refused when the button is clicked. The result is a toast, an unchanged button
        // label, and no request, so the row's request is empty.
        QTest::newRow("not a mobile number")
            << QStringLiteral("23800138000") << QStringLiteral("手机号码格式错误")
            << QStringLiteral("发送验证码") << QString();
        // A valid number sends one request, and the button label changes to the row's countdown
        // text.
        QTest::newRow("mobile number")
            << QStringLiteral("13800138000") << QString() << QStringLiteral("还剩60秒")
            << QStringLiteral("GET /app/sendPhoneCode: deviceId=pcbox&format=json&lang=zh&phone=13800138000&"
                              "productCode=demo&sendType=1");
    }

    void sendingACode()
    {
        QFETCH(QString, phone);
        QFETCH(QString, toast);
        QFETCH(QString, button);
        QFETCH(QString, request);
        QVERIFY(openInMode(3));
        // This answer is registered in both rows; in the first it must stay unused.
        m_page->run(
            answer(QStringLiteral("/app/sendPhoneCode"), QJsonObject{{QStringLiteral("status"), true}}));
        m_page->run(QStringLiteral("$('#phone').val(%1).trigger('input'); $('#sendCode').click()")
                        .arg(PageHarness::jsString(phone)));
        QTest::qWait(100);
        QCOMPARE(text(QStringLiteral("$('#boxToast').hasClass('show') ? $('#boxToast').text() : ''")), toast);
        QCOMPARE(text(QStringLiteral("$('#sendCode').text()")), button);
        // For the first row this expects requestShapeScript(0) to produce an empty string when
        // nothing was sent.
        QCOMPARE(text(requestShapeScript(0)), request);
        if (!request.isEmpty()) {
            // The fake transport records each request's timeout, and this send must use 5000. The
            // button also has to stay disabled during the countdown.
            QCOMPARE(text(QStringLiteral("String(window.__requests[0].timeout)")), QStringLiteral("5000"));
            QVERIFY(m_page->eval(QStringLiteral("$('#sendCode').prop('disabled')")).toBool());
        }
    }

    void phoneLogin()
    {
        QVERIFY(openInMode(3));
        m_page->run(answer(QStringLiteral("/app/loginByPhone"), success()));
        m_page->run(QStringLiteral(
            "$('#phone').val('13800138000'); $('#code').val('12345'); $('#agree').prop('checked', true);"
            "$('#loginForm').submit()"));
        // The five-digit code must be marked and must send nothing, which shows the page checks
        // the code's length before asking the service.
        QTest::qWait(50);
        QCOMPARE(errorFields(), QStringLiteral("code"));
        QCOMPARE(m_page->eval(QStringLiteral("window.__requests.length")).toInt(), 0);
        // Only the code changes; the phone and the ticked agreement box are kept from the first
        // attempt.
        m_page->run(QStringLiteral("$('#code').val('123456'); $('#loginForm').submit()"));
        QVERIFY(m_page->waitForActions(1));
        QCOMPARE(text(requestShapeScript(0)),
                 QStringLiteral("GET /app/loginByPhone: "
                                "code=123456&deviceId=pcbox&format=json&lang=zh&phone=13800138000&productCode=demo"));
        QCOMPARE(sentLogin(), QString::fromUtf8(expectedLogin));
    }

    void qrLogin_data()
    {
        // An empty createAnswer or checkAnswer means no answer is registered for that path, and
        // the fake transport then fails the request. mask is the text expected in #qrMessage.
        QTest::addColumn<QString>("createAnswer"); // script, or empty for a network error
        QTest::addColumn<QString>("checkAnswer");
        QTest::addColumn<QString>("mask"); // text over the code, empty: none
        QTest::addColumn<bool>("signsIn");
        const QString created =
            answer(QStringLiteral("/open/qrUrlcreate"),
                   QJsonObject{
                       {QStringLiteral("status"), true},
                       {QStringLiteral("data"),
                        QJsonObject{{QStringLiteral("data"),
                                     QJsonObject{{QStringLiteral("qrurl"), QStringLiteral("http://h/qr?k=1")},
                                                 {QStringLiteral("token"), QStringLiteral("tk")}}}}}});
        // The check answer uses the same data shape as a sign-in answer, so the scanned row
        // expects the same loginSuccess data as the password login.
        QJsonObject scanned = success();
        scanned.insert(QStringLiteral("code"), 200);
        QTest::newRow("scanned") << created << answer(QStringLiteral("/open/ckTokenLoginPcBox"), scanned)
                                 << QStringLiteral("登录成功") << true;
        // The expired row answers with status false, code 101 and a msg, and expects that msg as
        // the mask text.
        QTest::newRow("expired") << created
                                 << answer(
                                        QStringLiteral("/open/ckTokenLoginPcBox"),
                                        QJsonObject{{QStringLiteral("status"), false},
                                                    {QStringLiteral("code"), 101},
                                                    {QStringLiteral("msg"), QStringLiteral("二维码已过期")}})
                                 << QStringLiteral("二维码已过期") << false;
        // Creation succeeds here but the check has no answer, so the code is shown and polled, and
        // then the network-failure mask appears.
        QTest::newRow("check fails") << created << QString() << QStringLiteral("网络失败，请重试或联系客服")
                                     << false;
        QTest::newRow("creation fails")
            << QString() << QString() << QStringLiteral("网络失败，请重试或联系客服") << false;
        // A create answer without a status field ends in the same mask as a create request with no
        // answer at all.
        QTest::newRow("answer without status")
            << answer(QStringLiteral("/open/qrUrlcreate"),
                      QJsonObject{{QStringLiteral("data"), QJsonObject()}})
            << QString() << QStringLiteral("网络失败，请重试或联系客服") << false;
    }

    void qrLogin()
    {
        QFETCH(QString, createAnswer);
        QFETCH(QString, checkAnswer);
        QFETCH(QString, mask);
        QFETCH(bool, signsIn);
        // Answers must be registered before the corner switch is clicked, because the click itself
        // sends the create request. Starting in mode 1 also means openInMode has already cleared
        // the requests.
        QVERIFY(openInMode(1));
        if (!createAnswer.isEmpty())
            m_page->run(createAnswer);
        if (!checkAnswer.isEmpty())
            m_page->run(checkAnswer);
        m_page->run(QStringLiteral("$('#cornerSwitch').click()"));
        // Every row ends with the mask visible, either over a scanned code or over an error, so
        // one wait with a longer limit covers them all.
        QVERIFY(m_page->waitFor(QStringLiteral("$('#qrMask').is(':visible')"), 4000));
        QCOMPARE(text(QStringLiteral("$('#qrMessage').text()")), mask);
        // Request 0 is always the create call: a POST to the same origin that
        // formActionFollowsTheReferrer expects, with logintype 2 and that origin as referrer. t_s
        // only has to exceed the fixed bound.
        QCOMPARE(
            text(QStringLiteral(
                "(function(){var r=window.__requests[0]; return r.type+' '+r.url+' '+r.data.logintype+' '+"
                "r.data.referrer+' '+(r.data.t_s > 1600000000000);})()")),
            QStringLiteral("POST http://127.0.0.1:9/open/qrUrlcreate 2 http://127.0.0.1:9 true"));
        // A check request and an image exist only when creation returned a qrurl. The "check
        // fails" row has a qrurl but no check answer, so it still reaches these checks.
        if (!checkAnswer.isEmpty() || createAnswer.contains(QLatin1String("qrurl"))) {
            QCOMPARE(text(QStringLiteral("$('#qrImage').attr('src')")),
                     QStringLiteral("http://127.0.0.1:9/open/qrImgCreate?data=http%3A%2F%2Fh%2Fqr%3Fk%3D1"));
            // Request 1 is the poll. It carries the token from data.data of the create answer, and
            // redirect is printed in brackets so that an empty value shows as [] and a missing one
            // as [undefined].
            QCOMPARE(text(QStringLiteral("(function(){var r=window.__requests[1]; return r.type+' '+r.url+' "
                                         "'+r.data.logintype+' '+"
                                         "r.data.token+' ['+r.data.redirect+']';})()")),
                     QStringLiteral("POST http://127.0.0.1:9/open/ckTokenLoginPcBox?from=pcapp 2 tk []"));
        }
        if (signsIn) {
            QVERIFY(m_page->waitForActions(1, 3000));
            QCOMPARE(sentLogin(), QString::fromUtf8(expectedLogin));
        } else {
            // Polling stops, and the link makes a new code.
            const int requests = m_page->eval(QStringLiteral("window.__requests.length")).toInt();
            // A fixed pause after which the request count must not have grown.
            QTest::qWait(1300);
            QCOMPARE(m_page->eval(QStringLiteral("window.__requests.length")).toInt(), requests);
            QVERIFY(m_page->eval(QStringLiteral("$('#qrRefresh').is(':visible')")).toBool());
            m_page->run(QStringLiteral("$('#qrRefresh').click()"));
            // The refresh link must send exactly one new request.
            QVERIFY(m_page->waitFor(QStringLiteral("window.__requests.length === %1").arg(requests + 1)));
            // No row that fails may send any bridge action.
            QCOMPARE(m_page->bridge()->actions().size(), 0);
        }
    }

    void leavingQrModeStopsPolling()
    {
        QVERIFY(openInMode(1));
        // The create answer succeeds, and the check answer returns status false with code 100, a
        // code none of the qrLogin rows use. Waiting for at least two requests shows that a check
        // was made in QR mode.
        m_page->run(answer(
            QStringLiteral("/open/qrUrlcreate"),
            QJsonObject{{QStringLiteral("status"), true},
                        {QStringLiteral("data"),
                         QJsonObject{{QStringLiteral("data"),
                                      QJsonObject{{QStringLiteral("qrurl"), QStringLiteral("u")},
                                                  {QStringLiteral("token"), QStringLiteral("t")}}}}}}));
        m_page->run(answer(QStringLiteral("/open/ckTokenLoginPcBox"),
                           QJsonObject{{QStringLiteral("status"), false}, {QStringLiteral("code"), 100}}));
        // The test calls switchMode directly instead of clicking the corner switch; leaving mode 2
        // must then stop every further request.
        m_page->run(QStringLiteral("switchMode(2)"));
        QVERIFY(m_page->waitFor(QStringLiteral("window.__requests.length >= 2"), 3000));
        m_page->run(QStringLiteral("switchMode(1)"));
        const int requests = m_page->eval(QStringLiteral("window.__requests.length")).toInt();
        QTest::qWait(1300);
        QCOMPARE(m_page->eval(QStringLiteral("window.__requests.length")).toInt(), requests);
    }

    void resetPageClearsTheForm()
    {
        QVERIFY(openInMode(1));
        // The form is dirtied in every way resetPage is expected to undo: typed values, error
        // marks, a disabled submit button and a visible success notice.
        m_page->run(QStringLiteral(
            "$('#username').val('u'); $('#password').val('p'); $('.field').addClass('error');"
            "$('#submitBtn').prop('disabled', true); $('#successNotice').show(); resetPage();"));
        // With no loginType stored, because cleanup removed it, the page resets to mode 1.
        QCOMPARE(text(QStringLiteral("[$('#username').val(), $('#password').val(), $('.field.error').length,"
                                     "$('#submitBtn').prop('disabled'), $('#successNotice').is(':visible'), "
                                     "loginMode].join('|')")),
                 QStringLiteral("||0|false|false|1"));
        // A user who last chose the QR code gets a fresh code.
        m_page->run(QStringLiteral("localStorage.setItem('loginType', '2'); resetPage();"));
        // With loginType '2' stored, resetPage switches to the QR mode and sends exactly one
        // create request for a fresh code.
        QVERIFY(m_page->waitFor(QStringLiteral("window.__requests.length === 1")));
        QCOMPARE(text(QStringLiteral("loginMode + '|' + window.__requests[0].url")),
                 QStringLiteral("2|http://127.0.0.1:9/open/qrUrlcreate"));
    }

    void windowAndLinkActions_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QString>("expected");
        // Each row's expected value is the raw JSON text of the single bridge action that the
        // gesture must cause. Link actions carry the path with the {productCode} placeholder left
        // unreplaced.
        QTest::newRow("minimise") << QStringLiteral("$('.winSmall').click()")
                                  << QStringLiteral("{\"action\":\"window_small\",\"data\":{}}");
        QTest::newRow("close") << QStringLiteral("$('.winClose').click()")
                               << QStringLiteral("{\"action\":\"window_close\",\"data\":{}}");
        QTest::newRow("drag") << QStringLiteral("$('.dragArea').trigger('mousedown')")
                              << QStringLiteral("{\"action\":\"moveWindow\",\"data\":{}}");
        QTest::newRow("register")
            << QStringLiteral("$('.bottomLinks .openUrl').click()")
            << QStringLiteral("{\"action\":\"openUrl\",\"data\":{\"url\":\"/gamesite/register\"}}");
        // The agreement links are clicked through the DOM element's own click() instead of
        // jQuery's. The final check in the test requires the agreement box to stay unticked
        // afterwards.
        QTest::newRow("user agreement, box stays unticked")
            << QStringLiteral("$('.agreementLine .openUrl').first()[0].click()")
            << QStringLiteral("{\"action\":\"openUrl\",\"data\":{\"url\":\"/agreement/show/productCode/"
                              "{productCode}/type/1\"}}");
        QTest::newRow("privacy policy")
            << QStringLiteral("$('.agreementLine .openUrl').last()[0].click()")
            << QStringLiteral("{\"action\":\"openUrl\",\"data\":{\"url\":\"/agreement/show/productCode/"
                              "{productCode}/type/2\"}}");
    }

    void windowAndLinkActions()
    {
        QFETCH(QString, gesture);
        QFETCH(QString, expected);
        QVERIFY(openInMode(1));
        m_page->run(gesture);
        QVERIFY(m_page->waitForActions(1));
        // This pause comes after the first action arrives, so that a second, stray action would
        // still be counted by the size check that follows.
        QTest::qWait(100);
        QCOMPARE(m_page->bridge()->actions().size(), 1);
        QCOMPARE(m_page->bridge()->actions().at(0).text, expected);
        // This runs for every row, so no gesture may tick the agreement box.
        QVERIFY(!m_page->eval(QStringLiteral("$('#agree').prop('checked')")).toBool());
    }

    void formActionFollowsTheReferrer()
    {
        QVERIFY(openInMode(1));
        // The form's action is the referrer origin followed by /base/loginHandle?from=pcapp.
        QCOMPARE(text(QStringLiteral("$('#loginForm').attr('action')")),
                 QStringLiteral("http://127.0.0.1:9/base/loginHandle?from=pcapp"));
    }
};

LAUNCHER_PAGE_TEST_MAIN(LoginPageTest)
#include "test_login_page.moc"
