/*
 * Keeps one web page's native bridge in step with its loads. install or installShared first
 * releases the previous channel and object, then, only for an allowed origin, registers an object
 * as "bridge" in a new channel on the page. onUrlChanged withdraws the channel as soon as the page
 * moves to a refused origin, and the destructor releases as well. m_ownsCallback decides at
 * release whether the object is deleted.
 */
#include "ui/PageBridge.h"

#include "bridge/BridgeOrigin.h"
#include "bridge/JavascriptCallback.h"

#include <QDebug>
#include <QWebChannel>
#include <QWebEnginePage>

PageBridge::PageBridge(QWebEnginePage *page, const QString &apiHost, QObject *parent)
    : QObject(parent), m_page(page), m_apiHost(apiHost)
{
    connect(m_page, &QWebEnginePage::urlChanged, this, &PageBridge::onUrlChanged);
}

PageBridge::~PageBridge()
{
    release();
}

bool PageBridge::allowed() const
{
    return bridgeorigin::isAllowed(m_page->url(), m_apiHost);
}

void PageBridge::release()
{
    // The channel is taken off only while the page still carries this one, so a channel set there
    // by someone else stays.
    if (m_page && m_channel && m_page->webChannel() == m_channel)
        m_page->setWebChannel(nullptr);
    if (m_channel)
        m_channel->deleteLater();
    // A shared object from installShared belongs to its caller and outlives the release.
    if (m_callback && m_ownsCallback)
        m_callback->deleteLater();
    m_channel = nullptr;
    m_callback = nullptr;
}

void PageBridge::onUrlChanged()
{
    // The next page must not see the previous page's channel when it is not entitled to one.
    if (m_channel && !allowed()) {
        qDebug() << "bridge withdrawn from"
                 << m_page->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        release();
    }
}

JavascriptCallback *PageBridge::install()
{
    release();
    if (!allowed()) {
        qDebug() << "bridge refused to" << m_page->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        return nullptr;
    }
    m_ownsCallback = true;
    m_callback = new JavascriptCallback;
    m_channel = new QWebChannel(m_page);
    m_channel->registerObject(QStringLiteral("bridge"), m_callback);
    // The channel is the connection's context, so the connection ends with that channel and does
    // not reach the channel of a later install.
    connect(m_callback, &JavascriptCallback::mainPageEvent, m_channel,
            [channel = m_channel.data()] { stopIdlePolling(channel); });
    m_page->setWebChannel(m_channel);
    return m_callback;
}

void PageBridge::stopIdlePolling(QWebChannel *channel)
{
    // Blocking the updates stops the poll; the next idle message from the page would start it again.
    channel->setBlockUpdates(false);
    channel->setBlockUpdates(true);
}

bool PageBridge::installShared(JavascriptCallback *shared)
{
    release();
    if (!allowed()) {
        qDebug() << "bridge refused to" << m_page->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        return false;
    }
    m_ownsCallback = false;
    m_callback = shared;
    m_channel = new QWebChannel(m_page);
    m_channel->registerObject(QStringLiteral("bridge"), shared);
    connect(shared, &JavascriptCallback::mainPageEvent, m_channel,
            [channel = m_channel.data()] { stopIdlePolling(channel); });
    m_page->setWebChannel(m_channel);
    return true;
}
