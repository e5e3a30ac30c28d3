#include "ui/DialogPage.h"

#include "Resources/PageTexts.h"
#include "bridge/ActionEnvelope.h"
#include "bridge/BridgeScripts.h"
#include "bridge/JavascriptCallback.h"
#include "bridge/JsCall.h"
#include "bridge/PageValues.h"
#include "core/QApi.h"
#include "core/SystemConf.h"
#include "platform/ApplicationDir.h"
#include "platform/gui/WindowSystem.h"
#include "store/TaskManager.h"
#include "tasks/TaskPaths.h"
#include "tasks/TaskStatus.h"
#include "tasks/WineGames.h"
#include "ui/CWebPage.h"
#include "ui/DirectoryChooser.h"
#include "ui/PageBridge.h"
#include "ui/WineInfo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QScopeGuard>
#include <QWebEnginePage>
#include <QWebEngineSettings>

#include <utility>

namespace {

QString savedPackagePath(const QString &productId)
{
    TaskManager *store = TaskManager::instance();
    if (!store || !store->hasTask(productId))
        return QString();
    const QString savePath = store->getTask(productId).value(QStringLiteral("savePath"));
    return !savePath.isEmpty() && QFileInfo(savePath).isFile() ? savePath : QString();
}

bool isInstalledProduct(const QString &productId)
{
    TaskManager *store = TaskManager::instance();
    return store && store->hasTask(productId) &&
           store->getTask(productId).value(QStringLiteral("nowStatus")) ==
               tasks::statusText(tasks::Installed);
}

// True when path lies in the launcher's data folder or in the install folder the user chose: the only
// folders a page may have shown in the file manager.
bool isInsideLauncherFolders(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    for (const QString &root : {platform::dataDir(), QApi::instance()->userSelectInstallPath()}) {
        const QString base = root.isEmpty() ? QString() : QFileInfo(root).canonicalFilePath();
        if (!base.isEmpty() && (target == base || target.startsWith(base + QLatin1Char('/'))))
            return true;
    }
    return false;
}

// A page made on first use may be asked for scripts before it has loaded; this many are kept.
constexpr int MaxScriptsBeforeLoad = 1000;

// script run in the page's global scope once its bridge is connected: the web channel connects only
// after the load has finished. Gives up after about 5 s (a page that never gets a bridge).
QString whenBridgeReady(const QString &script)
{
    return QStringLiteral("(function(){var tries=0;var run=function(){if(window.bridge||++tries>500){"
                          "(0,eval)(") +
           jscall::singleQuoted(script) + QStringLiteral(");}else{setTimeout(run,10);}};run();})();");
}

} // namespace

DialogPage::DialogPage(QWidget *parent) : CFramelessWindow(parent)
{
    setObjectName(QStringLiteral("DialogPage"));
    resize(800, 680);
    setMinimumSize(500, 300);
    setWindowIcon(QIcon(QStringLiteral(":/images/Resources/images/system.ico")));
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto *layout = new QHBoxLayout(central);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    webEngineView = new CWebPage(central);
    webEngineView->setObjectName(QStringLiteral("webEngineView"));
    webEngineView->setUrl(QUrl(QStringLiteral("about:blank")));
    layout->addWidget(webEngineView);
    setCentralWidget(central);

    // The embedded pages (qrc:) read the operator's service, an origin of its own.
    webEngineView->page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls,
                                                    true);
    pageBridge = new PageBridge(webEngineView->page(), QApi::instance()->apiHost(), this);
    connect(webEngineView, &QWebEngineView::loadFinished, this,
            &DialogPage::Webview_mainWebView_loadFinished);

    // The pages of this window take their texts from this class's translation context.
    languageTexts = pagetexts::table(QStringLiteral("DialogPage"), QApi::instance()->lang);
}

DialogPage::~DialogPage()
{
    qDebug() << "dialog Page destory";
}

void DialogPage::setPageContext(QString code, QString token)
{
    const bool tokenChanged = token != authToken;
    productCode = code;
    authToken = token;
    // A page already loaded takes the new token at once (its next request carries it).
    if (tokenChanged && pageBridge->current())
        runPageScript(jscall::call(QStringLiteral("setToken"), {authToken}));
}

void DialogPage::loadPageUrl(QString url)
{
    webEngineView->setUrl(QUrl(url));
}

void DialogPage::runPageScript(QString script)
{
    if (!firstLoadFinished) {
        if (scriptsBeforeLoad.size() < MaxScriptsBeforeLoad)
            scriptsBeforeLoad << script;
        return;
    }
    webEngineView->page()->runJavaScript(script);
}

void DialogPage::runScriptsBeforeLoad()
{
    const QStringList scripts = std::exchange(scriptsBeforeLoad, QStringList());
    for (const QString &script : scripts)
        webEngineView->page()->runJavaScript(whenBridgeReady(script));
}

void DialogPage::showWithScript(QString script, int modal)
{
    setWindowModality(modal == 1 ? Qt::ApplicationModal : Qt::NonModal);
    runPageScript(script);
    fadeIn();
}

void DialogPage::Webview_mainWebView_loadFinished(bool)
{
    firstLoadFinished = true;
    const auto afterBootstrap = qScopeGuard([this] { runScriptsBeforeLoad(); });
    bridge = pageBridge->install();
    channel = pageBridge->currentChannel();
    if (!bridge)
        return;
    connect(bridge, &JavascriptCallback::mainPageEvent, this, &DialogPage::JS_mainPageEvent);

    QApi *api = QApi::instance();
    runPageScript(bridgescripts::channelScript());
    runPageScript(bridgescripts::actionScript());
    runPageScript(QStringLiteral("var authToken=") + jscall::singleQuoted(authToken));
    runPageScript(QStringLiteral("var productCode=") + jscall::singleQuoted(productCode));
    runPageScript(QStringLiteral("var deviceId=") + jscall::singleQuoted(QStringLiteral("pcbox")));
    runPageScript(QStringLiteral("var apiHost=") + jscall::singleQuoted(api->apiHost()));
    runPageScript(jscall::call(QStringLiteral("setSystemConf"), {api->systemConfForPage()}));

    if (!languageTexts.isEmpty())
        runPageScript(
            jscall::call(QStringLiteral("setLanguage"), {pagetexts::languageArgument(languageTexts)}));
    // A page that shows which Wine runs Windows games (the settings page) gets it once Wine has answered.
    webEngineView->page()->runJavaScript(
        QStringLiteral("typeof setWineInfo === 'function'"), [this](const QVariant &wanted) {
            if (!wanted.toBool())
                return;
            askWineInfo(this, [this](QString info) {
                runPageScript(jscall::call(QStringLiteral("setWineInfo"), {info}));
            });
        });
}

void DialogPage::JS_mainPageEvent(QString action, QString text)
{
    if (action == QLatin1String("moveDialogWindow")) {
        startSystemMove();
        return;
    }
    if (action == QLatin1String("hideWindow")) {
        hide();
        return;
    }
    if (action == QLatin1String("clearUnReadMessage")) {
        emit clearUnreadMessage();
        return;
    }

    const ActionEnvelope envelope = ActionEnvelope::parse(text);
    if (!envelope.isValid() || !pagevalues::accept(action, envelope))
        return;
    auto field = [&envelope](const char *key) { return envelope.text(key); };

    if (action == QLatin1String("downGame")) {
        emit manageThreadCrateTask(field("productId"), field("productName"), field("url"), field("startcmd"),
                                   field("installcmd"), field("logo"), field("platform"), field("package"));
    } else if (action == QLatin1String("pauseDown")) {
        emit manageThreadPauseTask(field("productId"));
    } else if (action == QLatin1String("clearGameData")) {
        emit clearLocalGameData(field("productId"), false);
    } else if (action == QLatin1String("startApp")) {
        emit manageThreadStartApp(field("productId"), field("startcmd"), field("platform"));
    } else if (action == QLatin1String("startAndroidApp")) {
        emit adbStartAndroidApp(field("productId"), field("package"), field("startcmd"));
    } else if (action == QLatin1String("checkProductInstall")) {
        emit checkLocalProductIds(field("productIds"));
    } else if (action == QLatin1String("checkProductInstallAll")) {
        emit checkLocalProductAll(true);
    } else if (action == QLatin1String("deleteDownTask")) {
        emit deleteDownLoadTask(field("productId"));
    } else if (action == QLatin1String("openFilePath")) {
        openFilePath(field("productId"));
    } else if (action == QLatin1String("deleteDownloadFile")) {
        deleteDownloadFile(field("productId"));
    } else if (action == QLatin1String("saveSystemConf")) {
        QApi::instance()->saveSystemConf(field("confString"));
    } else if (action == QLatin1String("clearCache")) {
        emit clearCache(productId);
    } else if (action == QLatin1String("openAboutme")) {
        emit openAbountMe();
    } else if (action == QLatin1String("selectInstallPath")) {
        selectInstallPath(envelope);
    }
}

void DialogPage::openFilePath(const QString &product)
{
    QString target = savedPackagePath(product);
    if (target.isEmpty()) {
        target = tasks::productDir(product);
        if (!target.isEmpty())
            QDir().mkpath(target);
    }
    if (!isInsideLauncherFolders(target)) {
        qWarning() << "openFilePath refused: not a folder of the launcher" << target;
        return;
    }
    platform::showInFileManager(target);
}

void DialogPage::deleteDownloadFile(const QString &product)
{
    const QString package = savedPackagePath(product);
    if (!package.isEmpty() && !QFile::remove(package)) {
        qDebug() << "cannot delete package" << package;
        deleteFileCallback(2, tr("deleteFileFailed"));
        return;
    }
    // Without its package a game that is not installed is gone, and its Wine prefix with it; an installed
    // game keeps its prefix, which may hold the game itself and the player's saves.
    if (!isInstalledProduct(product))
        tasks::removeWinePrefix(product);
    deleteFileCallback(1, tr("deleteFileDone"));
}

void DialogPage::selectInstallPath(const ActionEnvelope &envelope)
{
    const QString directory = directorychooser::chooseInstallDirectory();
    if (directory.isEmpty())
        return;
    QApi *api = QApi::instance();
    auto remember = [&] {
        api->setSystemConfValue(QStringLiteral("userSelectInstallPath"),
                                systemconf::encodeInstallPath(directory));
        runPageScript(QStringLiteral("setUserSelect(") + jscall::doubleQuoted(directory) + QLatin1Char(')'));
    };
    if (!envelope.hasText("startcmd")) {
        remember();
        return;
    }
    QString startcmd = envelope.text("startcmd");
    startcmd.replace(QLatin1String("APP_PATH"), directory);
    if (!QFileInfo(startcmd).isFile()) {
        runPageScript(QStringLiteral("layer.msg(") + jscall::singleQuoted(tr("pathNoGame")) +
                      QStringLiteral(",{icon:2})"));
        return;
    }
    remember();
    const QMap<QString, QString> version = api->readVersionData(directory);
    emit manageThreadCrateHasInstallTask(
        envelope.text("productId"), envelope.text("productName"), envelope.text("url"),
        envelope.text("startcmd"), envelope.text("installcmd"), envelope.text("logo"),
        envelope.text("platform"), envelope.text("package"), version.value(QStringLiteral("versionNo")),
        version.value(QStringLiteral("versionName")), directory);
}

void DialogPage::updateLocalProductStatus(QString str, bool updateMyGames)
{
    runPageScript(
        jscall::call(QStringLiteral("updateLocalProductStatus"), {str, jscall::flag(updateMyGames)}));
}

void DialogPage::changeDownload_status(QString action, QString product, int downStatus, QString tips,
                                       QString rate, QString runRate, bool showDisable, QString sizeRate)
{
    runPageScript(jscall::call(QStringLiteral("changeDownLoadStatus"),
                               {action, product, tips, QString::number(downStatus), rate,
                                jscall::flag(showDisable), runRate, sizeRate}));
}

void DialogPage::changeDownload_error(QString product, QString error)
{
    runPageScript(jscall::call(QStringLiteral("changeDownload_error"), {product, error}));
}

void DialogPage::requestDeleteDownLoadTask(QString id)
{
    runPageScript(jscall::call(QStringLiteral("deleteDownTask"), {id}));
}

void DialogPage::deleteFileCallback(int status, QString tips)
{
    runPageScript(QStringLiteral("deleteFileCallback(") + QString::number(status) + QLatin1Char(',') +
                  jscall::singleQuoted(tips) + QLatin1Char(')'));
}

void DialogPage::updateSystemConf()
{
    runPageScript(jscall::call(QStringLiteral("setSystemConf"), {QApi::instance()->systemConfForPage()}));
}
