#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// The MD5 of a package file computed while it is written, on a thread of its own: the writer only says
// how far the file has grown, and the hasher reads those bytes back right behind the writes (from the
// page cache), so hashing neither slows the transfer nor needs a second pass over the finished package.
// Bytes already in the file when hashing starts (a resumed download) are read back the same way.
class PackageHash : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(PackageHash)

public:
    explicit PackageHash(QObject *parent = nullptr);
    // Stops the hasher without a result.
    ~PackageHash() override;

    // Starts over for the file at path, which already holds bytesInFile bytes. A hash in progress is
    // dropped without a result.
    void start(const QString &path, qint64 bytesInFile);
    // The file was emptied: hashing starts over at byte 0.
    void restart() { start(m_path, 0); }

    // len bytes were appended to the file.
    void appended(qint64 len);
    // The file now holds its first bytesInFile bytes without gaps (written out of order, by several
    // connections).
    void grownTo(qint64 bytesInFile);

    // Hashes whatever is left, then emits finished once, on this object's thread.
    void finish();
    // Drops the hash in progress: no result follows.
    void cancel();

signals:
    // The MD5 of the bytes written, in lower-case hex; "" when the file could not be read.
    void finished(const QString &md5);

private:
    void run(QString path, std::uint64_t session);
    void stopWorker();

    QString m_path;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex:
    qint64 m_written = 0; // bytes in the file
    bool m_finishing = false;
    bool m_stopping = false;
    std::uint64_t m_session = 0; // results of an earlier session are not reported
};
