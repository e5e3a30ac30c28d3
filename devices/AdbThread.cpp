/*
 * Serves phone requests on a thread of its own. The GUI thread queues device listings, installs
 * and app starts, and run() takes them one at a time in order, running adb for each within a time
 * bound from timing. Results go out as signals: the device list as a page argument plus a USB
 * status, installs through installStatus, starts through updateDownloadTaskStatus. queueMutex and
 * requestArrived guard the queue and wake the loop; deviceMutex guards the default device serial.
 * quitRequested ends the loop and is passed to every adb run, and an interrupted run reports
 * nothing.
 */
#include "devices/AdbThread.h"

#include "baselibs/json/QtJson.h"
#include "devices/AdbCommandLines.h"
#include "devices/AdbRunner.h"
#include "devices/DeviceListing.h"
#include "tasks/TaskStatus.h"
#include "tasks/TaskTips.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString typeKey = QStringLiteral("type");
const QString installType = QStringLiteral("install");
const QString startType = QStringLiteral("start");
const QString checkDeviceType = QStringLiteral("checkDevice");

// The task manager's tips: the same catalogue entries, so the page shows the same words.
QString managerTip(const char *key)
{
    return QCoreApplication::translate("ManageThread", key);
}

// adb ends with 0 on some failures (older releases, "am start" on older phones); what it prints decides.
bool installSucceeded(const devices::AdbResult &result)
{
    return result.exitedWithZero() && !result.output().contains(QLatin1String("Failure"));
}

bool startSucceeded(const devices::AdbResult &result)
{
    // "Error" counts only at the start of a line, while "Exception" counts anywhere in the output.
    static const QRegularExpression errorLine(QStringLiteral("(^|\\n)Error"));
    const QString output = result.output();
    return result.exitedWithZero() && !errorLine.match(output).hasMatch() &&
           !output.contains(QLatin1String("Exception"));
}

} // namespace

AdbThread::AdbThread(QObject *parent) : QThread(parent) {}

AdbThread::~AdbThread()
{
    // The thread is woken, finishes or interrupts its current adb run and leaves its loop before
    // the object goes away.
    requestQuit();
    wait();
}

void AdbThread::setTiming(const Timing &value)
{
    // The worker thread reads timing without a lock, so set it before start().
    timing = value;
}

void AdbThread::checkDevices()
{
    QMutexLocker lock(&queueMutex);
    // At most one listing waits in the queue; a listing already running has been taken off, so a
    // new request is queued behind it.
    const bool queued = std::any_of(requestQueue.cbegin(), requestQueue.cend(), [](const Request &request) {
        return request.value(typeKey) == checkDeviceType;
    });
    if (queued)
        return;
    requestQueue.append({{typeKey, checkDeviceType}});
    requestArrived.wakeAll();
}

void AdbThread::checkDeviceCanInstall(const QString &productId, const QString &savePath,
                                      const QString &package)
{
    enqueue({{typeKey, installType},
             {QStringLiteral("productId"), productId},
             {QStringLiteral("savePath"), savePath},
             {QStringLiteral("package"), package}});
}

void AdbThread::adbStartAndroidApp(const QString &productId, const QString &package, const QString &activity)
{
    // Sent from the caller's thread before queueing, so the page shows the waiting state at once.
    emit updateDownloadTaskStatus(tasks::downGameAction(), productId, tasks::DeviceBridgeOnly,
                                  tr("等待启动.."), QStringLiteral("100"), QString(), true, QString());
    enqueue({{typeKey, startType},
             {QStringLiteral("productId"), productId},
             {QStringLiteral("package"), package},
             {QStringLiteral("mainActivity"), activity}});
}

void AdbThread::changeDefaultDevice(const QString &s)
{
    {
        QMutexLocker lock(&deviceMutex);
        // Not checked against the listing; an empty serial lets the next listing pick its first
        // device.
        defaultDevice = s;
    }
    emit choseDefaultDevice(s);
}

void AdbThread::devicesFinish()
{
    const devices::AdbResult result =
        devices::runAdb(devices::listingArguments(), timing.listingTimeoutMs, quitRequested);
    // Returns without any signal, so the page keeps its last device list.
    if (result.end == devices::AdbResult::End::Interrupted)
        return;
    // A listing cut short by the bound still shows the lines adb printed before it fell silent.
    const QList<devices::ListedDevice> listed =
        devices::parseDeviceListing(result.standardOutput + QLatin1Char('\n') + result.standardError);

    json::Array list;
    for (const devices::ListedDevice &device : listed) {
        bool isDefault = false;
        {
            QMutexLocker lock(&deviceMutex);
            // With no default yet, the first listed device becomes it. A default that is no longer
            // connected stays, and then no entry is marked default.
            if (defaultDevice.isEmpty())
                defaultDevice = device.serial;
            isDefault = defaultDevice == device.serial;
        }
        json::Object entry;
        entry << "deviceType" << json::fromQString(device.serial) << "deviceName"
              << json::fromQString(device.model) << "isDefault" << isDefault;
        list << entry;
    }
    emit getUSBdevices(QString::fromLatin1(json::pageArgument(list)));
    // 1 when no device is listed, 2 when at least one is.
    emit changeUSBStatus(listed.isEmpty() ? 1 : 2);
}

void AdbThread::wantAdbThreadQuit()
{
    qDebug() << "rec want adbThread quit..";
    requestQuit();
}

void AdbThread::adbInstall() {}

void AdbThread::run()
{
    for (;;) {
        Request request;
        {
            QMutexLocker lock(&queueMutex);
            // The while loop rechecks after every wake; wait() releases queueMutex while sleeping.
            while (requestQueue.isEmpty() && !quitRequested.load())
                requestArrived.wait(&queueMutex);
            // Quit is checked before taking a request, so requests still queued are dropped.
            if (quitRequested.load())
                break;
            request = requestQueue.takeFirst();
        }
        // Served outside the lock, so callers can queue while adb runs.
        serve(request);
    }
    qDebug() << "adbThread leaves its loop";
}

void AdbThread::enqueue(const Request &request)
{
    QMutexLocker lock(&queueMutex);
    requestQueue.append(request);
    requestArrived.wakeAll();
}

void AdbThread::requestQuit()
{
    QMutexLocker lock(&queueMutex);
    // Set under queueMutex so the loop cannot check the flag, miss this wake and then sleep.
    quitRequested.store(true);
    requestArrived.wakeAll();
}

void AdbThread::serve(const Request &request)
{
    const QString type = request.value(typeKey);
    // A request of unknown type is dropped without any signal.
    if (type == checkDeviceType)
        devicesFinish();
    else if (type == installType)
        installPackage(request);
    else if (type == startType)
        startApp(request);
}

void AdbThread::installPackage(const Request &request)
{
    const QString productId = request.value(QStringLiteral("productId"));
    const QString savePath = request.value(QStringLiteral("savePath"));
    const QString serial = currentDefaultDevice();
    const QString failedTip = tr("安装失败");
    // No serial means no listing has found a device and none was chosen.
    if (serial.isEmpty()) {
        emit installStatus(productId, tasks::ExtractFailed, failedTip,
                           tr("没有连接手机：请用USB连接手机，并在手机上开启USB调试"));
        return;
    }
    // A missing package fails here without starting adb.
    if (!QFileInfo(savePath).isFile()) {
        emit installStatus(productId, tasks::ExtractFailed, failedTip, tr("找不到安装包：%1").arg(savePath));
        return;
    }

    qDebug() << "adb install" << productId << "on" << serial;
    const devices::AdbResult result =
        devices::runAdb(devices::installArguments(serial, savePath), timing.installTimeoutMs, quitRequested);
    if (result.end == devices::AdbResult::End::Interrupted)
        return; // the task stays at "installing" and is installed again next time
    if (installSucceeded(result)) {
        emit installStatus(productId, tasks::Installed, managerTip(tasks::tips::StartGame), QString());
        return;
    }
    emit installStatus(productId, tasks::ExtractFailed, failedTip,
                       failureText(result, timing.installTimeoutMs));
}

void AdbThread::startApp(const Request &request)
{
    const QString productId = request.value(QStringLiteral("productId"));
    const QString package = request.value(QStringLiteral("package"));
    const QString activity = request.value(QStringLiteral("mainActivity"));
    const QString serial = currentDefaultDevice();
    if (serial.isEmpty()) {
        reportStartFailure(productId, tr("没有连接手机：请用USB连接手机，并在手机上开启USB调试"));
        return;
    }
    const QStringList arguments = devices::startArguments(serial, package, activity);
    // startArguments gives an empty list for package or activity names it rejects.
    if (arguments.isEmpty()) {
        reportStartFailure(productId, tr("应用包名或启动界面名称无效：%1 %2").arg(package, activity));
        return;
    }

    qDebug() << "adb start" << productId << "on" << serial;
    const devices::AdbResult result = devices::runAdb(arguments, timing.startTimeoutMs, quitRequested);
    if (result.end == devices::AdbResult::End::Interrupted)
        return;
    if (!startSucceeded(result)) {
        reportStartFailure(productId, failureText(result, timing.startTimeoutMs));
        return;
    }
    // Ends the "waiting to start" the page shows since the request.
    emit updateDownloadTaskStatus(tasks::downGameAction(), productId, tasks::Installed,
                                  managerTip(tasks::tips::StartGame), QStringLiteral("100"), QString(), false,
                                  QString());
}

void AdbThread::reportStartFailure(const QString &productId, const QString &error)
{
    qDebug() << "adb start failed" << productId << error;
    // The task stays Installed, with the failure tip and adb's text, so the page can offer another
    // start.
    emit updateDownloadTaskStatus(tasks::downGameAction(), productId, tasks::Installed,
                                  managerTip(tasks::tips::StartFailed), QStringLiteral("100"), QString(),
                                  false, error);
}

QString AdbThread::currentDefaultDevice() const
{
    QMutexLocker lock(&deviceMutex);
    return defaultDevice;
}

QString AdbThread::failureText(const devices::AdbResult &result, int timeoutMs) const
{
    using End = devices::AdbResult::End;
    switch (result.end) {
    case End::FailedToStart:
        return tr("无法运行adb：%1").arg(result.errorString);
    case End::TimedOut:
        // Rounded up to whole seconds: 1500 ms gives 2, 30000 ms gives 30.
        return tr("adb在%1秒内没有完成").arg((timeoutMs + 999) / 1000);
    case End::Crashed:
        // trimmed() drops the trailing line break when adb printed nothing.
        return QString(tr("adb异常退出") + QLatin1Char('\n') + result.output()).trimmed();
    case End::Exited:
    case End::Interrupted:
        break;
    }
    const QString output = result.output();
    // Exited covers both a non-zero exit and a zero exit whose output showed failure; the output
    // is preferred, and the exit code is used only when the output is empty.
    return output.isEmpty() ? tr("adb结束，返回码%1").arg(result.exitCode) : output;
}
