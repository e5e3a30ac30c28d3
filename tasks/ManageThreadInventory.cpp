// Launching games, the local inventory the storefront shows, repair and clean-up.
#include "tasks/ManageThread.h"

#include "baselibs/json/QtJson.h"
#include "core/QApi.h"
#include "platform/DetachedStart.h"
#include "store/TaskManager.h"
#include "tasks/FileHelpers.h"
#include "tasks/GameCommandLine.h"
#include "tasks/TaskPaths.h"
#include "tasks/TaskTips.h"
#include "tasks/WineGames.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

using tasks::TaskRecord;

namespace {

// text inside a double-quoted JavaScript string.
QString jsDoubleQuoted(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // Quotes and backslashes get a leading backslash so they cannot end the string early, e.g.
        // a"b becomes "a\"b".
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        // A newline becomes the two characters \n, since a raw line break cannot sit inside a
        // JavaScript string literal.
        if (c == QLatin1Char('\n')) {
            out += QLatin1String("\\n");
            continue;
        }
        out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

} // namespace

// ---- launching ----------------------------------------------------------------------------------------

void ManageThread::manageThreadStartApp(QString productId, QString startcmd, QString platform)
{
    Q_UNUSED(platform)
    notice(productId, tasks::Installed, tip(tasks::tips::Starting), QStringLiteral("100"), QString(), true,
           QString());
    // A start command names its program whatever the program is called: no ".exe" rule on this system.
    startcmd.replace(tasks::appPathPlaceholder(), installDirFor(productId));
    // The saved download path is looked up only when the command mentions FILENAME, and when the
    // task has no saved path the command is left as it is.
    if (startcmd.contains(QLatin1String("FILENAME"))) {
        const QString savePath = m_store->getTask(productId).value(QStringLiteral("savePath"));
        if (!savePath.isEmpty())
            startcmd.replace(tasks::fileNamePlaceholder(), savePath);
    }
    // An installed Windows program is named by its path inside the game's Wine prefix.
    if (tasks::isWindowsDrivePath(startcmd))
        startcmd = tasks::windowsPathInPrefix(tasks::winePrefixDir(productId), startcmd);
    // Checked after every substitution, so a command that still names a missing file reports
    // StartFailed without launching anything.
    if (!QFileInfo(startcmd).isFile()) {
        notice(productId, tasks::Installed, tip(tasks::tips::StartFailed), QStringLiteral("100"), QString(),
               false, QString());
        return;
    }
    // Login fields are passed only when a reader is set; otherwise the arguments are built from an
    // empty map.
    const QStringList arguments =
        tasks::gameArguments(*m_api, m_loginReader ? m_loginReader() : QMap<QString, QString>());
    // The program's own folder becomes the working directory, so the game starts beside its files.
    const QString workingDir = QFileInfo(startcmd).absolutePath();
    // Windows programs leave here; startWindowsGame sends their later notices itself when its
    // start reports success or failure.
    if (tasks::isWindowsProgram(startcmd)) {
        startWindowsGame(productId, startcmd, arguments, workingDir);
        return;
    }
    notice(productId, tasks::Installed, tip(tasks::tips::Starting), QStringLiteral("100"), QString(), false,
           QString());
    // The owner execute bit is set before each start, so a file that was extracted without it can
    // still run.
    platform::makeOwnerExecutable(startcmd);
    if (!platform::startDetached(startcmd, arguments, workingDir)) {
        qDebug() << "game did not start:" << startcmd;
        notice(productId, tasks::Installed, tip(tasks::tips::StartFailed), QStringLiteral("100"), QString(),
               false, QString());
        return;
    }
    notice(productId, tasks::Installed, tip(tasks::tips::StartGame), QStringLiteral("100"), QString(), false,
           QString());
    // Reached only after a successful detached start, so a failed start never minimises the
    // window.
    afterGameStarted();
}

void ManageThread::afterGameStarted()
{
    // A missing setting counts as "1", so by default the main window is minimised once a game
    // starts.
    if (m_api->getSystemConf(QStringLiteral("laucherAppAfter"), QStringLiteral("1")) == QLatin1String("1"))
        emit mainWindowMini();
}

void ManageThread::laucherGameFinished(int status, QProcess::ExitStatus code)
{
    Q_UNUSED(status)
    Q_UNUSED(code)
    qDebug() << "game process has finished";
}

// ---- inventory ----------------------------------------------------------------------------------------

void ManageThread::checkLocalProductIds(QString productIds)
{
    // With a configured fixed program on disk, the store is bypassed and a single entry is built
    // that shows that program as installed. Parentheses are stripped from the ids, so "(42)"
    // becomes "42".
    if (!m_api->fixLocalpath.isEmpty() && QFileInfo(m_api->fixLocalpath).isFile()) {
        QString id = productIds;
        id.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        json::Object entry;
        const auto put = [&entry](const char *key, const QString &value) {
            entry.import(json::String(key), json::Value(json::fromQString(value)));
        };
        put("productId", id);
        put("productName", m_api->appName);
        put("logo", QString());
        put("platform", QStringLiteral("11"));
        put("url", QString());
        put("package", QString());
        put("startcmd", m_api->fixLocalpath);
        put("installcmd", QString());
        put("versionNo", QStringLiteral("100000"));
        put("versionName", QString());
        put("rate", QStringLiteral("0"));
        put("sizeRate", QStringLiteral("0"));
        put("nowStatus", QStringLiteral("5"));
        json::Array list;
        list << json::Value(entry);
        const QByteArray answer = json::pageArgument(list);
        qDebug() << "check Local game status ====" << json::compacted(list.json());
        emit updateLocalProductStatus(QString::fromLatin1(answer), false);
        // The extra start notice is sent only when login is required.
        if (m_api->mustLogin == QLatin1String("1"))
            notice(id, tasks::Installed, tip(tasks::tips::StartGame), QStringLiteral("100"), QString(), true,
                   QString());
        return;
    }
    QString answer;
    {
        // The lock keeps runningWorkers steady while the store marks which of the listed products
        // are still working.
        QMutexLocker lock(&taskMutex);
        answer = m_store->productsJson(productIds, runningWorkers.keys());
    }
    qDebug() << "check Local game status ====";
    emit updateLocalProductStatus(answer, false);
}

void ManageThread::checkLocalProductAll(bool s)
{
    QString answer;
    {
        QMutexLocker lock(&taskMutex);
        // Running downloads and installs are live; every other "downloading" or "installing" row is stale.
        QStringList active = runningWorkers.keys();
        active += m_installing.values();
        answer = m_store->allProductsJson(active, s);
    }
    emit updateLocalProductStatus(answer, true);
}

// ---- repair and clean-up ------------------------------------------------------------------------------

void ManageThread::checkLocalGameResource(QString productId, QString productName, QString url,
                                          QString startcmd, QString installcmd, QString logo,
                                          QString platform, QString package, QString versionNo,
                                          QString versionName)
{
    // A repair replaces whatever extraction or patch is under way.
    endProductProcess(productId);
    const QString installDir = m_api->installPath(productId);
    const QString base = m_api->readVersionData(installDir).value(QStringLiteral("baseVersionNo"));
    // When the installed base version equals the requested one and its zip is still kept, the
    // folder is cleared and that zip is extracted again without a new download. For example, base
    // "100000" with versionNo "100000" and a stored zip skips the download.
    if (base == versionNo && m_store->hasZip(productId, versionNo)) {
        const QString kept = m_store->zipPath(productId, versionNo);
        clearInstallDir(productId, installDir);
        unzipPackage(productId, kept);
        return;
    }
    // Any other case wipes the product's data and starts a fresh download task with the catalogue
    // values.
    clearGameData(productId, false);
    createTask(productId, productName, url, startcmd, installcmd, logo, platform, package, versionNo,
               versionName);
}

void ManageThread::recheckInstall(QString productId, QString productName, QString url, QString startcmd,
                                  QString installcmd, QString logo, QString platform, QString package,
                                  QString versionNo, QString versionName)
{
    Q_UNUSED(productName)
    Q_UNUSED(url)
    Q_UNUSED(logo)
    Q_UNUSED(platform)
    Q_UNUSED(package)
    Q_UNUSED(versionNo)
    Q_UNUSED(versionName)
    const QString savePath = m_store->getTask(productId).value(QStringLiteral("savePath"));
    // Reinstalling needs the downloaded file still on disk. If an install for the product is
    // already running, nothing happens. If the file is missing, the product is reported as a
    // failed download at progress 0.
    if (!savePath.isEmpty() && QFileInfo(savePath).isFile()) {
        if (isInstalling(productId))
            return;
        doInstallDownloadFile(productId, savePath, installcmd, startcmd);
        return;
    }
    notice(productId, tasks::DownloadFailed, tip(tasks::tips::DownloadError), QStringLiteral("0"), QString(),
           false, QString());
}

void ManageThread::clearGameData(QString productId, bool restart)
{
    // First the program working on the game's files, so nothing of the game comes back after the clear.
    endProductProcess(productId);
    // clearing stays true for the whole clear and is reset only at the end.
    clearing = true;
    {
        QMutexLocker lock(&taskMutex);
        // The task row is removed under the lock before pauseTask runs.
        m_store->deleteTask(productId);
    }
    qDebug() << "===" << tip(tasks::tips::GetGame);
    pauseTask(productId);
    // The user's chosen install path is emptied, so the next install does not reuse it.
    m_api->setSystemConfValue(QStringLiteral("userSelectInstallPath"), QString());
    const QString dir = productDir(productId);
    if (!dir.isEmpty() && QFileInfo::exists(dir))
        tasks::discardPath(dir);
    tasks::removeWinePrefix(productId);
    emit runSystemPageFun(QStringLiteral("clearLocalDataSuccess()"));
    // The message is padded with a space on each side and quoted by jsDoubleQuoted, so the page
    // runs setHasSelectInstall(" message ").
    emit runMainPageFunc(
        QStringLiteral("setHasSelectInstall(") +
        jsDoubleQuoted(QLatin1Char(' ') + tip(tasks::tips::LocalDataCleared) + QLatin1Char(' ')) +
        QLatin1Char(')'));
    notice(productId, tasks::Waiting, tip(tasks::tips::GetGame), QStringLiteral("0"), QString(), false,
           QString());
    // A restart passes 1 to the page's product lookup; a plain clear passes nothing.
    emit runMainPageFunc(restart ? QStringLiteral("getProductInfoByProductCode(1)")
                                 : QStringLiteral("getProductInfoByProductCode()"));
    clearing = false;
}

void ManageThread::clearHistoryGameData(QString productId, QString keyword)
{
    // A user-selected install path takes priority; the product's own folder is used only when that
    // setting is empty.
    const QString selected = m_api->userSelectInstallPath();
    const QString dir = selected.isEmpty() ? productDir(productId) : selected;
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return;
    const QFileInfoList packages = QDir(dir).entryInfoList({QStringLiteral("*.zip")}, QDir::Files);
    for (const QFileInfo &file : packages) {
        qDebug() << "delete ==" << file.absoluteFilePath();
        // An empty keyword deletes every zip in the folder; otherwise only zips whose name
        // contains the keyword are deleted. Each zip is logged before this test, so kept zips are
        // logged too.
        if (keyword.isEmpty() || file.fileName().contains(keyword))
            tasks::discardPath(file.absoluteFilePath());
    }
}
