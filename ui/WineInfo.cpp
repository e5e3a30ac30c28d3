/*
 * Reports the Wine in use to the settings page. When Wine is absent, done is called at once.
 * Otherwise Wine's version query runs in a QProcess owned by owner, and done is called exactly
 * once: on finish, on failure to start, or on timeout. The process is then killed if still running
 * and deleted later.
 */
#include "ui/WineInfo.h"

#include "baselibs/json/QtJson.h"
#include "platform/WineRunner.h"

#include <QProcess>
#include <QTimer>
#include <QVariant>

namespace {

constexpr int versionQueryTimeoutMs = 20000;

QString pageArgument(bool installed, const QString &version, bool bits32)
{
    json::Object info;
    const auto put = [&info](const char *key, const QString &value) {
        info.import(json::String(key), json::Value(json::fromQString(value)));
    };
    put("installed", installed ? QStringLiteral("1") : QStringLiteral("0"));
    put("version", version);
    put("bits32", bits32 ? QStringLiteral("1") : QStringLiteral("0"));
    // Each flag goes as the string "1" or "0", not as a JSON boolean.
    return QString::fromLatin1(json::pageArgument(info));
}

} // namespace

void askWineInfo(QObject *owner, std::function<void(QString pageArgument)> done)
{
    const platform::WineRunner wine = platform::WineRunner::find();
    if (!wine.isInstalled()) {
        done(pageArgument(false, QString(), false));
        return;
    }
    auto *query = new QProcess(owner);
    wine.prepareVersionQuery(*query);
    query->setStandardInputFile(QProcess::nullDevice());
    auto *timeout = new QTimer(query);
    timeout->setSingleShot(true);
    // One answer per question: the first of finished, failed to start or timed out.
    const auto answer = [query, done, bits32 = wine.runs32Bit()](bool answered) {
        // The flag sits on the process because every copy of this lambda shares it; without it, a
        // finish arriving after the timeout would call done a second time.
        if (query->property("answered").toBool())
            return;
        query->setProperty("answered", true);
        const QString version =
            answered ? QString::fromLocal8Bit(query->readAllStandardOutput()).trimmed() : QString();
        done(pageArgument(true, version, bits32));
        if (query->state() != QProcess::NotRunning)
            query->kill();
        query->deleteLater();
    };
    QObject::connect(query, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), query,
                     [answer] { answer(true); });
    QObject::connect(query, &QProcess::errorOccurred, query, [answer](QProcess::ProcessError error) {
        // A crash still ends in finished, which gives the answer then.
        if (error == QProcess::FailedToStart)
            answer(false);
    });
    QObject::connect(timeout, &QTimer::timeout, query, [answer] { answer(false); });
    timeout->start(versionQueryTimeoutMs);
    query->start();
}
