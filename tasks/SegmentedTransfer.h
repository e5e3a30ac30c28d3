#pragma once

#include "tasks/SegmentConnection.h"
#include "tasks/SegmentPlan.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class BandwidthLimiter;
class QFile;
class QNetworkAccessManager;
class QTimer;

// A package fetched over several connections at once into one file, each connection writing its segment
// at the segment's offset. The connections work front to back a piece at a time; near the end a connection
// that finishes takes the upper half of the largest remaining segment, so all end together. A connection
// that fails or stalls is tried again on its own a few times.
//
// It is used only where it is safe: the server must answer a range with 206, name the package size and
// give a strong ETag (sent as If-Range on every later request). Anything else ends in fallBack(), after
// which one plain connection continues from the contiguous bytes at the start of the file.
//
// Where the download stands is reported through segmentsChanged() often enough that a resume after a
// pause, an exit or a kill continues every segment exactly. Lives on the task manager thread; it ends
// with exactly one of finished(), failed(), aborted() or fallBack().
class SegmentedTransfer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SegmentedTransfer)

public:
    struct Options
    {
        int connections = 4;
        int stallTimeoutMs = 60000;
        int progressIntervalMs = 250;
        int saveIntervalMs = 500;  // the stored plan is at most this old
        int retriesPerSegment = 3; // consecutive failures of one segment without progress
        qint64 minSplit = 1 << 20; // a freed connection does not take less than this
        // Connections fetch the package front to back in pieces of about 1/64 of it, at least minSplit
        // and at most this: the running hash then trails the newest bytes by a few pieces (read back from
        // the page cache) instead of reading most of a big package back from disk after the last byte.
        // Each piece costs a request on a kept-alive connection.
        qint64 maxPiece = qint64(128) << 20;
    };

    SegmentedTransfer(const QString &url, const QString &savePath, const Options &options,
                      QObject *parent = nullptr);
    ~SegmentedTransfer() override;

    // Where the file stands before the start: the stored plan ("" when none), else bytesInFile written by
    // one connection; the package size and the validator stored with the task ("" / 0 when unknown).
    void setResumeState(const QString &segments, qint64 bytesInFile, qint64 storedTotal,
                        const QString &validator);

    void start(BandwidthLimiter *limiter);
    // Pause or exit: every connection stops; aborted() reports what is on disk.
    void abort();

    qint64 total() const { return m_plan.total(); }
    qint64 doneBytes() const { return m_plan.doneBytes(); }
    qint64 contiguousBytes() const { return m_plan.isEmpty() ? 0 : m_plan.contiguousBytes(); }
    // The Range headers of the requests sent so far, in order (for the log and tests).
    QStringList sentRanges() const { return m_sentRanges; }

signals:
    // Cumulative bytes on disk and the package size; writeDB marks the first report of a new package.
    void progress(qint64 done, qint64 total, bool writeDB);
    // A new package was started at byte 0 with this validator and size.
    void answerAccepted(QString validator, qint64 total);
    // The stored plan ("" once it is no longer needed) and the bytes on disk.
    void segmentsChanged(QString segments, qint64 done);
    void finished(qint64 total);
    // writeFailed: the package file refused bytes (a full disk, most likely), which no retry mends.
    void failed(QString message, bool writeFailed);
    void aborted(qint64 done);
    // Segments cannot be used: one connection should continue from contiguousBytes.
    void fallBack(qint64 contiguousBytes);

private:
    enum class State
    {
        Idle,
        Probing, // the first connection asks for the first piece to learn whether ranges work
        Running,
        Ended
    };

    bool openFile();
    void startProbe();
    void startConnection(int segment);
    QNetworkAccessManager *networkWithRoom();
    void fillConnections();
    qint64 pieceSize() const;
    SegmentConnection::Sink sinkFor(int segment);
    void onAnswered(SegmentConnection *connection);
    void onProgressed(SegmentConnection *connection, qint64 bytes);
    void onFinished(SegmentConnection *connection, SegmentConnection::Result result);
    void retryLater(int segment, const QString &why);
    void restartPackage();
    void reportProgress(bool force);
    void saveNow();
    void stopAll();
    void endTransfer();
    void finishPackage();
    void failWith(const QString &message, bool writeFailed = false);
    void fallBackNow(qint64 contiguousBytes);

    const QString m_url;
    const QString m_savePath;
    const Options m_options;
    QString m_storedSegments;
    qint64 m_bytesInFile = 0;
    qint64 m_storedTotal = 0;
    QString m_validator;

    State m_state = State::Idle;
    SegmentPlan m_plan;
    QFile *m_file = nullptr;
    QList<QNetworkAccessManager *> m_networks; // children; a second one only past six connections
    QPointer<BandwidthLimiter> m_limiter;
    QHash<int, SegmentConnection *> m_connections; // by segment
    QSet<int> m_retrying;                          // segments waiting to be tried again
    QHash<int, int> m_failures;                    // consecutive failures by segment
    QHash<int, qint64> m_doneAtFailure;
    bool m_restarted = false;
    bool m_writeDBPending = false;
    QString m_lastSaved;
    QTimer *m_saveTimer = nullptr;
    QElapsedTimer m_lastProgress;
    QStringList m_sentRanges;
};
