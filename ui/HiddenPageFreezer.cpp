#include "ui/HiddenPageFreezer.h"

#include <QEvent>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWidget>

HiddenPageFreezer::HiddenPageFreezer(QWidget *window, QWebEngineView *view)
    : QObject(window), m_window(window), m_view(view)
{
    window->installEventFilter(this);
}

bool HiddenPageFreezer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && m_view) {
        if (event->type() == QEvent::Hide) {
            // The view learns that it is hidden after its window does; the engine refuses to freeze a page
            // it still counts as visible.
            QTimer::singleShot(0, this, &HiddenPageFreezer::freezeIfHidden);
        } else if (event->type() == QEvent::Show) {
            m_view->page()->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        }
    }
    return QObject::eventFilter(watched, event);
}

void HiddenPageFreezer::freezeIfHidden()
{
    if (!m_view || m_window->isVisible())
        return;
    QWebEnginePage *page = m_view->page();
    if (page->lifecycleState() == QWebEnginePage::LifecycleState::Active)
        page->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
}
