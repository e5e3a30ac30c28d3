// What the main window makes only when needed and runs only while needed, so that a launcher at rest
// in the tray costs little memory and no work: the settings, download and message pages, and the tray
// timer.
#include "ui/MorvuSDKKFWinApp.h"

#include "core/QApi.h"
#include "tasks/ManageThread.h"
#include "ui/DialogPage.h"

#include <QTimer>

DialogPage *MorvuSDKKFWinApp::ensureSettingsPage()
{
    if (!systemConfPage) {
        systemConfPage = createDialogPage(QStringLiteral("systemConf.html"), tr("systemConf"));
        connect(this, &MorvuSDKKFWinApp::updateSystemConfPage, systemConfPage.data(),
                &DialogPage::updateSystemConf);
    }
    return systemConfPage;
}

// The box asks for the list of tasks when it is opened (the storefront's script for it does); from then
// on it hears every notice.
DialogPage *MorvuSDKKFWinApp::ensureDownloadBox()
{
    if (!downloadBoxPage) {
        downloadBoxPage = createDialogPage(QStringLiteral("downloadBox.html"), QString());
        connect(manageThread, &ManageThread::updateDownloadTaskStatus, downloadBoxPage.data(),
                &DialogPage::changeDownload_status);
        connect(manageThread, &ManageThread::updateDownloadTaskError, downloadBoxPage.data(),
                &DialogPage::changeDownload_error);
        connect(manageThread, &ManageThread::updateLocalProductStatus, downloadBoxPage.data(),
                &DialogPage::updateLocalProductStatus);
    }
    return downloadBoxPage;
}

DialogPage *MorvuSDKKFWinApp::ensureMessageBox()
{
    if (!messageBoxPage)
        messageBoxPage = createDialogPage(QStringLiteral("messageBox.html"), QString());
    return messageBoxPage;
}

bool MorvuSDKKFWinApp::taskIconTimerRunning() const
{
    return taskIconTimer && taskIconTimer->isActive();
}

void MorvuSDKKFWinApp::wakeTaskIconTimer()
{
    if (taskIconTimer && !taskIconTimer->isActive() && taskIconTimerNeeded())
        taskIconTimer->start();
}

void MorvuSDKKFWinApp::showEvent(QShowEvent *event)
{
    CFramelessWindow::showEvent(event);
    wakeTaskIconTimer(); // an icon left in its off phase is restored
}

void MorvuSDKKFWinApp::hideEvent(QHideEvent *event)
{
    CFramelessWindow::hideEvent(event);
    wakeTaskIconTimer(); // unread messages blink while the window is hidden
}
