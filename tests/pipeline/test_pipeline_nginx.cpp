// Downloads from nginx, a file server we did not write: its validators (an ETag made of the file's time and
// size, Last-Modified) carry a resume, a file changed on it between a pause and the resume starts the
// package over, and several connections fetch one package in ranges.
#include "DemoService.h"
#include "LocalNginx.h"
#include "PipelineFixture.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdio>

namespace {

const QString dragon = QStringLiteral("games/dragon-realm-2.3.0.zip");
const QString served = QStringLiteral("package.zip");

struct LoggedRequest
{
    QString range;
    QString ifRange;
    int status = 0;
    qint64 bytes = 0;
};

// The requests nginx answered for the package, in the order they ended.
QList<LoggedRequest> packageRequests(const testnginx::LocalNginx &nginx)
{
    static const QRegularExpression line(
        QStringLiteral("^GET \\S+ \\|([^|]*)\\| \\|([^|]*)\\| (\\d+) (\\d+)$"));
    QList<LoggedRequest> out;
    for (const QString &text : nginx.requests()) {
        const QRegularExpressionMatch m = line.match(text);
        if (m.hasMatch())
            out.append({m.captured(1), m.captured(2), m.captured(3).toInt(), m.captured(4).toLongLong()});
    }
    return out;
}

} // namespace

class TestPipelineNginx : public QObject
{
    Q_OBJECT

private:
    DemoService demo;
    QTemporaryDir files;
    testnginx::LocalNginx nginx;
    QString packagePath;

    // nginx keeps its rate limit per whole second: on the slow location the bytes come in bursts up to
    // 0.8 s apart, too close to the fixture's quick stall timeout on a busy machine.
    static PipelineFixture::Options options(int connections = 1)
    {
        PipelineFixture::Options options;
        options.timing.stallTimeoutMs = 10000;
        options.connections = connections;
        return options;
    }

    QString url(const QString &location) const
    {
        return nginx.base() + QLatin1Char('/') + location + QLatin1Char('/') + served;
    }

    // Downloads part of the package from the slow location, pauses it and answers the bytes kept.
    qint64 keepPartOf(PipelineFixture &f, const QString &id)
    {
        [&] {
            f.createTask(id, url(QStringLiteral("slow")), QStringLiteral("23"), QStringLiteral("2.3.0"));
            QTRY_VERIFY_WITH_TIMEOUT(f.packageBytes(id) > 300000, 30000);
            f.thread->pauseTask(id);
            QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("4"), 10000);
        }();
        return f.packageBytes(id);
    }

    // Puts content at the served path as a new file with a later time, as an operator's upload does.
    void publish(const QByteArray &content, const QDateTime &modified)
    {
        const QString incoming = files.filePath(QStringLiteral("incoming"));
        QFile file(incoming);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), qint64(content.size()));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(std::rename(QFile::encodeName(incoming).constData(),
                            QFile::encodeName(packagePath).constData()) == 0);
    }

    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QByteArray original;
    QByteArray other; // a valid package of the same size with other content

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(demo.start(4 * 1024 * 1024, &why), qPrintable(why));
        original = contentOf(demo.filePath(dragon));
        QVERIFY(original.size() > 1000000);
        // The service builds that variant when it is asked to serve it.
        QVERIFY(demo.replace(dragon, QStringLiteral("other")));
        other =
            contentOf(demo.dataDir() +
                      QStringLiteral("/variants/other/%1-games_dragon-realm-2.3.0.zip").arg(4 * 1024 * 1024));
        QVERIFY(demo.reset());
        QCOMPARE(other.size(), original.size());
        QVERIFY(other != original);
        packagePath = files.filePath(served);
        // The slow location lets a test pause in the middle; the open one runs at full speed.
        QVERIFY2(nginx.start(QStringLiteral("location /slow/ { alias %1/; limit_rate 1m; }\n"
                                            "        location /open/ { alias %1/; }")
                                 .arg(files.path()),
                             &why),
                 qPrintable(why));
    }

    void init()
    {
        publish(original, QDateTime::currentDateTimeUtc().addSecs(-3600));
        // nginx appends to its log; each test reads only its own requests.
        QVERIFY(QFile::resize(nginx.logPath(), 0));
    }

    void resumeCarriesNginxsValidator()
    {
        PipelineFixture f(options());
        const QString id = QStringLiteral("1002");
        f.thread->expectPackageMd5(id, url(QStringLiteral("slow")),
                                   QString::fromLatin1(DemoService::md5(packagePath)));
        const qint64 kept = keepPartOf(f, id);
        const QString validator = f.store->packageCheck(id).validator;
        QVERIFY2(!validator.isEmpty(), "nothing stored to resume against");

        f.createTask(id, url(QStringLiteral("slow")), QStringLiteral("23"), QStringLiteral("2.3.0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        QVERIFY(f.errors->isEmpty());
        QCOMPARE(DemoService::md5(f.task(id).value(QStringLiteral("savePath"))),
                 DemoService::md5(packagePath));
        QList<LoggedRequest> requests;
        QTRY_COMPARE((requests = packageRequests(nginx)).size(), 2);
        const LoggedRequest resumed = requests.last();
        QCOMPARE(resumed.range, QStringLiteral("bytes=%1-%2").arg(kept).arg(original.size()));
        QCOMPARE(resumed.ifRange, validator);
        QCOMPARE(resumed.status, 206);
        QCOMPARE(resumed.bytes, qint64(original.size()) - kept);
    }

    // Same address and size, new content: nginx answers the resume with the whole new file, which goes
    // into the kept file from byte 0.
    void fileChangedOnTheServerStartsOver()
    {
        PipelineFixture f(options());
        const QString id = QStringLiteral("1002");
        keepPartOf(f, id);
        const QString savePath = f.task(id).value(QStringLiteral("savePath"));
        publish(other, QDateTime::currentDateTimeUtc());

        f.createTask(id, url(QStringLiteral("slow")), QStringLiteral("23"), QStringLiteral("2.3.0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        QVERIFY(f.errors->isEmpty());
        QCOMPARE(f.task(id).value(QStringLiteral("savePath")), savePath);
        QCOMPARE(DemoService::md5(savePath), DemoService::md5(packagePath));
        QList<LoggedRequest> requests;
        QTRY_COMPARE((requests = packageRequests(nginx)).size(), 2);
        QCOMPARE(requests.last().status, 200); // If-Range did not match
        QCOMPARE(requests.last().bytes, qint64(other.size()));
    }

    void severalConnectionsFetchRanges()
    {
        PipelineFixture f(options(4));
        const QString id = QStringLiteral("1002");
        f.thread->expectPackageMd5(id, url(QStringLiteral("open")),
                                   QString::fromLatin1(DemoService::md5(packagePath)));
        f.createTask(id, url(QStringLiteral("open")), QStringLiteral("23"), QStringLiteral("2.3.0"));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), QStringLiteral("5"), 30000);
        QVERIFY(f.errors->isEmpty());
        QVERIFY(QFileInfo::exists(f.installDir(id) + QStringLiteral("/bin/game.exe")));
        QList<LoggedRequest> requests;
        QTRY_VERIFY((requests = packageRequests(nginx)).size() >= 2);
        qint64 bytes = 0;
        for (const LoggedRequest &request : requests)
            bytes += request.bytes;
        QCOMPARE(bytes, qint64(original.size())); // no byte fetched twice
    }
};

QTEST_GUILESS_MAIN(TestPipelineNginx)
#include "test_pipeline_nginx.moc"
