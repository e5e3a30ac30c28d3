#include "Resources/ResourceInit.h"
#include "bridge/JavascriptCallback.h"
#include "core/EventLoopProbe.h"
#include "core/LanguageCode.h"
#include "core/Logging.h"
#include "core/QApi.h"
#include "credentials/SavedLogin.h"
#include "platform/ApplicationDir.h"
#include "platform/UpdaterHandoff.h"
#include "platform/gui/SingleInstance.h"
#include "ui/MorvuSDKKFWinApp.h"
#include "ui/NativeMessage.h"
#include "ui/RenderingBackend.h"
#include "ui/StartupFlow.h"
#include "ui/WebEngineSwitches.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QTranslator>

#include <limits>
#include <memory>

namespace {

// The translation beside the configuration, or else the one shipped beside the executable.
bool loadTranslation(QTranslator &translator, const QString &lang)
{
    const QString name = QStringLiteral("/Translation_") + lang + QStringLiteral(".qm");
    for (const QString &dir : {platform::applicationDir(), QCoreApplication::applicationDirPath()}) {
        if (translator.load(dir + name, QString(), QString(), QString()))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, false);

    // Web security stays on: pages of other origins (adverts, embedded videos) must not reach the
    // storefront's bridge; the operator's service answers cross-origin reads with CORS headers.
    webengine::applyLauncherSwitches();
    // Qt's network access polls the machine's interfaces every 10 s on a thread of its own, waking the
    // download thread too, for a state nothing here reads. Set before any network access is made.
    if (!qEnvironmentVariableIsSet("QT_BEARER_POLL_TIMEOUT"))
        qputenv("QT_BEARER_POLL_TIMEOUT", QByteArray::number(std::numeric_limits<int>::max()));
    QApplication app(argc, argv);
    resources::init();

    QApi *api = QApi::instance();

    // English lies under the chosen language: a text the language's file lacks, and a language without
    // a file of its own, read English instead of showing a bare key.
    QTranslator english;
    QTranslator translator;
    const QString language = resolvedLanguageCode(api->lang);
    if (loadTranslation(english, QStringLiteral("us")))
        QCoreApplication::installTranslator(&english);
    if (language != QLatin1String("us") && loadTranslation(translator, language))
        QCoreApplication::installTranslator(&translator);

    if (api->apiHost().isEmpty()) {
        nativemessage::critical(QString(),
                                QCoreApplication::translate("QObject", "应用程序文件缺失，请重新安装游戏"));
        return 0;
    }

    // One copy per product: a second one brings the first to the front and ends.
    std::unique_ptr<platform::SingleInstance> guard;
    if (api->single == QLatin1String("1")) {
        guard =
            std::make_unique<platform::SingleInstance>(QStringLiteral("morvupclaucher") + api->productCode);
        if (!guard->tryAcquire()) {
            guard->activateRunningCopy();
            return -1;
        }
    }

    // The icon is compiled in, so it shows whatever folder the launcher was started from; the desktop
    // file name ties the windows to the menu entry and its themed icon.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/icon.ico")));
    QGuiApplication::setDesktopFileName(QStringLiteral("morvupcbox"));
    installLogHandler();
    // Before the first web view; logged, so it comes after the log handler.
    webengine::chooseRenderingBackend();
    qDebug() << "window icon sizes" << QApplication::windowIcon().availableSizes();
    // Benchmarks ask for the longest stall of this thread through the log.
    EventLoopProbe::fromEnvironment(&app);

    // A launcher build downloaded by the self-update waits: the updater installs it.
    if (platform::UpdaterHandoff::forThisProcess().run() == platform::UpdaterHandoff::Result::HandedOver)
        return -1;

    const QMap<QString, QString> login = readSavedLogin();
    JavascriptCallback::setLoginOpener(&MorvuSDKKFWinApp::openForEmbeddedLogin);

    StartupFlow flow;
    if (guard) {
        QObject::connect(guard.get(), &platform::SingleInstance::activationRequested, &flow, [&flow] {
            if (MorvuSDKKFWinApp *window = flow.mainWindow())
                window->activateFromSecondCopy();
        });
    }
    flow.begin(login.value(QStringLiteral("uid")), login.value(QStringLiteral("token")));
    const int result = QApplication::exec();
    return result;
}
