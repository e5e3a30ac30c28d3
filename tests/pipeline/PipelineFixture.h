/*
 * Builds one complete launcher setup inside a QTemporaryDir for a single test. It writes the
 * config and channel files, creates QApi, then TaskManager, then a ManageThread holding raw
 * pointers to both, and starts the thread. Each updateDownloadTaskStatus emission is copied into
 * notices, and QSignalSpy objects catch errors, space warnings and page calls, so tests drive the
 * thread through its public methods and then inspect notices, the store and files under appDir.
 * The destructor asks a running thread to quit, waits up to 20 s, resets thread, store and api in
 * that order, and clears the process-wide free-space override and application directory.
 */
#pragma once

// One launcher installation in a temporary application directory: configuration, task store and a
// started task manager, with every notice it sends recorded.

#include "core/QApi.h"
#include "platform/ApplicationDir.h"
#include "platform/DiskSpace.h"
#include "store/TaskManager.h"
#include "tasks/ManageThread.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// One recorded updateDownloadTaskStatus emission without its action argument, which the
// constructor's handler requires to be downGame.
struct Notice
{
    QString productId;
    int status = 0;
    QString tips;
    QString rate;
    QString runRate;
    bool showDisable = false;
    QString downSizeRate;
};

class PipelineFixture
{
public:
    // Settings a test changes before constructing the fixture; the defaults give a flat
    // application directory, useHidiffz on, fastTiming and one connection.
    struct Options
    {
        // When false the useHidiffz key is left out of the config altogether rather than written
        // with another value.
        bool useHidiffz = true;
        // Merged after the default keys, so a key given here replaces a default of the same name.
        QJsonObject extraConfig;
        ManageThread::Timing timing = fastTiming();
        // The application directory below the temporary folder ("/opt/installed-apps/box"); "" for the
        // folder itself.
        QString appSubdir;
        // Runs on the application directory before the store opens its database.
        std::function<void(const QString &appDir)> beforeStore;
        // Connections per download; the tests of one connection keep the plain transfer.
        int connections = 1;
    };

    // Short timings so stalls and progress reports show up inside the tests' waits; tests override
    // stallTimeoutMs (600 ms for the stalling server) and progressIntervalMs (250 ms for
    // coalescing).
    static ManageThread::Timing fastTiming()
    {
        ManageThread::Timing timing;
        timing.stallTimeoutMs = 1500;
        timing.progressIntervalMs = 100;
        timing.safetyPassMs = 1000;
        timing.archiverShutdownWaitMs = 10000;
        return timing;
    }

    PipelineFixture() : PipelineFixture(Options()) {}
    // Order matters: the application directory is set before QApi exists, beforeStore runs once
    // QApi exists but before TaskManager, and the handler and spies are attached before start so
    // no early emission is missed.
    explicit PipelineFixture(const Options &options)
    {
        QVERIFY(dir.isValid());
        // appSubdir is appended as it stands, so it must begin with a slash:
        // "/opt/installed-apps/box" gives <tmp>/opt/installed-apps/box.
        appDir = dir.path() + options.appSubdir;
        QVERIFY(QDir().mkpath(appDir));
        // Process-wide setting; the destructor sets it back to an empty string.
        platform::setApplicationDir(appDir);
        // The patch tool is installed beside the launcher.
        QFile::copy(QStringLiteral(LAUNCHER_HPATCHZ), appDir + QStringLiteral("/hpatchz"));
        // Owner read and execute, so the copied patch tool can be run from appDir.
        QFile(appDir + QStringLiteral("/hpatchz"))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        // Written as JSON to <appDir>/config; lang, oversea and productCode from here come back as
        // launch arguments in the download tests.
        QJsonObject config{{QStringLiteral("apiHost"), QStringLiteral("http://127.0.0.1:1")},
                           {QStringLiteral("productCode"), QStringLiteral("c0ffee")},
                           {QStringLiteral("lang"), QStringLiteral("zh")},
                           {QStringLiteral("oversea"), QStringLiteral("0")}};
        if (options.useHidiffz)
            config.insert(QStringLiteral("useHidiffz"), QStringLiteral("1"));
        for (auto it = options.extraConfig.begin(); it != options.extraConfig.end(); ++it)
            config.insert(it.key(), it.value());
        writeFile(QStringLiteral("config"), QJsonDocument(config).toJson());
        // Read back as the channelCode=test-channel launch argument.
        writeFile(QStringLiteral("channel_id.txt"), "test-channel");

        api = std::make_unique<QApi>(appDir);
        if (options.beforeStore)
            options.beforeStore(appDir);
        // Written through QApi's system configuration after beforeStore has run, the same key the
        // helper program sets from its fourth argument.
        api->setSystemConfValue(QStringLiteral("downloadConnections"), QString::number(options.connections));
        store = std::make_unique<TaskManager>();
        thread = std::make_unique<ManageThread>(api.get(), store.get());
        thread->setTiming(options.timing);
        // The lambda returns the login member as it is at the time of the read, so a test can set
        // or clear login after construction.
        thread->setLoginReader([this] { return login; });
        QObject::connect(thread.get(), &ManageThread::updateDownloadTaskStatus,
                         [this](QString action, QString id, int status, QString tips, QString rate,
                                QString runRate, bool showDisable, QString downSizeRate) {
                             QCOMPARE(action, QStringLiteral("downGame"));
                             notices.append({id, status, tips, rate, runRate, showDisable, downSizeRate});
                         });
        // Spies exist before start, so their counts cover everything the thread emits from its
        // first moment.
        errors = std::make_unique<QSignalSpy>(thread.get(), &ManageThread::updateDownloadTaskError);
        spaceWarnings = std::make_unique<QSignalSpy>(thread.get(), &ManageThread::spaceWarn);
        mainPageCalls = std::make_unique<QSignalSpy>(thread.get(), &ManageThread::runMainPageFunc);
        systemPageCalls = std::make_unique<QSignalSpy>(thread.get(), &ManageThread::runSystemPageFun);
        thread->start();
    }

    // A test that already quit the thread and waited for it leaves isRunning false, so the thread
    // is not asked twice.
    ~PipelineFixture()
    {
        if (thread->isRunning()) {
            thread->wantManageThreadQuit();
            QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), 20000);
        }
        // The thread goes first because it holds raw pointers to store and api.
        thread.reset();
        store.reset();
        api.reset();
        // Undoes the process-wide override that lowDiskSpace sets through setFreeSpaceOverride.
        platform::setFreeSpaceOverride(-1);
        platform::setApplicationDir(QString());
    }

    // Creates missing parent folders, then truncates: "Data/download/games/7/install/bin/game.exe"
    // lands under appDir with every folder made.
    void writeFile(const QString &relative, const QByteArray &content)
    {
        const QString path = appDir + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // The ten page fields of a PC game whose program is APP_PATH/bin/game.exe.
    void createTask(const QString &productId, const QString &url,
                    const QString &versionNo = QStringLiteral("1"),
                    const QString &versionName = QStringLiteral("1.0.0"),
                    const QString &startcmd = QStringLiteral("APP_PATH/bin/game.exe"),
                    const QString &platform = QStringLiteral("0"), const QString &package = QString())
    {
        // The name is "Game " plus the id, and the empty fifth argument is the installer line that
        // the helper program fills from HELPER_INSTALLCMD.
        thread->createTask(productId, QStringLiteral("Game ") + productId, url, startcmd, QString(),
                           QStringLiteral("logo.png"), platform, package, versionNo, versionName);
    }

    // Reads the row from the store on each call, so the result reflects the latest stored state.
    tasks::TaskRecord task(const QString &productId) { return store->getTask(productId); }
    // nowStatus is text, so callers compare with "5", "4", "3", "0" and so on.
    QString status(const QString &productId) { return task(productId).value(QStringLiteral("nowStatus")); }
    QString productDir(const QString &productId) const
    {
        return appDir + QStringLiteral("/Data/download/games/") + productId;
    }
    QString installDir(const QString &productId) const
    {
        return productDir(productId) + QStringLiteral("/install");
    }

    // An empty tips matches any tip, otherwise tips is a prefix, so tip keys followed by extra
    // text still match.
    bool hasNotice(const QString &productId, int status, const QString &tips) const
    {
        for (const Notice &n : notices)
            if (n.productId == productId && n.status == status && (tips.isEmpty() || n.tips.startsWith(tips)))
                return true;
        return false;
    }
    // Plain prefix count, used where a notice must have come exactly once or twice.
    int countNotices(const QString &productId, int status, const QString &tips) const
    {
        int count = 0;
        for (const Notice &n : notices)
            count += n.productId == productId && n.status == status && n.tips.startsWith(tips);
        return count;
    }
    // Keeps emission order, which the fresh-download test relies on to check the order of stages.
    QList<Notice> noticesOf(const QString &productId) const
    {
        QList<Notice> out;
        for (const Notice &n : notices)
            if (n.productId == productId)
                out.append(n);
        return out;
    }
    // Bytes already in the product's package file.
    qint64 packageBytes(const QString &productId)
    {
        const QString path = task(productId).value(QStringLiteral("savePath"));
        return path.isEmpty() ? 0 : QFileInfo(path).size();
    }

    // Declared first and therefore destroyed last, after everything that writes under it.
    QTemporaryDir dir;
    QString appDir;
    std::unique_ptr<QApi> api;
    std::unique_ptr<TaskManager> store;
    std::unique_ptr<ManageThread> thread;
    QList<Notice> notices;
    std::unique_ptr<QSignalSpy> errors;
    std::unique_ptr<QSignalSpy> spaceWarnings;
    std::unique_ptr<QSignalSpy> mainPageCalls;
    std::unique_ptr<QSignalSpy> systemPageCalls;
    // Returned by the login reader; empty means the launch gets no login arguments.
    QMap<QString, QString> login;
};
