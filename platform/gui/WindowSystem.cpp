#include "platform/gui/WindowSystem.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>
#include <QWindow>

namespace platform {
namespace {

QWindow *nativeWindow(QWidget *widget)
{
    if (!widget)
        return nullptr;
    QWidget *top = widget->window();
    top->winId(); // creates the native window when it does not exist yet
    return top->windowHandle();
}

} // namespace

bool startSystemMove(QWidget *widget)
{
    QWindow *window = nativeWindow(widget);
    return window && window->startSystemMove();
}

bool startSystemResize(QWidget *widget, Qt::Edges edges)
{
    QWindow *window = nativeWindow(widget);
    return window && edges && window->startSystemResize(edges);
}

void flashWindow(QWidget *widget)
{
    if (widget)
        QApplication::alert(widget->window(), 0);
}

bool isForegroundWindow(QWidget *widget)
{
    if (!widget)
        return false;
    QWidget *top = widget->window();
    // Any window of the launcher in front counts, as the launcher is one program to the user.
    return top->isVisible() && !top->isMinimized() && QApplication::activeWindow() != nullptr;
}

bool openUrlInBrowser(const QUrl &url)
{
    // Pages supply these addresses: only web addresses go out, never a local file or a scheme whose
    // desktop handler would run a program.
    if (!isWebAddress(url)) {
        qWarning() << "not opened in the browser: not a web address" << url.scheme();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool showInFileManager(const QString &path)
{
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace platform
