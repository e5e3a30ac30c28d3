/*
 * Holds the installation's configuration and the user's saved settings. At construction,
 * Loaded::read takes channel_id.txt and the JSON "config" from the application folder, falling
 * back to built-in defaults, and those values become constant fields. The settings file under the
 * data folder is then loaded into m_systemConf, a map guarded by m_systemConfMutex. Each save runs
 * saveSystemConfLocked under m_saveMutex (validate, write, reload), and the change signal is
 * emitted only after that lock is released.
 */
#include "core/QApi.h"

#include "baselibs/json/Json.h"
#include "baselibs/json/QtJson.h"
#include "core/BuildVersion.h"
#include "core/LanguageCode.h"
#include "core/ProductId.h"
#include "platform/ApplicationDir.h"
#include "platform/Processes.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextCodec>

namespace {

const char *const settingsFileName = "/conf/35967744223239575160075770677918";
// A settings text that lacks any of these as a string is rejected whole.
const char *const requiredSettingKeys[] = {"useSound", "showAfterCloseGame", "downloadLimit",
                                           "laucherAppAfter", "closeAction"};
// Only these keys, plus the install path, are taken from the file. The link keys are derived from
// config again on every load.
const char *const loadedSettingKeys[] = {"useSound",          "autoLauch",    "showAfterCloseGame",
                                         "laucherAppAfter",   "closeAction",  "downloadLimit",
                                         "downloadLimitRate", "downloadPath", "downloadConnections"};
const char *const installPathKey = "userSelectInstallPath";

// A value of another JSON type, such as a number, counts as missing and gives the fallback.
QString stringOr(const json::Object &object, const char *key, const QString &fallback)
{
    return object.has<json::String>(key) ? json::toQString(object.get<json::String>(key)) : fallback;
}

// Example: website "W", type 1, code "p" and no usable override give
// "W/agreement/show/type/1/productCode/p.html". An override counts only if it contains "http".
QString derivedLink(const QString &website, int type, const QString &productCode, const QString &override)
{
    if (!override.isEmpty() && override.contains(QLatin1String("http")))
        return override;
    return website + QStringLiteral("/agreement/show/type/") + QString::number(type) +
           QStringLiteral("/productCode/") + productCode + QStringLiteral(".html");
}

} // namespace

// The values read from "config" and "channel_id.txt", before they become the object's constant fields.
struct QApi::Loaded
{
    QString apiHost;
    QString productCode = QStringLiteral("e17a9b20d6f3c85a0e4d92b7f1c6a308");
    QString channelCode = QStringLiteral("default");
    QString appName = QStringLiteral("畅玩游戏盒子");
    QString website;
    QString lang = QStringLiteral("autolocate");
    QString paySite;
    QString fixLocalpath;
    QString openId = QStringLiteral("gameLaucher");
    QString loginParams;
    QString mustLogin = QStringLiteral("0");
    QString oversea = QStringLiteral("0");
    QString theme;
    QString single = QStringLiteral("0");
    QString agreementUrl;
    QString privacyUrl;
    QString license;
    bool useHidiffz = false;
    QStringList gameProcess;

    static Loaded read(const QString &appDir)
    {
        Loaded loaded;
        const QString channel = QApi::readTextFile(appDir + QStringLiteral("/channel_id.txt"));
        if (!channel.isEmpty())
            loaded.channelCode = channel; // kept as it is, line break included

        const QString text = QApi::readTextFile(appDir + QStringLiteral("/config"));
        json::Object config;
        // A missing or unparsable config keeps every default, with apiHost left empty.
        if (text.isEmpty() || !config.parse(json::fromQString(text)))
            return loaded;
        loaded.take(config);
        return loaded;
    }

    void take(const json::Object &config)
    {
        const QString host = stringOr(config, "apiHost", QString());
        // An empty value stays empty so that start-up still sees the installation as broken.
        if (!host.isEmpty())
            apiHost = host + QLatin1Char('/');
        productCode = stringOr(config, "productCode", productCode);
        appName = stringOr(config, "appName", appName);
        website = stringOr(config, "website", website);
        lang = stringOr(config, "lang", lang);
        // "autolocate" is resolved only when config names it. Without a "lang" key the default
        // stays "autolocate".
        if (config.has<json::String>("lang") && lang == QLatin1String("autolocate"))
            lang = languageCodeFor(QLocale::system().language());
        paySite = stringOr(config, "paySite", paySite);
        fixLocalpath = stringOr(config, "fixLocalpath", fixLocalpath);
        openId = stringOr(config, "openId", openId);
        loginParams = stringOr(config, "loginParams", loginParams);
        mustLogin = stringOr(config, "mustLogin", mustLogin);
        oversea = stringOr(config, "oversea", oversea);
        theme = stringOr(config, "theme", theme);
        single = stringOr(config, "single", single);
        agreementUrl = stringOr(config, "agreementUrl", agreementUrl);
        privacyUrl = stringOr(config, "privacyUrl", privacyUrl);
        license = stringOr(config, "license", license);
        // True whenever the key holds any string, including "0".
        useHidiffz = config.has<json::String>("useHidiffz");
        if (config.has<json::Array>("gameProcess")) {
            const json::Array &names = config.get<json::Array>("gameProcess");
            for (size_t i = 0; i < names.size(); ++i) {
                // Entries that are not strings are skipped.
                if (names.has<json::String>(i))
                    gameProcess << json::toQString(names.get<json::String>(i));
            }
        }
    }
};

QApi *QApi::instance()
{
    // Created once with the real application and data folders, and never deleted.
    static QApi *const api = new QApi(platform::applicationDir(), platform::dataDir());
    return api;
}

// Without a data folder, appDir + "/Data" is used.
QApi::QApi(const QString &appDir, QObject *parent) : QApi(appDir, appDir + QStringLiteral("/Data"), parent) {}

QApi::QApi(const QString &appDir, const QString &dataDir, QObject *parent)
    : QApi(Loaded::read(appDir), appDir, dataDir, parent)
{}

QApi::QApi(const Loaded &loaded, const QString &appDir, const QString &dataDir, QObject *parent)
    : QObject(parent), productCode(loaded.productCode), channelCode(loaded.channelCode),
      appName(loaded.appName), website(loaded.website), lang(loaded.lang), paySite(loaded.paySite),
      fixLocalpath(loaded.fixLocalpath), openId(loaded.openId), loginParams(loaded.loginParams),
      mustLogin(loaded.mustLogin), oversea(loaded.oversea), theme(loaded.theme), single(loaded.single),
      agreementUrl(loaded.agreementUrl), privacyUrl(loaded.privacyUrl), license(loaded.license),
      useHidiffz(loaded.useHidiffz), m_appDir(appDir), m_dataDir(dataDir), m_apiHost(loaded.apiHost),
      m_gameProcess(loaded.gameProcess)
{
    // Runs after every constant field is set, because loadSystemConf reads website, productCode
    // and the link overrides.
    replaceSystemConf(loadSystemConf());
    emit systemConfHasUpate();
}

QApi::~QApi() = default;

QString QApi::apiHost() const
{
    return m_apiHost;
}

QString QApi::gameLaucherUrl() const
{
    return m_apiHost + QStringLiteral("/app/gameLaucher");
}

int QApi::versionCode() const
{
    return buildVersionCode();
}

QString QApi::versionName() const
{
    return buildVersionName();
}

QStringList QApi::gameProcess() const
{
    return m_gameProcess;
}

void QApi::killGameProcesses() const
{
    for (const QString &name : m_gameProcess)
        platform::killProcessesByName(name);
}

QString QApi::userSelectInstallPath() const
{
    // An empty stored value means no folder was chosen. When decoding fails, the failure is logged
    // and whatever decodeInstallPath returned is still passed on.
    const QString stored = getSystemConf(QLatin1String(installPathKey));
    if (stored.isEmpty())
        return QString();
    bool ok = false;
    const QString path = systemconf::decodeInstallPath(stored, &ok);
    if (!ok)
        qDebug() << "userSelectInstallPath cannot be decoded, using the default install path:" << stored;
    return path;
}

QString QApi::installPath(const QString &productId) const
{
    // An invalid id gives "" before any path is built from it.
    if (!isValidProductId(productId))
        return QString();
    const QString selected = userSelectInstallPath();
    // A chosen folder is returned as it is, the same for every product.
    if (!selected.isEmpty())
        return selected;
    // Example: dataDir "/d" and id "1001" give "/d/download/games/1001/install/".
    return m_dataDir + QStringLiteral("/download/games/") + productId + QStringLiteral("/install/");
}

QString QApi::versionDataDir(const QString &installDir)
{
    // A game at the default place (".../download/games/<productId>/install") keeps its version file in
    // the product directory, one level above; any other directory keeps it inside. Only that last
    // "install" goes: a folder elsewhere whose name merely contains "install" is left as it is.
    QString dir = QDir::cleanPath(installDir);
    static const QRegularExpression defaultPlace(QStringLiteral("/download/games/[^/]+/install$"));
    if (defaultPlace.match(dir).hasMatch())
        dir.chop(int(qstrlen("/install")));
    return dir;
}

QString QApi::versionFilePath(const QString &installDir)
{
    return versionDataDir(installDir) + QStringLiteral("/version.data");
}

QMap<QString, QString> QApi::readVersionData(const QString &path)
{
    // These defaults stand when the file is missing or unparsable. Each key is replaced only by a
    // string value, and other keys in the file are ignored.
    QMap<QString, QString> version{{QStringLiteral("versionNo"), QStringLiteral("1")},
                                   {QStringLiteral("versionName"), QStringLiteral("1.0.0")},
                                   {QStringLiteral("baseVersionNo"), QStringLiteral("0")}};
    const QString text = readTextFile(versionFilePath(path));
    json::Object record;
    if (text.isEmpty() || !record.parse(json::fromQString(text)))
        return version;
    for (auto it = version.begin(); it != version.end(); ++it)
        it.value() = stringOr(record, it.key().toLatin1().constData(), it.value());
    return version;
}

QString QApi::appDir() const
{
    return m_appDir;
}

QString QApi::dataDir() const
{
    return m_dataDir;
}

QString QApi::systemConfFile() const
{
    return m_dataDir + QLatin1String(settingsFileName);
}

QMap<QString, QString> QApi::loadSystemConf() const
{
    QMap<QString, QString> conf{
        {QStringLiteral("useSound"), QStringLiteral("1")},
        {QStringLiteral("autoLauch"), QStringLiteral("0")},
        {QStringLiteral("showAfterCloseGame"), QStringLiteral("1")},
        {QStringLiteral("laucherAppAfter"), QStringLiteral("1")},
        {QStringLiteral("closeAction"), QStringLiteral("0")},
        {QStringLiteral("downloadPath"), QString()},
        {QStringLiteral("userSelectInstallPath"), QString()},
        {QStringLiteral("downloadLimit"), QStringLiteral("0")},
        {QStringLiteral("downloadLimitRate"), QString()},
        {QStringLiteral("downloadConnections"), QStringLiteral("4")},
        {QStringLiteral("agreement"), derivedLink(website, 1, productCode, agreementUrl)},
        {QStringLiteral("privateUrl"), derivedLink(website, 2, productCode, privacyUrl)},
        {QStringLiteral("licenseUrl"), license},
    };

    // A missing file, or one lacking a required key, yields all defaults; a broken file is never
    // partly used.
    if (!QFileInfo::exists(systemConfFile()))
        return conf;
    const QString text = readTextFile(systemConfFile());
    if (!isValidSystemConf(text))
        return conf;
    json::Object saved;
    // The result is not checked, because isValidSystemConf has just parsed the same text.
    saved.parse(json::fromQString(text));
    for (const char *key : loadedSettingKeys) {
        if (saved.has<json::String>(key))
            conf[QLatin1String(key)] = json::toQString(saved.get<json::String>(key));
    }
    const QString installPath = stringOr(saved, installPathKey, QString());
    if (!installPath.isEmpty()) {
        // A value that systemconf::isPlainInstallPath accepts is stored encoded; any other value
        // is kept as it is.
        conf[QLatin1String(installPathKey)] = systemconf::isPlainInstallPath(installPath)
                                                  ? systemconf::encodeInstallPath(installPath)
                                                  : installPath;
    }
    return conf;
}

bool QApi::isValidSystemConf(const QString &text)
{
    json::Object object;
    if (!object.parse(json::fromQString(text)))
        return false;
    for (const char *key : requiredSettingKeys) {
        if (!object.has<json::String>(key))
            return false;
    }
    return true;
}

bool QApi::writeSystemConfFile(const QString &json) const
{
    // Written beside and then renamed over the old file, so a crash mid-write never leaves half a file.
    if (!QDir().mkpath(QFileInfo(systemConfFile()).absolutePath()))
        return false;
    QSaveFile file(systemConfFile());
    // Qt then writes straight into the target file when it cannot create the temporary file beside
    // it.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = json.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool QApi::saveSystemConfLocked(const QString &json)
{
    // Invalid text changes nothing: no write, no reload, no signal.
    if (!isValidSystemConf(json))
        return false;
    if (!writeSystemConfFile(json))
        qDebug() << "saveSystemConf cannot write" << systemConfFile();
    // Reloaded and announced even after a failed write, so the page shows what the file really holds.
    replaceSystemConf(loadSystemConf());
    // Returns true even after a failed write, so the signal still fires.
    return true;
}

void QApi::saveSystemConf(const QString &json)
{
    bool saved = false;
    {
        QMutexLocker lock(&m_saveMutex);
        saved = saveSystemConfLocked(json);
    }
    // Emitted after m_saveMutex is released, so a slot that saves again does not block on it.
    if (saved)
        emit systemConfHasUpate();
}

void QApi::setSystemConfValue(const QString &key, const QString &value)
{
    bool saved = false;
    {
        QMutexLocker lock(&m_saveMutex);
        // The read, change and write happen under one lock, so two concurrent setters cannot lose
        // each other's change. The current values are read from the file, not from m_systemConf.
        QMap<QString, QString> conf = loadSystemConf();
        conf[key] = value;
        saved = saveSystemConfLocked(systemconf::serialize(conf));
    }
    if (saved)
        emit systemConfHasUpate();
}

QString QApi::getSystemConf(const QString &key, const QString &fallback) const
{
    // Readers take only m_systemConfMutex, so they never wait for a file write that holds
    // m_saveMutex.
    QMutexLocker lock(&m_systemConfMutex);
    return m_systemConf.value(key, fallback);
}

QMap<QString, QString> QApi::systemConf() const
{
    QMutexLocker lock(&m_systemConfMutex);
    return m_systemConf;
}

QString QApi::systemConfForPage() const
{
    // The settings are serialised, encoded as UTF-8 and then as Base64. Base64 output is ASCII, so
    // fromLatin1 reproduces it exactly.
    return QString::fromLatin1(systemconf::serialize(systemConf()).toUtf8().toBase64());
}

void QApi::replaceSystemConf(const QMap<QString, QString> &conf)
{
    QMutexLocker lock(&m_systemConfMutex);
    m_systemConf = conf;
}

QString QApi::readTextFile(const QString &path)
{
    QFile file(path);
    // Text mode turns CRLF line endings into LF. A file that cannot be opened reads as "", just
    // like an empty one.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // The UTF-8 decoder drops a leading byte-order mark, which editors on other systems like to add.
    return QTextCodec::codecForName("UTF-8")->toUnicode(file.readAll());
}
