#include "tasks/PackageHash.h"

#include <QFile>

void PackageHash::start(const QString &path, qint64 bytesInFile)
{
    m_hash.reset();
    m_path = path;
    m_hashed = 0;
    m_written = qMax<qint64>(0, bytesInFile);
    m_failed = false;
}

void PackageHash::appended(const char *data, qint64 len)
{
    if (len <= 0)
        return;
    if (!behind()) {
        // In step with the file: hash the bytes from memory.
        m_hash.addData(data, int(len));
        m_hashed += len;
    }
    m_written += len;
}

bool PackageHash::catchUp(qint64 maxBytes)
{
    if (m_failed)
        return false;
    if (!behind())
        return true;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_hashed)) {
        m_failed = true;
        return false;
    }
    const qint64 wanted = qMin(maxBytes, m_written - m_hashed);
    QByteArray buffer;
    buffer.resize(int(qMin<qint64>(wanted, 1 << 20)));
    qint64 done = 0;
    while (done < wanted) {
        const qint64 got = file.read(buffer.data(), qMin<qint64>(buffer.size(), wanted - done));
        if (got <= 0) {
            m_failed = true;
            return false;
        }
        m_hash.addData(buffer.constData(), int(got));
        done += got;
    }
    m_hashed += done;
    return true;
}

QString PackageHash::finish()
{
    while (behind()) {
        if (!catchUp(qint64(64) << 20))
            return QString();
    }
    return m_failed ? QString() : QString::fromLatin1(m_hash.result().toHex());
}
