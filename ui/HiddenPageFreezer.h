#pragma once

#include <QObject>
#include <QPointer>

class QWebEngineView;
class QWidget;

// Freezes the page of a web view while the window holding it is hidden, so that the page's timers,
// animations and scripts stop, and makes it active again when the window is shown. A minimised window
// stays visible and keeps running.
class HiddenPageFreezer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(HiddenPageFreezer)

public:
    // Watches window (which becomes the parent) and freezes view's page while it is hidden.
    HiddenPageFreezer(QWidget *window, QWebEngineView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void freezeIfHidden();

    QWidget *const m_window;
    QPointer<QWebEngineView> m_view;
};
