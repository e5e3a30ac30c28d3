#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "tasks/PackageHash.h"

class BandwidthLimiter;
class SegmentedTransfer;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The worker of one package transfer: one HTTP GET streamed into the package file, resumed from the
// bytes already there. Created per run; it ends with exactly one report, workFinish, workAbort or
// workRunErrored, and is released by the task manager after that report. It lives on the task manager
// thread together with its reply and its file.
class DownloadThread : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DownloadThread)

public:
    struct Timing
    {
        int stallTimeoutMs = 60000;   // no byte for this long ends the transfer as an error
        int progressIntervalMs = 250; // at most one progress report per interval (first and last always)
    };

    explicit DownloadThread(QObject *parent = nullptr);
    ~DownloadThread() override;

    // Keeps the texts and opens savePath for appending. False when the file cannot be opened: start()
    // then ends the transfer at once with the translated "cannot open" text instead of issuing the request.
    // An empty installcmd becomes this OS's default installer line for the package.
    bool setUp(const QString &id, const QString &productId, const QString &url, const QString &savePath,
               const QString &installcmd, const QString &startcmd);
    // Bytes already in the file, and the package size the store remembers ("Range" is asked for only
    // when that size is larger than startSize).
    void setStartSize(qint64 startSize);
    void setStoredTotalSize(qint64 totalSize);
    // The validator of the answer that started the file: a resume is sent with If-Range, and an answer
    // for other content starts the file over.
    void setStoredValidator(const QString &validator);
    // The MD5 the complete package must have (lower or upper case hex); "" when unknown.
    void setExpectedMd5(const QString &md5);
    void setTiming(const Timing &timing);
    // Up to this many connections at once where the server allows it (see SegmentedTransfer); 1 keeps
    // the one connection of a plain download.
    void setConnections(int connections);
    // Per-segment progress stored with the task ("" when the file was written by one connection).
    void setStoredSegments(const QString &segments);

    QString taskId() const { return id; }
    QString product() const { return productId; }
    // The file holds every byte of the package the stored answer announced.
    bool holdsWholePackage() const;
    // The "Range" value of the request, "" when the whole file is asked for.
    QString rangeHeader() const;
    // The "If-Range" value sent with a range, "" when there is none.
    QString ifRangeHeader() const;

    // On the worker's thread: issues the request through manager, reading at the pace limiter allows
    // (may be null: no limit).
    void start(QNetworkAccessManager *manager, BandwidthLimiter *limiter);

public slots:
    // Ends the transfer as an abort; callbackType 0 is a pause, 1 is part of clearing the game. Safe to
    // call before start() (the start then reports the abort at once) and after the end (no effect).
    void abortTransfer(int callbackType);

    void replyFinished();
    void slotReadyRead();
    void downloadProgressSlot(qlonglong rec, qlonglong all);

signals:
    void workFinish(QString id, QString productId, qlonglong localsize, QString savePath, QString installcmd,
                    QString startcmd);
    void downLoadFileError(QString id, QString message);
    void notifyManageDownloadProgressSlot(QString id, QString productId, qlonglong rec, qlonglong all,
                                          QString savePath, QString runRate, bool writeDB);
    void workAbort(QString id, QString productId, qlonglong localsize, int callbackType);
    void workRunErrored(QString id, QString productId, QString errorString);
    // What each segment has written, to be stored with the task ("" once the file is plain again), and
    // the bytes on disk.
    void segmentsChanged(QString id, QString segments, qlonglong downSize);
    // An answer that starts the file at byte 0 was accepted: what identifies its content and its size
    // (-1 when unknown).
    void answerAccepted(QString id, QString productId, QString validator, qlonglong totalSize,
                        QString savePath);
    // The MD5 of the complete package (lower-case hex), emitted just before workFinish.
    void packageHashed(QString savePath, QString md5);
    // Every byte of the package is in savePath; its check follows and ends in workFinish or
    // workRunErrored (or workAbort, when the transfer is stopped during the check).
    void packageWritten(QString id, QString productId, QString savePath);

private:
    enum class Outcome
    {
        None,
        Aborted,
        Failed
    };

    void startSegmented();
    bool continueWithOneConnection(qint64 contiguousBytes);
    void emitSegmentedProgress(qint64 done, qint64 total, bool writeDB);
    void endSegmented();
    void issueRequest(bool withRange);
    void detachReply();
    bool examineAnswer();
    bool acceptsAsContinuation(int status, qint64 bodyOffset) const;
    void answerStartsFile(int status);
    bool restartFromZero(bool reissue);
    void writeFailed();
    // The text for a write to the package file that failed: disk full (with the bytes still needed), or
    // the reason.
    QString writeFailureText(const QString &reason, qint64 needed) const;
    // Reports workFinish once the running hash has read the last bytes and the package matches the
    // expected MD5 (workRunErrored, with the file removed, when it does not).
    void verifyThenFinish(qint64 size);
    void packageVerified(const QString &md5);
    void pump();
    void scheduleResume(int ms);
    // Ends the transfer with a text for the user; detail, when given, goes to the log.
    void fail(const QString &message, const QString &detail = QString());
    void onStalled();
    void applyReadBufferSize();
    void emitProgress(qint64 rec, qint64 all, bool writeDB);
    void flushSuppressedProgress();
    void finishTransfer();
    qint64 fileSizeOnDisk() const;
    // What was wrong with the certificate of an https answer that did not verify, for the log.
    QString certificateProblems() const;

    QNetworkReply *reply = nullptr;
    int abortKind = 0;
    QString id;
    QString productId = QStringLiteral("0");
    QString url;
    QString savePath;
    QFile *file = nullptr;
    bool progressSeen = false;
    qint64 startSize = 0;
    QString installcmd;
    QString startcmd;
    uint startTime = 0;

    QNetworkAccessManager *m_manager = nullptr;
    SegmentedTransfer *m_segmented = nullptr;
    bool m_hashSegments = false;
    int m_connections = 1;
    QString m_storedSegments;
    qint64 m_segmentedStartBytes = 0;
    QPointer<BandwidthLimiter> m_limiter;
    Timing m_timing;
    qint64 m_storedTotalSize = 0;
    QString m_storedValidator;
    QString m_expectedMd5;
    PackageHash *m_hash = nullptr;
    bool m_verifying = false; // every byte is written; waiting for the hash to catch up
    qint64 m_finishedSize = 0;
    bool m_refusedRangeRetried = false;
    bool m_fileOpened = false;
    bool m_rangeRequested = false;
    bool m_answerChecked = false;
    bool m_reissued = false;
    bool m_replyDone = false;
    bool m_ended = false;
    bool m_abortRequested = false;
    bool m_writeDBPending = true;
    Outcome m_outcome = Outcome::None;
    QString m_failure;
    QStringList m_certificateProblems;
    qint64 m_expectedBody = -1; // bytes this answer announced (-1: unknown)
    qint64 m_bodyWritten = 0;   // bytes of this answer written to the file
    QTimer *m_stallTimer = nullptr;
    QElapsedTimer m_lastActivity; // since the last byte arrived or was held back by the limit
    QByteArray m_buffer;
    QTimer *m_resumeTimer = nullptr;
    QElapsedTimer m_lastProgress;
    bool m_progressSuppressed = false;
    qint64 m_suppressedRec = 0;
    qint64 m_suppressedAll = 0;
};
