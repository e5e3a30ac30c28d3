// A launcher process reduced to its task manager: runs one request on the given application directory
// and reports on standard output. The kill tests end it with SIGKILL at some step and start it again.
//
//   pipeline_download_helper <appDir> <productId> <url> [connections]
//   pipeline_download_helper <appDir> <productId> <url> <versionNo> <versionName> [update]
//
// Without "update" the request is a "downGame" click (createTask), with it an update to that version.
// connections sets the connections per download. The installer line of a new task is
// $HELPER_INSTALLCMD ("" for the default line). Prints "PROGRESS <bytes downloaded>" while downloading,
// "EXTRACTING" when an extraction or a patch starts, "INSTALLING" when an installer starts, then
// "INSTALLED" (exit 0) or "FAILED" (exit 1).
#include "core/QApi.h"
#include "platform/ApplicationDir.h"
#include "store/TaskManager.h"
#include "tasks/ManageThread.h"
#include "tasks/SegmentPlan.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || args.size() > 7) {
        QTextStream(stderr) << "usage: pipeline_download_helper <appDir> <productId> <url> "
                               "[connections | <versionNo> <versionName> [update]]\n";
        return 2;
    }
    const QString appDir = args.at(1);
    const QString productId = args.at(2);
    const QString url = args.at(3);
    const bool versioned = args.size() >= 6;
    const QString versionNo = versioned ? args.at(4) : QStringLiteral("1");
    const QString versionName = versioned ? args.at(5) : QStringLiteral("1.0.0");
    const bool update = args.size() > 6 && args.at(6) == QLatin1String("update");
    platform::setApplicationDir(appDir);
    QApi api(appDir);
    if (args.size() == 5)
        api.setSystemConfValue(QStringLiteral("downloadConnections"), args.at(4));
    TaskManager store;
    ManageThread thread(&api, &store);
    QTextStream out(stdout);
    QObject::connect(&thread, &ManageThread::updateDownloadTaskStatus,
                     [&](QString, QString id, int status, QString tips, QString, QString, bool, QString) {
                         if (id != productId)
                             return;
                         if (status == 1) {
                             // A file written in segments has holes: its stored plan says what it holds.
                             const tasks::TaskRecord task = store.getTask(productId);
                             const QString savePath = task.value(QStringLiteral("savePath"));
                             SegmentPlan plan;
                             const qint64 done =
                                 SegmentPlan::fromText(task.value(QStringLiteral("segments")), &plan)
                                     ? plan.doneBytes()
                                 : savePath.isEmpty() ? 0
                                                      : QFileInfo(savePath).size();
                             out << "PROGRESS " << done << '\n';
                         } else if (status == 7 && tips == QLatin1String("kaishijiaye__")) {
                             out << "EXTRACTING\n";
                         } else if (status == 2 && tips == QLatin1String("zhengzaianzhuang")) {
                             out << "INSTALLING\n";
                         } else if (status == 5 && tips == QLatin1String("qidongyouxi")) {
                             out << "INSTALLED\n";
                             out.flush();
                             QCoreApplication::exit(0);
                         } else if (status == 3 || status == 9) {
                             out << "FAILED " << tips << '\n';
                             out.flush();
                             QCoreApplication::exit(1);
                         }
                         out.flush();
                     });
    thread.start();
    if (update) {
        thread.updateGame(productId, url, versionNo, versionName);
    } else {
        thread.createTask(productId, QStringLiteral("Game"), url, QStringLiteral("APP_PATH/bin/game.exe"),
                          qEnvironmentVariable("HELPER_INSTALLCMD"), QString(), QStringLiteral("0"),
                          QString(), versionNo, versionName);
    }
    const int code = app.exec();
    thread.wantManageThreadQuit();
    thread.wait(20000);
    return code;
}
