#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>

#include <cstdint>

// Watches one archiver run that extracts a package into an install directory: reads the archiver's
// output for its success line, the archive size and its own progress percentage (started with
// "-bsp1"), reads its errors for signs of a damaged package, and reports the end once. Created per run;
// nothing here reads the install directory.
class ZipTask : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ZipTask)

public:
    explicit ZipTask(QObject *parent = nullptr);

    void setUp(const QString &productId, const QString &zipPath, const QString &installDir,
               QProcess *process);
    // At most one progress report per interval (the first always): the archiver prints a step for every
    // percent, which on a fast disk is dozens a second, each a repaint of the page.
    void setProgressInterval(int ms) { m_progressIntervalMs = ms; }

    bool succeeded() const { return m_succeeded; }
    quint64 totalBytes() const { return m_totalBytes; }
    // The archiver said the package itself is broken (a checksum, header or length error), as opposed
    // to a failure of the disk or a locked file.
    bool packageDamaged() const { return m_damaged; }

    // The archiver's text for a successful run, and the size it prints before extracting.
    static bool outputSaysSuccess(const QString &text);
    // The archive size from a line like "1 file, 300389 bytes (294 KiB)"; 0 when there is none.
    static quint64 outputArchiveSize(const QString &text);
    // The last progress percentage in text ("  45% 12 - data/file"), -1 when it holds none.
    static int outputPercent(const QString &text);
    // True when text reports a damaged archive.
    static bool outputSaysDamaged(const QString &text);

public slots:
    void zipFinish(QString productId, int code);
    void slot_zipend(int code, QProcess::ExitStatus status);
    void cmdOutSlots();
    void cmdErrorSlots();
    void checkUnzipRate();

signals:
    void unzipProcessHasEnd(QString productId, QString zipPath, bool success);
    void zipThreadSigProgress(QString productId, uint64_t nowSize, uint64_t allSize);

private:
    QString m_productId;
    QString m_zipPath;
    QString m_installDir;
    QProcess *m_process = nullptr;
    QString m_kind = QStringLiteral("zip");
    bool m_succeeded = false;
    bool m_damaged = false;
    quint64 m_totalBytes = 0;
    int m_percent = -1;
    QString m_pendingLine; // output after the last line break, joined with the next read
    QString m_pendingError;
    bool m_ended = false;
    int m_progressIntervalMs = 250;
    QElapsedTimer m_lastProgress;
};
