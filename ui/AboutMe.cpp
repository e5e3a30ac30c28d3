/*
 * Builds the About window by hand in buildForm and wires its buttons in the constructor, which
 * must create the widgets before connecting them. The version label is filled from QApi at
 * construction, while the tip label stays hidden until a check starts. LauncherVersionCheck
 * reports its result through answered, and showVersionAnswer turns that into a coloured tip and,
 * for a portable layout, the launcherUpdateFound signal. The five link buttons open either the
 * API's web site or an agreement page built from the API host and the stored product code.
 */
#include "ui/AboutMe.h"

#include "core/QApi.h"
#include "platform/ApplicationDir.h"
#include "platform/gui/WindowSystem.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace {

// The window's fixed size; the frame covers all of it and the geometries below are laid out for
// 320 across, e.g. a 280-wide label at x 20 leaves 20 on each side.
constexpr int WindowWidth = 320;
constexpr int WindowHeight = 440;

const char SystemIcon[] = ":/images/Resources/images/system.ico";
// Tip colours passed to showVersionTip as raw text and spliced into a style sheet, so each must be
// a valid CSS colour.
const char GoodTipColour[] = "#2EE98C";
const char BadTipColour[] = "#E9573F";

QString text(const char *source)
{
    // Looks the key up in the "AboutMeClass" context, the same context each QT_TRANSLATE_NOOP
    // below marks for extraction; with no translation loaded the key itself comes back.
    return QCoreApplication::translate("AboutMeClass", source);
}

// A text naming a version; without a translation the key itself has no place for it.
QString textWithVersion(const char *source, const QString &version)
{
    const QString translated = text(source);
    // Calls arg only when the text has a %1 place; e.g. a translation "Version %1 found" with
    // "2.1.0" gives "Version 2.1.0 found", while a bare key comes back unchanged.
    return translated.contains(QLatin1String("%1")) ? translated.arg(version) : translated;
}

} // namespace

AboutMe::AboutMe(QWidget *parent) : CFramelessWindow(parent)
{
    // The widgets are created in buildForm, so every connect below needs it to have run first;
    // links[i] follow the order of the table in buildForm, index 0 being the web site.
    buildForm();

    connect(closeButton, &QPushButton::clicked, this, &AboutMe::closeButtonClicked);
    connect(checkVersionButton, &QPushButton::clicked, this, &AboutMe::checkVersion);
    connect(links[0], &QPushButton::clicked, this, &AboutMe::linkButton1);
    connect(links[1], &QPushButton::clicked, this, &AboutMe::linkButton1_2);
    connect(links[2], &QPushButton::clicked, this, &AboutMe::linkButton1_3);
    connect(links[3], &QPushButton::clicked, this, &AboutMe::linkButton1_4);
    connect(links[4], &QPushButton::clicked, this, &AboutMe::linkButton1_5);
    // Created after the form and owned by this window; its answered signal is the only path by
    // which a check result reaches the tip label.
    versionCheck = new LauncherVersionCheck(this);
    connect(versionCheck, &LauncherVersionCheck::answered, this, &AboutMe::showVersionAnswer);

    QApi *api = QApi::instance();
    appName->setText(api->appName);
    // E.g. version name "2.1.0" and code 210 give "Version 2.1.0 - 210"; this text is not
    // translated.
    versionNo->setText(QStringLiteral("Version ") + api->versionName() + QStringLiteral(" - ") +
                       QString::number(api->versionCode()));
    // The tip label gets its text in buildForm but stays hidden until showVersionTip shows it.
    versionTips->hide();
}

AboutMe::~AboutMe() = default;

void AboutMe::buildForm()
{
    setObjectName(QStringLiteral("AboutMeClass"));
    // Fixed size, so the absolute geometries set below never need to follow a resize.
    setFixedSize(WindowWidth, WindowHeight);
    setWindowTitle(text(QT_TRANSLATE_NOOP("AboutMeClass", "aboutUs")));
    setWindowIcon(QIcon(QString::fromLatin1(SystemIcon)));
    setStyleSheet(QStringLiteral("QMainWindow#AboutMeClass{\n\tbackground:transparent1;\n}"));

    frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(0, 0, WindowWidth, WindowHeight);
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("QWidget#frame{background:#FFFFFF;}"));
    setCentralWidget(frame);

    closeButton = new QPushButton(frame);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // x 285 plus width 30 puts the button's right edge 5 pixels inside the 320-wide window,
    // matching its 5-pixel top margin.
    closeButton->setGeometry(285, 5, 30, 30);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setStyleSheet(
        QStringLiteral("QPushButton#closeButton{border:none;background:transparent;"
                       "image:url(:/images/Resources/images/close.png);}"
                       "QPushButton#closeButton:hover{image:url(:/images/Resources/images/close_on.png);}"));

    logo = new QLabel(frame);
    logo->setObjectName(QStringLiteral("logo"));
    // (320 - 100) / 2 = 110 centres the 100-pixel logo; setScaledContents stretches whatever size
    // the icon yields to that square.
    logo->setGeometry(110, 60, 100, 100);
    logo->setScaledContents(true);
    // The largest picture of the icon file, stretched over the label.
    const QIcon logoIcon(QString::fromLatin1(SystemIcon));
    logo->setPixmap(logoIcon.pixmap(logoIcon.actualSize(QSize(256, 256))));

    appName = new QLabel(frame);
    appName->setObjectName(QStringLiteral("appName"));
    appName->setGeometry(20, 180, 280, 40);
    QFont nameFont(QStringLiteral("Microsoft YaHei"));
    nameFont.setPointSize(12);
    appName->setFont(nameFont);
    appName->setStyleSheet(QStringLiteral("color:#000000;"));
    appName->setAlignment(Qt::AlignCenter);

    versionNo = new QLabel(frame);
    versionNo->setObjectName(QStringLiteral("versionNo"));
    versionNo->setGeometry(20, 210, 280, 40);
    QFont versionFont(QStringLiteral("微软雅黑"));
    versionFont.setPointSize(10);
    versionNo->setFont(versionFont);
    versionNo->setStyleSheet(QStringLiteral("color:#666;"));
    versionNo->setAlignment(Qt::AlignCenter);

    checkVersionButton = new QPushButton(frame);
    checkVersionButton->setObjectName(QStringLiteral("checkVersion"));
    // Centred like the logo: (320 - 160) / 2 = 80; the 18-pixel radius on a 40-pixel height rounds
    // the ends almost fully.
    checkVersionButton->setGeometry(80, 270, 160, 40);
    checkVersionButton->setCursor(Qt::PointingHandCursor);
    checkVersionButton->setFocusPolicy(Qt::NoFocus);
    checkVersionButton->setText(text(QT_TRANSLATE_NOOP("AboutMeClass", "checkVersion")));
    checkVersionButton->setStyleSheet(QStringLiteral(
        "QPushButton#checkVersion{background:#FFC85D;color:#704A1D;border:none;border-radius:18px;}"));

    versionTips = new QLabel(frame);
    versionTips->setObjectName(QStringLiteral("versionTips"));
    versionTips->setGeometry(20, 320, 280, 20);
    // Starts with the up-to-date text and the good colour; showVersionTip replaces both before the
    // label is first shown.
    versionTips->setText(text(QT_TRANSLATE_NOOP("AboutMeClass", "isLastest")));
    versionTips->setStyleSheet(QStringLiteral("color:#2EE98C;"));
    versionTips->setAlignment(Qt::AlignCenter);

    struct Link
    {
        const char *name;
        const char *key;
        QRect geometry;
    };
    // Order matters: the loop stores entry i in links[i], and the constructor connects links[0] to
    // linkButton1, links[1] to linkButton1_2 and so on; the geometries put three links on one row
    // and two centred below.
    const Link linkForms[5] = {
        {"linkButton1", QT_TRANSLATE_NOOP("AboutMeClass", "toWebsite"), QRect(40, 360, 81, 23)},
        {"linkButton1_2", QT_TRANSLATE_NOOP("AboutMeClass", "toPrivacy"), QRect(120, 360, 81, 23)},
        {"linkButton1_3", QT_TRANSLATE_NOOP("AboutMeClass", "toAgreement"), QRect(200, 360, 81, 23)},
        {"linkButton1_4", QT_TRANSLATE_NOOP("AboutMeClass", "infoShow"), QRect(80, 385, 81, 23)},
        {"linkButton1_5", QT_TRANSLATE_NOOP("AboutMeClass", "shareList"), QRect(160, 385, 81, 23)},
    };
    for (int i = 0; i < 5; ++i) {
        QPushButton *link = new QPushButton(frame);
        link->setObjectName(QString::fromLatin1(linkForms[i].name));
        link->setGeometry(linkForms[i].geometry);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setFocusPolicy(Qt::NoFocus);
        // The key is already marked by QT_TRANSLATE_NOOP in the table, so text only has to
        // translate it here.
        link->setText(text(linkForms[i].key));
        link->setStyleSheet(QStringLiteral("QPushButton{color:#8c8c8c;background:transparent;border:none;}"
                                           "QPushButton:hover{text-decoration:underline;}"));
        links[i] = link;
    }

    right = new QLabel(frame);
    right->setObjectName(QStringLiteral("right"));
    right->setGeometry(20, 410, 280, 20);
    right->setText(text(QT_TRANSLATE_NOOP("AboutMeClass", "Copyright © All Rights Reserved")));
    right->setStyleSheet(QStringLiteral("color:#8c8c8c;"));
    right->setAlignment(Qt::AlignCenter);
}

// Only productCode is read in this file, by openAgreement; uid and authToken are just stored.
void AboutMe::setUserContext(QString uidValue, QString productCodeValue, QString authTokenValue)
{
    uid = uidValue;
    productCode = productCodeValue;
    authToken = authTokenValue;
}

void AboutMe::openAgreement(int type)
{
    // The API host keeps its trailing "/", so the address has "//" before "agreement".
    const QString address = QApi::instance()->apiHost() + QStringLiteral("/agreement/show/type/") +
                            QString::number(type) + QStringLiteral("/productCode/") + productCode;
    // TolerantMode lets QUrl accept the address as typed; e.g. type 2 with product code "P1" ends
    // in "/agreement/show/type/2/productCode/P1", and an empty product code leaves the path ending
    // in "/productCode/".
    platform::openUrlInBrowser(QUrl(address, QUrl::TolerantMode));
}

void AboutMe::closeButtonClicked()
{
    // Hidden, not closed, so the window and a running version check survive and the window can be
    // shown again.
    hide();
}

void AboutMe::checkVersion()
{
    // A second click while a check runs is ignored, so only one answer is pending at a time.
    if (versionCheck->isRunning())
        return;
    showVersionTip(text(QT_TRANSLATE_NOOP("AboutMeClass", "checkingVersion")), GoodTipColour);
    versionCheck->start();
}

void AboutMe::showVersionAnswer(LauncherVersionCheck::Answer answer, const LauncherVersionCheck::Build &build)
{
    switch (answer) {
    case LauncherVersionCheck::Answer::UpToDate:
        showVersionTip(text(QT_TRANSLATE_NOOP("AboutMeClass", "isLastest")), GoodTipColour);
        break;
    case LauncherVersionCheck::Answer::NewerBuild:
        // An installed program is updated by the package manager, not by the launcher.
        if (platform::isPortableLayout()) {
            showVersionTip(textWithVersion(QT_TRANSLATE_NOOP("AboutMeClass", "newVersionDownloading"),
                                           build.versionName),
                           GoodTipColour);
            // The owner receives the build's address and checksum; this window itself downloads
            // nothing.
            emit launcherUpdateFound(build.url, build.md5);
        } else {
            showVersionTip(textWithVersion(QT_TRANSLATE_NOOP("AboutMeClass", "newVersionFromPackageManager"),
                                           build.versionName),
                           GoodTipColour);
        }
        break;
    case LauncherVersionCheck::Answer::Failed:
        showVersionTip(text(QT_TRANSLATE_NOOP("AboutMeClass", "checkVersionFailed")), BadTipColour);
        break;
    }
}

void AboutMe::showVersionTip(const QString &tip, const char *colour)
{
    versionTips->setText(tip);
    // Replaces the whole style sheet, e.g. BadTipColour gives "color:#E9573F;".
    versionTips->setStyleSheet(QStringLiteral("color:") + QLatin1String(colour) + QLatin1Char(';'));
    // Needed for the first tip, since the constructor hides the label.
    versionTips->show();
}

void AboutMe::linkButton1()
{
    // Opens the API's web site address as stored, without the product code the agreement pages
    // take.
    platform::openUrlInBrowser(QUrl(QApi::instance()->website, QUrl::TolerantMode));
}

void AboutMe::linkButton1_2()
{
    // Link order and agreement types differ: linkButton1_2 (privacy) opens type 2 and
    // linkButton1_3 (agreement) opens type 1, matching the types listed in the header.
    openAgreement(2);
}

void AboutMe::linkButton1_3()
{
    openAgreement(1);
}

void AboutMe::linkButton1_4()
{
    openAgreement(3);
}

void AboutMe::linkButton1_5()
{
    openAgreement(4);
}
