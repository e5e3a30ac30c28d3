// Screenshots of the H5 game window (a wide game and a phone game), the About window and the tray menu,
// against the local operator service, in the launcher's language: window_shots <output directory> [zh|us]
// (default us). Prints the files it wrote.
#include "../mainwindow/MainWindowTestSupport.h"

#include "Resources/ResourceInit.h"
#include "ui/AboutMe.h"
#include "ui/CWebPage.h"
#include "ui/DialogPage.h"
#include "ui/LoginWait.h"
#include "ui/MorvuSDKKFWinApp.h"
#include "ui/PlayGame.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTranslator>

#include <cstdio>

namespace {

int failures = 0;

// Counts shots that could not be written plus a missing tray menu; the remaining shots are still
// taken, and main returns 1 when the count is above zero.
void save(QWidget *widget, const QString &dir, const QString &name)
{
    // The fixed 1.5 s wait runs before every grab, so a caller needs no wait of its own after
    // fadeIn, a click or a page load.
    QTest::qWait(1500); // let pages, images and fades settle
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // On success the path goes to stdout, one per line, which is the list of written files the
    // tool prints.
    if (widget->grab().save(path)) {
        std::printf("%s\n", qPrintable(path));
    } else {
        std::fprintf(stderr, "window_shots: cannot write %s\n", qPrintable(path));
        ++failures;
    }
}

// Loads the game page from the service and gives the window a user and product context. The avatar
// and logo addresses are built from apiHost and productId, e.g. apiHost + "/static/logo/1005.png".
// The window is then sized, centred and faded in.
void showGame(PlayGame &game, const QString &apiHost, const QString &path, const QString &productId,
              const QString &name, const QSize &size)
{
    game.loadGameUrl(apiHost + path);
    game.setGameInfo(QStringLiteral("10001"), QStringLiteral("demo"), QStringLiteral("Demo"),
                     apiHost + QStringLiteral("/static/avatar/10001.png"),
                     apiHost + QStringLiteral("/static/logo/") + productId + QStringLiteral(".png"),
                     productId, name, QStringLiteral("demo"), QStringLiteral("demotoken10001"), QString());
    game.resize(size);
    game.centerOnScreen();
    game.fadeIn();
    // Returns only once the page script sees an auth token on window.h5Context, so the shot shows
    // a page that has received its context rather than a half-loaded one.
    mwtest::waitForJs(game.webView()->page(),
                      QStringLiteral("window.h5Context && window.h5Context.authToken"));
}

} // namespace

int main(int argc, char *argv[])
{
    // The QApplication must exist before any widget or translator is made, so it comes ahead of
    // the argument check.
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_shots <output directory> [zh|us]\n");
        // Exit code 2 marks a usage error, apart from 1, which means a failed start or a failed
        // shot.
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString lang = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("us");
    // Any value other than "zh" counts as English, so "fr" or "US" also yield the English texts
    // and game names.
    const bool english = lang != QLatin1String("zh");
    QDir().mkpath(out);
    resources::init();
    // The texts as a user with that "lang" sees them: the language over English, as the launcher loads them.
    QTranslator base;
    QTranslator translator;
    if (base.load(QStringLiteral(LAUNCHER_BINARY_DIR "/app/Translation_us.qm")))
        QCoreApplication::installTranslator(&base);
    // Qt consults the most recently installed translator first, so the Chinese table is installed
    // after the English one and English fills in what it lacks. A .qm file that fails to load is
    // skipped without a message.
    if (!english && translator.load(QStringLiteral(LAUNCHER_BINARY_DIR "/app/Translation_zh.qm")))
        QCoreApplication::installTranslator(&translator);

    // The temporary folder is removed when main returns; it must outlive every window made below,
    // since they read their configuration from it.
    QTemporaryDir appDir;
    mwtest::DemoService service;
    if (!appDir.isValid() || !service.start()) {
        std::fprintf(stderr, "window_shots: the demo service did not start\n");
        return 1;
    }
    // The extra members are spliced into the written JSON, so lang must not contain a quote; the
    // windows then see the same language the translators were chosen for.
    mwtest::writeConfig(
        appDir.path(), service.apiHost(),
        QStringLiteral("\"appName\": \"Morvu Game Box\", \"productCode\": \"demo\", \"lang\": \"") + lang +
            QStringLiteral("\""));
    // Points the program's application folder at the temporary one, so every window below reads
    // this configuration and talks to the local service.
    mwtest::useApplicationDir(appDir.path());

    {
        // Each window lives in its own block and is destroyed before the next one is made, so no
        // shot shows another window.
        PlayGame game;
        showGame(game, service.apiHost(), QStringLiteral("/h5/starcatcher/index.html"),
                 QStringLiteral("1005"),
                 english ? QStringLiteral("Star Catcher") : QString::fromUtf8("星光捕手"), QSize(1133, 700));
        save(&game, out, QStringLiteral("game-window"));
        // Clicking the sound switch toggles it, so the second shot differs from the first only in
        // that state.
        game.findChild<QPushButton *>(QStringLiteral("soundSwitch"))->click();
        save(&game, out, QStringLiteral("game-window-muted"));
    }
    {
        PlayGame game;
        // A portrait size (600×860) against the wide 1133×700 above gives the phone-game layout.
        showGame(game, service.apiHost(), QStringLiteral("/gameCenter/play/1006"), QStringLiteral("1006"),
                 english ? QStringLiteral("Block Stack") : QString::fromUtf8("方块叠叠乐"), QSize(600, 860));
        save(&game, out, QStringLiteral("game-window-phone"));
    }
    {
        AboutMe about;
        about.setUserContext(QStringLiteral("10001"), QStringLiteral("demo"), QString());
        about.centerOnScreen();
        about.fadeIn(200);
        save(&about, out, QStringLiteral("about"));
        // The check asks the service; the wait inside save leaves time for its answer to replace
        // the checking text before the second shot.
        about.checkVersion();
        save(&about, out, QStringLiteral("about-checked"));
    }
    {
        LoginWait wait;
        wait.show();
        // Progress is set to 100 so the shot shows a completed bar.
        wait.waitPageUpdateProgress(100);
        save(&wait, out, QStringLiteral("wait-screen"));
    }
    {
        // The settings window hands its page the texts of the configured language.
        DialogPage settings;
        settings.loadPageUrl(QStringLiteral("qrc:/html/Resources/html/systemConf.html"));
        settings.resize(650, 450);
        settings.show();
        // Waits until the page's lang object has a locale, i.e. the window has handed the page its
        // texts.
        mwtest::waitForJs(settings.webView()->page(), QStringLiteral("window.lang && lang.locale"));
        save(&settings, out, QStringLiteral("settings-window"));
    }
    {
        // The main window's tray menu, made at the storefront's first reveal.
        MorvuSDKKFWinApp window;
        // Calling the first-reveal hook directly builds the tray menu without loading the
        // storefront page.
        window.JS_mainPageLoadSuccess(QString());
        auto *tray = window.findChild<QSystemTrayIcon *>();
        // Without a tray icon, or without a menu on it, menu stays null and the failure is counted
        // instead of grabbed.
        QMenu *menu = tray ? tray->contextMenu() : nullptr;
        if (menu) {
            // The menu is popped up at a fixed point so it has a rendering to grab; it is hidden
            // again before the window is destroyed.
            menu->popup(QPoint(200, 200));
            save(menu, out, QStringLiteral("tray-menu"));
            menu->hide();
        } else {
            std::fprintf(stderr, "window_shots: no tray menu\n");
            ++failures;
        }
        window.hide();
    }
    // Returns 0 only when every shot was written and the tray menu was found.
    return failures == 0 ? 0 : 1;
}
