#pragma once

#include <QCryptographicHash>
#include <QString>

// The MD5 of a package file computed while it is written, so the finished package never has to be
// read again. Bytes that were in the file before hashing began (a resumed download), or that were
// written while the hash lagged behind, are read back from the file in steps by catchUp().
class PackageHash
{
public:
    // Starts over for the file at path, which already holds bytesInFile bytes.
    void start(const QString &path, qint64 bytesInFile);
    // The file was emptied: hashing starts over at byte 0.
    void restart() { start(m_path, 0); }

    // len bytes were appended to the file.
    void appended(const char *data, qint64 len);
    // The file now holds its first bytesInFile bytes without gaps (written out of order, by several
    // connections): catchUp() reads them back.
    void grownTo(qint64 bytesInFile) { m_written = qMax(m_written, bytesInFile); }

    bool behind() const { return m_hashed < m_written; }
    // Reads at most maxBytes of the file that are not hashed yet. False when the file cannot be read.
    bool catchUp(qint64 maxBytes);
    // Hashes whatever is left and answers the MD5 as lower-case hex; "" when the file cannot be read.
    QString finish();

private:
    QCryptographicHash m_hash{QCryptographicHash::Md5};
    QString m_path;
    qint64 m_hashed = 0;  // bytes of the file in the hash
    qint64 m_written = 0; // bytes in the file
    bool m_failed = false;
};
