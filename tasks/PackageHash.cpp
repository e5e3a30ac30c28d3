#include "tasks/PackageHash.h"

#include "core/Md5.h"
#include "platform/ThreadPriority.h"

#include <QFile>
#include <QMetaObject>

#include <algorithm>
#include <vector>

namespace {

// Read back per step: large enough for few calls, small enough that a stop never waits long.
constexpr qint64 readStep = 4 * 1024 * 1024;

} // namespace

PackageHash::PackageHash(QObject *parent) : QObject(parent) {}

PackageHash::~PackageHash()
{
    stopWorker();
}

void PackageHash::start(const QString &path, qint64 bytesInFile)
{
    stopWorker();
    m_path = path;
    std::uint64_t session = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_written = std::max<qint64>(0, bytesInFile);
        m_finishing = false;
        m_stopping = false;
        session = ++m_session;
    }
    m_worker = std::thread([this, path, session] { run(path, session); });
}

void PackageHash::appended(qint64 len)
{
    if (len <= 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_written += len;
    }
    m_changed.notify_one();
}

void PackageHash::grownTo(qint64 bytesInFile)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (bytesInFile <= m_written)
            return;
        m_written = bytesInFile;
    }
    m_changed.notify_one();
}

void PackageHash::finish()
{
    if (!m_worker.joinable()) {
        // Never started: there is nothing to read.
        QMetaObject::invokeMethod(
            this, [this] { emit finished(QString()); }, Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finishing = true;
    }
    m_changed.notify_one();
}

void PackageHash::cancel()
{
    stopWorker();
}

void PackageHash::stopWorker()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        ++m_session;
    }
    m_changed.notify_one();
    m_worker.join();
}

void PackageHash::run(QString path, std::uint64_t session)
{
    // The MD5 is needed only once the last byte is in; while bytes arrive, the window draws or the archiver
    // extracts ahead of the check, those go first.
    platform::runThisThreadInTheBackground();
    Md5 hash;
    QFile file(path);
    std::vector<char> buffer;
    qint64 hashed = 0;
    bool failed = false;
    for (;;) {
        qint64 target = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] {
                return m_stopping || (!failed && m_written > hashed) ||
                       (m_finishing && (failed || m_written <= hashed));
            });
            if (m_stopping)
                return;
            if (failed || m_written <= hashed)
                break; // finishing, and everything written is hashed
            target = std::min(m_written, hashed + readStep);
        }
        if (!file.isOpen() &&
            (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(hashed))) {
            failed = true;
            continue;
        }
        buffer.resize(size_t(target - hashed));
        qint64 done = 0;
        while (done < qint64(buffer.size())) {
            const qint64 got = file.read(buffer.data() + done, qint64(buffer.size()) - done);
            if (got <= 0)
                break;
            done += got;
        }
        if (done < qint64(buffer.size())) {
            failed = true;
            continue;
        }
        hash.addData(buffer.data(), done);
        hashed = target;
    }
    const QString md5 = failed ? QString() : QString::fromLatin1(hash.hexResult());
    // Posted before the destructor can return (it joins this thread), and dropped by the object's
    // thread when a later start or a cancel has replaced this session.
    QMetaObject::invokeMethod(
        this,
        [this, session, md5] {
            bool current = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                current = session == m_session && !m_stopping;
            }
            if (!current)
                return;
            if (m_worker.joinable())
                m_worker.join();
            emit finished(md5);
        },
        Qt::QueuedConnection);
}
