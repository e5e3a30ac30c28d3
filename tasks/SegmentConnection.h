#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class BandwidthLimiter;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// One connection of a segmented download: a GET with a byte range, whose body is written into the package
// file at the segment's position. It writes only as many bytes as its segment still has room for (a
// freed connection may have taken the upper half meanwhile) and ends with exactly one finished() report.
// Lives on the task manager thread with its reply.
class SegmentConnection : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SegmentConnection)

public:
    enum class Result
    {
        Completed,    // the segment is written to its end
        Failed,       // network error, early close, stall or a bad status: worth another try
        Changed,      // the package on the server is not the one the file holds (validator or size differ)
        RangeRefused, // the server answered the whole file for a range
        WriteFailed,  // the package file refused the bytes
    };

    // What the answer said about the package (filled once the headers arrived).
    struct Answer
    {
        int status = 0;
        qint64 total = -1;  // from Content-Range, -1 when unknown
        QString strongETag; // "" when the answer had none or only a weak one
        QString validator;  // what identifies the content (strong ETag, else Last-Modified)
    };

    // The segment's side: where bytes go and how many may still be written there.
    struct Sink
    {
        std::function<qint64()> room;
        // Writes len bytes at the segment's position; false when the file refused them.
        std::function<bool(const char *data, qint64 len)> write;
    };

    SegmentConnection(int segment, qint64 position, const Sink &sink, QObject *parent = nullptr);
    ~SegmentConnection() override;

    int segment() const { return m_segment; }
    const Answer &answer() const { return m_answer; }
    QString failure() const { return m_failure; }
    // The "Range" value sent: from the position to the end of the room the segment had at the start.
    QString rangeHeader() const { return m_range; }
    // The network manager the request went to (nullptr before start()).
    QNetworkAccessManager *manager() const { return m_manager; }

    // validator: sent as If-Range ("" sends none). expectedTotal: the package size the answer must name
    // (-1 accepts any and just reports it).
    void start(QNetworkAccessManager *manager, BandwidthLimiter *limiter, const QString &url,
               const QString &validator, qint64 expectedTotal, int stallTimeoutMs);
    // Ends the transfer without a report (a pause, or the download gave up).
    void cancel();

signals:
    // The headers were accepted; the body follows. Only the first answer of a download needs to look.
    void answered(SegmentConnection *connection);
    // Bytes of the body were written.
    void progressed(SegmentConnection *connection, qint64 bytes);
    void finished(SegmentConnection *connection, SegmentConnection::Result result);

private:
    bool examineAnswer();
    void pump();
    void onReplyFinished();
    void end(Result result, const QString &failure = QString());

    const int m_segment;
    const qint64 m_position;
    Sink m_sink;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QPointer<BandwidthLimiter> m_limiter;
    QString m_validator;
    qint64 m_expectedTotal = -1;
    int m_stallTimeoutMs = 60000;
    QString m_range;
    Answer m_answer;
    bool m_answerChecked = false;
    bool m_ended = false;
    QString m_failure;
    QByteArray m_buffer;
    QTimer *m_stallTimer = nullptr;
    QTimer *m_resumeTimer = nullptr;
    QElapsedTimer m_lastActivity;
};
